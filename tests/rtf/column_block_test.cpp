// Column sections, foot frames, drop capitals and text boxes of the Normal writer, on small pages
// of hand-made items and column groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "common/conversion_options.h"
#include "content/font_list.h"
#include "content/operation_cache.h"
#include "content/page_interpreter.h"
#include "content/page_content.h"
#include "content/text_item.h"
#include "fixtures/pdf_builder.h"
#include "reader/document.h"
#include "reader/page_node.h"
#include "rtf/column_block.h"
#include "rtf/flow_writer.h"
#include "rtf_test_support.h"

namespace {

using folio::rtf::C_ColumnGroupView;
using folio::rtf::C_RTF_FlowWriter;
using folio::test::AddStyle;
using folio::test::MakeItem;
using folio::test::ZeroMargins;

// A page of 612 by 792 points with a writer over its own run styles; faces are never found, so
// every item measures 0 and keeps its width (scale 100).
struct Page {
  ZeroMargins margins;
  C_PDF_FontList fonts;
  C_PDF_PageContent content;
  C_PDF_PageNode node;
  C_RTF_FlowWriter writer;
  std::vector<std::unique_ptr<C_PDF_TextItem>> items;
  Page() {
    writer.fontList = &fonts;
    writer.measure.readFaceData = [](const std::string&, folio::rtf::C_RTF_FlowWriter::FaceProgram&, int32_t&) {
      return false;
    };
    writer.out.Open();
    writer.pageContent = &content;
    writer.pageWidth = 612;
    writer.SetPageNode(&node);
    node.writerPageHeight = 792;
    writer.LineY = writer.PageY = 200;
  }
  // An item of `text` in `size`-point type, its box from `left` to `right`, baseline `bottom`.
  C_PDF_TextItem& Add(const std::u16string& text, double size, float left, float right, float bottom,
                      int32_t line) {
    const uint32_t style = AddStyle(fonts, "Arial", size);
    items.push_back(MakeItem(text, style, left, bottom));
    C_PDF_TextItem& item = *items.back();
    item.right = item.end = item.farRight = right;
    item.top = bottom - float(size);
    item.meanSize = size;
    item.commonStyle = style;
    item.LineNumber = line;
    item.ColumnNumber = 1;
    item.IsTextLine = 1;
    item.BandId = 0;
    if (items.size() > 1) {
      C_PDF_TextItem& before = *items[items.size() - 2];
      before.next = &item;
      item.previous = &before;
    }
    return item;
  }
  void InGroup(C_PDF_TextItem& item, int32_t group, int32_t column, int32_t mark = 0) {
    item.GroupId = group;
    item.GroupColumn = column;
    item.GroupBoundary = mark;
  }
  // The page loop's walk over the blocks of the chain from `first`.
  void WriteBlocks(C_PDF_TextItem* first) {
    for (C_PDF_TextItem* item = first; item;) {
      writer.paragraphBandId = item->BandId;
      C_PDF_TextItem* last = writer.WriteColumnBlock(item);
      item = last ? last->next : nullptr;
    }
  }
  std::string Text() const { return std::string(writer.out.Text()); }
};

TEST(ColumnSpacing, GapTable) {
  const std::pair<int32_t, int32_t> cases[] = {{-5, 10}, {50, 10},  {51, 30},   {100, 30},  {101, 50},
                                               {150, 50}, {151, 100}, {200, 100}, {201, 150}, {1080, 150}};
  for (const auto& [gap, spacing] : cases) EXPECT_EQ(folio::rtf::ColumnSpacing(gap), spacing) << gap;
}

TEST(ColumnSectionWords, WidthsFromTheMarginAndToThePageEdge) {
  struct Case {
    std::vector<int32_t> lefts, widths;
    double marginLeft;
    const char* expected;
  };
  const Case cases[] = {
      // Two columns at 1440 and 6480, 4680 wide: gaps 360 and 1080, both spacing 150. The widths
      // and spacings fill the page (the last column's starts 10 twips past the next column's left).
      {{1440, 6480}, {4680, 4680}, 0.0,
       "\\sect\\sectd\\sbknone\\cols2\\colno1\\colw6330\\colsr160\\colno2\\colw5750\\colsr160"},
      // The first column's width runs from the left margin.
      {{1440, 6480}, {4680, 4680}, 72.0,
       "\\sect\\sectd\\sbknone\\cols2\\colno1\\colw4890\\colsr160\\colno2\\colw5750\\colsr160"},
      // Narrow gaps: 40 (spacing 10) and 120 (spacing 50).
      {{1000, 4000, 8000}, {2960, 3880, 3000}, 0.0,
       "\\sect\\sectd\\sbknone\\cols3\\colno1\\colw3990\\colsr20\\colno2\\colw3950\\colsr60"
       "\\colno3\\colw4220\\colsr160"},
      // One column: only the last column's width, and no column read past the group.
      {{1440}, {4680}, 0.0, "\\sect\\sectd\\sbknone\\cols1\\colno1\\colw12240\\colsr160"},
      // A first column near the page edge under a margin, and a last one starting past the page:
      // both would measure nothing or less; readers take widths from 1 up.
      {{100, 1460}, {1300, 4000}, 72.0,
       "\\sect\\sectd\\sbknone\\cols2\\colno1\\colw1\\colsr40\\colno2\\colw10759\\colsr160"},
      {{1440, 12300}, {4680, 600}, 0.0,
       "\\sect\\sectd\\sbknone\\cols2\\colno1\\colw12150\\colsr160\\colno2\\colw1\\colsr20"},
  };
  for (const Case& c : cases) {
    const C_ColumnGroupView group{c.lefts, c.widths};
    EXPECT_EQ(folio::rtf::ColumnSectionWords(group, 612, c.marginLeft), c.expected);
  }
}

TEST(FootFrame, Candidates) {
  struct Case {
    bool frameMode;
    double bottom;
    int32_t height;
    bool expected;
  };
  const Case cases[] = {
      {false, 775.0, 792, true},  {false, 760.0, 792, false}, {true, 760.0, 792, true},
      {false, 772.0, 792, true},  {true, 742.0, 792, false},  {true, 742.5, 792, true},
      {false, 800.0, 0, false},  // no page height: no foot
  };
  for (const Case& c : cases)
    EXPECT_EQ(folio::rtf::IsFootFrameCandidate(c.frameMode, c.bottom, c.height), c.expected)
        << c.frameMode << " " << c.bottom;
}

TEST(FootFrame, ExactHeightOnlyPastTheFootAndNeverBelowOne) {
  struct Case {
    double top;
    int32_t g;
    const char* expected;
  };
  const Case cases[] = {
      {770.0, 24, "\\par\\pard\\qj\\pvpg\\phpg\\posx1440\\posy15400\\absw2100 "},
      // 780 + 0.575 * 24 lies past 792: the height left to the foot, 792 * 20 - 15600.
      {780.0, 24, "\\par\\pard\\qj\\pvpg\\phpg\\posx1440\\posy15600\\absw2100\\absh-240 "},
      // A top at or below the foot leaves no height: 1 twip, never "\absh-0" or "\absh--N".
      {792.0, 24, "\\par\\pard\\qj\\pvpg\\phpg\\posx1440\\posy15840\\absw2100\\absh-1 "},
      {800.0, 24, "\\par\\pard\\qj\\pvpg\\phpg\\posx1440\\posy16000\\absw2100\\absh-1 "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(folio::rtf::FootFrameWords(792, c.top, c.g, 1440, int32_t(c.top * 20), 2100), c.expected) << c.top;
}

TEST(FootFrame, SpaceBeforeLoweredInItsOwnDigits) {
  struct Case {
    std::string before, after;
    bool lowered;
  };
  const Case cases[] = {
      {"\\sb240\\sl-276", "\\sb180\\sl-276", true},
      {"\\sb100\\sl-276", "\\sb040\\sl-276", true},
      {"\\sb50\\sl-276", "\\sb00\\sl-276", true},
      {"\\sb1000", "\\sb0940", true},
      {"\\sb\\sl-276", "\\sb\\sl-276", false},
      {"\\sl240", "\\sl240", false},
  };
  for (const Case& c : cases) {
    std::string text = c.before;
    EXPECT_EQ(folio::rtf::LowerSpaceBefore(text.data(), text.size()), c.lowered) << c.before;
    EXPECT_EQ(text, c.after);
    EXPECT_EQ(text.find('\0'), std::string::npos);
  }
}

TEST(FootFrame, LowersTheParagraphAboveAndWritesTheFootLine) {
  Page page;
  page.writer.out.Append("\\par\\pard\\li0");
  page.writer.spaceBeforePosition = int64_t(page.writer.out.position());
  page.writer.out.Append("\\sb100\\sl-276\\slmult0 Text above");
  C_PDF_TextItem& foot = page.Add(u"7", 10.0, 300.0f, 306.0f, 780.0f, 40);
  page.InGroup(foot, 1, 1, 1);
  page.writer.columnGroups = {C_ColumnGroupView{{1430, 6470}, {4700, 4700}}};
  EXPECT_EQ(page.writer.WriteColumnBlock(&foot), &foot);
  EXPECT_EQ(page.Text(),
            "\\par\\pard\\li0\\sb040\\sl-276\\slmult0 Text above"
            "\\par\\pard\\qj\\pvpg\\phpg\\posx6000\\posy15400\\absw220 \\ul0\\nosupersub\\cf1\\f2\\fs20 7");
  EXPECT_EQ(page.writer.frameMode, 1);
  EXPECT_EQ(page.writer.spaceBeforePosition, -1);
  EXPECT_EQ(page.writer.DescentCarry, 0.0);
}

TEST(FootFrame, ALineBesideTheLineAboveStaysInTheColumn) {
  Page page;
  page.writer.columnGroups = {C_ColumnGroupView{{1430, 6470}, {4700, 4700}}};
  C_PDF_TextItem& above = page.Add(u"left", 10.0, 72.0f, 200.0f, 774.0f, 40);
  C_PDF_TextItem& foot = page.Add(u"right", 10.0, 200.0f, 300.0f, 776.0f, 41);
  page.InGroup(above, 1, 1, 1);
  page.InGroup(foot, 1, 2, 6);
  page.writer.WriteColumnBlock(&foot);
  EXPECT_EQ(page.Text().find("\\pvpg"), std::string::npos) << page.Text();
  EXPECT_NE(page.Text().find("\\column "), std::string::npos);
}

TEST(DropCapital, OneLargeCharacterJustAboveItsColumn) {
  struct Case {
    float nextTop;
    int32_t nextColumn;
    double size;
    bool expected;
  };
  const Case cases[] = {
      {104.0f, 1, 48.0, true},   // 4 points below: within 9 * 96 / 115 + 5
      {120.0f, 1, 48.0, false},  // 20 points below
      {120.0f, 2, 48.0, true},   // the next item stands in another column
      {104.0f, 1, 30.0, false},  // not larger than 30 points
  };
  for (const Case& c : cases) {
    Page page;
    C_PDF_TextItem& initial = page.Add(u"W", c.size, 72.0f, 110.0f, 100.0f, 1);
    C_PDF_TextItem& next = page.Add(u"hen", 10.0, 112.0f, 150.0f, c.nextTop + 10.0f, 2);
    next.top = c.nextTop;
    page.InGroup(initial, 1, 1, 1);
    page.InGroup(next, 1, c.nextColumn);
    EXPECT_EQ(folio::rtf::IsDropCapital(1, initial, &next, 96), c.expected) << c.nextTop << " " << c.size;
    EXPECT_FALSE(folio::rtf::IsDropCapital(2, initial, &next, 96));
  }
}

TEST(DropCapital, WrittenAsATextBox301TwipsWide) {
  Page page;
  page.writer.columnGroups = {C_ColumnGroupView{{1430, 6470}, {4700, 4700}}};
  page.content.BlockBounds.blockLeft = 72.0f;
  C_PDF_TextItem& initial = page.Add(u"W", 48.0, 72.0f, 110.0f, 148.0f, 1);
  C_PDF_TextItem& next = page.Add(u"hen the", 10.0, 112.0f, 300.0f, 162.0f, 2);
  next.top = 152.0f;
  page.InGroup(initial, 1, 1, 1);
  page.InGroup(next, 1, 1);
  initial.ParagraphEnd = 1;  // as the column's paragraph ends mark a larger line
  EXPECT_EQ(page.writer.WriteColumnBlock(&initial), &initial);
  const std::string text = page.Text();
  // Left 20 * 72 - 100, top (148 - 48) * 20, right left + 301, bottom 48 * 20 + top + 100.
  EXPECT_NE(text.find("\\shpleft1340\\shptop2000\\shpright1641\\shpbottom3060"), std::string::npos) << text;
  EXPECT_NE(text.find("{\\sv 202}"), std::string::npos);
  EXPECT_NE(text.find("\\fs96 W{\\par}}}}"), std::string::npos);
  EXPECT_EQ(page.writer.PageY, 2960);
  EXPECT_EQ(page.writer.currentStyleId, 0u);
}

// A brace 17 points tall grouping two rows of 8-point text, as a form sets one beside "You were
// born … / Spouse was born …": its top stands above the first row's baseline.
TEST(MarkSpanningLines, OnlyALetterlessMarkTallerThanTheLinesItReachesOver) {
  struct Case {
    const char* what;
    std::u16string text;
    double size;
    bool besideOnItsLine, ownColumn, expected;
  } const cases[] = {
      {"a brace under the row in its column", u"{", 17.0, false, false, true},
      {"a brace in a column of its own", u"}", 17.0, false, true, true},
      {"a word in large type", u"(a)", 17.0, false, false, false},
      {"a brace no taller than the row", u"{", 9.0, false, false, false},
      {"a brace beside text on its own line", u"{", 17.0, true, false, false},
  };
  for (const Case& c : cases) {
    Page page;
    C_PDF_TextItem& row = page.Add(u"You were born before", 8.0, 166.0f, 300.0f, 70.0f, 4);
    C_PDF_TextItem& mark = page.Add(c.text, c.size, 140.0f, 148.0f, 77.0f, 5);
    page.InGroup(row, 1, 1);
    page.InGroup(mark, 1, c.ownColumn ? 2 : 1, c.ownColumn ? 2 : 0);
    if (c.besideOnItsLine) {
      C_PDF_TextItem& beside = page.Add(u"checked", 8.0, 160.0f, 200.0f, 77.0f, 5);
      page.InGroup(beside, 1, 1);
    }
    EXPECT_EQ(folio::rtf::SpansLinesBeside(mark), c.expected) << c.what;
  }
}

// Such a mark goes in a text box at its place and the column's running position stays: the rows
// below keep their lines. Opening a column, it leaves the column a one-point line holding a space.
TEST(MarkSpanningLines, WrittenAsATextBoxThatTakesNoLine) {
  for (const bool ownColumn : {false, true}) {
    Page page;
    page.writer.columnGroups = {C_ColumnGroupView{{1430, 2800}, {1300, 4700}}};
    page.content.BlockBounds.blockLeft = 72.0f;
    C_PDF_TextItem& row = page.Add(u"You were born before", 8.0, 166.0f, 300.0f, 70.0f, 4);
    C_PDF_TextItem& mark = page.Add(u"{", 17.0, 140.0f, 148.0f, 77.0f, 5);
    page.InGroup(row, 1, 1);
    page.InGroup(mark, 1, ownColumn ? 2 : 1, ownColumn ? 2 : 0);
    row.ParagraphEnd = 1;
    page.writer.PageY = page.writer.SavedPageY = 1200;
    EXPECT_EQ(page.writer.WriteColumnBlock(&mark), &mark) << ownColumn;
    const std::string text = page.Text();
    EXPECT_NE(text.find("\\shptxt"), std::string::npos) << text;
    EXPECT_NE(text.find("\\fs34 \\{{\\par}}}}"), std::string::npos) << text;
    EXPECT_EQ(text.find("\\sl-340"), std::string::npos) << "a line for the mark: " << text;
    if (ownColumn) {
      EXPECT_NE(text.find("\\column \\ql\\sb0\\sl-20\\slmult0\\~"), std::string::npos) << text;
      EXPECT_EQ(page.writer.PageY, 1220);
    } else {
      EXPECT_EQ(page.writer.PageY, 1200);
    }
  }
}

// "Here" in 12-point type under "Sign", 4.5 pt below the 6.5-point declaration line beside it.
TEST(LabelBesideLineAbove, OnlyAShortLoneItemBesideTheLineItReachesOver) {
  struct Case {
    const char* what;
    std::u16string text;
    float left, right, baseline;
    int32_t items, lines, closingMark;
    bool expected;
  } const cases[] = {
      {"a label left of the line", u"Here", 36.0f, 63.0f, 645.8f, 1, 1, 0, true},
      {"a label right of the line", u"Here", 540.0f, 567.0f, 645.8f, 1, 1, 0, true},
      {"a label under the line's text", u"Here", 120.0f, 147.0f, 645.8f, 1, 1, 0, false},
      {"a label a line below", u"Here", 36.0f, 63.0f, 655.0f, 1, 1, 0, false},
      {"a sentence", u"Under penalties of perjury I declare", 36.0f, 63.0f, 645.8f, 1, 1, 0, false},
      {"two items", u"Here", 36.0f, 63.0f, 645.8f, 2, 1, 0, false},
      {"after a column section", u"Here", 36.0f, 63.0f, 645.8f, 1, 1, 3, false},
  };
  for (const Case& c : cases) {
    Page page;
    C_PDF_TextItem& line = page.Add(u"they are true, correct, and complete.", 6.5, 100.8f, 527.8f, 641.3f, 1);
    if (c.closingMark) page.InGroup(line, 1, 1, c.closingMark);
    C_PDF_TextItem& label = page.Add(c.text, 12.0, c.left, c.right, c.baseline, 2);
    EXPECT_EQ(folio::rtf::IsLabelBesideLineAbove(label, c.items, c.lines, 24), c.expected) << c.what;
  }
}

TEST(ColumnLineSpacing, FromSizesAndBaselines) {
  Page page;
  C_PDF_TextItem& previous = page.Add(u"above", 10.0, 72.0f, 100.0f, 92.0f, 1);
  C_PDF_TextItem& first = page.Add(u"line", 10.0, 72.0f, 100.0f, 100.0f, 2);
  C_PDF_TextItem& near = page.Add(u"line", 10.0, 72.0f, 100.0f, 95.0f, 2);
  struct Case {
    int32_t g, a, lines;
    double deepest;
    const C_PDF_TextItem* previous;
    int32_t expected;
    bool suppressed;
  };
  const Case cases[] = {
      {10, 10, 1, 100.0, nullptr, 115, false},   // g * 11.5
      {24, 24, 1, 100.0, &previous, 216, false},  // 8 points: 160, below 9 * 24
      {10, 10, 1, 100.0, &previous, 115, false},  // 160 is not below 115
      {10, 10, 1, 100.0, &near, 100, true},       // 5 points: 100, and no space before for small text
      {20, 20, 3, 124.0, nullptr, 240, false},    // 24 points over 2 gaps
      {20, 20, 3, 100.0, nullptr, 180, false},    // no depth: at least 9 * a
      {10, 10, 3, 100.0, nullptr, 95, false},     // small text: at least 9.5 * a
  };
  for (const Case& c : cases) {
    bool suppressed = true;
    EXPECT_EQ(folio::rtf::ColumnLineSpacing(c.g, c.a, c.lines, c.deepest, first, nullptr, c.previous, suppressed),
              c.expected)
        << c.g << " " << c.a << " " << c.lines;
    EXPECT_EQ(suppressed, c.suppressed);
  }
}

// Rows leaded tighter than their type size: the line above in the same column gives the pitch,
// written exactly when the text fits in it; text taller than it, or a pitch measured from another
// column or from nothing, keeps the spacing of the type size.
TEST(ColumnLineSpacing, TightRowsFollowTheirPitchWhenTheTextFits) {
  Page page;
  C_PDF_TextItem& other = page.Add(u"other column", 8.0, 330.0f, 400.0f, 96.0f, 1);
  C_PDF_TextItem& above = page.Add(u"above", 8.0, 72.0f, 100.0f, 93.0f, 2);
  C_PDF_TextItem& first = page.Add(u"row", 8.0, 72.0f, 100.0f, 100.0f, 3);
  page.InGroup(other, 1, 2);
  page.InGroup(above, 1, 1);
  page.InGroup(first, 1, 1);
  struct Case {
    const char* what;
    int32_t lines;
    double deepest;
    const C_PDF_TextItem* previous;
    double textHeight;
    int32_t expected;
  };
  const Case cases[] = {
      {"7 pt pitch, 8 pt text", 1, 100.0, &above, 8.0, 140},
      {"text raised above the pitch", 1, 100.0, &above, 11.0, 144},  // 9 * a
      {"text height unknown", 1, 100.0, &above, 0.0, 144},
      {"pitch from another column", 1, 100.0, &other, 8.0, 144},
      {"three lines 7 pt apart", 3, 114.0, nullptr, 8.0, 140},
      {"three lines, a superscript among them", 3, 114.0, nullptr, 11.0, 144},
  };
  for (const Case& c : cases) {
    bool suppressed = false;
    EXPECT_EQ(folio::rtf::ColumnLineSpacing(16, 16, c.lines, c.deepest, first, nullptr, c.previous, suppressed,
                                            c.textHeight),
              c.expected)
        << c.what;
  }
}

TEST(ColumnText, TwoColumnsAsOneSectionStartingAtTheSameHeight) {
  Page page;
  page.writer.columnGroups = {C_ColumnGroupView{{1430, 6470}, {4700, 4700}}};
  page.content.BlockBounds.blockLeft = 72.0f;
  page.content.BlockBounds.blockRight = 540.0f;
  const char16_t* left[] = {u"Alpha beta gamma", u"delta epsilon zeta", u"eta theta iota"};
  const char16_t* right[] = {u"kappa lambda mu", u"nu xi omicron", u"pi rho sigma"};
  for (int32_t i = 0; i < 3; ++i)
    page.InGroup(page.Add(left[i], 10.0, 72.0f, 306.0f, 100.0f + 12.0f * float(i), i + 1), 1, 1, i == 0 ? 1 : 0);
  for (int32_t i = 0; i < 3; ++i)
    page.InGroup(page.Add(right[i], 10.0, 324.0f, 558.0f, 100.0f + 12.0f * float(i), i + 1), 1, 2,
                 i == 0 ? 2 : (i == 2 ? 3 : 0));
  page.WriteBlocks(page.items.front().get());
  const std::string text = page.Text();
  const size_t section = text.find("\\sect\\sectd\\sbknone\\cols2\\colno1\\colw");
  const size_t column = text.find("\\column ");
  ASSERT_NE(section, std::string::npos) << text;
  ASSERT_NE(column, std::string::npos) << text;
  EXPECT_LT(section, text.find("Alpha"));
  EXPECT_LT(text.find("iota"), column);
  EXPECT_LT(column, text.find("kappa"));
  // Both columns start from the height the group started at (six empty lines of 240, then 162
  // twips), and the page goes on below the group's deepest line.
  const std::string spacing = "\\li1440\\ri153\\sb162\\sl-240\\slmult0";
  EXPECT_LT(text.find(spacing), column) << text;
  EXPECT_NE(text.find("\\li20\\ri", column), std::string::npos) << text.substr(column);
  EXPECT_NE(text.find("\\sb162\\sl-240\\slmult0", column), std::string::npos) << text.substr(column);
  EXPECT_EQ(page.writer.GroupBottomY, 2480);
  EXPECT_EQ(page.writer.PageY, 2480);
  EXPECT_EQ(text.find("\\line\\"), std::string::npos);
}

// Page text ending in "\line" stays whole at the end of a column's paragraph: only a line break
// the writer wrote is taken back there.
TEST(ColumnText, TextEndingInALineWordKeepsItsText) {
  Page page;
  page.writer.columnGroups = {C_ColumnGroupView{{1430, 6470}, {4700, 4700}}};
  page.content.BlockBounds.blockLeft = 72.0f;
  page.content.BlockBounds.blockRight = 306.0f;
  page.InGroup(page.Add(u"Alpha beta gamma", 10.0, 72.0f, 306.0f, 100.0f, 1), 1, 1, 1);
  page.InGroup(page.Add(u"see C:\\tex\\line", 10.0, 72.0f, 150.0f, 112.0f, 2), 1, 1, 3);
  page.WriteBlocks(page.items.front().get());
  const std::string text = page.Text();
  EXPECT_NE(text.find("see C:\\\\tex\\\\line "), std::string::npos) << text;
}

// The words a reader sees in `rtf`: control words and braces taken out, text split at blanks and
// tabs (a control word's own delimiting blank included).
std::vector<std::string> ReadWords(const std::string& rtf) {
  std::vector<std::string> words;
  std::string word;
  const auto flush = [&] {
    if (!word.empty()) words.push_back(word);
    word.clear();
  };
  for (size_t i = 0; i < rtf.size(); ++i) {
    const char c = rtf[i];
    if (c == '\\' && i + 1 < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[i + 1]))) {
      flush();
      ++i;
      while (i < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[i]))) ++i;
      if (i < rtf.size() && rtf[i] == '-') ++i;
      while (i < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[i]))) ++i;
      if (i >= rtf.size() || rtf[i] != ' ') --i;
    } else if (c == ' ' || c == '\t' || c == '{' || c == '}' || c == '\r' || c == '\n') {
      flush();
    } else {
      word += c;
    }
  }
  flush();
  return words;
}

