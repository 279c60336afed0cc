// Conversions in one process give back what they made: the desktop program converts batch after
// batch, so memory a conversion leaves unreachable grows it for good. The files are the hostile
// generators' at sizes the sanitizers convert quickly; each is converted in the three layouts by
// convertmany, a host of its own with the leak checker switched on, whatever the tests run with.
#include <gtest/gtest.h>

#include "fixtures/hostile_graphics_pdfs.h"
#include "fixtures/hostile_text_pdfs.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"

using namespace folio::test;

TEST(ConversionLeaks, HostileFilesLeaveNothingUnreachable) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the leak checker comes with the sanitizer build";
#endif
  const std::pair<const char*, std::string> files[] = {
      {"fontlist-pages-distinct.pdf", DistinctFontLists(12, 6)},
      {"type3-repeated-glyph.pdf", Type3RepeatedGlyph(200, 300)},
      {"type3-repeated-coloured.pdf", Type3RepeatedGlyph(200, 300, true)},
      {"type3-shared-procedures.pdf", Type3SharedProcedures(4, 4, 4096)},
      {"gfx-clip-edges.pdf", ManyEdgeClip(2000)},
      {"gfx-huge-curves.pdf", ManyHugeCurves(500)},
      {"gfx-self-crossing.pdf", SelfCrossingPolygon(30001)},
      {"one-line-items.pdf", OneLineItems(300)},
  };
  std::string command = "ASAN_OPTIONS=detect_leaks=1 '" + std::string(FOLIO_BIN_DIR) + "/convertmany'";
  for (const auto& [name, bytes] : files) command += " '" + WriteTempFile(std::string("leak-") + name, bytes) + "'";
  const ToolResult r = RunTool(command + " 2>/dev/null");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "") << "a conversion left memory unreachable";
}
