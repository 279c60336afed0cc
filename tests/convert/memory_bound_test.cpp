// Documents whose fonts, CIDToGIDMaps and soft masks would make a conversion's memory grow with the
// document convert with their last page's text (their peak memory is measured by bench/hostile.sh).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "fixtures/hostile_memory_pdfs.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"

namespace {

using folio::test::HaveTool;
using folio::test::RunTool;

// The text must hold no single quote of its own, since none is escaped here and the shell would
// end the quoting there.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

struct MemoryCase {
  // Becomes part of both the file name and the test name, so it is kept to letters, digits and
  // underscores, and unique.
  const char* name;
  int pages;
  // Called in the test body, so a large document is built only when its own case runs.
  std::function<std::string()> make;
};

class MemoryBound : public testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryBound, ConvertsWithItsLastPageText) {
  if (!HaveTool("pandoc")) GTEST_SKIP() << "no pandoc";
  const MemoryCase& c = GetParam();
  const std::string pdf = folio::test::WriteTempFile(std::string("memory/") + c.name + ".pdf", c.make());
  const std::string rtf = pdf + ".rtf";
  const auto call = RunTool(Quoted(std::string(FOLIO_BIN_DIR) + "/callexport") + " PDF_to_RTFNormal_CLR " +
                            Quoted(pdf) + " " + Quoted(rtf) + " 2>/dev/null");
  // Standard error is dropped in the command, so the result line must be the whole output.
  EXPECT_EQ(call.output, "result 1\n");
  const auto read = RunTool("timeout 120 pandoc -f rtf -t plain " + Quoted(rtf));
  // The failure text shows the last 400 characters; shorter output is shown from 0, as the
  // unsigned subtraction would wrap.
  EXPECT_NE(read.output.find(folio::test::LastPageWords(c.pages)), std::string::npos)
      << "the RTF ends:\n"
      << read.output.substr(read.output.size() > 400 ? read.output.size() - 400 : 0);
  std::remove(rtf.c_str());
  std::remove(pdf.c_str());
}

// The page count must agree with the built document, as it picks the words looked for; the first
// three rows pass the same number to their builder.
const MemoryCase kCases[] = {
    {"cid_fonts_distinct", 2000, [] { return folio::test::DistinctCidFontPages(2000, false); }},
    {"cid_fonts_vertical_w2", 1000, [] { return folio::test::DistinctCidFontPages(1000, true); }},
    {"cid_to_gid_huge", 8, [] { return folio::test::HugeCidToGidMaps(8, 100 << 20); }},
    {"soft_masks_large", 2, [] { return folio::test::SoftMaskedImages(60, 3000); }},
};

INSTANTIATE_TEST_SUITE_P(Hostile, MemoryBound, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
