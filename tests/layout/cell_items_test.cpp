// Line and column numbers, cell items, paragraph alignment and the Frame and Simple steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "content/page_content.h"
#include "reader/page_node.h"
#include "content/text_item.h"
#include "layout/alignment_columns.h"
#include "layout/cell_items.h"
#include "layout/coord_list.h"
#include "test_page.h"

namespace {

using folio::test::Page;
using folio::test::Switches;

std::u16string Text(const C_PDF_TextItem* item) {
  return std::u16string(item->text.begin(), item->text.begin() + item->glyphCount);
}

std::vector<const C_PDF_TextItem*> Cells(const C_PDF_PageContent& content) {
  std::vector<const C_PDF_TextItem*> cells;
  for (const C_PDF_TextItem* it = content.CellItems; it; it = it->next) cells.push_back(it);
  return cells;
}

// The non-blank characters of a chain, sorted: what a layout must neither lose nor double.
std::u16string Characters(const C_PDF_TextItem* first) {
  std::u16string all;
  for (const C_PDF_TextItem* it = first; it; it = it->next)
    if (it->kind == C_PDF_TextItem::kText)
      for (char16_t ch : Text(it))
        if (ch != u' ') all += ch;
  std::sort(all.begin(), all.end());
  return all;
}

// An item numbered by hand: text line or table line, band, line and column.
C_PDF_TextItem* Placed(Page& page, float left, float right, float baseline, const std::u16string& text, bool textLine,
                       int32_t band, int32_t line, int32_t column) {
  C_PDF_TextItem* item = page.Add(left, right, baseline, text);
  item->IsTextLine = textLine ? 1 : 0;
  item->BandId = band;
  item->LineNumber = line;
  item->ColumnNumber = column;
  page.content.LineCount = std::max(page.content.LineCount, line);
  page.content.ColumnCount = std::max(page.content.ColumnCount, column);
  return item;
}

TEST(CellItems, TextLineItemsAreNumberedInListOrderThenByX) {
  Switches normal(true);
  Page page;
  page.Prose(100);
  // Three touching items of one running-text line, listed right to left.
  page.Add(400, 540, 114, u"c");
  page.Add(240, 400, 114, u"b");
  page.Add(72, 240, 114, u"a");
  page.Prose(128);
  page.Group();
  ASSERT_EQ(page.Kinds(), "TTT");
  BuildAlignmentColumns(&page.content);
  NumberLines(&page.content);
  NumberColumns(&page.content);
  std::vector<int32_t> columns;
  for (const C_PDF_TextItem* it = page.content.firstItem; it; it = it->next) columns.push_back(it->ColumnNumber);
  EXPECT_EQ(columns, (std::vector<int32_t>{1, 1, 2, 3, 1}));
  EXPECT_EQ(page.content.LineCount, 3);
  EXPECT_EQ(page.content.ColumnCount, 3);
  EXPECT_EQ(page.content.firstItem->LineKey, 100);
  OrderColumnsByX(&page.content);
  columns.clear();
  for (const C_PDF_TextItem* it = page.content.firstItem; it; it = it->next) columns.push_back(it->ColumnNumber);
  EXPECT_EQ(columns, (std::vector<int32_t>{1, 3, 2, 1, 1}));
  page.content.CellItems = BuildCellItems(&page.content);
  std::vector<std::u16string> texts;
  for (const C_PDF_TextItem* cell : Cells(page.content)) texts.push_back(Text(cell));
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"running text", u"a", u"b", u"c", u"running text"}));
}

// The numbering the layout had before it sorted: one pass of exchanges over every pair of items
// of a line and band. Kept here to show that the sort numbers alike wherever that pass ends with
// the numbers in left-to-right order.
void ExchangeEveryPair(std::vector<C_PDF_TextItem*>& items) {
  for (C_PDF_TextItem* i : items)
    for (C_PDF_TextItem* j : items)
      if (i->LineNumber == j->LineNumber && i->BandId == j->BandId && i->left < j->left &&
          i->ColumnNumber > j->ColumnNumber)
        std::swap(i->ColumnNumber, j->ColumnNumber);
}

// Whether some item of a line and band lies left of another yet carries the higher number.
bool NumbersAgainstX(const std::vector<C_PDF_TextItem*>& items) {
  for (const C_PDF_TextItem* i : items)
    for (const C_PDF_TextItem* j : items)
      if (i->LineNumber == j->LineNumber && i->BandId == j->BandId && i->left < j->left &&
          i->ColumnNumber > j->ColumnNumber)
        return true;
  return false;
}

struct Numbered {
  float left;
  int32_t line, band, column;
};

