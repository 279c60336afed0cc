#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "common/conversion_options.h"
#include "content/font_list.h"
#include "content/page_content.h"
#include "fixtures/pdf_builder.h"
#include "layout/alignment_columns.h"
#include "reader/document.h"
#include "rtf/frame_writer.h"
#include "rtf_conversion.h"
#include "rtf_test_support.h"

namespace {

using folio::rtf::C_RTF_FrameWriter;
using folio::test::AddStyle;

// ---- Runs ----

TEST(FrameRuns, SizesByLayout) {
  struct Case {
    bool simple;
    double size;
    const char* words;
  } cases[] = {
      {false, 10.75, "\\fs21\\charscalex102 "},  // Frame truncates 21.5 and widens what it lost
      {false, 8.97, "\\fs17\\charscalex105 "},
      {false, 7.0, "\\fs14 "},                    // Frame keeps small sizes
      {true, 7.0, "\\fs18 "},                     // Simple lifts them to 9 points
      {true, 10.75, "\\fs21 "},                   // and widens nothing
      {true, 12.0, "\\fs24 "},
  };
  for (const Case& c : cases) {
    C_PDF_FontList fonts;
    const uint32_t style = AddStyle(fonts, "Arial", c.size);
    C_RTF_FrameWriter w;
    w.simple = c.simple;
    w.fontList = &fonts;
    w.out.Open();
    w.WriteRunFormat(style);
    w.WriteRunFormat(style);  // the same style again writes nothing
    EXPECT_EQ(w.out.Text(), std::string("\\ul0\\nosupersub\\cf1\\f2") + c.words) << c.size;
  }
}

// The scale stays in force until a run of another scale, also over a group, whose end puts back
// the scale from before it.
TEST(FrameRuns, ScaleWrittenWhereItChanges) {
  C_PDF_FontList fonts;
  const uint32_t small = AddStyle(fonts, "Arial", 8.97), other = AddStyle(fonts, "Arial", 8.96),
                 whole = AddStyle(fonts, "Arial", 10);
  C_RTF_FrameWriter w;
  w.fontList = &fonts;
  w.out.Open();
  auto a = folio::test::MakeItem(u"a", small), b = folio::test::MakeItem(u"b", other),
       c = folio::test::MakeItem(u"c", whole);
  w.WriteTextItem(*a, 0);
  w.WriteTextItem(*b, 0);  // the same scale
  w.WriteTextItem(*c, 1);  // a group of its own
  w.WriteTextItem(*a, 0);  // after the group the scale is still 105
  w.WriteTextItem(*c, 0);
  EXPECT_EQ(w.out.Text(),
            "\\ul0\\nosupersub\\cf1\\f2\\fs17\\charscalex105 a\\ul0\\nosupersub\\cf2\\f3\\fs17 b"
            "{\\ul0\\nosupersub\\cf3\\f4\\fs20\\charscalex100 c}"
            "\\ul0\\nosupersub\\cf1\\f2\\fs17 a\\ul0\\nosupersub\\cf3\\f4\\fs20\\charscalex100 c");
}

TEST(FrameRuns, TextItemDropsTrailingHyphenOnlyOutsideAGroup) {
  C_PDF_FontList fonts;
  const uint32_t style = AddStyle(fonts, "Arial", 10);
  auto item = folio::test::MakeItem(u"co{op}-", style);
  C_RTF_FrameWriter w;
  w.fontList = &fonts;
  w.out.Open();
  w.WriteTextItem(*item, 0);
  w.WriteTextItem(*item, 1);
  w.WriteTextItem(*item, 0);  // the group reset the style: the format comes again
  EXPECT_EQ(w.out.Text(),
            "\\ul0\\nosupersub\\cf1\\f2\\fs20 co\\{op\\}"
            "{\\ul0\\nosupersub\\cf1\\f2\\fs20 co\\{op\\}-}"
            "\\ul0\\nosupersub\\cf1\\f2\\fs20 co\\{op\\}");
}

// A bold run in a group of its own, a plain one after it: the group put the format back, so the
// plain run turns bold off only because the output turned it on before.
TEST(FrameRuns, BoldRunThenPlainRun) {
  C_PDF_FontList fonts;
  const uint32_t bold = AddStyle(fonts, "Times New Roman Bold", 10), plain = AddStyle(fonts, "Times New Roman", 10);
  C_RTF_FrameWriter w;
  w.fontList = &fonts;
  w.out.Open();
  auto title = folio::test::MakeItem(u"T", bold);
  auto body = folio::test::MakeItem(u"b", plain);
  title->right = title->left + 8;  // as wide as the face sets it
  body->right = body->left + 6;
  w.WriteTextItem(*title, 0);
  w.WriteTextItem(*body, 0);
  w.WriteTextItem(*title, 1);
  w.WriteTextItem(*body, 0);
  EXPECT_EQ(w.out.Text(),
            "\\ul0\\nosupersub\\cf1\\f2\\fs20\\b T\\ul0\\nosupersub\\cf2\\f3\\fs20\\b0 b"
            "{\\ul0\\nosupersub\\cf1\\f2\\fs20\\b T}\\ul0\\nosupersub\\cf2\\f3\\fs20\\b0 b");
}

// ---- Decimal commas ----

TEST(FrameParagraphs, IsDecimalCommaNumber) {
  struct Case {
    std::u16string text;
    bool expected;
  } cases[] = {
      {u"3,5", true},      {u"12,75", true},   {u"1,5,7,9", true},
      {u"\u0663,\u0665", true},  // Arabic-Indic digits are digits
      {u"1,234", false},   // a thousands separator
      {u"1.5", false},     {u"1,5.0", false},  {u"12", false},   {u"a,1", false},
      {u"\u00e9,1", false},  // a letter beyond ASCII
      {u",", false},       {u"", false},       {u"1,2,3", false},  // an even number of commas
  };
  for (const Case& c : cases)
    EXPECT_EQ(folio::rtf::IsDecimalCommaNumber(c.text.data(), int32_t(c.text.size())), c.expected)
        << std::string(c.text.begin(), c.text.end());
}

// ---- Blocks ----

// A chain of cell items made by hand, and a writer over it.
struct Block {
  C_PDF_FontList fonts;
  uint32_t style = AddStyle(fonts, "Arial", 10);
  std::vector<std::unique_ptr<C_PDF_TextItem>> items;
  C_PDF_PageContent content;
  C_RTF_FrameWriter w;

