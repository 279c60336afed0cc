// Line and column numbers, cell items, paragraph alignment and the Frame and Simple steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/page_content.h"
#include "reader/page_node.h"
#include "content/text_item.h"
#include "layout/alignment_columns.h"
#include "layout/cell_items.h"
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