// A column's line of items far apart gets a line break before its text, and a tab stop at the
// paragraph's head for each later item: the break stays where the line starts, however many stops
// go in before it, and never lands in the words of the line above. No blank ends the line above
// the break: the word processor would carry the break of a full line to a line of its own.
TEST(ColumnText, ALineBreakBeforeASpreadLineLandsAtItsStart) {
  Page page;
  page.writer.columnGroups = {C_ColumnGroupView{{1430, 6470}, {4700, 4700}}};
  page.content.BlockBounds.blockLeft = 72.0f;
  page.content.BlockBounds.blockRight = 306.0f;
  page.InGroup(page.Add(u"Massachusetts an one can were", 10.0, 72.0f, 306.0f, 100.0f, 1), 1, 1, 1);
  page.InGroup(page.Add(u"all", 10.0, 72.0f, 90.0f, 112.0f, 2), 1, 1);
  page.InGroup(page.Add(u"incomprehensibilities", 10.0, 150.0f, 250.0f, 112.0f, 2), 1, 1);
  page.InGroup(page.Add(u"its", 10.0, 280.0f, 306.0f, 112.0f, 2), 1, 1, 3);
  page.WriteBlocks(page.items.front().get());
  const std::string text = page.Text();
  const std::vector<std::string> expected = {"Massachusetts", "an", "one", "can", "were", "all",
                                             "incomprehensibilities", "its"};
  ASSERT_NE(text.find("Massachusetts"), std::string::npos) << text;
  std::vector<std::string> words = ReadWords(text.substr(text.find("Massachusetts")));
  words.resize(std::min(words.size(), expected.size()));
  EXPECT_EQ(words, expected) << text;
  EXPECT_NE(text.find("were\\line "), std::string::npos) << text;
}