std::vector<C_PDF_TextItem*> PlaceAll(Page& page, const std::vector<Numbered>& items) {
  std::vector<C_PDF_TextItem*> placed;
  for (const Numbered& n : items)
    placed.push_back(Placed(page, n.left, n.left + 5, 100, u"w", n.band == 0, n.band, n.line, n.column));
  return placed;
}

std::vector<int32_t> Columns(const std::vector<C_PDF_TextItem*>& items) {
  std::vector<int32_t> columns;
  for (const C_PDF_TextItem* it : items) columns.push_back(it->ColumnNumber);
  return columns;
}

TEST(CellItems, ColumnNumbersFollowTheLeftEdges) {
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    std::vector<Numbered> items;
    std::vector<int32_t> expected;
  };
  const std::vector<Case> cases = {
      {"listed left to right", {{10, 1, 0, 1}, {20, 1, 0, 2}, {30, 1, 0, 3}}, {1, 2, 3}},
      {"listed right to left", {{30, 1, 0, 1}, {20, 1, 0, 2}, {10, 1, 0, 3}}, {3, 2, 1}},
      {"two pairs listed the wrong way", {{20, 1, 0, 1}, {10, 1, 0, 2}, {40, 1, 0, 3}, {30, 1, 0, 4}}, {2, 1, 4, 3}},
      {"a band's shared columns", {{300, 1, 1, 2}, {100, 1, 1, 1}, {200, 1, 1, 1}, {50, 1, 1, 2}}, {2, 1, 2, 1}},
      {"one left edge keeps its numbers", {{10, 1, 0, 2}, {10, 1, 0, 1}}, {2, 1}},
      {"no left edge keeps its number", {{nan, 1, 0, 1}, {20, 1, 0, 2}, {10, 1, 0, 3}}, {1, 3, 2}},
      {"other lines and bands never trade", {{30, 1, 0, 1}, {10, 2, 0, 2}, {20, 1, 1, 3}, {5, 1, 0, 4}}, {4, 2, 3, 1}},
      // The one pass of exchanges leaves this line as B C A (numbers 3 2 1); the numbers follow x.
      {"a line drawn from its middle", {{200, 1, 0, 1}, {300, 1, 0, 2}, {100, 1, 0, 3}}, {2, 3, 1}},
  };
  for (const Case& c : cases) {
    Page page;
    const std::vector<C_PDF_TextItem*> items = PlaceAll(page, c.items);
    OrderColumnsByX(&page.content);
    EXPECT_EQ(Columns(items), c.expected) << c.name;
  }
}

// Random lines and bands with distinct left edges: wherever every exchange of the old pass still
// leaves the numbers in left-to-right order, the sort gives each item the same number; elsewhere
// the numbers follow x all the same.
TEST(CellItems, ColumnNumbersAsTheExchangesGaveThemWhereTheyFollowX) {
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % range;
  };
  int compared = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<Numbered> items;
    const uint32_t count = 1 + next(8);
    std::vector<float> lefts;
    for (uint32_t k = 0; k < count; ++k) lefts.push_back(float(10 * (k + 1)));
    for (uint32_t k = count; k > 1; --k) std::swap(lefts[k - 1], lefts[next(k)]);
    for (uint32_t k = 0; k < count; ++k) {
      const int32_t line = 1 + int32_t(next(2)), band = int32_t(next(2));
      // Text lines number their items in list order; bands share numbers among their items.
      items.push_back({lefts[k], line, band, band == 0 ? int32_t(k + 1) : 1 + int32_t(next(3))});
    }
    Page before, after;
    std::vector<C_PDF_TextItem*> exchanged = PlaceAll(before, items), sorted = PlaceAll(after, items);
    ExchangeEveryPair(exchanged);
    OrderColumnsByX(&after.content);
    EXPECT_FALSE(NumbersAgainstX(sorted)) << "round " << round;
    if (NumbersAgainstX(exchanged)) continue;
    ++compared;
    EXPECT_EQ(Columns(sorted), Columns(exchanged)) << "round " << round;
  }
  EXPECT_GT(compared, 1000);
}

// One line of 5,000 items listed right to left: the numbering costs about a sort, where
// comparing every pair would take 25 million steps.
TEST(CellItems, NumberingALongLineCostsASort) {
  Page page;
  const int count = 5000;
  for (int k = 0; k < count; ++k) Placed(page, float(10 * (count - k)), float(10 * (count - k) + 5), 100, u"w", true, 0, 1, k + 1);
  LayoutSteps = 0;
  OrderColumnsByX(&page.content);
  EXPECT_LT(double(LayoutSteps), 20.0 * count * std::log2(double(count)));
  EXPECT_EQ(page.content.firstItem->ColumnNumber, count);
}

