// The Normal layout's block writers on hand-made cell items: the line writer and the paragraph
// writer byte for byte, the scale and spacing tables, and the edits at remembered positions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/conversion_options.h"
#include "content/font_list.h"
#include "content/page_content.h"
#include "content/text_item.h"
#include "reader/page_node.h"
#include "rtf/flow_writer.h"
#include "rtf/line_writer.h"
#include "rtf_test_support.h"

namespace {

using folio::rtf::C_RTF_FlowWriter;
using folio::rtf::ComputeCharExpansion;
using folio::rtf::ComputeCharScale;
using folio::test::AddStyle;
using folio::test::MakeItem;
using folio::test::ZeroMargins;

// A page of cell items in one chain, and a writer over it with its buffer open.
struct Page {
  ZeroMargins margins;
  C_PDF_FontList fonts;
  C_PDF_PageContent content;
  C_PDF_PageNode node;
  C_RTF_FlowWriter writer;
  std::vector<std::unique_ptr<C_PDF_TextItem>> items;
  uint32_t style = 0;

  Page() {
    style = AddStyle(fonts, "Arial", 10.0);
    writer.fontList = &fonts;
    writer.out.Open();
    writer.pageContent = &content;
    writer.pageWidth = 612;
    writer.SetPageNode(&node);
    node.writerPageHeight = 0;
  }
  // An item of `text` from `left` to `right` on baseline `bottom` (also its line key), `top` above;
  // its natural width is its width unless `natural` says otherwise.
  C_PDF_TextItem* Add(const std::u16string& text, float left, float right, float top, float bottom, int32_t line,
                      int32_t band, uint8_t textLine, int32_t column = 1, double natural = -1.0) {
    auto item = MakeItem(text, style, left, bottom);
    item->right = item->end = right;
    item->top = top;
    item->LineKey = int32_t(bottom);
    item->LineNumber = line;
    item->BandId = band;
    item->IsTextLine = textLine;
    item->ColumnNumber = column;
    item->measuredWidth = natural < 0.0 ? double(right - left) : natural;
    if (!items.empty()) {
      items.back()->next = item.get();
      item->previous = items.back().get();
    }
    items.push_back(std::move(item));
    return items.back().get();
  }
  void Bounds(float left, float top, float right) {
    content.BlockBounds.blockLeft = left;
    content.BlockBounds.blockTop = top;
    content.BlockBounds.blockRight = right;
  }
  std::string Text() const { return std::string(writer.out.Text()); }
};

const std::u16string kTen = u"abcdefghij";
const std::string kRun = "\\ul0\\nosupersub\\cf1\\f2\\fs20 ";

TEST(CharScale, WidthRatiosToScaleAndSpacing) {
  struct Case {
    int32_t h, n;
    bool numeric;
    double s;
    int32_t scale, expansion;
  };
  const Case cases[] = {
      {20, 10, false, 95.0, 100, -7},   // small type near its width: spacing alone
      {20, 10, false, 80.0, 83, -9},    // narrowed small type: scale about s/0.925 and fixed spacing
      {30, 10, false, 80.0, 77, 0},     // large type: scale alone
      {30, 1, false, 150.0, 120, 0},    // one glyph: 80 to 120
      {30, 1, false, 60.0, 80, 0},
      {20, 1, true, 60.0, 57, 0},       // a one-digit number is not held to 80
      {30, 80, false, 120.0, 118, 0},   // long items lose 1.5, not 2.5
      {30, 10, false, 40.0, 50, 0},     // never below 50
      {24, 5, false, 100.0, 100, -3},   // an exact fit of 12-point text is spaced a little tighter
      {28, 80, false, 103.4, 100, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComputeCharScale(c.h, c.n, c.numeric, c.s), c.scale) << c.h << " " << c.n << " " << c.s;
    EXPECT_EQ(ComputeCharExpansion(c.h, c.n, c.s), c.expansion) << c.h << " " << c.n << " " << c.s;
  }
}

TEST(CharScale, OffsetWords) {
  struct Case {
    int32_t v, size;
    const char* expected;
  };
  const Case cases[] = {
      {6, 20, "\\up6 "}, {-12, 20, "\\dn4 "}, {1, 20, "\\up0 "}, {-1, 20, "\\up0 "}, {-3, 20, "\\dn3 "},
      // Beyond ten half-points an offset is written as ten, so raised text stays raised.
      {10, 20, "\\up10 "}, {14, 20, "\\up10 "}, {-10, 60, "\\dn10 "}, {-40, 400, "\\dn10 "},
  };
  for (const Case& c : cases) {
    folio::rtf::C_RTF_OutputBuffer out;
    out.Open();
    folio::rtf::WriteOffsetWord(out, folio::rtf::BoundedOffset(c.v, c.size));
    EXPECT_EQ(out.Text(), c.expected) << c.v;
  }
}

// Readers take character scales from 1 to 600: an item measured far narrower than it prints (a
// Type 3 face whose glyphs measure next to nothing) gets the widest they take.
TEST(CharScale, NeverWiderThanReadersTake) {
  for (const int32_t n : {1, 10, 80})
    for (const double s : {700.0, 5292.0, 1e9})
      EXPECT_EQ(ComputeCharScale(30, n, false, s), n == 1 ? 120 : 600) << n << " " << s;
  EXPECT_EQ(folio::rtf::KeptLineCharScale(30, 5292.0), 600);
}

// ---- Edits at remembered positions ----

struct Buffer {
  C_RTF_FlowWriter writer;
  int64_t base = 0;
  explicit Buffer(const std::string& text) {
    writer.out.Open();
    base = int64_t(writer.out.position());
    writer.out.Append(text);
  }
  std::string Text() const { return std::string(writer.out.Text()); }
};

TEST(Insertions, TabStopsCollectBeforeTheBlankAndTabsFollowTheText) {
  Buffer b("\\fi0 one");
  int64_t p = b.base + 4;  // the blank after \fi0
  int64_t q = b.base + 6;  // behind p: moves
  int64_t early = b.base + 2;  // before p: stays
  b.writer.InsertTabStop(p, &q, 4000, false);
  EXPECT_EQ(b.Text(), "\\fi0\\tx4000 one\\tab ");
  EXPECT_EQ(p, b.base + 11);
  EXPECT_EQ(q, b.base + 13);
  b.writer.InsertTabStop(p, &early, 5000, true);
  EXPECT_EQ(b.Text(), "\\fi0\\tx4000\\tldot\\tx5000 one\\tab \\tab ");
  EXPECT_EQ(early, b.base + 2);
  int64_t none = 0;
  b.writer.InsertTabStop(none, nullptr, 1, false);  // no position: nothing at all
  EXPECT_EQ(b.Text(), "\\fi0\\tx4000\\tldot\\tx5000 one\\tab \\tab ");
}

TEST(Insertions, SpaceAfter) {
  Buffer b("\\li0 x");
  int64_t p = b.base + 4;
  b.writer.InsertSpaceAfter(p, -120);
  EXPECT_EQ(b.Text(), "\\li0\\sa-120 x");
  EXPECT_EQ(p, b.base + 11);
}

TEST(Insertions, LineBreaks) {
  struct Case {
    const char* text;
    int64_t at;  // from the body start
    const char* expected;
  };
  const Case cases[] = {
      {"abc def", 3, "abc\\line def"},             // at a blank: no blank of its own
      {"abcdef", 3, "abc\\line def"},              // elsewhere: with one
      {"\\line abcdefgh", 5, "\\line abcdefgh"},   // "\line" 5 before
      {"\\line abcdefgh", 6, "\\line abcdefgh"},   // 6 before
      {"\\line abcdefgh", 7, "\\line abcdefgh"},   // 7 before
      {"a\\line xyz", 2, "a\\line xyz"},           // 1 before
      {"a\\line xyz", 1, "a\\line xyz"},           // at it
      {"a\\line xyz", 0, "a\\line xyz"},           // 1 after
      {"\\line abcdefgh", 9, "\\line abc\\line defgh"},  // 9 before: far enough
  };
  for (const Case& c : cases) {
    Buffer b(c.text);
    b.writer.InsertLineBreak(b.base + c.at);
    EXPECT_EQ(b.Text(), c.expected) << c.text << " at " << c.at;
  }
  Buffer b("abc");
  EXPECT_FALSE(b.writer.IsLineBreakAt(b.base));
  b.writer.InsertLineBreak(0);
  b.writer.InsertLineBreak(-5);
  EXPECT_EQ(b.Text(), "abc");
  EXPECT_FALSE(b.writer.IsLineBreakAt(b.base + 100));  // past the text: no read
}

// ---- Table lines ----

TEST(LineWriter, OneItemWithItsSpaceAbove) {
  struct Case {
    int32_t pageY;
    std::string empties;
    int32_t sb;
  };
  std::string seven;
  for (int i = 0; i < 7; ++i) seven += "\\li1440\\sb0\\sl-230\\slmult0\\par\\pard";
  const Case cases[] = {{1800, "", 210}, {200, seven, 200}};
  for (const Case& c : cases) {
    Page page;
    C_PDF_TextItem* first = page.Add(kTen, 72, 132, 100, 110, 1, 1, 0);
    page.Bounds(72, 100, 132);
    page.writer.PageY = c.pageY;
    page.writer.DescentCarry = 0.0;
    page.writer.lineBandId = 1;
    EXPECT_EQ(page.writer.WriteLines(first), nullptr);  // the chain ended
    EXPECT_EQ(page.Text(), "\\par\\pard" + c.empties + "\\li1440\\sb" + std::to_string(c.sb) +
                               "\\sl-230\\slmult0\\fi0 \\up0 \\expndtw-2\\charscalex100 " + kRun + "abcdefghij");
    EXPECT_EQ(page.writer.PageY, 2200);
    EXPECT_DOUBLE_EQ(page.writer.DescentCarry, 40.0);
  }
}

TEST(LineWriter, LaterItemsOfALineGoToTabStops) {
  struct Case {
    float secondLeft;
    int32_t column;
    uint8_t leader;
    std::string stop, between;
  };
  const Case cases[] = {
      {200, 2, 0, "\\tx4000", "\\tab "},
      {200, 2, 1, "\\tldot\\tx4000", "\\tab "},
      {200, 1, 1, "\\tx4000", "\\tab "},  // a leader counts only past the first column
      {132.5f, 2, 0, "", "\\t "},         // touching its neighbour: no tab at all
  };
  for (const Case& c : cases) {
    Page page;
    C_PDF_TextItem* first = page.Add(kTen, 72, 132, 100, 110, 1, 1, 0);
    C_PDF_TextItem* second = page.Add(u"klm", c.secondLeft, c.secondLeft + 18, 100, 110, 1, 1, 0, c.column);
    second->afterLeader = c.leader;
    page.Add(u"next band", 72, 126, 120, 130, 2, 2, 1);
    page.Bounds(72, 100, c.secondLeft + 18);
    page.writer.PageY = 1800;
    page.writer.lineBandId = 1;
    EXPECT_EQ(page.writer.WriteLines(first), second);
    EXPECT_EQ(page.Text(), "\\par\\pard\\li1440\\sb210\\sl-230\\slmult0\\fi0" + c.stop + " \\up0 \\expndtw-2\\charscalex100 " +
                               kRun + "abcdefghij" + c.between + "\\up0 \\expndtw-2\\charscalex100 klm")
        << c.secondLeft << " " << c.column;
  }
}

// A form's head: a small line, a title in large type 13 pt below it (nearer than its own height,
// which reaches up beside the small line), then small rows at their pitch. A word processor puts a
// baseline at the share of an exactly spaced line that lies above it: each line's spacing gives the
// baseline distance the source has, and the rows after the title stay at their places.
TEST(LineWriter, ALineNearerThanItsTypeKeepsItsPlaceAndSoDoTheLinesAfter) {
  Page page;
  const uint32_t large = AddStyle(page.fonts, "Arial", 24.0), small = AddStyle(page.fonts, "Arial", 8.0);
  C_PDF_TextItem* first = page.Add(u"Department", 200, 260, 100, 106, 1, 1, 0);
  page.Add(u"Form 1040", 40, 130, 101, 119, 2, 1, 0);
  page.Add(u"row one", 40, 80, 125, 131, 3, 1, 0);
  page.Add(u"row two", 40, 80, 137, 143, 4, 1, 0);
  for (C_PDF_TextItem* it = first; it; it = it->next) {
    for (int32_t u = 0; u < it->glyphCount; ++u) it->styles[size_t(u)] = it == first->next ? large : small;
    it->meanSize = it == first->next ? 24.0 : 8.0;
  }
  page.Bounds(40, 100, 260);
  page.writer.PageY = 1800;
  page.writer.DescentCarry = 0.0;
  page.writer.lineBandId = 1;
  page.writer.WriteLines(first);
  // Each paragraph's baseline as a reader places it: the paragraph before's depth below its
  // baseline, the space before, the share of the line above the baseline.
  const std::string text = page.Text();
  std::vector<double> baselines;
  double depth = 0.0, y = 1800.0;
  for (size_t at = text.find("\\sb"); at != std::string::npos; at = text.find("\\sb", at + 1)) {
    const int sb = std::atoi(text.c_str() + at + 3);
    const size_t sl = text.find("\\sl-", at);
    ASSERT_NE(sl, std::string::npos) << text;
    const int line = std::atoi(text.c_str() + sl + 4);
    y += depth + sb + line * 19.0 / 23.0;
    depth = line * 4.0 / 23.0;
    baselines.push_back(y / 20.0);
  }
  ASSERT_EQ(baselines.size(), 4u) << text;
  const double expected[] = {106, 119, 131, 143};
  for (size_t i = 1; i < 4; ++i)
    EXPECT_NEAR(baselines[i] - baselines[0], expected[i] - expected[0], 1.0) << "line " << i + 1 << "\n" << text;
}

// A form's row whose label is set lower than the entries after it ("Joint return?" 2.6 pt below
// "Your signature"), the line's key a point above the entries. The line stands on its key and each
// item is lowered from it by its own depth: set on the label's baseline, every entry of the row
// stood lower than its source.
TEST(LineWriter, ALoweredLabelBeforeHigherTextPutsTheLineOnItsKey) {
  struct Case {
    float label, entry;
    int32_t key;
  } const cases[] = {{655.6f, 653.0f, 652}, {682.6f, 680.1f, 679}};
  for (const Case& c : cases) {
    Page page;
    C_PDF_TextItem* first = page.Add(u"Joint return?", 36, 78, c.label - 7.5f, c.label, 1, 1, 0);
    C_PDF_TextItem* entry = page.Add(u"Your signature", 100, 146, c.entry - 7.0f, c.entry, 1, 1, 0, 2);
    first->LineKey = entry->LineKey = c.key;
    page.Bounds(36, c.label - 7.5f, 146);
    const int32_t pageY = (c.key - 11) * 20;  // the line before ends 11 pt above the key
    page.writer.PageY = pageY;
    page.writer.DescentCarry = 0.0;
    page.writer.lineBandId = 1;
    page.writer.WriteLines(first);
    const std::string text = page.Text();
    const size_t sb = text.find("\\sb"), sl = text.find("\\sl-");
    ASSERT_TRUE(sb != std::string::npos && sl != std::string::npos) << text;
    const double baseline =
        (pageY + std::atoi(text.c_str() + sb + 3) + std::atoi(text.c_str() + sl + 4) * 19.0 / 23.0) / 20.0;
    EXPECT_NEAR(baseline, c.key, 0.5) << text;
    // The entry is lowered from the key by its depth below it, in half points.
    EXPECT_NE(text.find("\\dn2 \\expndtw"), std::string::npos) << text;
  }
}

TEST(LineWriter, AnItemMeasuredNearZeroWideGetsTheWidestScale) {
  Page page;
  C_PDF_TextItem* first = page.Add(kTen, 72, 540, 100, 110, 1, 1, 0, 1, 6.0);
  page.Bounds(72, 100, 540);
  page.writer.PageY = 1800;
  page.writer.lineBandId = 1;
  page.writer.WriteLines(first);
  EXPECT_NE(page.Text().find("\\charscalex600 "), std::string::npos) << page.Text();
}

// A frame left of the page is placed by "\\posnegx": readers take no negative "\\posx".
TEST(LineWriter, AFootFrameLeftOfThePageIsPlacedByANegativePosition) {
  Page page;
  page.node.writerPageHeight = 792;
  C_PDF_TextItem* first = page.Add(kTen, 72, 132, 730, 740, 1, 1, 0);
  page.Add(u"foot", -10, 14, 770, 780, 2, 1, 0);
  page.Bounds(-10, 730, 132);
  page.writer.PageY = 14000;
  page.writer.lineBandId = 1;
  page.writer.WriteLines(first);
  EXPECT_NE(page.Text().find("\\par\\pard\\qj\\pvpg\\phpg\\posnegx-200\\posy15400"), std::string::npos) << page.Text();
}

TEST(LineWriter, ALineApartAtThePageFootBecomesAFrameAndSoDoesTheRest) {
  Page page;
  page.node.writerPageHeight = 792;
  C_PDF_TextItem* first = page.Add(kTen, 72, 132, 730, 740, 1, 1, 0);
  page.Add(u"foot", 300, 324, 770, 780, 2, 1, 0);
  page.Add(u"more", 300, 324, 775, 785, 3, 1, 0);
  page.Bounds(72, 730, 324);
  page.writer.PageY = 14000;
  page.writer.lineBandId = 1;
  EXPECT_EQ(page.writer.WriteLines(first), nullptr);
  const std::string text = page.Text();
  EXPECT_NE(text.find("\\par\\pard\\qj\\pvpg\\phpg\\posx6000\\posy15400\\absw480 \\up0 "), std::string::npos) << text;
  EXPECT_NE(text.find("\\par\\pard\\qj\\pvpg\\phpg\\posx6000\\posy15500\\absw480 \\up0 "), std::string::npos) << text;
  EXPECT_EQ(page.writer.frameMode, 1);
}

TEST(LineWriter, HostileGeometryStaysBounded) {
  // A baseline a billion points down must not write a billion empty lines, and positions past the
  // int range saturate.
  Page page;
  page.node.writerPageHeight = 792;
  C_PDF_TextItem* first = page.Add(kTen, 72, 132, 100, 110, 1, 1, 0);
  page.Add(u"far", 1e30f, 3e30f, 1e9f, 1e9f + 10, 2, 1, 0);
  page.Bounds(72, 100, 3e30f);
  page.writer.PageY = 200;
  page.writer.lineBandId = 1;
  page.writer.WriteLines(first);
  EXPECT_LT(page.Text().size(), 100000u);
}

TEST(BlockWriters, ExtremeGeometryAndSizesAreNoUndefinedArithmetic) {
  struct Case {
    float left, right, top, bottom;
    int32_t lineKey;
    double size;
  };
  const Case cases[] = {
      {1e30f, 3e30f, -1e30f, 1e30f, INT32_MAX, 10.0},
      {-1e30f, 1e30f, 1e30f, -1e30f, INT32_MIN, 10.0},
      {72, 100, 90, 100, INT32_MIN, 1e30},
      {72, 100, 90, 100, INT32_MAX, -1e30},
      {72, 100, 90, 100, 100, 0.0},
  };
  for (const Case& c : cases) {
    for (uint8_t textLine : {uint8_t(0), uint8_t(1)}) {
      Page page;
      page.node.writerPageHeight = 792;
      page.style = AddStyle(page.fonts, "Arial", c.size);
      C_PDF_TextItem* first = page.Add(kTen, 72, 132, 100, 110, 1, 1, textLine);
      for (int32_t l = 2; l < 5; ++l) {
        C_PDF_TextItem* it = page.Add(u"abc-", c.left, c.right, c.top, c.bottom, l, 1, textLine, l % 3);
        it->LineKey = c.lineKey;
        it->meanSize = c.size;
      }
      page.Bounds(c.left, c.top, c.right);
      page.writer.PageY = 200;
      page.writer.lineBandId = page.writer.paragraphBandId = 1;
      if (textLine)
        page.writer.WriteParagraph(first);
      else
        page.writer.WriteLines(first);
      EXPECT_LT(page.Text().size(), 200000u);
    }
  }
}

// ---- Flowing paragraphs ----

// Three lines of one item each at left 72, bottoms 100, 114 and 128, and a line of another band.
struct ThreeLines : Page {
  C_PDF_TextItem* first;
  C_PDF_TextItem* third;
  explicit ThreeLines(float secondRight, const std::u16string& t = u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaa") {
    first = Add(t, 72, 540, 92, 100, 1, 1, 1);
    Add(t, 72, secondRight, 106, 114, 2, 1, 1);
    third = Add(t, 72, 300, 120, 128, 3, 1, 1);
    Add(u"next", 72, 96, 150, 160, 4, 2, 1);
    Bounds(72, 92, 540);
    writer.PageY = 1700;
    writer.DescentCarry = 40.0;
    writer.paragraphBandId = 1;
  }
};

// Each line ends where its source line does, justified or not: the paragraph is wider than its
// lines (room for a wider face), and refilled, a full line would take up the next line's first word.
TEST(ParagraphWriter, EveryLineKeepsItsBreak) {
  const std::string item = "\\up0 \\expndtw-2\\charscalex100 ";
  const std::string t = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaa ";
  const struct {
    float secondRight;
    const char* alignment;
  } cases[] = {{538, "\\qj "}, {400, "\\ql "}};
  for (const auto& c : cases) {
    ThreeLines page(c.secondRight);
    EXPECT_EQ(page.writer.WriteParagraph(page.first), page.third);
    EXPECT_EQ(page.Text(), "\\par\\pard" + std::string(c.alignment) + "\\li1440\\ri1280\\sb29\\sl-280\\slmult0 " +
                               item + kRun + t + "\\line " + item + t + "\\line " + item + t);
    EXPECT_EQ(page.writer.PageY, 2560);
    EXPECT_DOUBLE_EQ(page.writer.DescentCarry, 280 * 4.0 / 23.0);
  }
}

// Lines of em-wide characters set as wide as their source break where the source does when the
// word processor refills them: full ones are joined, and no blank comes between two characters.
TEST(ParagraphWriter, FullLinesOfEmWideCharactersAreJoined) {
  ThreeLines page(538, u"中文中文中文中文中文中文中文中文中文中文中文中文中文中文中");
  EXPECT_EQ(page.writer.WriteParagraph(page.first), page.third);
  const std::string written = page.Text();
  EXPECT_EQ(written.find("\\line"), std::string::npos) << written;
}

// A hyphen at the end of a full line of an em-wide paragraph is a break of the word the word
// processor refills: the two halves join, unless the fragment before it is a number, a path or a
// one- or two-letter piece, which keep the hyphen and the break.
TEST(ParagraphWriter, HyphenatedWordsJoinUnlessTheFragmentSaysOtherwise) {
  struct Case {
    std::u16string end;
    std::string written;
  };
  const Case cases[] = {
      {u"the exam-", "the exam\\up0 "},
      {u"item 12-", "item 12-\\line \\up0 "},
      {u"and a/b-", "and a/b-\\line \\up0 "},
      {u"word a-", "word a-\\line \\up0 "},
  };
  const std::u16string wide = u"中文中文中文中文中文中文中文中文中文中文中文中文中文中文中文";
  for (const Case& c : cases) {
    Page page;
    C_PDF_TextItem* first = page.Add(wide + u" " + c.end, 72, 540, 92, 100, 1, 1, 1);
    page.Add(u"ple" + wide, 72, 540, 106, 114, 2, 1, 1);
    page.Add(u"end", 72, 300, 120, 128, 3, 1, 1);
    page.Bounds(72, 92, 540);
    page.writer.PageY = 1700;
    page.writer.paragraphBandId = 1;
    page.writer.WriteParagraph(first);
    const std::string text = page.Text();
    EXPECT_NE(text.find(c.written), std::string::npos) << text;
  }
}

// Page text that ends in "\line" (a path, a TeX or RTF word) is text: the writer takes back only a
// line break it wrote itself, never half of an escaped backslash, which would then escape the
// paragraph end that follows.
TEST(ParagraphWriter, TextEndingInALineWordKeepsItsTextAndTheParagraphEnd) {
  struct Case {
    std::u16string last;
    std::string written;
  };
  const Case cases[] = {
      {u"path C:\\tex\\line", "path C:\\\\tex\\\\line "},
      {u"the word \\\\line", "the word \\\\\\\\line "},
  };
  for (const Case& c : cases) {
    Page page;
    const std::u16string t = u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    C_PDF_TextItem* first = page.Add(t, 72, 540, 92, 100, 1, 1, 1);
    page.Add(t, 72, 400, 106, 114, 2, 1, 1);
    page.Add(c.last, 72, 300, 120, 128, 3, 1, 1);  // the page's last item: no line break follows it
    page.Bounds(72, 92, 540);
    page.writer.PageY = 1700;
    page.writer.paragraphBandId = 1;
    EXPECT_EQ(page.writer.WriteParagraph(first), nullptr);
    const std::string text = page.Text();
    ASSERT_GE(text.size(), c.written.size());
    EXPECT_EQ(text.substr(text.size() - c.written.size()), c.written) << text;
  }
}

TEST(ParagraphWriter, AListLabelEndsTheParagraph) {
  struct Case {
    std::u16string line;
    bool label;
  };
  const Case cases[] = {
      {u"1. a list item", true},
      {u"\u2022 a bullet item", true},
      {u"\u25AA\u00A0a square bullet item", true},
      {u"\u2022", true},                      // a lone label, its text in the next column
      {u"\u25AAnot a label", false},          // run into its word
      {u"and text \u2022 goes on", false},    // a bullet inside the line
  };
  for (const Case& c : cases) {
    Page page;
    C_PDF_TextItem* first = page.Add(u"running text of the paragraph", 72, 540, 92, 100, 1, 1, 1);
    C_PDF_TextItem* end = page.Add(u"more running text of it", 72, 540, 106, 114, 2, 1, 1);
    page.Add(c.line, 72, 540, 120, 128, 3, 1, 1);
    page.Bounds(72, 92, 540);
    page.writer.PageY = 1700;
    page.writer.paragraphBandId = 1;
    C_PDF_TextItem* last = page.writer.WriteParagraph(first);
    EXPECT_EQ(last == end, c.label) << std::string(c.line.begin(), c.line.end());
    EXPECT_EQ(end->ParagraphEnd, c.label ? 1 : 0);
  }
}

TEST(ParagraphWriter, TwoHundredFiftyLinesReadNoLinePastTheirMeasures) {
  Page page;
  C_PDF_TextItem* first = nullptr;
  for (int32_t l = 1; l <= 250; ++l) {
    C_PDF_TextItem* it = page.Add(u"one line of a very long paragraph", 72, 540, 80 + 14 * l, 88 + 14 * l, l, 1, 1);
    if (!first) first = it;
  }
  page.Bounds(72, 94, 540);
  page.writer.PageY = 200;
  page.writer.paragraphBandId = 1;
  EXPECT_EQ(page.writer.WriteParagraph(first), nullptr);
  EXPECT_NE(page.Text().find("\\qj "), std::string::npos);
}

TEST(ParagraphWriter, ALoneItemAtTheFootBecomesAFrame) {
  Page page;
  page.node.writerPageHeight = 792;
  page.Add(u"body text", 72, 300, 92, 700, 1, 1, 1);
  C_PDF_TextItem* foot = page.Add(u"page 7", 300, 336, 770, 780, 2, 2, 1);
  page.Bounds(300, 770, 336);
  page.writer.PageY = 14000;
  page.writer.paragraphBandId = 2;
  EXPECT_EQ(page.writer.WriteParagraph(foot), foot);
  EXPECT_EQ(page.Text(), "\\par\\pard\\qj\\pvpg\\phpg\\posx6000\\posy15400\\absw820 " + kRun + "page 7");
  EXPECT_EQ(page.writer.frameMode, 1);
}

// A label under a form's "Sign", its top over the small declaration line beside it: a text box at
// its place, the running position left where the declaration's line ends. A label a line below
// stays a paragraph.
TEST(ParagraphWriter, ALabelReachingOverTheLineBesideItIsATextBox) {
  for (const bool reaches : {true, false}) {
    Page page;
    page.Add(u"they are true, correct, and complete.", 100.8f, 527.8f, 634.8f, 641.3f, 1, 1, 1);
    const float base = reaches ? 645.8f : 656.0f;
    C_PDF_TextItem* label = page.Add(u"Here", 36.0f, 63.0f, base - 12.0f, base, 2, 2, 1);
    page.Bounds(36.0f, base - 12.0f, 63.0f);
    page.writer.PageY = 12826;
    page.writer.paragraphBandId = 2;
    C_PDF_TextItem* last = page.writer.WriteParagraph(label);
    if (reaches) EXPECT_EQ(last, label);
    const std::string text = page.Text();
    EXPECT_EQ(text.find("\\shptxt") != std::string::npos, reaches) << text;
    if (reaches) EXPECT_EQ(page.writer.PageY, 12826);
    else EXPECT_GT(page.writer.PageY, 12826);
  }
}

}  // namespace