  explicit Block(bool simple) {
    w.simple = simple;
    w.fontList = &fonts;
    w.pageContent = &content;
    w.out.Open();
  }
  // An item at `left` on baseline `bottom`, `right` wide to its end, top 10 points higher.
  C_PDF_TextItem* Add(const std::u16string& text, float left, float right, float bottom, int32_t line, int32_t column,
                      uint8_t textLine, uint8_t spread = 0, int32_t band = 0) {
    items.push_back(folio::test::MakeItem(text, style, left, bottom));
    C_PDF_TextItem* item = items.back().get();
    item->right = item->end = right;
    item->LineNumber = line;
    item->ColumnNumber = column;
    item->IsTextLine = textLine;
    item->IsSpreadText = spread;
    item->BandId = band;
    if (items.size() > 1) {
      items[items.size() - 2]->next = item;
      item->previous = items[items.size() - 2].get();
    }
    return item;
  }
  C_PDF_TextItem* First() { return items.front().get(); }
  // Measures the block from the first item and sets the bands as the page loop does.
  void Measure() {
    MeasureBlock(&content, First());
    w.textLineBand = w.tableLineBand = First()->BandId;
  }
  std::string Text() const { return std::string(w.out.Text()); }
};

const std::string kRun = "\\ul0\\nosupersub\\cf1\\f2\\fs20 ";

TEST(FramePositionedOutput, LinesAtTheirPlace) {
  Block b(false);
  b.Add(u"Total", 72, 102, 110, 1, 1, 0, 0, 3)->top = 100;
  C_PDF_TextItem* second = b.Add(u"Sum", 360, 382, 10, 2, 2, 0, 0, 3);
  b.Add(u"Next", 72, 96, 140, 3, 1, 0, 0, 4);  // another band ends the block
  b.Measure();
  EXPECT_EQ(b.w.WritePositionedLines(b.First()), second);
  EXPECT_EQ(b.Text(), "\\par\\pard\\pvpg\\phpg\\posx1440\\posy2008\\sl-240\\slmult0 " + kRun + "Total" +
                          "\\par\\pard\\pvpg\\phpg\\posx7200\\posy8\\sl-240\\slmult0 " + kRun + "Sum");
}

// Readers take no negative "\\posx": a line that starts left of the page is placed by "\\posnegx".
TEST(FramePositionedOutput, LineLeftOfThePageIsPlacedByANegativePosition) {
  Block b(false);
  b.Add(u"Total", -20, 10, 110, 1, 1, 0, 0, 3)->top = 100;
  b.Measure();
  b.w.WritePositionedLines(b.First());
  EXPECT_EQ(b.Text().rfind("\\par\\pard\\pvpg\\phpg\\posnegx-400\\posy", 0), 0u) << b.Text();
}

// A line's frame puts its baseline on the source's: an exact height of 1.2 times the item's, the
// top 4/5 of it above the baseline (where a word processor puts the baseline of an exact line,
// whatever the face). Without a height the frame stands at the item's top.
TEST(FramePositionedOutput, LineFramesStandOnTheSourceBaseline) {
  struct Case {
    float top, baseline;
    const char* words;
  } cases[] = {
      {140.61f, 152.57f, "\\posy2822\\sl-287\\slmult0 "},  // a 12-point line: baseline at 3051 twips
      {100.4f, 110, "\\posy2016\\sl-230\\slmult0 "},
      {-5, 5, "\\posy1\\sl-240\\slmult0 "},     // above the page: at its top
      {100, 100, "\\posy2000 "},                   // no height
      {100, 90, "\\posy2000 "},                    // top below the baseline
      {std::numeric_limits<float>::quiet_NaN(), 100, "\\posy1 "},
      {-1e30f, 100, "\\posy1 "},                   // no height a line can have
  };
  for (const Case& c : cases) {
    Block b(false);
    b.Add(u"x", 72, 80, c.baseline, 1, 1, 0)->top = c.top;
    b.Measure();
    b.w.WritePositionedLines(b.First());
    EXPECT_EQ(b.Text(), std::string("\\par\\pard\\pvpg\\phpg\\posx1440") + c.words + kRun + "x") << c.top;
  }
}

// Lines at one pitch get it as their exact spacing, the frame's top 4/5 of it above the first
// baseline (where a word processor puts the baseline of an exact line); lines at no one pitch get
// their mean pitch, exact where it holds their text (at least, and the single line's height above
// the baseline, where it does not), the frame's top put from the first baseline all the same. Each
// line ends where its source line does.
TEST(FramePositionedOutput, ParagraphSpacingExactWhereTheLinesKeepOnePitch) {
  struct Case {
    float bottoms[3];
    const char* words;
  } cases[] = {
      {{100, 114, 128}, "\\posy1776\\absw9360\\sl-280\\slmult0 "},
      {{100, 114, 127}, "\\posy1784\\absw9360\\sl-270\\slmult0 "},  // 14 and 13: the median, 13.5
      {{100, 114, 140}, "\\posy1680\\absw9360\\sl-400\\slmult0 "},  // 14 and 26: no one pitch
      {{100, 100.5f, 101}, "\\posy1808\\absw9360\\sl10\\slmult0 "},  // one baseline: no pitch
  };
  for (const Case& c : cases) {
    Block b(false);
    b.Add(u"one", 72, 540, c.bottoms[0], 1, 1, 1)->ParaAlign = 4;
    b.Add(u"two", 72, 540, c.bottoms[1], 2, 1, 1);
    b.Add(u"three", 72, 540, c.bottoms[2], 3, 1, 1);
    b.First()->top = 90;
    b.Measure();
    EXPECT_EQ(b.w.WritePositionedParagraph(b.First()), nullptr);  // the chain ended in the block
    EXPECT_EQ(b.Text(), std::string("\\par\\pard\\qj \\pvpg\\phpg\\posx1440") + c.words + kRun + "one\\line two\\line three ")
        << c.bottoms[2];
  }
}

// Justified kept lines are spaced by the word processor: the blanks that stood for a wide space of
// the justified source line come as one (together they would widen the line past its frame, and
// the word processor would wrap it). Lines of other alignments keep their blanks.
TEST(FramePositionedOutput, JustifiedLinesKeepOneBlankOfAWideSpace) {
  for (const int32_t align : {4, 1}) {
    Block b(false);
    b.Add(u"one   wide", 72, 540, 100, 1, 1, 1)->ParaAlign = align;
    b.Add(u"two", 72, 540, 114, 2, 1, 1);
    b.Add(u"three", 72, 540, 128, 3, 1, 1);
    b.First()->top = 90;
    b.Measure();
    b.w.WritePositionedParagraph(b.First());
    const std::string line = align == 4 ? "one wide" : "one   wide";
    EXPECT_NE(b.Text().find(kRun + line + "\\line two\\line three "), std::string::npos) << b.Text();
  }
}

// A one-line paragraph of several items stands on its source baseline, its line as high as its
// extent above the baseline snapped to whole lines; one of a single item stands there as a
// positioned line does.
TEST(FramePositionedOutput, OneLineSpacingSnapsToWholeLines) {
  struct Case {
    float top;
    int32_t spacing;
    int32_t posy;
  } cases[] = {{75, 240, 1808}, {70, 300, 1760}, {65, 360, 1712}, {60, 400, 1680}, {50, 480, 1616}};
  for (const Case& c : cases) {
    Block b(false);
    b.Add(u"al", 72, 100, 100, 1, 1, 1)->top = c.top;
    b.Add(u"one", 110, 200, 100, 1, 2, 1)->top = c.top;
    b.First()->ParaAlign = 1;
    b.Measure();
    b.w.WritePositionedParagraph(b.First());
    EXPECT_EQ(b.Text(), "\\par\\pard\\ql \\pvpg\\phpg\\posx1440\\posy" + std::to_string(c.posy) +
                            "\\absw2560\\sl-" + std::to_string(c.spacing) + "\\slmult0 " + kRun + "al one ")
        << c.top;
  }
  Block b(false);
  b.Add(u"alone", 72, 200, 100, 1, 1, 1)->top = 75;
  b.First()->ParaAlign = 1;
  b.Measure();
  b.w.WritePositionedParagraph(b.First());
  EXPECT_EQ(b.Text(), "\\par\\pard\\ql \\pvpg\\phpg\\posx1440\\posy1520\\sl-600\\slmult0 " + kRun + "alone ");
}

TEST(FramePositionedOutput, IndentedLineTabbedWhenLeftAlignedNotWhenCentred) {
  for (int32_t align : {1, 2}) {
    Block b(false);
    b.Add(u"first", 72, 472, 100, 1, 1, 1)->ParaAlign = align;
    b.Add(u"second", 102, 400, 114, 2, 1, 1)->ParaAlign = align;  // 30 points in: past 3.7% of 400
    b.Measure();
    b.w.WritePositionedParagraph(b.First());
    // The tab stops where the source indents the line.
    const std::string body =
        align == 1 ? "\\slmult0\\tx600 " + kRun + "first \\par\tsecond " : "\\slmult0 " + kRun + "first\\line second ";
    EXPECT_NE(b.Text().find(body), std::string::npos) << b.Text();
  }
}

// Lines end where their source lines end, a hyphen shown, in a frame with room beside its longest
// line for a wider face (15% of it, as far as the page reaches on the side the alignment grows to;
// 1% for justified lines, which are stretched to the frame's width); Simple's lines flow.
TEST(FramePositionedOutput, UnjustifiedLinesKeepTheirBreaks) {
  struct Case {
    int32_t align;
    bool simple;
    int32_t pageWidth;
    int32_t posx, absw;  // the frame's left and width (twips)
    const char* text;
  } cases[] = {
      {1, false, 612, 1440, 6900, "Lines of\\line ragged text-\\line ending "},
      {0, false, 612, 1440, 6900, "Lines of\\line ragged text-\\line ending "},
      {1, false, 400, 1440, 6560, "Lines of\\line ragged text-\\line ending "},  // the page's edge
      {2, false, 612, 990, 6900, "Lines of\\line ragged text-\\line ending "},
      {2, false, 380, 1280, 6320, "Lines of\\line ragged text-\\line ending "},  // 8 on each side
      {3, false, 612, 540, 6900, "Lines of\\line ragged text-\\line ending "},
      {4, false, 612, 1440, 6060, "Lines of\\line ragged text-\\line ending "},
      {1, true, 612, 0, 0, "Lines of ragged textending "},
  };
  for (const Case& c : cases) {
    Block b(c.simple);
    b.w.pageWidth = c.pageWidth;
    b.Add(u"Lines of", 72, 300, 100, 1, 1, 1)->ParaAlign = c.align;
    b.Add(u"ragged text-", 72, 372, 114, 2, 1, 1)->ParaAlign = c.align;
    b.Add(u"ending", 72, 200, 128, 3, 1, 1)->ParaAlign = c.align;
    b.Measure();
    b.w.WritePositionedParagraph(b.First());
    const std::string text = b.Text();
    if (!c.simple) {
      const std::string frame = "\\posx" + std::to_string(c.posx) + "\\posy1776\\absw" + std::to_string(c.absw) + "\\";
      EXPECT_NE(text.find(frame), std::string::npos) << c.align << " " << c.pageWidth << " " << text;
    }
    EXPECT_NE(text.find(kRun + c.text), std::string::npos) << c.align << " " << c.pageWidth << " " << text;
  }
}

TEST(FramePositionedOutput, SimpleWritesNoPositionsAndDropsThePageNumber) {
  Block b(true);
  b.Add(u"Closing words", 72, 300, 700, 1, 1, 1)->ParaAlign = 1;
  C_PDF_TextItem* number = b.Add(u"12", 290, 302, 780, 2, 1, 1);
  number->numeric = 1;
  b.Measure();
  EXPECT_EQ(b.w.WritePositionedParagraph(b.First()), nullptr);
  // Every line of the block starts at its left edge, which Simple counts as an indent.
  EXPECT_EQ(b.Text(), "\\par\\pard\\ql \t" + kRun + "Closing words ");
}

TEST(FramePositionedOutput, SpreadTextRunBreaksAfterAShortLine) {
  Block b(false);
  b.Add(u"one", 72, 540, 100, 1, 1, 0, 1);
  b.Add(u"two", 72, 200, 114, 2, 1, 0, 1);  // shorter than 3/4 of the next line
  b.Add(u"three", 72, 540, 128, 3, 1, 0, 1);
  b.Measure();
  EXPECT_EQ(b.w.WriteColumnLines(b.First()), nullptr);
  // The frame's top puts the first baseline at 100 points; the paragraph end breaks with no
  // space above, the lines standing at one pitch.
  EXPECT_EQ(b.Text(), "\\par\\pard\\qj\\pvpg\\phpg\\posx1440\\posy1776\\absw9360\\sl-280\\slmult0 " + kRun +
                          "one\\line two\\par three ");
}

TEST(FramePositionedOutput, SpreadTextColumnsLeftOfTheFirstRunAreWritten) {
  // A heading alone in column 1; the running text below it fills column 2, which starts the run.
  for (bool simple : {false, true}) {
    Block b(simple);
    b.Add(u"References", 54, 120, 100, 1, 1, 0, 1);
    const char16_t* lines[] = {u"one", u"two", u"three", u"four"};
    for (int32_t i = 0; i < 4; ++i) b.Add(lines[i], 60, 290, 114.0f + 14.0f * float(i), i + 2, 2, 0, 1);
    b.Measure();
    b.w.WriteColumnLines(b.First());
    // The heading opens the run and is shorter than the line below it: a paragraph of its own.
    const std::string end = simple ? "\\par\\par " : "\\par ";
    EXPECT_NE(b.Text().find(kRun + "References" + end + (simple ? "one two three four " : "one\\line two\\line three\\line four ")), std::string::npos)
        << simple << b.Text();
  }
}

TEST(FramePositionedOutput, SpreadTextColumnJoinsTheRunItStandsUnder) {
  // Two halves of a page; a short last line of the right half has a column of its own, numbered
  // between the halves' columns.
  Block b(false);
  for (int32_t i = 0; i < 4; ++i) {
    const float bottom = 100.0f + 14.0f * float(i);
    b.Add(u"left", 54, 290, bottom, i + 1, 1, 0, 1);
    if (i == 2) b.Add(u"short", 317, 400, bottom, i + 1, 2, 0, 1);
    else b.Add(u"right", 317, 556, bottom, i + 1, 3, 0, 1);
  }
  b.Measure();
  b.w.WriteColumnLines(b.First());
  const std::string text = b.Text();
  const size_t rightFrame = text.find("\\posx6340");
  ASSERT_NE(rightFrame, std::string::npos) << text;
  EXPECT_EQ(text.find("short"), text.find("right\\line right\\line short", rightFrame) + 22) << text;
}

TEST(FramePositionedOutput, SpreadTextParagraphEndsAfterItsShortLastLineInAColumnOfItsOwn) {
  // Taken by the full lines' column alone, "two" and "four" stand two lines apart, and the end
  // fell after "two", splitting the paragraph a line early.
  Block b(false);
  b.Add(u"one", 54, 290, 100, 1, 2, 0, 1);
  b.Add(u"two", 54, 290, 114, 2, 2, 0, 1);
  b.Add(u"short", 54, 120, 128, 3, 1, 0, 1);
  b.Add(u"four", 54, 290, 142, 4, 2, 0, 1);
  b.Add(u"five", 54, 290, 156, 5, 2, 0, 1);
  b.Measure();
  b.w.WriteColumnLines(b.First());
  EXPECT_NE(b.Text().find(kRun + "one\\line two\\line short\\par four\\line five "), std::string::npos) << b.Text();
}

TEST(FramePositionedOutput, SpreadTextLineIndentedOnlyWhereItStarts) {
  // A numbered heading: its title, right of the run's edge, goes on the number's line.
  Block b(false);
  b.Add(u"text", 54, 290, 100, 1, 2, 0, 1);
  b.Add(u"more", 54, 290, 114, 2, 2, 0, 1);
  b.Add(u"3.1", 54, 68, 135, 3, 1, 0, 1);
  b.Add(u"Traces", 74, 106, 135, 3, 2, 0, 1);
  b.Add(u"body", 54, 290, 149, 4, 2, 0, 1);
  b.Add(u"again", 54, 290, 163, 5, 2, 0, 1);
  b.Measure();
  b.w.WriteColumnLines(b.First());
  // The heading stands 21 points below the line before it: 7 points more than the pitch.
  EXPECT_NE(b.Text().find(kRun + "text\\line more\\par\\sb140 3.1 Traces\\par\\sb0 body\\line again "), std::string::npos)
      << b.Text();
}

TEST(FramePositionedOutput, IndentedLineAfterAParagraphEndKeepsItsContinuation) {
  Block b(false);
  b.Add(u"alpha", 72, 540, 100, 1, 1, 0, 1);
  b.Add(u"beta", 100, 540, 114, 2, 1, 0, 1);   // indented: a paragraph of its own
  b.Add(u"gamma", 100, 200, 128, 3, 1, 0, 1);  // indented again, and short: the paragraph ends
  b.Add(u"implementa-", 100, 540, 142, 4, 1, 0, 1);  // opens the next paragraph, at its indent
  b.Add(u"tion ends", 72, 540, 156, 5, 1, 0, 1);
  b.Measure();
  b.w.WriteColumnLines(b.First());
  EXPECT_NE(b.Text().find(kRun + "alpha \\par\tbeta\\line gamma\\par \timplementa-\\line tion ends "), std::string::npos)
      << b.Text();
}

// A line's font is that of most of its characters: a bold or italic run that opens a line and runs
// into the paragraph's text ends nothing, a line all in another font still ends the one before it.
TEST(FramePositionedOutput, SpreadTextFontChangeEndsAParagraphOnlyForTheWholeLine) {
  struct Run {
    const char16_t* text;
    bool styled;  // bold, else the body's face
  };
  struct Case {
    const char* name;
    std::vector<std::vector<Run>> lines;  // every line fills the column, 12 points below the last
    std::vector<uint8_t> ends;            // ParagraphEnd of each line's last item
  } cases[] = {
      {"run-in heading", {{{u"Type specialization.", true}, {u"All primitives apply to operands", false}},
                          {{u"of specific types and so on", false}}, {{u"and a compiler can produce", false}}},
       {0, 0, 0}},
      {"heading line", {{{u"4.1", true}, {u"Heading", true}}, {{u"body text", false}}, {{u"more body", false}}},
       {1, 0, 0}},
      {"one font each", {{{u"body", false}}, {{u"emphasis", true}}, {{u"body", false}}}, {1, 1, 0}},
      {"styled word ends a line", {{{u"text of the body", false}, {u"term", true}}, {{u"goes on here", false}}},
       {0, 0}},
      {"equal shares: the later run", {{{u"body", false}, {u"bold", true}}, {{u"body", false}}}, {1, 0}},
  };
  for (const Case& c : cases) {
    C_PDF_Document document;
    const uint32_t body = AddStyle(document.fontList, "Times New Roman", 10),
                   styled = AddStyle(document.fontList, "Times New Roman Bold", 10);
    std::vector<std::unique_ptr<C_PDF_TextItem>> items;
    std::vector<C_PDF_TextItem*> run;
    for (size_t l = 0; l < c.lines.size(); ++l) {
      float left = 72.0f;
      for (const Run& r : c.lines[l]) {
        items.push_back(folio::test::MakeItem(r.text, r.styled ? styled : body, left, 100.0f + 12.0f * float(l)));
        C_PDF_TextItem* item = items.back().get();
        item->LineNumber = int32_t(l) + 1;
        item->commonStyle = r.styled ? styled : body;
        left = item->right + 3.0f;
        run.push_back(item);
      }
      run.back()->right = run.back()->end = 540.0f;
    }
    folio::rtf::FlagColumnParagraphEnds(run, &document);
    std::vector<uint8_t> ends;
    for (size_t i = 0; i < run.size(); ++i)
      if (i + 1 == run.size() || run[i + 1]->LineNumber != run[i]->LineNumber) ends.push_back(run[i]->ParagraphEnd);
    EXPECT_EQ(ends, c.ends) << c.name;
  }
}

// The gap before a run's last line counts as well: a wider one than the gap before it sets off a
// heading that closes the run (as a column closes with the next section's heading).
TEST(FramePositionedOutput, SpreadTextHeadingThatClosesTheRunEndsTheParagraphBeforeIt) {
  struct Case {
    std::vector<float> baselines;
    std::vector<uint8_t> ends;
  } cases[] = {
      {{100, 112, 140}, {0, 1, 0}},       // a heading 28 points below
      {{100, 112, 124, 152}, {0, 0, 1, 0}},
      {{100, 112, 124}, {0, 0, 0}},       // one pitch
      {{100, 112, 128}, {0, 0, 0}},       // 16 points: within the tolerance of 12
      {{100, 140}, {0, 0}},               // two lines: no gap to compare with
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<C_PDF_TextItem>> items;
    std::vector<C_PDF_TextItem*> run;
    for (size_t l = 0; l < c.baselines.size(); ++l) {
      items.push_back(folio::test::MakeItem(u"line", 0, 72, c.baselines[l]));
      items.back()->LineNumber = int32_t(l) + 1;
      items.back()->right = items.back()->end = 540.0f;
      run.push_back(items.back().get());
    }
    folio::rtf::FlagColumnParagraphEnds(run, nullptr);
    std::vector<uint8_t> ends;
    for (const C_PDF_TextItem* item : run) ends.push_back(item->ParagraphEnd);
    EXPECT_EQ(ends, c.ends) << c.baselines.back();
  }
}

// A list item's later lines stand right of its label, under its text: the item goes on there, its
// paragraph hanging from its text, and an indented line that does not wrap the item's text still
// opens a paragraph.
TEST(FramePositionedOutput, SpreadTextListItemGoesOnUnderItsText) {
  Block b(false);
  b.Add(u"body of the paragraph", 54, 300, 100, 1, 1, 0, 1);
  b.Add(u"ends here.", 54, 150, 112, 2, 1, 0, 1);
  b.Add(u"\u2022 If the tree matches", 59, 300, 124, 3, 1, 0, 1);  // its text starts at 71
  b.Add(u"we call it", 71, 300, 136, 4, 1, 0, 1);
  b.Add(u"directly.", 71, 300, 148, 5, 1, 0, 1);  // a full line: the next item breaks it all the same
  b.Add(u"\u2022 If not, we", 59, 300, 160, 6, 1, 0, 1);
  b.Add(u"record it", 71, 300, 172, 7, 1, 0, 1);
  b.Add(u"first", 71, 300, 184, 8, 1, 0, 1);
  b.Add(u"Another paragraph", 66, 300, 196, 9, 1, 0, 1);  // indented, not under the item's text
  b.Add(u"goes on", 54, 300, 208, 10, 1, 0, 1);
  b.Measure();
  b.w.WriteColumnLines(b.First());
  // The items hang from their text, 17 points right of the frame's left edge, their labels 12
  // points left of that.
  EXPECT_NE(b.Text().find(kRun + "body of the paragraph\\line ends here.\\par\\li340\\fi-240 \\u8226\\'3f If the tree "
                                 "matches\\line we call it\\line directly. \\par \\u8226\\'3f If not, we\\line record it\\line "
                                 "first \\par\\li0\\fi0 \tAnother paragraph\\line goes on "),
            std::string::npos)
      << b.Text();
}

// Each paragraph of a column run gets the pitch of its lines as its exact spacing (a lone line: the
// run's pitch, or 1.2 times its size where that is more; lines wider apart than the run's pitch for
// their size: the run's) and the space above that puts its first baseline where the source has it;
// Simple keeps its empty paragraphs.
TEST(FramePositionedOutput, SpreadTextParagraphsKeepTheirPitchAndGaps) {
  for (bool simple : {false, true}) {
    Block b(simple);
    const uint32_t large = AddStyle(b.fonts, "Arial", 14), small = AddStyle(b.fonts, "Arial", 7);
    auto restyle = [&](C_PDF_TextItem* item, uint32_t style, double size) {
      for (int32_t i = 0; i < item->glyphCount; ++i) item->styles[size_t(i)] = style;
      item->meanSize = size;
    };
    b.Add(u"one", 72, 540, 100, 1, 1, 0, 1);
    b.Add(u"two", 72, 540, 112, 2, 1, 0, 1);
    b.Add(u"end", 72, 200, 124, 3, 1, 0, 1);  // short: the paragraph ends
    restyle(b.Add(u"Head", 72, 200, 150, 4, 1, 0, 1), large, 14.0);
    b.Add(u"body", 72, 540, 170, 5, 1, 0, 1);
    b.Add(u"more", 72, 540, 184, 6, 1, 0, 1);  // 14 points: wider than the run's 12
    restyle(b.Add(u"note", 72, 540, 200, 7, 1, 0, 1), small, 7.0);  // smaller: a paragraph at its own 8
    restyle(b.Add(u"small", 72, 540, 208, 8, 1, 0, 1), small, 7.0);
    b.Measure();
    b.w.WriteColumnLines(b.First());
    const std::string head14 = "\\ul0\\nosupersub\\cf2\\f3\\fs28 ", note7 = "\\ul0\\nosupersub\\cf3\\f4\\fs14 ";
    if (simple) {
      EXPECT_EQ(b.Text(), kRun + "one two end\\par\\par " + head14 + "Head\\par\\par " + kRun + "body more\\par\\par " +
                              "\\ul0\\nosupersub\\cf3\\f4\\fs18 note small ");  // Simple lifts 7 points to 9
      continue;
    }
    // Top: 100 points less 4/5 of 240 twips. Above the heading (exact 16.8 points): 26 points
    // less the 48 twips below the last baseline and 268 above the heading's; above the body: 20
    // points less 68 and 192; above the note: 16 points less 48 and 128.
    EXPECT_EQ(b.Text(), "\\par\\pard\\qj\\pvpg\\phpg\\posx1440\\posy1808\\absw9360\\sl-240\\slmult0 " + kRun +
                            "one\\line two\\line end\\par\\sb204\\sl-336\\slmult0 " + head14 +
                            "Head\\par\\sb140\\sl-240\\slmult0 " + kRun + "body\\line more\\par\\sb144\\sl-160\\slmult0 " +
                            note7 + "note\\line small ");
  }
}

// A heading set into a paragraph of smaller text (the size rule ends only a paragraph whose larger
// line comes first): the pitch comes from the lines of the text's own size, and the paragraph
// keeps it as its least height, which the heading's line exceeds.
TEST(FramePositionedOutput, SpreadTextParagraphOfMixedSizesTakesTheLeastHeight) {
  Block b(false);
  const uint32_t large = AddStyle(b.fonts, "Arial", 14);
  b.Add(u"one", 72, 540, 100, 1, 1, 0, 1);
  b.Add(u"two", 72, 540, 112, 2, 1, 0, 1);
  C_PDF_TextItem* head = b.Add(u"Head", 72, 540, 129, 3, 1, 0, 1);  // too close for a gap of its own
  head->styles[0] = head->styles[1] = head->styles[2] = head->styles[3] = large;
  head->meanSize = 14.0;
  b.Add(u"body", 72, 540, 149, 4, 1, 0, 1);  // smaller again: a paragraph of its own
  b.Add(u"more", 72, 540, 161, 5, 1, 0, 1);
  b.Measure();
  b.w.WriteColumnLines(b.First());
  // Above the body: 20 points less the 48 twips below the heading's baseline and 192 above the
  // body's.
  EXPECT_EQ(b.Text(), "\\par\\pard\\qj\\pvpg\\phpg\\posx1440\\posy1808\\absw9360\\sl240\\slmult0 " + kRun +
                          "one\\line two\\line \\ul0\\nosupersub\\cf2\\f3\\fs28 Head\\par\\sb160\\sl-240\\slmult0 " + kRun +
                          "body\\line more ");
}

// Baselines, edges and sizes from a file can be anything: every top, space above, exact spacing and
// tab stop written stays within the page's limit.
TEST(FramePositionedOutput, HostileGeometryWritesBoundedWords) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float odd[] = {nan, inf, -inf, 1e30f, -1e30f, 0.0f};
  for (float v : odd)
    for (uint8_t textLine : {0, 1}) {
      Block b(false);
      b.Add(u"one", 72, 540, v, 1, 1, textLine, 1);
      b.Add(u"two", v, 540, 114, 2, 1, textLine, 1)->meanSize = double(v);
      b.Add(u"three", 72, v, 128, 3, 1, textLine, 1);
      b.Add(u"four", 90, 540, v, 4, 1, textLine, 1)->meanSize = double(v);
      b.Measure();
      if (textLine) b.w.WritePositionedParagraph(b.First());
      else b.w.WriteColumnLines(b.First());
      const std::string text = b.Text();
      static const std::regex kWord("\\\\(posx|posy|absw|sb|sl|tx)(-?[0-9]+)");
      for (auto m = std::sregex_iterator(text.begin(), text.end(), kWord); m != std::sregex_iterator(); ++m)
        EXPECT_LE(std::labs(std::stol((*m)[2])), 31680) << text;
    }
}