TEST(ColumnText, TabsBetweenItemsAndAnIndentAfterABreak) {
  struct Case {
    const char* name;
    float secondLeft, secondBottom;
    int32_t secondLine;
    const char* expected;
  };
  const Case cases[] = {
      // Two items of one line far apart: a tab stop in the paragraph's words, the tab after the
      // first item (its trailing blank taken back).
      {"tab", 250.0f, 100.0f, 1, "\\tx4995 \\up0 \\expndtw-2\\charscalex100 \\ul0\\nosupersub\\cf1\\f2\\fs20 Name\\tab \\up0 "},
      // A slightly indented line after a forced break starts a paragraph of its own behind a tab.
      {"indent", 73.6f, 112.0f, 2, "Name\\par\\sb0\t\\up0 "},
  };
  for (const Case& c : cases) {
    Page page;
    page.writer.columnGroups = {C_ColumnGroupView{{1430, 6470}, {4700, 4700}}};
    page.content.BlockBounds.blockLeft = 72.0f;
    page.content.BlockBounds.blockRight = 112.0f;
    page.InGroup(page.Add(u"Name", 10.0, 72.0f, c.secondLine == 1 ? 100.0f : 300.0f, 100.0f, 1), 1, 1, 1);
    page.InGroup(page.Add(u"Value", 10.0, c.secondLeft, 300.0f, c.secondBottom, c.secondLine), 1, 1, 3);
    page.WriteBlocks(page.items.front().get());
    EXPECT_NE(page.Text().find(c.expected), std::string::npos) << c.name << "\n" << page.Text();
  }
}

