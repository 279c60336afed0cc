// Text under thousands of nested clips of every shape still reaches the reader: the words shown at
// the outermost and the innermost level come back from the RTF of each layout, as pandoc reads it.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "fixtures/hostile_graphics_pdfs.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "rtf_conversion.h"

namespace {

using folio::test::Layout;
using folio::test::NestedClipShape;

// Makes one PDF for each clip shape, converts it in three layouts, twelve conversions in all, and
// searches pandoc's plain text of each RTF for the two marker words. Without pandoc the test is
// skipped before anything is built.
TEST(NestedClips, OuterAndInnerTextReachTheReaderInEveryLayout) {
  if (!folio::test::HaveTool("pandoc")) GTEST_SKIP() << "pandoc is not installed";
  const std::pair<NestedClipShape, const char*> shapes[] = {{NestedClipShape::kTurnedRect, "turned"},
                                                            {NestedClipShape::kEvenOddHole, "even-odd"},
                                                            {NestedClipShape::kCurves, "curves"},
                                                            {NestedClipShape::kEvenOddHoleFilled, "filled"}};
  const std::pair<Layout, const char*> layouts[] = {
      {Layout::kNormal, "normal"}, {Layout::kFrame, "frame"}, {Layout::kSimple, "simple"}};
  for (const auto& [shape, shapeName] : shapes) {
    // The PDF depends on the shape alone, so it is built once here and shared by the three
    // layouts.
    const std::string pdf = folio::test::WriteTempFile(std::string("nested-clips-") + shapeName + ".pdf",
                                                       folio::test::NestedClips(shape, 10000));
    for (const auto& [layout, layoutName] : layouts) {
      SCOPED_TRACE(std::string(shapeName) + " " + layoutName);
      // Shape and layout both go into the name, as in nested-clips-turned-normal.rtf, so no
      // combination overwrites another's result.
      const std::string rtf =
          folio::test::WriteTempFile(std::string("nested-clips-") + shapeName + "-" + layoutName + ".rtf", "");
      // A failed conversion ends the whole test, leaving later combinations untried; a missing
      // word below is recorded and the loops go on.
      ASSERT_TRUE(folio::test::ConvertTo(pdf, rtf, layout));
      const std::string text = rtf + ".txt";
      // pandoc gets 60 seconds, and its exit status is not looked at: the two searches below
      // decide.
      folio::test::RunTool("timeout 60 pandoc -f rtf -t plain --wrap=none -o '" + text + "' '" + rtf + "'");
      const std::string read = folio::test::ReadFile(text);
      EXPECT_NE(read.find("Outer"), std::string::npos) << read;
      EXPECT_NE(read.find("Inner"), std::string::npos) << read;
    }
  }
}

}  // namespace