TEST(FramePositionedOutput, SpreadTextIndentsToTheirTabStop) {
  Block b(false);
  b.Add(u"alpha", 72, 540, 100, 1, 1, 0, 1);
  b.Add(u"beta", 90, 540, 114, 2, 1, 0, 1);  // 18 points in
  b.Add(u"gamma", 72, 540, 128, 3, 1, 0, 1);
  b.Measure();
  b.w.WriteColumnLines(b.First());
  EXPECT_EQ(b.Text(), "\\par\\pard\\qj\\pvpg\\phpg\\posx1440\\posy1776\\absw9360\\sl-280\\slmult0\\tx360 " + kRun +
                          "alpha \\par\tbeta\\line gamma ");
}

TEST(FramePositionedOutput, SpreadTextRunNeverBreaksAfterAHyphen) {
  Block b(false);
  b.Add(u"one", 72, 540, 100, 1, 1, 0, 1);
  b.Add(u"perfor-", 72, 200, 114, 2, 1, 0, 1);  // short, but the word goes on in the next line
  b.Add(u"mance three", 72, 540, 128, 3, 1, 0, 1);
  b.Measure();
  b.w.WriteColumnLines(b.First());
  // The line ends where the source's does, its hyphen shown.
  EXPECT_NE(b.Text().find(kRun + "one\\line perfor-\\line mance three "), std::string::npos) << b.Text();
}