// The items of a group's second column keep the page's column numbers; a bullet that opens one of
// its lines still starts a paragraph of its own, a bullet inside a line does not.
TEST(ColumnText, ABulletOpeningALineEndsTheParagraphInAnyColumn) {
  Page page;
  page.writer.columnGroups = {C_ColumnGroupView{{1430, 6470}, {4700, 4700}}};
  page.content.BlockBounds.blockLeft = 324.0f;
  page.content.BlockBounds.blockRight = 558.0f;
  const char16_t* lines[] = {u"Lists often occur in documents.", u"\u2022 They may be unordered",
                             u"\u2022 Or numbered, and a \u2022 inside", u"a line is no label."};
  for (int32_t i = 0; i < 4; ++i) {
    C_PDF_TextItem& item = page.Add(lines[i], 10.0, 324.0f, 558.0f, 100.0f + 12.0f * float(i), i + 1);
    page.InGroup(item, 1, 2, i == 0 ? 2 : (i == 3 ? 3 : 0));
    item.ColumnNumber = 7;
  }
  page.WriteBlocks(page.items.front().get());
  EXPECT_EQ(page.items[0]->ParagraphEnd, 1);
  EXPECT_EQ(page.items[1]->ParagraphEnd, 1);
  EXPECT_EQ(page.items[2]->ParagraphEnd, 0) << page.Text();
}

