// Alignment columns of table bands and the measures of a block of lines.
#include <gtest/gtest.h>

#include <vector>

#include "content/page_content.h"
#include "content/text_item.h"
#include "layout/alignment_columns.h"
#include "layout/coord_list.h"
#include "test_page.h"

namespace {

using folio::test::Page;
using folio::test::Switches;

std::vector<int32_t> Keys(const C_CoordList& list) {
  std::vector<int32_t> keys;
  for (const C_CoordNode* n = list.head; n; n = n->next) keys.push_back(n->key);
  return keys;
}

TEST(AlignmentColumns, ABandWithoutCollisionKeepsTheWidestColumns) {
  Switches normal(false);
  Page page;
  page.Row(100, {100, 300}, 10);
  page.Row(114, {100, 300}, 10);
  page.Group();
  BuildAlignmentColumns(&page.content);
  // Left, centre and right edges folded together: one column per cell, all six edges in it.
  const C_CoordList& columns = *page.content.LineBands[0]->leftEdges;
  EXPECT_EQ(Keys(columns).size(), 2u);
  EXPECT_EQ(columns.head->weight, 6);
  EXPECT_FALSE(HasCellCollision(*page.content.LineBands[0]->leftEdges, &page.content, 0));
}

// Two items of one line at the same place collide whatever the tolerance: every attempt runs,
// and the last one's columns (tolerance 210 / 19.99... / 3 = 3) are kept.
TEST(AlignmentColumns, ABandThatAlwaysCollidesEndsWithTheLastAttempt) {
  Switches normal(false);
  Page page;
  page.Add(100, 110, 100, u"Same");
  page.Add(100, 110, 100, u"Same");
  page.Add(300, 310, 100, u"Far");
  page.Add(200, 210, 114, u"Apart");
  page.Add(240, 250, 114, u"Apart");
  page.Group();
  ASSERT_EQ(page.Kinds(), "tt");
  C_CoordList& lefts = *page.content.LineBands[0]->leftEdges;
  EXPECT_TRUE(HasCellCollision(lefts, &page.content, 0));
  BuildAlignmentColumns(&page.content);
  EXPECT_EQ(Keys(*page.content.LineBands[0]->leftEdges),
            (std::vector<int32_t>{100, 105, 110, 200, 205, 210, 240, 245, 250, 300, 305, 310}));
  EXPECT_TRUE(HasCellCollision(*page.content.LineBands[0]->leftEdges, &page.content, 0));
}

TEST(AlignmentColumns, TheNormalLayoutTakesTheFirstAttempt) {
  Switches normal(true);
  Page page;
  page.Add(100, 110, 100, u"Same");
  page.Add(100, 110, 100, u"Same");
  page.Add(300, 310, 100, u"Far");
  page.Add(100, 110, 114, u"Left");  // not indented: the Normal layout would start a band
  page.Add(200, 210, 114, u"Apart");
  page.Add(203, 213, 114, u"Near");
  page.Add(240, 250, 114, u"Apart");
  page.Group();
  BuildAlignmentColumns(&page.content);
  // Band lists merge below 3 points, or at 3 and 4 for the short spans of one line's items (200
  // and 203 here); the collision of the first line changes nothing.
  EXPECT_EQ(Keys(*page.content.LineBands[0]->leftEdges),
            (std::vector<int32_t>{100, 105, 110, 201, 206, 211, 240, 245, 250, 300, 305, 310}));
  EXPECT_TRUE(HasCellCollision(*page.content.LineBands[0]->leftEdges, &page.content, 0));
}

TEST(AlignmentColumns, ANumberIsMatchedOnlyWithColumnsWhereNumbersAlign) {
  Switches normal(false);
  C_CoordList columns;
  columns.Insert(100, 1, 0, 0, 10, 1, 0, 0.0);
  columns.Insert(200, 1, 0, 0, 10, 0, 0, 0.0);
  Page page;
  page.Add(190, 210, 100, u"Word");
  page.Add(190, 210, 100, u"12", true);
  page.Group();
  const int32_t band = page.content.firstItem->BandId;
  // The word falls into column 200 and the number into 100 (the only flagged column): no collision.
  EXPECT_FALSE(HasCellCollision(columns, &page.content, band));
}

TEST(MeasureBlock, LineGapsAndTheRunsEnd) {
  Page page;
  struct Spec {
    float left, right, bottom;
    int32_t line, column, band;
    bool skip;
  };
  const std::vector<Spec> specs = {
      {72, 100, 100, 0, 1, 3, false}, {150, 220, 100, 0, 2, 3, false}, {72, 90, 114, 1, 1, 3, false},
      {500, 600, 114, 1, 5, 3, true},  {160, 200, 128, 2, 2, 3, false}, {72, 99, 142, 3, 1, 4, false},
      {72, 300, 156, 4, 1, 3, false},
  };
  std::vector<C_PDF_TextItem*> items;
  for (const Spec& s : specs) {
    C_PDF_TextItem* it = page.Add(s.left, s.right, s.bottom, u"Cell");
    it->LineNumber = s.line;
    it->ColumnNumber = s.column;
    it->BandId = s.band;
    it->skipMark = s.skip ? 1 : 0;
    items.push_back(it);
  }
  MeasureBlock(&page.content, items[0]);
  const C_BlockBounds& b = page.content.BlockBounds;
  EXPECT_EQ(b.gapCount, 3);
  EXPECT_EQ(b.lineGaps, (std::vector<float>{0, 14, 14}));
  EXPECT_EQ(b.highestColumn, 2);  // the skipped item's column 5 and the later run's items are not measured
  EXPECT_FLOAT_EQ(b.blockLeft, 72);
  EXPECT_FLOAT_EQ(b.blockRight, 220);
  EXPECT_FLOAT_EQ(b.blockTop, 90);
  EXPECT_FLOAT_EQ(b.blockBottom, 128);
  EXPECT_FLOAT_EQ(b.columnLeft[2], 150);
  EXPECT_FLOAT_EQ(b.columnRight[1], 100);
  EXPECT_FLOAT_EQ(b.columnBottom[1], 114);
  EXPECT_FLOAT_EQ(b.columnLeft[5], 100000.0f);
  // Column numbers past a thousand grow the arrays.
  items[6]->ColumnNumber = 1500;
  MeasureBlock(&page.content, items[6]);
  EXPECT_EQ(b.highestColumn, 1500);
  EXPECT_FLOAT_EQ(b.columnRight[1500], 300);
  EXPECT_EQ(b.lineGaps, (std::vector<float>{0}));
}

}  // namespace