// Items listed 45 (at 100) then 12 (at 80) in one cell: one cell item reading "12 45", a copy of
// the item at 80; the page's own items stay as they were.
TEST(CellItems, ACellIsACopyOfItsLeftmostItemWithTheOthersMergedIn) {
  Page page;
  C_PDF_TextItem* right = Placed(page, 100, 110, 100, u"45", false, 0, 1, 1);
  C_PDF_TextItem* left = Placed(page, 80, 90, 100, u"12", false, 0, 1, 1);
  Placed(page, 200, 210, 100, u"x", false, 0, 1, 2);
  page.content.CellItems = BuildCellItems(&page.content);
  const auto cells = Cells(page.content);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(Text(cells[0]), u"12 45");
  EXPECT_EQ(cells[0]->serial, left->serial);
  EXPECT_EQ(cells[0]->previous, nullptr);
  EXPECT_EQ(cells[1]->previous, cells[0]);
  EXPECT_EQ(Text(right), u"45");
  EXPECT_EQ(Text(left), u"12");
  // A second build frees the first chain and makes the same one.
  page.content.CellItems = BuildCellItems(&page.content);
  EXPECT_EQ(Text(page.content.CellItems), u"12 45");
}

TEST(CellItems, ACellTakesAllItsItems) {
  Page page;
  for (int k = 0; k < 1001; ++k) Placed(page, float(k * 10), float(k * 10 + 5), 100, u"w", false, 0, 1, 1);
  page.content.CellItems = BuildCellItems(&page.content);
  ASSERT_NE(page.content.CellItems, nullptr);
  EXPECT_EQ(page.content.CellItems->next, nullptr);
  EXPECT_EQ(Characters(page.content.CellItems), std::u16string(1001, u'w'));
}

TEST(CellItems, PicturePlaceholdersComeFirst) {
  Page page;
  Placed(page, 72, 200, 100, u"text", true, 0, 1, 1);
  C_PDF_TextItem* picture = page.Add(300, 400, 200, u"");
  picture->kind = C_PDF_TextItem::kPicture;
  page.content.CellItems = BuildCellItems(&page.content);
  const auto cells = Cells(page.content);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0]->kind, C_PDF_TextItem::kPicture);
  EXPECT_EQ(Text(cells[1]), u"text");
}

struct AlignCase {
  const char* name;
  std::vector<std::pair<float, float>> lines;  // left, layout right
  int32_t expected;
};

TEST(CellItems, ParagraphAlignment) {
  const std::vector<AlignCase> cases = {
      {"indented first line, short last line, justified body", {{90, 540}, {72, 540}, {72, 540}, {72, 540}, {72, 300}}, 4},
      {"flush left, short last line", {{72, 540}, {72, 540}, {72, 540}, {72, 540}, {72, 300}}, 1},
      {"flush left and right throughout", {{72, 540}, {72, 540}, {72, 540}, {72, 540}, {72, 540}}, 4},
      {"two lines", {{72, 540}, {200, 300}}, 1},
      {"one line", {{200, 300}}, 1},
      {"centred, widths differing by more than 8", {{250, 350}, {200, 400}, {280, 320}}, 2},
      {"flush right", {{300, 540}, {200, 540}, {350, 540}}, 3},
      {"ragged both sides", {{72, 300}, {150, 540}, {90, 400}}, 0},
  };
  for (const AlignCase& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    int32_t line = 0;
    for (auto [left, right] : c.lines) {
      ++line;
      Placed(page, left, right, 100.0f + 14.0f * float(line), u"line", true, 0, line, 1);
    }
    page.content.CellItems = BuildCellItems(&page.content);
    ClassifyParagraphAlignment(&page.content);
    for (const C_PDF_TextItem* cell : Cells(page.content)) EXPECT_EQ(cell->ParaAlign, c.expected);
  }
}

TEST(CellItems, AParagraphEndsAtAnotherBandOrATableLine) {
  Page page;
  Placed(page, 250, 350, 100, u"a", true, 0, 1, 1);
  Placed(page, 200, 400, 114, u"b", true, 0, 2, 1);
  Placed(page, 280, 320, 128, u"c", true, 0, 3, 1);
  Placed(page, 72, 540, 142, u"d", true, 1, 4, 1);
  Placed(page, 72, 100, 156, u"e", false, 2, 5, 1);
  page.content.CellItems = BuildCellItems(&page.content);
  ClassifyParagraphAlignment(&page.content);
  std::vector<int32_t> aligns;
  for (const C_PDF_TextItem* cell : Cells(page.content)) aligns.push_back(cell->ParaAlign);
  EXPECT_EQ(aligns, (std::vector<int32_t>{2, 2, 2, 1, 0}));
}