TEST(MarkColumnParagraphEnds, OnlyTheLineBeforeAWiderGap) {
  Page page;
  page.writer.columnGroups = {C_ColumnGroupView{{1430, 6470}, {4700, 4700}}};
  const float ys[] = {100.0f, 112.0f, 124.0f, 150.0f, 162.0f};
  for (int32_t i = 0; i < 5; ++i) page.InGroup(page.Add(u"line of text", 10.0, 72.0f, 306.0f, ys[i], i + 1), 1, 1);
  page.InGroup(page.Add(u"other column", 10.0, 324.0f, 540.0f, 100.0f, 1), 1, 2);
  page.writer.MarkColumnParagraphEnds(page.items.front().get(), 1, 1);
  std::vector<int> marks;
  for (const auto& item : page.items) marks.push_back(item->ParagraphEnd);
  EXPECT_EQ(marks, (std::vector<int>{0, 0, 1, 0, 0, 0}));
}

TEST(MarkColumnParagraphEnds, HeadingsShortLinesIndentsAndFaces) {
  struct Case {
    const char* name;
    double firstSize;
    float secondRight;
    float thirdLeft;
    const char* thirdFace;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"plain", 10.0, 306.0f, 72.0f, "Arial", {0, 0, 0, 0}},
      {"larger heading", 14.0, 306.0f, 72.0f, "Arial", {1, 0, 0, 0}},
      {"short line", 10.0, 120.0f, 72.0f, "Arial", {0, 1, 0, 0}},
      {"indent", 10.0, 306.0f, 100.0f, "Arial", {0, 1, 0, 0}},
      // Both changes of face end a paragraph.
      {"face", 10.0, 306.0f, 72.0f, "Courier", {0, 1, 1, 0}},
      {"two lines get no gap test", 10.0, 306.0f, 72.0f, "Arial", {0, 0}},
  };
  for (const Case& c : cases) {
    Page page;
    page.writer.columnGroups = {C_ColumnGroupView{{1430, 6470}, {4700, 4700}}};
    const size_t count = c.expected.size();
    for (size_t i = 0; i < count; ++i) {
      const double size = i == 0 ? c.firstSize : 10.0;
      const float left = i == 2 ? c.thirdLeft : 72.0f;
      const float right = i == 1 ? c.secondRight : 306.0f;
      // Two lines far apart: only the gap tests could mark them.
      const float y = count == 2 ? 100.0f + 60.0f * float(i) : 100.0f + 12.0f * float(i);
      C_PDF_TextItem& item = page.Add(u"words on a line", size, left, right, y, int32_t(i) + 1);
      if (i == 2) item.commonStyle = AddStyle(page.fonts, c.thirdFace, 10.0);
      page.InGroup(item, 1, 1);
    }
    page.writer.MarkColumnParagraphEnds(page.items.front().get(), 1, 1);
    std::vector<int> marks;
    for (const auto& item : page.items) marks.push_back(item->ParagraphEnd);
    EXPECT_EQ(marks, c.expected) << c.name;
  }
}