// A column run whose lines end ragged (a list of items, each some lines long) is left aligned, its
// lines end where the source's do, and its frame is as wide as its longest line and some room for a
// wider face; lines that end at one edge stay a justified frame whose lines flow.
TEST(FramePositionedOutput, SpreadTextRaggedRunKeepsItsLineBreaks) {
  for (bool simple : {false, true}) {
    Block b(simple);
    b.w.pageWidth = 612;
    const float rights[] = {330, 300, 318, 280, 340, 290};
    const char16_t* words[] = {u"* one", u"two", u"three", u"* four", u"five", u"six"};
    for (int32_t i = 0; i < 6; ++i) b.Add(words[i], 72, rights[i], 100.0f + 14.0f * float(i), i + 1, 1, 0, 1);
    b.Measure();
    b.w.WriteColumnLines(b.First());
    if (simple) {
      EXPECT_EQ(b.Text(), kRun + "* one two three * four five six ");
      continue;
    }
    // The longest line, 268 points, and 15% more.
    EXPECT_EQ(b.Text(), "\\par\\pard\\ql\\pvpg\\phpg\\posx1440\\posy1776\\absw6164\\sl-280\\slmult0 " + kRun +
                            "* one\\line two\\line three\\line * four\\line five\\line six ");
  }
}

