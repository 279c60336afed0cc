// Line grouping on pages of items placed by hand: which lines are running text and which table
// lines, how lines form bands, spread text, and the alignment of numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/conversion_options.h"
#include "content/page_content.h"
#include "content/text_item.h"
#include "layout/coord_list.h"
#include "layout/line_grouping.h"
#include "test_page.h"

namespace {

using folio::test::Page;
using folio::test::Switches;

constexpr float kGap = 14.0f;  // baseline to baseline in the body of every case

TEST(LineGrouping, ProseIsAllTextWithoutTableBands) {
  Switches normal(true);
  Page page;
  for (int i = 0; i < 6; ++i) {
    // Words that touch make a line as well as one item does.
    const float y = 100 + kGap * float(i);
    if (i % 2) {
      page.Prose(y);
    } else {
      page.Add(72, 300, y, u"half a line");
      page.Add(300, 540, y, u"and the rest");
    }
  }
  page.Prose(100 + kGap * 6, 300);
  page.Group();
  EXPECT_EQ(page.Kinds(), "TTTTTTT");
  for (int32_t i = 0; i < C_PDF_PageContent::kLineBandSlots; ++i) ASSERT_EQ(page.content.LineBands[i], nullptr);
  for (const C_PDF_TextItem* it = page.content.firstItem; it; it = it->next) {
    EXPECT_EQ(it->IsTextLine, 1);
    EXPECT_EQ(it->AlignClass, 0);
    EXPECT_EQ(it->BandId, 0);
  }
}

// Table lines have two well-separated items (72 to 112 and 300 to 340); a single-item line is
// text. Short runs of text lines between two table lines join the table; outside the Normal layout
// only those that stay within the table's columns, so that a paragraph between two tables keeps
// them apart.
TEST(LineGrouping, ShortTextRunsBetweenTableLines) {
  struct Case {
    const char* name;
    bool normal;
    int singles;           // single-item lines between two table lines
    float right;           // where the first of them ends: 110 within the first column, 340 across both
    bool textAfterSecond;  // a text line after the second table line
    const char* kinds;
  };
  const std::vector<Case> cases = {
      {"one line is absorbed", false, 1, 110, false, "ttt"},
      {"three lines are absorbed", false, 3, 110, false, "ttttt"},
      {"four lines stay text", false, 4, 110, false, "tTTTTt"},
      {"a text line after the second table line keeps them", false, 1, 110, true, "tTtT"},
      {"a line across the columns stays text", false, 1, 340, false, "tTt"},
      {"one of three lines across the columns keeps them all text", false, 3, 340, false, "tTTTt"},
      {"the Normal layout absorbs a line across the columns", true, 1, 340, false, "ttt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Switches layout(c.normal);
    Page page;
    float y = 100;
    page.Row(y, {72, 300});
    for (int i = 0; i < c.singles; ++i) page.Prose(y += kGap, i == 0 ? c.right : 110);
    page.Row(y += kGap, {72, 300});
    if (c.textAfterSecond) page.Prose(y += kGap, 340);
    page.Group();
    EXPECT_EQ(page.Kinds(), c.kinds);
  }
}

// Words of one item, each with its left edge; 5 points a glyph at 10 points (an em is 10 points).
using Words = std::vector<std::pair<std::u16string, float>>;

// An item in the text builder's form: each word, then four blanks spread over the gap to the next.
C_PDF_TextItem* AddWords(Page& page, float baseline, const Words& words) {
  std::u16string text;
  std::vector<float> positions;
  for (size_t w = 0; w < words.size(); ++w) {
    const auto& [word, left] = words[w];
    for (size_t g = 0; g < word.size(); ++g) {
      text += word[g];
      positions.push_back(left + 5.0f * float(g));
    }
    if (w + 1 == words.size()) break;
    const float end = left + 5.0f * float(word.size()), next = words[w + 1].second;
    for (int b = 0; b < 4; ++b) {
      text += u' ';
      positions.push_back(end + (next - end) * float(b) / 4.0f);
    }
  }
  C_PDF_TextItem* item = page.Add(words.front().second, positions.back() + 5.0f, baseline, text);
  std::copy(positions.begin(), positions.end(), item->positions.begin());
  return item;
}

// Outside the Normal layout an item whose words stand a wide gap apart (1.4 ems or more, blanks of
// the text builder between them) is cut into one item per cell, each a number or not by its own
// text, where its line is a table row: its gaps line up with those of the line above or below
// (an empty cell is a gap too). Loose running text keeps its items whole, so its lines stay text.
TEST(LineGrouping, WideGapsCutItemsIntoCellsOnlyInTableRows) {
  struct Case {
    const char* name;
    bool normal;
    std::vector<std::vector<Words>> lines;  // top to bottom, 14 points apart: the items of each
    std::vector<std::u16string> items;      // the page's items afterwards, in list order
    const char* kinds;                      // each line's kind; not checked where null
  };
  const Words prose = {{u"Some running text of the page", 72}};
  const std::vector<Case> cases = {
      {"rows of two cells 15 points apart",
       false,
       {{{{u"Melon", 72}, {u"Green", 112}}}, {{{u"Kiwi", 72}, {u"Olive", 112}}}},
       {u"Melon", u"Green", u"Kiwi", u"Olive"},
       "tt"},
      {"three cells and a number over a row of separate items",
       false,
       {{{{u"Item", 72}}, {{u"Kind", 112}}, {{u"Sum", 150}}}, {{{u"Total", 72}, {u"sum", 112}, {u"12", 150}}}},
       {u"Item", u"Kind", u"Sum", u"Total", u"sum", u"12"},
       "tt"},
      {"a row with an empty middle cell",
       false,
       {{{{u"Task", 72}, {u"Mon", 112}, {u"Tue", 150}}}, {{{u"Sweep", 72}, {u"yes", 150}}}},
       {u"Task", u"Mon", u"Tue", u"Sweep", u"yes"},
       "tt"},
      {"a lone line keeps its item", false, {{{{u"Melon", 72}, {u"Green", 112}}}}, {u"Melon    Green"}, "T"},
      {"a loose line of a paragraph keeps its item",
       false,
       {{prose}, {{{u"The", 72}, {u"quick", 102}, {u"brown", 144}, {u"fox", 188}}}, {prose}},
       {u"Some running text of the page", u"The    quick    brown    fox", u"Some running text of the page"},
       "TTT"},
      {"loose lines whose gaps fall apart keep their items",
       false,
       {{{{u"The", 72}, {u"quick", 102}, {u"brown", 144}, {u"fox", 188}}},
        {{{u"jumps", 72}, {u"over", 112}, {u"the", 147}, {u"lazy", 177}}},
        {{{u"dog", 72}, {u"far", 101}, {u"away", 132}}}},
       {u"The    quick    brown    fox", u"jumps    over    the    lazy", u"dog    far    away"},
       "TTT"},
      {"a loose line beside a gutter its neighbours share",
       false,
       {{{{u"running", 72}}, {{u"text", 300}}},
        {{{u"wide", 72}, {u"gap", 107}}, {{u"text", 300}}},
        {{{u"running", 72}}, {{u"text", 300}}}},
       {u"running", u"text", u"wide    gap", u"text", u"running", u"text"},
       nullptr},
      {"words 10 points apart stay one item",
       false,
       {{{{u"Melon", 72}, {u"Green", 107}}}, {{{u"Kiwis", 72}, {u"Olive", 107}}}},
       {u"Melon    Green", u"Kiwis    Olive"},
       "TT"},
      {"the Normal layout keeps the items",
       true,
       {{{{u"Melon", 72}, {u"Green", 112}}}, {{{u"Kiwi", 72}, {u"Olive", 112}}}},
       {u"Melon    Green", u"Kiwi    Olive"},
       "TT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Switches layout(c.normal);
    Page page;
    float y = 100;
    for (const auto& line : c.lines) {
      for (const Words& words : line) AddWords(page, y, words);
      y += kGap;
    }
    page.Group();
    std::vector<std::u16string> items;
    for (const C_PDF_TextItem* it = page.content.firstItem; it; it = it->next) {
      items.emplace_back(it->text.data(), size_t(it->glyphCount));
      EXPECT_EQ(it->numeric, items.back() == u"12" ? 1 : 0);
    }
    EXPECT_EQ(items, c.items);
    if (c.kinds) EXPECT_EQ(page.Kinds(), c.kinds);
  }
}

// Cutting copies an item's arrays: items grown past a table row's length are left whole, and a
// page gets at most 5,000 cuts, so a page of many gapped runs costs a bounded amount.
TEST(LineGrouping, WideGapCutsAreBounded) {
  Switches layout(false);
  const std::u16string text = u"Melon    Green";
  std::vector<float> positions;
  for (size_t g = 0; g < text.size(); ++g) positions.push_back(g < 5 ? 72.0f + 5.0f * float(g) : 112.0f + 5.0f * float(g - 9));
  positions[5] = 97, positions[6] = 101, positions[7] = 105, positions[8] = 108;
  auto count = [](const Page& page) {
    size_t n = 0;
    for (const C_PDF_TextItem* it = page.content.firstItem; it; it = it->next) ++n;
    return n;
  };
  {
    Page page;
    C_PDF_TextItem* grown = page.Add(72, 137, 100, text);
    std::copy(positions.begin(), positions.end(), grown->positions.begin());
    grown->capacity = 513;
    page.Group();
    EXPECT_EQ(count(page), 1u);
  }
  {
    Page page;
    constexpr int kItems = 5010;
    for (int i = 0; i < kItems; ++i) {
      C_PDF_TextItem* item = page.Add(72, 137, 20.0f + 4.0f * float(i), text);
      std::copy(positions.begin(), positions.end(), item->positions.begin());
    }
    page.Group();
    EXPECT_EQ(count(page), size_t(kItems + 5000));
  }
}

TEST(LineGrouping, AOneLineTableBandFilledPast90PercentIsText) {
  Switches normal(false);
  // Two items covering 226 of 238 points: 95%, under the 97% of a text line.
  for (int rows : {1, 2}) {
    SCOPED_TRACE(rows);
    Page page;
    page.Prose(100, 310);
    for (int r = 0; r < rows; ++r) {
      const float y = 100 + kGap * float(r + 1);
      page.Add(72, 200, y, u"words set");
      page.Add(212, 310, y, u"apart");
    }
    page.Prose(100 + kGap * float(rows + 1), 310);
    page.Group();
    EXPECT_EQ(page.Kinds(), rows == 1 ? "TTT" : "TttT");
  }
}

TEST(LineGrouping, ANarrowBandOfTextLinesIsATable) {
  Switches normal(false);
  // Single short items, each line a text line, far apart across the page: their mean width is
  // under half the span the band covers.
  Page page;
  const std::vector<float> lefts = {72, 400, 72, 400};
  for (size_t i = 0; i < lefts.size(); ++i) page.Add(lefts[i], lefts[i] + 50, 100 + kGap * float(i), u"cell");
  page.Group();
  EXPECT_EQ(page.Kinds(), "tttt");
}

TEST(LineGrouping, SpreadTextBands) {
  Switches normal(false);
  struct Case {
    const char* name;
    std::vector<std::u16string> words;
    const char* kinds;
  };
  const std::vector<Case> cases = {
      {"lower-case words", {u"the", u"quick", u"brown", u"fox", u"jumps", u"over", u"lazy", u"dogs"}, "ss"},
      {"capitalised words", {u"The", u"Quick", u"Brown", u"Fox", u"Jumps", u"Over", u"Lazy", u"Dogs"}, "tt"},
      {"words after digits and signs", {u"(a)", u"1st", u"-", u"fox", u"jumps", u"over", u"Lazy", u"dogs"}, "ss"},
      {"accented lower case", {u"été", u"éclat", u"über", u"œuvre", u"jumps", u"over", u"ça", u"dogs"}, "ss"},
      {"accented capitals", {u"Été", u"Éclat", u"Über", u"Œuvre", u"Jumps", u"Over", u"Ça", u"Dogs"}, "tt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    std::vector<C_PDF_TextItem*> items;
    for (int line = 0; line < 2; ++line)
      for (int w = 0; w < 4; ++w) {
        const float left = 72 + 120 * float(w);
        const float width = 20 + 10 * float(w);
        items.push_back(page.Add(left, left + width, 100 + kGap * float(line), c.words[size_t(line * 4 + w)]));
      }
    page.Group();
    EXPECT_EQ(page.Kinds(), c.kinds);
    const bool spread = c.kinds[0] == 's';
    for (const C_PDF_TextItem* it : items) {
      EXPECT_EQ(it->AlignClass, spread ? 2 : 0);
      // The mean width is 35: narrower items reach it, wider ones keep their own end.
      EXPECT_FLOAT_EQ(it->end - it->left, spread ? std::max(35.0f, it->right - it->left) : it->right - it->left);
    }
    if (spread) {
      ASSERT_NE(page.content.LineBands[0], nullptr);
      EXPECT_EQ(page.content.LineBands[0]->spreadText, 1);
    }
  }
}

TEST(LineGrouping, NumbersAlignOnTheEdgeMostOfTheirBandShare) {
  Switches normal(false);
  struct Case {
    const char* name;
    int rows;
    int edge;  // 1 left, 2 centre, 3 right: the edge the numbers share
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"five right-aligned", 5, 3, 3}, {"three right-aligned", 3, 3, 2}, {"five left-aligned", 5, 1, 1},
      {"five centred", 5, 2, 2},       {"four right-aligned", 4, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    std::vector<C_PDF_TextItem*> numbers;
    for (int r = 0; r < c.rows; ++r) {
      const float y = 100 + kGap * float(r);
      page.Add(72, 100, y, u"Label");
      // Widths 5, 27, 49, ...: lefts 22 apart and centres 11 apart when the right edges agree.
      const float width = 5 + 22 * float(r);
      const float left = c.edge == 3 ? 400 - width : c.edge == 1 ? 300 : 350 - width / 2;
      numbers.push_back(page.Add(left, left + width, y, u"123", true));
    }
    page.Group();
    EXPECT_EQ(page.Kinds(), std::string(size_t(c.rows), 't'));
    for (const C_PDF_TextItem* n : numbers) EXPECT_EQ(n->AlignClass, c.expected);
    for (const C_PDF_TextItem* it = page.content.firstItem; it; it = it->next) {
      if (!it->numeric) {
        EXPECT_EQ(it->AlignClass, 0);
      }
    }
    // The band keeps every edge, the number's flag on its alignment edge only.
    const C_LineBand* band = page.content.LineBands[0];
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->leftEdges->nodeCount + 0u, c.edge == 1 ? 2u : uint32_t(c.rows) + 1);
    int flagged = 0;
    for (const C_CoordList* list : {band->leftEdges.get(), band->centres.get(), band->rightEdges.get()})
      for (const C_CoordNode* node = list->head; node; node = node->next) flagged += node->flag;
    const int32_t a = c.expected;
    const C_CoordList* edge = a == 1 ? band->leftEdges.get() : a == 2 ? band->centres.get() : band->rightEdges.get();
    int onEdge = 0;
    for (const C_CoordNode* node = edge->head; node; node = node->next) onEdge += node->flag;
    EXPECT_EQ(onEdge, flagged);
  }
}

TEST(LineGrouping, BandBreaks) {
  struct Case {
    const char* name;
    bool normal;
    bool table;                 // rows of two items, else lines of one item
    std::vector<float> gaps;    // baseline gaps after the first line
    std::vector<float> lefts;   // left edge of each line
    std::vector<int32_t> bands;
  };
  const std::vector<Case> cases = {
      {"table: a gap of 2.5 lines ends the band", false, true, {14, 14, 14, 35, 14, 14}, {}, {0, 0, 0, 0, 1, 1, 1}},
      {"text: a gap of 2.5 lines ends the band", false, false, {14, 14, 14, 35, 14, 14}, {}, {0, 0, 0, 0, 1, 1, 1}},
      {"text: a gap of 1.3 lines does not", false, false, {14, 14, 14, 18, 14, 14}, {}, {0, 0, 0, 0, 0, 0, 0}},
      {"table: a gap of 2 lines does not", false, true, {14, 14, 14, 28, 14, 14}, {}, {0, 0, 0, 0, 0, 0, 0}},
      {"Normal: an indent of more than 50 ends a band", true, true, {14, 14}, {72, 72, 130}, {0, 0, 1}},
      {"Normal: an indent of 50 does not", true, true, {14, 14}, {72, 72, 122}, {0, 0, 0}},
      {"outside Normal the indent keeps the band", false, true, {14, 14}, {72, 72, 130}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Switches normal(c.normal);
    Page page;
    float y = 100;
    for (size_t i = 0; i <= c.gaps.size(); ++i) {
      if (i > 0) y += c.gaps[i - 1];
      const float left = c.lefts.empty() ? 72 : c.lefts[i];
      if (c.table) {
        page.Row(y, {left, left + 250});
      } else {
        page.Prose(y);
      }
    }
    page.Group();
    EXPECT_EQ(page.Kinds(), std::string(c.gaps.size() + 1, c.table ? 't' : 'T'));
    EXPECT_EQ(page.Bands(), c.bands);
    for (const C_PDF_TextItem* it = page.content.firstItem; it; it = it->next)
      EXPECT_EQ(it->BandId, page.content.LineList->FindNearest(LineLookupKey(it))->bandId);
  }
}

TEST(LineGrouping, ShortLinesAndLargerTextEndTextBands) {
  Switches normal(false);
  struct Case {
    const char* name;
    std::vector<float> rights;
    std::vector<double> sizes;
    std::vector<int32_t> bands;
  };
  const std::vector<Case> cases = {
      {"a paragraph's short last line ends it", {540, 540, 200, 540, 540}, {10, 10, 10, 10, 10}, {0, 0, 0, 1, 1}},
      {"a short first line is a band of its own", {200, 540, 540}, {10, 10, 10}, {0, 1, 1}},
      {"a heading larger by more than 1.5", {540, 540, 540}, {12, 10, 10}, {0, 1, 1}},
      {"larger by 1.5 is not", {540, 540, 540}, {11.5, 10, 10}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    for (size_t i = 0; i < c.rights.size(); ++i)
      page.Add(72, c.rights[i], 100 + kGap * float(i), u"running text", false, c.sizes[i]);
    page.Group();
    EXPECT_EQ(page.Bands(), c.bands);
  }
}

// Baselines closer than the layout's tolerance stand on one line. The items here, of 10 point text,
// are only 4 points high (all capitals of a small face, say), so that their heights overlap too
// little to make them one line on their own account.
TEST(LineGrouping, BaselinesMergeWithinTheLayoutsTolerance) {
  struct Case {
    bool normal;
    int32_t ocr;
    float second;  // baseline of the second item; the first sits at 100
    size_t lines;
  };
  for (const Case& c : std::vector<Case>{{false, 1, 102.5f, 1}, {false, 1, 103.5f, 2}, {true, 1, 104.5f, 1},
                                         {false, 2, 104.5f, 1}, {true, 1, 105.5f, 2}}) {
    SCOPED_TRACE(c.second);
    Switches normal(c.normal);
    Options.UseOCR = c.ocr;
    Page page;
    page.Add(72, 100, 100, u"a")->top = 96.0f;
    page.Add(200, 400, c.second, u"b")->top = c.second - 4.0f;
    page.Group();
    EXPECT_EQ(page.content.LineList->nodeCount, c.lines);
  }
}

// A piece of East Asian text and a piece of other text whose heights overlap by about two thirds
// of the taller one's or more stand on one line, in every layout, however far their baselines lie
// apart (a CJK label set lower than the figures of its row); lines a line apart, raised or lowered
// smaller pieces beside a line, and pieces of one writing out of step by 3 points (the lines of
// two columns) stay lines of their own outside the Normal layout, whose tolerance merges baselines
// up to 5 points apart besides.
TEST(LineGrouping, PiecesOfOneHeightStandOnOneLine) {
  struct Case {
    const char* name;
    float second;  // baseline of the second piece; the first, figures 9 points high, stands at 100.8
    double size;   // the second piece's height
    const char16_t* text;
    bool oneLine, oneLineInNormal;
  };
  const std::vector<Case> cases = {
      {"a CJK label 2.3 points lower", 103.1f, 9.0, u"营业成本", true, true},
      {"a CJK label 2.3 points higher", 98.5f, 9.0, u"营业成本", true, true},
      {"a larger CJK label 3 points lower", 103.8f, 10.5, u"营业成本", true, true},
      {"a Latin piece 2.3 points lower", 103.1f, 9.0, u"label", false, true},
      {"a Latin piece 3 points higher", 97.8f, 9.0, u"label", false, true},
      {"a CJK line 11 points lower", 111.8f, 9.0, u"营业成本", false, false},
      {"a CJK line 9 points lower", 109.8f, 9.0, u"营业成本", false, false},
      {"a raised CJK piece of 5 points", 96.8f, 5.0, u"注", false, false},
      {"a lowered CJK piece of 5 points", 104.8f, 5.0, u"注", false, false},
  };
  for (const bool normal : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (normal ? " (Normal)" : ""));
      Switches layout(normal);
      Page page;
      C_PDF_TextItem* first = page.Add(72, 140, 100.8f, u"12,345", true, 9.0);
      C_PDF_TextItem* second = page.Add(200, 260, c.second, c.text, false, c.size);
      page.Group();
      const bool oneLine = normal ? c.oneLineInNormal : c.oneLine;
      EXPECT_EQ(page.content.LineList->nodeCount, oneLine ? 1u : 2u);
      EXPECT_EQ(page.content.LineList->FindNearest(LineLookupKey(first)) ==
                    page.content.LineList->FindNearest(LineLookupKey(second)),
                oneLine);
    }
}

// A table whose labels stand 2.3 points below their figures' baselines, rows 12 points apart (the
// labels' baselines truncate 3 points from the figures'): each row one line of three items, a
// table band of as many lines as rows, every label on its figures' line.
TEST(LineGrouping, RowsWithLowerLabelsStayRows) {
  for (const bool normal : {false, true}) {
    SCOPED_TRACE(normal ? "Normal" : "Frame and Simple");
    Switches layout(normal);
    Page page;
    std::vector<std::vector<C_PDF_TextItem*>> rows;
    for (int r = 0; r < 6; ++r) {
      const float y = 100.8f + 12.0f * float(r);
      rows.push_back({page.Add(72, 130, y + 2.3f, u"减：营业成本", false, 9.0),
                      page.Add(250, 290, y, u"1,234", true, 9.0), page.Add(350, 390, y, u"5,678", true, 9.0)});
    }
    page.Group();
    EXPECT_EQ(page.Kinds(), "tttttt");
    for (const auto& row : rows) {
      const C_CoordNode* line = page.content.LineList->FindNearest(LineLookupKey(row[0]));
      EXPECT_EQ(line->weight, 3);
      for (const C_PDF_TextItem* item : row) {
        EXPECT_EQ(page.content.LineList->FindNearest(LineLookupKey(item)), line);
        EXPECT_EQ(item->IsTextLine, 0);
        EXPECT_EQ(item->BandId, 0);
      }
    }
  }
}

// Lines of 10 point text set 11 points apart, with a smaller raised piece at the end of every
// second one that reaches up towards the line above: every line keeps its own items, however the
// pieces stand, and no line creeps into the next.
TEST(LineGrouping, CloseLinesStayApart) {
  for (const bool normal : {false, true}) {
    SCOPED_TRACE(normal ? "Normal" : "Frame and Simple");
    Switches layout(normal);
    Page page;
    std::vector<C_PDF_TextItem*> mains;
    for (int i = 0; i < 12; ++i) {
      const float y = 100.0f + 11.0f * float(i);
      mains.push_back(page.Add(72, 300, y, u"running text", false, 10.0));
      page.Add(310, 340, y + (i % 3 == 0 ? 2.0f : 0.5f), u"more text", false, 10.0);
      if (i % 2) page.Add(342, 348, y - 4.5f, u"1", true, 6.0);
    }
    page.Group();
    for (size_t i = 1; i < mains.size(); ++i)
      EXPECT_NE(page.content.LineList->FindNearest(LineLookupKey(mains[i])),
                page.content.LineList->FindNearest(LineLookupKey(mains[i - 1])))
          << i;
  }
}

TEST(LineGrouping, PicturesAndItemsWithoutTextAreLeftOut) {
  Switches normal(false);
  Page page;
  page.Prose(100);
  C_PDF_TextItem* picture = page.Add(72, 300, 200, u"");
  picture->kind = C_PDF_TextItem::kPicture;
  C_PDF_TextItem* removed = page.Add(72, 300, 300, u"gone");
  removed->isText = 0;
  page.Group();
  EXPECT_EQ(page.content.LineList->nodeCount, 1u);
  EXPECT_EQ(picture->BandId, -1);
  EXPECT_EQ(removed->BandId, -1);
}

TEST(LineGrouping, AnEmptyPageAndARepeatedCall) {
  Switches normal(true);
  Page empty;
  empty.Group();
  ASSERT_NE(empty.content.LineList, nullptr);
  EXPECT_EQ(empty.content.LineList->head, nullptr);
  Page page;
  page.Row(100, {72, 300});
  page.Row(114, {72, 300});
  page.Group();
  page.Group();  // the writers lay a page out again: the first results are freed, not leaked
  GroupPageItems(&page.content);
  EXPECT_EQ(page.Kinds(), "tt");
  ReleasePageLayout(&page.content);
  EXPECT_EQ(page.content.LineList, nullptr);
  // No slot row is kept either: every written page of a long document would hold one.
  EXPECT_EQ(page.content.LineBands.begin(), nullptr);
}

// Table bands past the page's 10,000 band slots have nowhere to keep their edges: their lines
// are laid out as running text.
TEST(LineGrouping, TableBandsPastTheSlotsAreText) {
  Switches normal(false);
  Page page;
  const int pairs = C_PDF_PageContent::kLineBandSlots + 5;
  float y = 0;
  for (int i = 0; i < pairs; ++i) {
    page.Row(y += 10, {72, 300});
    page.Prose(y += 10, 340);
  }
  page.Group();
  int tables = 0, textPastSlots = 0;
  for (const C_CoordNode* n = page.content.LineList->head; n; n = n->next) {
    tables += n->textLine ? 0 : 1;
    if (n->textLine && n->weight == 2 && n->bandId >= C_PDF_PageContent::kLineBandSlots) ++textPastSlots;
  }
  EXPECT_EQ(tables, C_PDF_PageContent::kLineBandSlots);
  EXPECT_EQ(textPastSlots, 5);
  EXPECT_NE(page.content.LineBands[C_PDF_PageContent::kLineBandSlots - 1], nullptr);
}

// 100,000 one-glyph items (the builder's cap per page) on 10,000 baselines, each line's items
// added column by column so that every insert lands amid the lines already made: the grouping's
// list steps stay within a small multiple of items x log2(lines), where walking the line list
// from its head for every item would take about items x lines / 2.
TEST(LineGrouping, CostGrowsWithItemsTimesLogLines) {
  Switches normal(true);
  Page page;
  const int lines = 10000, perLine = 10;
  for (int column = 0; column < perLine; ++column)
    for (int line = 0; line < lines; ++line) {
      const int row = (line * 7919) % lines;  // scattered order
      const float left = 72 + 50 * float(column);
      page.Add(left, left + 6, 20 + 10 * float(row), u"x", column % 3 == 0, 8.0);
    }
  LayoutSteps = 0;
  page.Group();
  const double items = lines * perLine;
  const double bound = 10.0 * items * std::log2(double(lines));
  EXPECT_EQ(page.content.LineList->nodeCount, uint32_t(lines));
  EXPECT_LT(double(LayoutSteps), bound) << LayoutSteps << " steps";
  RecordProperty("steps", std::to_string(LayoutSteps));
}

}  // namespace