TEST(TextBox, BoxFromTheItemAndItsNaturalWidth) {
  ZeroMargins margins;
  C_PDF_FontList fonts;
  auto item = MakeItem(u"boxed", AddStyle(fonts, "Arial", 10.0), 10.0f, 512.0f);
  item->right = 110.0f;
  item->top = 500.0f;
  const folio::rtf::C_TextBoxBox wide = folio::rtf::TextBoxBox(*item, 80.0, 0.0);
  EXPECT_DOUBLE_EQ(wide.scale, 125.0);
  EXPECT_EQ(wide.left, 60);
  EXPECT_EQ(wide.top, 10000);
  EXPECT_EQ(wide.bottom, 10440);  // 20 * (512 + 10)
  EXPECT_EQ(wide.right, 3700);    // 20 * (10 + 100 * 1.25) + 100 * 10
  EXPECT_EQ(wide.spacing, 148);
  EXPECT_DOUBLE_EQ(folio::rtf::TextBoxBox(*item, 4.0, 0.0).scale, 100.0);
  // Positions past the largest page are written as that.
  item->left = 2000.0f;
  item->right = 2100.0f;
  EXPECT_EQ(folio::rtf::TextBoxBox(*item, 80.0, 0.0).left, 31680);
}

TEST(TextBox, ShapeWithItsOwnRunFormat) {
  Page page;
  C_PDF_TextItem& item = page.Add(u"12", 10.0, 10.0f, 22.0f, 512.0f, 1);
  page.writer.currentStyleId = item.styles[0];
  page.writer.WriteTextBox(10001, item, 60, 10000, 3200, 10440, 148, 100.0);
  EXPECT_EQ(page.Text(),
            "\n\n{\\shp {\\*\\shpinst\\shpleft60\\shptop10000\\shpright3200\\shpbottom10440\\shpfhdr0\\shpbxpage"
            "\\shpbypage\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz10001\\shplid10001"
            "\n{\\sp{\\sn shapeType}{\\sv 202}}{\\sp{\\sn fFlipH}{\\sv 0}}{\\sp{\\sn fFlipV}{\\sv 0}}"
            "{\\sp{\\sn fRecolorFillAsPicture}{\\sv 0}}{\\sp{\\sn fUseShapeAnchor}{\\sv 0}}{\\sp{\\sn fLine}{\\sv 0}}"
            "{\\sp{\\sn fFilled}{\\sv 0}}{\\sp{\\sn fLayoutInCell}{\\sv 1}}{\\sp{\\sn fBehindDocument}{\\sv 1}}"
            "{\\shptxt\\pard\\plain \\qj\\sl148 \\li0\\ri0 \\expndtw-2\\charscalex100"
            "\\ul0\\nosupersub\\cf1\\f2\\fs20 12{\\par}}}}");
  EXPECT_EQ(page.writer.currentStyleId, 0u);
}