TEST(FramePositionedOutput, SpreadTextRunsOfManyItemsKeepTheirEdges) {
  // More items than the thousand-entry edge tables of old.
  Block b(true);
  for (int32_t i = 0; i < 1500; ++i) b.Add(u"word", 72, 540, 100.0f + float(i) * 12, i + 1, 1, 0, 1);
  b.Measure();
  EXPECT_EQ(b.w.WriteColumnLines(b.First()), nullptr);
  EXPECT_EQ(b.Text().size(), kRun.size() + 1500 * 5);
}

// ---- Tables ----

// A cell's text as the Simple layout sets it at 10 points needs its source width and room for a
// wider face, and some twips beside it (the test items are 10 point text).
int32_t TextNeed(float width) { return int32_t(double(width) * 20.0 * 1.08 + 40.0); }

// The bytes of a table whose rows leave cells out: a row that ends early is filled up to the last
// column, a row that starts late begins with empty groups, and every row declares the same
// boundaries. Each column reaches from its left edge to the next column's, the last one as wide as
// its text.
TEST(FrameTables, BytesOfAGroupWithGaps) {
  Block b(true);
  b.Add(u"a", 72, 80, 100, 1, 1, 0);
  b.Add(u"b", 200, 208, 100, 1, 2, 0);   // the row ends before column 3
  b.Add(u"z", 400, 408, 114, 2, 3, 0);   // two empty cells before it
  b.Add(u"q", 72, 80, 128, 3, 1, 0);     // the last row, filled with empty groups
  b.Measure();
  EXPECT_EQ(b.w.WriteTable(b.First()), nullptr);
  const int32_t first = (200 - 72) * 20, second = first + (400 - 200) * 20, third = second + TextNeed(8);
  std::string row = "\n{\\trowd\\trautofit1\\intbl";
  for (int32_t bound : {first, second, third}) row += "\n\\cltxlrtb\\clftsWidth1\\cellx" + std::to_string(bound);
  row += "\n\\row}";
  const std::string open = "\n\n\\trowd\\trautofit1\\intbl";
  EXPECT_EQ(b.Text(), "\\par\\pard{" + open + "{" + kRun + "a}\\cell{" + kRun + "b}\\cell\n\\cell\n" + row + open +
                          "\n{}\\cell\n{}\\cell{" + kRun + "z}\\cell" + row + open + "{" + kRun + "q}\\cell" +
                          "\n{}\\cell\n{}\\cell" + row + "\n\n}");
}