// Column 2 starts left of column 1's widest right end on lines of its own: one column. Column 3
// shares a line with column 2 and stays apart.
TEST(FrameSteps, OverlappingColumnsWithoutASharedLineMerge) {
  Page page;
  Placed(page, 100, 200, 100, u"wide", false, 0, 1, 1);
  Placed(page, 400, 420, 100, u"z", false, 0, 1, 3);
  Placed(page, 150, 190, 114, u"under", false, 0, 2, 2);
  Placed(page, 170, 180, 128, u"x", false, 0, 3, 2);
  Placed(page, 175, 185, 128, u"y", false, 0, 3, 3);
  page.content.CellItems = BuildCellItems(&page.content);
  MergeOverlappingColumns(&page.content);
  std::vector<int32_t> columns;
  for (const C_PDF_TextItem* cell : Cells(page.content)) columns.push_back(cell->ColumnNumber);
  // Cells in (line, column) order: wide, z, under, x, y.
  EXPECT_EQ(columns, (std::vector<int32_t>{1, 2, 1, 1, 2}));
}

TEST(FrameSteps, NumbersNoCellCarriesAreClosed) {
  Page page;
  Placed(page, 100, 120, 100, u"a", false, 0, 2, 3);
  Placed(page, 200, 220, 100, u"b", false, 0, 2, 7);
  Placed(page, 100, 120, 150, u"c", false, 1, 5, 4);
  Placed(page, 72, 540, 200, u"prose", true, 2, 9, 1);
  page.content.MaxBandId = 1;
  page.content.CellItems = BuildCellItems(&page.content);
  CompactLineNumbers(&page.content);
  CompactColumnNumbers(&page.content);
  MeasureColumnGlyphs(&page.content);
  std::vector<std::pair<int32_t, int32_t>> numbers;
  for (const C_PDF_TextItem* cell : Cells(page.content)) numbers.push_back({cell->LineNumber, cell->ColumnNumber});
  EXPECT_EQ(numbers, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {1, 2}, {2, 1}, {3, 1}}));
  EXPECT_EQ(page.content.LineCount, 9);
  EXPECT_EQ(page.content.ColumnCount, 7);
  EXPECT_EQ(page.content.ColumnMaxGlyphs[1], 5);
  EXPECT_EQ(page.content.ColumnMaxGlyphs[2], 1);
}

// The family functions on one mixed page: prose, a table and an item to skip. Nothing is lost or
// doubled, and the skipped item is left out under Normal.
TEST(FamilyLayouts, EveryCharacterEndsInOneCell) {
  for (bool normal : {true, false}) {
    SCOPED_TRACE(normal ? "normal" : "frame");
    Switches switches(normal);
    Page page;
    page.Prose(100);
    page.Prose(114);
    page.Prose(128, 300);
    page.Row(160, {100, 200, 300}, 30);
    page.Row(174, {100, 200, 300}, 30);
    page.Row(188, {100, 200, 300}, 30, true);
    C_PDF_TextItem* skipped = page.Add(72, 540, 220, u"skipped");
    skipped->skipMark = 1;
    const std::u16string before = Characters(page.content.firstItem);
    C_PDF_PageNode node;
    node.boxWidth = 612;
    node.boxHeight = 792;
    node.rotation = 90;
    C_PDF_TextItem* first = normal ? LayoutNormalPage(&page.content, &node) : LayoutFramePage(&page.content);
    ASSERT_EQ(first, page.content.CellItems);
    std::u16string expected = before;
    if (normal) {
      EXPECT_EQ(node.writerPageHeight, 612);
      for (char16_t ch : std::u16string(u"skipped")) expected.erase(expected.find(ch), 1);
    }
    EXPECT_EQ(Characters(first), expected);
    const auto cells = Cells(page.content);
    // Three prose lines, nine table cells and (Frame) the skipped line.
    EXPECT_EQ(cells.size(), normal ? 12u : 13u);
    EXPECT_EQ(cells[0]->ParaAlign, 1);
    EXPECT_EQ(cells[3]->IsTextLine, 0);
    // Under Normal the alignment columns keep each cell's left, centre and right apart: the
    // cells take the columns of their centres, 2, 5 and 8.
    const int32_t step = normal ? 3 : 1;
    EXPECT_EQ(cells[3]->ColumnNumber, normal ? 2 : 1);
    EXPECT_EQ(cells[5]->ColumnNumber, cells[3]->ColumnNumber + 2 * step);
    // The block of the table: three lines 14 apart.
    MeasureBlock(&page.content, cells[3]);
    EXPECT_EQ(page.content.BlockBounds.gapCount, 3);
    EXPECT_EQ(page.content.BlockBounds.highestColumn, cells[5]->ColumnNumber);
  }
}

TEST(FamilyLayouts, APageWithoutTextHasNoCells) {
  Switches switches(false);
  Page page;
  EXPECT_EQ(LayoutFramePage(&page.content), nullptr);
  EXPECT_EQ(page.content.LineCount, 0);
  EXPECT_EQ(page.content.ColumnCount, 0);
}

}  // namespace