// The page loop writes the items the text-item builder set apart (nothing marks them yet, so the
// test does) in boxes of their own, before the page's running text; the marked item is not
// written again in the text.
TEST(TextBox, PageLoopWritesTheMarkedItemsInBoxes) {
  ZeroMargins margins;
  const std::string pdf = folio::test::WriteTempFile(
      "text-box.pdf", folio::test::OneFontPagePdf("BT /F1 12 Tf 72 700 Td (Running text here) Tj 0 -200 Td (Aside) Tj ET"));
  C_PDF_Document document;
  ASSERT_TRUE(document.Open(pdf.c_str(), ""));
  {
    C_PDF_OperationCache cache(&document);
    C_PDF_PageInterpreter interpreter(&cache, &document, nullptr, 0);
    interpreter.RenderPage(1, 1, nullptr, 64.0, 22.5, 792.0 * 20 / 22.5, 612.0 * 20 / 22.5, 1.0, 0, 0, 0, 0, 0, 0);
    C_PDF_OperationList* list = cache.GetPageOperations(1);
    ASSERT_TRUE(list && list->pageContent);
    int marked = 0;
    for (C_PDF_TextItem* item = list->pageContent->firstItem; item; item = item->next)
      if (item->glyphCount > 0 && item->text[0] == u'A') {
        item->textBoxMark = item->skipMark = 1;
        ++marked;
      }
    ASSERT_EQ(marked, 1);
    C_RTF_FlowWriter writer;
    writer.WriteDocument(&cache, &document, nullptr, &interpreter);
    const std::string text(writer.out.Text());
    const size_t box = text.find("{\\shptxt");
    ASSERT_NE(box, std::string::npos) << text;
    EXPECT_NE(text.find("Aside{\\par}}}}"), std::string::npos) << text;
    EXPECT_EQ(text.find("Aside"), text.rfind("Aside"));
    EXPECT_LT(box, text.find("Running"));
    EXPECT_NE(text.find("\\shplid10001"), std::string::npos);
    writer.Release();
  }
  document.Close();
}