std::vector<int32_t> Boundaries(const std::string& text) {
  std::vector<int32_t> out;
  const std::regex cellx("cellx(-?[0-9]+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), cellx); it != std::sregex_iterator(); ++it)
    out.push_back(std::stoi((*it)[1].str()));
  return out;
}

// Columns as wide as they stand on the page: a table narrower than six inches keeps its widths, a
// wider one shrinks to six inches and keeps their proportions, and no column is narrower than its
// text. The boundaries increase and the last one, the table's width, stays within six inches.
TEST(FrameTables, BoundariesFollowTheSourceWidthsWithinSixInches) {
  struct Case {
    const char* name;
    int32_t columns;
    float pitch, text;  // points between the columns' left edges; each text's width
    bool scaled;        // wider than six inches at the source's widths
  } cases[] = {
      {"one column", 1, 72, 6, false},
      {"narrow", 3, 72, 6, false},
      {"just wider than six inches", 7, 72, 6, true},
      {"twice six inches", 12, 72, 6, true},
      {"texts wider than the pitch", 4, 40, 60, false},
  };
  for (const Case& c : cases) {
    Block b(true);
    for (int32_t k = 0; k < c.columns; ++k) {
      const float left = 72 + c.pitch * float(k);
      b.Add(u"x", left, left + c.text, 100, 1, k + 1, 0);
    }
    b.Measure();
    b.w.WriteTable(b.First());
    const std::vector<int32_t> bounds = Boundaries(b.Text());
    ASSERT_EQ(bounds.size(), size_t(c.columns)) << c.name;
    std::vector<int32_t> widths;
    for (size_t k = 0; k < bounds.size(); ++k) widths.push_back(bounds[k] - (k ? bounds[k - 1] : 0));
    for (int32_t w : widths) EXPECT_GE(w, TextNeed(std::min(c.text, c.pitch)) - 1) << c.name;
    for (int32_t w : widths) EXPECT_GT(w, 0) << c.name;
    EXPECT_LE(bounds.back(), 8640) << c.name;
    const size_t inner = size_t(c.columns) - 1;  // the columns that reach to the next one
    for (size_t k = 0; k < inner; ++k) {
      if (c.text > c.pitch) EXPECT_GE(widths[k], TextNeed(c.text) - 1) << c.name;  // the text, not the pitch
      else if (!c.scaled) EXPECT_EQ(widths[k], int32_t(c.pitch * 20)) << c.name;
      else EXPECT_NEAR(widths[k], widths[0], 1) << c.name;  // shrunk alike
    }
    // The last column is as wide as its text; a shrunk table fills six inches.
    EXPECT_NEAR(widths.back(), TextNeed(c.text), 1) << c.name;
    if (c.scaled) EXPECT_NEAR(bounds.back(), 8640, 1) << c.name;
    else EXPECT_LT(bounds.back(), 8640) << c.name;
  }
}

// Items without a column number: the one cell written still gets a boundary, of an empty column.
TEST(FrameTables, TableWithoutColumnsDeclaresItsOneCell) {
  Block b(true);
  b.Add(u"x", 72, 78, 100, 1, 0, 0);
  b.Measure();
  b.w.WriteTable(b.First());
  const std::string text = b.Text();
  const std::vector<int32_t> bounds = Boundaries(text);
  ASSERT_EQ(bounds.size(), 1u) << text;
  EXPECT_GT(bounds[0], 0);
  EXPECT_LE(bounds[0], 8640);
}

// A cell whose column number exceeds the block's count (an item the measure skipped): the row
// declares a boundary for every cell it writes, increasing, the cell of the skipped item at its
// place on the page and as wide as its text.
TEST(FrameTables, RowDeclaresEveryCellItWrites) {
  Block b(true);
  b.Add(u"a", 72, 80, 100, 1, 1, 0);
  b.Add(u"c", 300, 308, 100, 1, 3, 0)->skipMark = 1;  // not measured: the block's count says 1
  b.Measure();
  ASSERT_EQ(b.content.BlockBounds.highestColumn, 1);
  b.w.WriteTable(b.First());
  const std::string text = b.Text();
  const std::vector<int32_t> bounds = Boundaries(text);
  const std::string cells = text.substr(0, text.find("\\trowd", text.find("\\trowd") + 1));
  size_t written = 0;
  for (size_t at = cells.find("\\cell"); at != std::string::npos; at = cells.find("\\cell", at + 1))
    if (cells.compare(at, 6, "\\cellx") != 0) ++written;
  ASSERT_EQ(written, 3u) << text;
  ASSERT_EQ(bounds.size(), written) << text;
  EXPECT_EQ(bounds[0], (300 - 72) * 20);  // column 1 reaches to column 3's left edge
  EXPECT_GT(bounds[1], bounds[0]);       // the empty column between them
  EXPECT_NEAR(bounds[2] - bounds[1], TextNeed(8), 1);
  EXPECT_LE(bounds[2], 8640);
}

TEST(FrameTables, StopsBeforeAnItemOfAnotherKind) {
  enum Stop { kNotText, kPicture, kTextLine, kSpread, kBand };
  for (Stop stop : {kNotText, kPicture, kTextLine, kSpread, kBand}) {
    Block b(true);
    b.Add(u"a", 72, 80, 100, 1, 1, 0);
    C_PDF_TextItem* after = b.Add(u"b", 200, 208, 100, 1, 2, 0);
    if (stop == kNotText) after->isText = 0;
    if (stop == kPicture) after->kind = C_PDF_TextItem::kPicture;
    if (stop == kTextLine) after->IsTextLine = 1;
    if (stop == kSpread) after->IsSpreadText = 1;
    if (stop == kBand) after->BandId = 1;
    b.Measure();
    EXPECT_EQ(b.w.WriteTable(b.First()), b.First()) << stop;
    EXPECT_NE(b.Text().find(kRun + "a}"), std::string::npos) << stop;
    EXPECT_EQ(b.Text().find(kRun + "b}"), std::string::npos) << stop;
  }
}

// ---- Page loop ----

struct PageSpec {
  int width, height, rotation;
  std::string text;  // empty: no text on the page
  std::string drawing = "";  // content before the text
};

// A PDF of the given pages, each text shown in Helvetica 12 at 72, 72 from the bottom left; on a
// page turned by 90 degrees, turned the other way, so that it reads upright on the displayed page
// (text that reads sideways makes the interpreter turn the page back).
std::string PagesPdf(const std::vector<PageSpec>& pages) {
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  std::string kids;
  for (size_t p = 0; p < pages.size(); ++p) kids += std::to_string(10 + 2 * p) + " 0 R ";
  b.AddObject("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>", 2);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", 3);
  std::string samples(24 * 24, '\x20');  // an image large enough to be a picture of its own
  for (size_t i = 0; i < samples.size(); i += 3) samples[i] = '\xe0';
  b.AddStream("/Type /XObject /Subtype /Image /Width 24 /Height 24 /ColorSpace /DeviceGray /BitsPerComponent 8",
              samples, 4);
  for (size_t p = 0; p < pages.size(); ++p) {
    const PageSpec& s = pages[p];
    b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> /XObject << /Im1 4 0 R >> >> "
                "/MediaBox [0 0 " +
                    std::to_string(s.width) + " " + std::to_string(s.height) + "] /Rotate " +
                    std::to_string(s.rotation) + " /Contents " + std::to_string(11 + 2 * p) + " 0 R >>",
                int(10 + 2 * p));
    const std::string place = s.rotation == 90 ? "0 1 -1 0 520 72 Tm" : "72 72 Td";
    b.AddStream("", s.drawing + (s.text.empty() ? "" : " BT /F1 12 Tf " + place + " (" + s.text + ") Tj ET"),
                int(11 + 2 * p));
  }
  b.SetTrailer("/Root 1 0 R");
  return b.Build();
}

