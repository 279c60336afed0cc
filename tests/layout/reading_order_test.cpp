// The reading order of cell items for plain paragraphs: side-by-side columns one at a time,
// labels with what they label, a table band whole, items without text in their places.
#include "layout/reading_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "test_page.h"

namespace {

using folio::test::Page;

// The chain's texts, "*" for a bullet; checks that the back links follow the chain.
std::string Texts(C_PDF_TextItem* first) {
  std::string out;
  const C_PDF_TextItem* previous = nullptr;
  for (C_PDF_TextItem* it = first; it; it = it->next) {
    EXPECT_EQ(it->previous, previous);
    previous = it;
    std::string t;
    for (const char16_t c : it->text)
      if (c) t += c == u'\u2022' ? '*' : char(c);
    out += (out.empty() ? "" : " ") + t;
  }
  return out;
}

// Each case's items in chain order (line by line, left to right), as the layout hands them on.
struct Item {
  float left, right, baseline;
  const char16_t* text;
};
struct Case {
  const char* name;
  std::vector<Item> items;
  const char* expected;
};

TEST(ReadingOrder, ColumnsOneAtATimeLabelsWithTheirLines) {
  const std::vector<Case> cases = {
      {"two columns on shared baselines",
       {{72, 290, 100, u"a1"}, {310, 540, 100, u"b1"}, {72, 290, 112, u"a2"}, {310, 540, 112, u"b2"},
        {72, 290, 124, u"a3"}, {310, 540, 124, u"b3"}},
       "a1 a2 a3 b1 b2 b3"},
      {"a title across both columns stays first",
       {{72, 540, 80, u"T"}, {72, 290, 100, u"a1"}, {310, 540, 100, u"b1"}, {72, 290, 112, u"a2"},
        {310, 540, 112, u"b2"}},
       "T a1 a2 b1 b2"},
      {"a line across the page ends the columns above it",
       {{72, 290, 100, u"a1"}, {310, 540, 100, u"b1"}, {72, 540, 120, u"W"}, {72, 290, 140, u"a2"},
        {310, 540, 140, u"b2"}},
       "a1 b1 W a2 b2"},
      {"headings standing alone over their columns open them",
       {{72, 150, 70, u"H"}, {310, 380, 84, u"S"}, {72, 290, 100, u"a1"}, {310, 540, 100, u"b1"},
        {72, 290, 112, u"a2"}, {310, 540, 112, u"b2"}},
       "H a1 a2 S b1 b2"},
      {"a line over one column only stays above the columns",
       {{320, 480, 70, u"R"}, {72, 290, 100, u"a1"}, {310, 540, 100, u"b1"}, {72, 290, 112, u"a2"},
        {310, 540, 112, u"b2"}},
       "R a1 a2 b1 b2"},
      {"a centred line reaching over the gutter stays above the columns",
       {{200, 420, 70, u"C"}, {72, 290, 100, u"a1"}, {310, 540, 100, u"b1"}, {72, 290, 112, u"a2"},
        {310, 540, 112, u"b2"}},
       "C a1 a2 b1 b2"},
      {"a heading across the columns stays above them",
       {{72, 150, 70, u"H"}, {72, 540, 84, u"W"}, {72, 290, 100, u"a1"}, {310, 540, 100, u"b1"},
        {72, 290, 112, u"a2"}, {310, 540, 112, u"b2"}},
       "H W a1 a2 b1 b2"},
      {"bullets stay with their items",
       {{72, 77, 100, u"\u2022"}, {86, 400, 100, u"i1"}, {86, 300, 112, u"i1b"}, {72, 77, 130, u"\u2022"},
        {86, 400, 130, u"i2"}, {86, 300, 142, u"i2b"}},
       "* i1 i1b * i2 i2b"},
      {"row names stay with the rows they open",
       {{72, 180, 100, u"Times New Roman"}, {260, 500, 100, u"r1"}, {260, 480, 112, u"r1b"},
        {72, 150, 140, u"Arial Narrow"}, {260, 500, 140, u"r2"}, {260, 480, 152, u"r2b"}},
       "Times New Roman r1 r1b Arial Narrow r2 r2b"},
      {"columns one above the other are read top to bottom",
       {{127, 164, 138, u"Value"}, {194, 247, 141, u"12,212.00"}, {128, 153, 176, u"Total"}, {194, 200, 179, u"0"},
        {44, 96, 221, u"Check"}, {31, 95, 248, u"Radio"}, {35, 90, 273, u"List"}},
       "Value 12,212.00 Total 0 Check Radio List"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    for (const Item& i : c.items) page.Add(i.left, i.right, i.baseline, i.text);
    page.content.firstItem = OrderColumnsForReading(page.content.firstItem);
    EXPECT_EQ(Texts(page.content.firstItem), c.expected);
  }
}

// Items that are not moved keep their places; a table band is moved whole; an item without a
// place on the page (NaN geometry) neither moves nor stops the others.
TEST(ReadingOrder, FixedItemsKeepTheirPlacesAndATableBandMovesWhole) {
  Page page;
  C_PDF_TextItem* picture = page.Add(0, 10, 10, u"P");
  picture->kind = C_PDF_TextItem::kPicture;
  page.Add(72, 290, 100, u"a1");
  C_PDF_TextItem* t1 = page.Add(310, 420, 100, u"t1");
  C_PDF_TextItem* t2 = page.Add(440, 540, 100, u"t2");
  page.Add(72, 290, 124, u"a3");
  C_PDF_TextItem* t3 = page.Add(310, 420, 124, u"t3");
  C_PDF_TextItem* nan = page.Add(72, 290, 136, u"n");
  nan->left = std::nanf("");
  for (C_PDF_TextItem* t : {t1, t2, t3}) {
    t->IsTextLine = 0;
    t->IsSpreadText = 0;
    t->BandId = 4;
  }
  C_PDF_TextItem* first = OrderColumnsForReading(page.content.firstItem);
  page.content.firstItem = first;
  EXPECT_EQ(Texts(first), "P a1 a3 t1 t2 t3 n");
  EXPECT_EQ(first, picture);
}

// A band of rows the layout found across a page: the lines of a body and of the sidebar beside it
// (their gutter runs on past the band, and the two stand on baselines of their own) are read column
// by column; a table's rows under a paragraph that crosses its gap stay rows.
TEST(ReadingOrder, ABandOfABodyBesideASidebarIsReadAsItsColumns) {
  struct BandCase {
    const char* name;
    std::vector<Item> outside, band;
    const char* expected;
  };
  const std::vector<BandCase> cases = {
      {"body and sidebar",
       {{72, 300, 80, u"T"}, {420, 470, 80, u"S"}, {72, 380, 200, u"E"}},
       {{72, 380, 100, u"a1"}, {440, 540, 104, u"s1"}, {72, 380, 120, u"a2"}, {440, 540, 118, u"s2"},
        {72, 380, 140, u"a3"}, {440, 540, 132, u"s3"}},
       "T a1 a2 a3 E S s1 s2 s3"},
      {"a table under a paragraph",
       {{72, 540, 80, u"P"}, {72, 540, 200, u"E"}},
       {{72, 380, 100, u"a1"}, {440, 540, 100, u"s1"}, {72, 380, 120, u"a2"}, {440, 540, 120, u"s2"},
        {72, 380, 140, u"a3"}, {440, 540, 140, u"s3"}},
       "P a1 s1 a2 s2 a3 s3 E"},
  };
  for (const BandCase& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    std::vector<Item> all = c.outside;
    all.insert(all.end(), c.band.begin(), c.band.end());
    std::stable_sort(all.begin(), all.end(), [](const Item& a, const Item& b) { return a.baseline < b.baseline; });
    for (const Item& i : all) {
      C_PDF_TextItem* it = page.Add(i.left, i.right, i.baseline, i.text);
      const bool inBand = std::any_of(c.band.begin(), c.band.end(),
                                      [&](const Item& b) { return std::u16string(b.text) == i.text; });
      if (inBand) {
        it->IsTextLine = 0;
        it->IsSpreadText = 0;
        it->BandId = 1;
        it->LineNumber = int32_t(i.baseline);  // a row for each baseline
      }
    }
    page.content.firstItem = OrderColumnsForReading(page.content.firstItem);
    EXPECT_EQ(Texts(page.content.firstItem), c.expected);
  }
}

TEST(ReadingOrder, EmptyAndSingleChainsAreLeftAlone) {
  EXPECT_EQ(OrderColumnsForReading(nullptr), nullptr);
  Page page;
  C_PDF_TextItem* only = page.Add(72, 290, 100, u"x");
  EXPECT_EQ(OrderColumnsForReading(page.content.firstItem), only);
  EXPECT_EQ(only->next, nullptr);
}

}  // namespace