TEST(TextBox, PageBoxesWrittenAndCleared) {
  Page page;
  C_PDF_TextItem& boxed = page.Add(u"aside", 10.0, 10.0f, 40.0f, 512.0f, 1);
  boxed.top = 500.0f;
  boxed.textBoxMark = 1;
  page.writer.textBoxItems = {&boxed};
  page.writer.WritePageTextBoxes();
  EXPECT_NE(page.Text().find("\\shpleft60\\shptop10000\\shpright1800\\shpbottom10440"), std::string::npos)
      << page.Text();
  EXPECT_TRUE(page.writer.textBoxItems.empty());
}

}  // namespace

namespace {

TEST(OutputEdits, OverwriteAndSliceStayInsideTheText) {
  folio::rtf::C_RTF_OutputBuffer out;
  out.Open();
  const size_t start = out.position();
  out.Append("\\sb240 x");
  out.Overwrite(start + 3, "180");
  EXPECT_EQ(out.Text(), "\\sb180 x");
  out.Overwrite(out.position() - 1, "yz!");  // only what lies within the text
  EXPECT_EQ(out.Text(), "\\sb180 y");
  out.Overwrite(out.position(), "z");
  out.Overwrite(start - 1, "z");
  EXPECT_EQ(out.Text(), "\\sb180 y");
  EXPECT_EQ(out.Text().data()[out.Text().size()], '\0');
  EXPECT_EQ(out.Slice(start, 6), "\\sb180");
  EXPECT_EQ(out.Slice(start + 6, 10), " y");
  EXPECT_EQ(out.Slice(out.position(), 5), "");
  EXPECT_EQ(out.Slice(start - 1, 5), "");
}

}  // namespace