struct OcrSwitch {
  explicit OcrSwitch(int32_t value) : saved(Options.UseOCR) { Options.UseOCR = value; }
  ~OcrSwitch() { Options.UseOCR = saved; }
  int32_t saved;
};

std::string Convert(const std::vector<PageSpec>& pages, bool simple, int32_t* pictures = nullptr, int32_t ocr = 1,
                    bool failEncoding = false) {
  static int serial = 0;
  const std::string pdf =
      folio::test::WriteTempFile("frame-loop-" + std::to_string(serial++) + ".pdf", PagesPdf(pages));
  folio::test::FrameConversion c;
  OcrSwitch policy(ocr);  // after the document, which sets its own
  if (failEncoding) c.writer.encodePicture = [](const folio::platform::Image&) { return std::vector<uint8_t>(); };
  EXPECT_TRUE(c.Run(pdf, "", simple));
  if (pictures) *pictures = c.writer.pictureCounter;
  return std::string(c.writer.out.Text());
}

// An image painted over and over on a page, at any size, is sampled and encoded once for it (each
// page afresh); every painting still gets its picture.
TEST(FramePageLoop, AnImagePaintedAgainIsEncodedOncePerPage) {
  std::string drawing;
  for (int i = 0; i < 5; ++i) {
    const std::string side = std::to_string(60 + 10 * i), at = std::to_string(40 + 100 * i);
    drawing += "q " + side + " 0 0 " + side + " " + at + " 300 cm /Im1 Do Q ";
  }
  const std::string pdf = folio::test::WriteTempFile(
      "frame-repainted.pdf", PagesPdf({{612, 792, 0, "", drawing}, {612, 792, 0, "", drawing}}));
  folio::test::FrameConversion c;
  int encoded = 0;
  c.CountEncodings(encoded);
  ASSERT_TRUE(c.Run(pdf, "", false));
  EXPECT_EQ(encoded, 2);
  const std::string text(c.writer.out.Text());
  size_t pictures = 0;
  for (size_t at = text.find("\\jpegblip"); at != std::string::npos; at = text.find("\\jpegblip", at + 1)) ++pictures;
  EXPECT_EQ(pictures, 10u);
}

TEST(FramePageLoop, EmptyDocumentHoldsOnlyTheSetup) {
  for (bool simple : {false, true}) {
    C_RTF_FrameWriter w;
    w.WriteDocument(nullptr, nullptr, simple, nullptr, nullptr);
    EXPECT_EQ(
        std::string(w.out.Text()),
        std::string("{\\rtf1{\\fonttbl\n{\\f1000000 Times New Roman;}\n}{\\colortbl;\n}\\viewkind1\\viewscale100") +
            (simple ? "" : "\\margl0\\margr0\\margt0\\margb0") + "}\n");
  }
}

TEST(FramePageLoop, PageSizesByPage) {
  struct Case {
    PageSpec page;
    const char* words;  // what the page's setup must hold
  } cases[] = {
      {{595, 842, 0, "Upright"}, "\\pgwsxn11900\\pghsxn16840"},
      {{842, 595, 0, "Wide"}, "\\landscape\\pgwsxn16840\\pghsxn11900"},
      // Wider than the largest page: drawn at 1584/2000 of its size, its shape kept.
      {{2000, 1000, 0, "Huge"}, "\\landscape\\pgwsxn31680\\pghsxn15840"},
      {{595, 842, 90, "Turned"}, "\\landscape\\pgwsxn16840\\pghsxn11900"},
  };
  for (const Case& c : cases) {
    const std::string text = Convert({c.page}, false);
    EXPECT_NE(text.find(std::string("\\margb0") + c.words), std::string::npos) << c.page.text << ": " << text;
    EXPECT_NE(text.find(c.page.text), std::string::npos);
    // One page, one section: a break at the end would give a reader an empty last page.
    EXPECT_NE(text.find("\\par\\pard}\n"), std::string::npos);
    EXPECT_EQ(text.find("\\sect"), std::string::npos);
  }
}

TEST(FramePageLoop, PageWithoutTextTakesItsOwnSize) {
  const std::string text = Convert({{595, 842, 0, "One"}, {842, 595, 0, ""}, {595, 842, 0, "Three"}}, false);
  const size_t second = text.find("\\sect\\sectd");
  ASSERT_NE(second, std::string::npos);
  const std::string wide = "\\sect\\sectd\\landscape\\pgwsxn16840\\pghsxn11900\\pard\\par";
  EXPECT_EQ(text.compare(second, wide.size(), wide), 0) << text.substr(second);
  EXPECT_NE(text.find("\\sect\\sectd\\pgwsxn11900\\pghsxn16840"), std::string::npos);
}

// A section that opens with an empty paragraph makes a word processor put the page's frames on the
// next page: a page's first block opens without the paragraph end, later blocks with it.
TEST(FramePageLoop, FirstBlockOfEveryPageOpensNoEmptyParagraph) {
  const std::string text = Convert({{595, 842, 0, "One two"}, {595, 842, 0, "Three"}}, false);
  const size_t second = text.find("\\sect\\sectd");
  ASSERT_NE(second, std::string::npos) << text;
  for (size_t page : {size_t(0), second}) {
    const size_t frame = text.find("{\\shp{\\*\\shpinst\\shpleft", page);
    ASSERT_NE(frame, std::string::npos) << text;
    EXPECT_FALSE(std::regex_search(text.substr(page, frame - page), std::regex(R"(\\par(?![a-z]))"))) << text;
  }
}

TEST(FramePageLoop, SimpleHoldsNoPageSizesSectionsOrShapes) {
  const std::string text = Convert({{842, 595, 0, "Wide"}, {595, 842, 0, "Tall"}}, true);
  for (const char* absent : {"\\pgwsxn", "\\sect", "\\shp", "\\posx", "\\margl"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  EXPECT_NE(text.find("\\landscape"), std::string::npos);
  EXPECT_NE(text.find("Wide \\par\\pard"), std::string::npos) << text;
  EXPECT_NE(text.find("Tall \\par\\pard}\n"), std::string::npos) << text;
}

TEST(FramePageLoop, PicturePolicyCountsPages) {
  struct Case {
    int32_t ocr;
    bool simple;
    int32_t pictures;
  } cases[] = {{1, false, 2}, {2, false, 0}, {3, false, 2}, {3, true, 0}};
  for (const Case& c : cases) {
    int32_t pictures = -1;
    Convert({{595, 842, 0, "One"}, {595, 842, 0, "Two"}}, c.simple, &pictures, c.ocr);
    EXPECT_EQ(pictures, c.pictures) << c.ocr << c.simple;
  }
}

// A grey square drawn, and a grey image painted, on the page.
const std::string kSquare = "0.5 g 100 100 200 200 re f";
const std::string kImage = "q 50 0 0 50 300 500 cm /Im1 Do Q";

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(FramePageLoop, PagePictureBehindTheTextOfEveryPage) {
  int32_t pictures = 0;
  const std::string text = Convert({{595, 842, 0, "One", kSquare}, {595, 842, 0, "Two", kSquare}}, false, &pictures);
  EXPECT_EQ(pictures, 2);
  EXPECT_EQ(Count(text, "{\\shp\n{\\*\\shpinst\\shpleft0\\shptop0\\shpright11900\\shpbottom16840\\shpwr3\\shpfblwtxt1"
                        "\\shpz-10000"),
            2u);
  EXPECT_NE(text.find("\\shplid0"), std::string::npos);
  EXPECT_NE(text.find("\\shplid1"), std::string::npos);
  // Each page's shapes stand behind its text, in a paragraph of their own before the section break:
  // in a frame's paragraph, or in an empty paragraph opening the section, they would send the
  // page's frames to the next page in a word processor.
  EXPECT_LT(text.find("One"), text.find("\\pict\\jpegblip\n"));
  EXPECT_LT(text.find("\\pict\\jpegblip\n"), text.find("Two"));
  EXPECT_EQ(Count(text, "}}}}}\\par\\pard\\sect\\sectd"), 1u);
  EXPECT_EQ(Count(text, "}}}}}\\par\\pard}\n"), 1u);
  EXPECT_EQ(Count(text, "\\pghsxn16840\\pard{\\shp{\\*\\shpinst"), 2u) << text.substr(0, 400);
}

TEST(FramePageLoop, PictureItemIsTheSecondPictureOfItsPage) {
  int32_t pictures = 0;
  const std::string text = Convert({{595, 842, 0, "Imaged", kSquare + " " + kImage}}, false, &pictures);
  EXPECT_EQ(pictures, 2);
  EXPECT_NE(text.find("\\shpfblwtxt1\\shpz-9999\\shplid1"), std::string::npos) << text.substr(0, 600);
}

TEST(FramePageLoop, PictureThatCannotBeEncodedWritesNoShapeButCounts) {
  int32_t pictures = 0;
  const std::string text = Convert({{595, 842, 0, "One", kSquare}}, false, &pictures, 1, true);
  EXPECT_EQ(text.find("\\pict"), std::string::npos);
  EXPECT_EQ(pictures, 1);
}

TEST(FramePageLoop, VectorShapesInPlaceOfAPictureOfPathsOnly) {
  struct Switch {
    Switch() : saved(Options.VectorGraphicsToRTF) { Options.VectorGraphicsToRTF = true; }
    ~Switch() { Options.VectorGraphicsToRTF = saved; }
    bool saved;
  } vectors;
  int32_t pictures = 0;
  const std::string text = Convert({{595, 842, 0, "One", kSquare}, {595, 842, 0, "Two", kSquare}}, false, &pictures);
  // No picture shape, but each page's picture counted; the square is a filled freeform.
  EXPECT_EQ(text.find("\\sv 75"), std::string::npos);
  EXPECT_EQ(pictures, 2);
  EXPECT_EQ(Count(text, "{\\sp{\\sn shapeType}{\\sv 0}}"), 2u) << text.substr(0, 800);
}

}  // namespace
