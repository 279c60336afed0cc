// Bullets drawn as shapes: which lines a small filled mark labels as list items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/page_content.h"
#include "content/text_item.h"
#include "layout/cell_items.h"
#include "test_page.h"

namespace {

using folio::test::Page;
using folio::test::Switches;

// A mark's box from its centre and its width and height.
C_PDF_PageBox Mark(float cx, float cy, float w, float h) { return {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2}; }

std::u16string Text(const C_PDF_TextItem* item) {
  return std::u16string(item->text.begin(), item->text.begin() + item->glyphCount);
}

// The texts of the cells that a drawn mark labels, top to bottom.
std::vector<std::u16string> Labelled(const C_PDF_PageContent& content) {
  std::vector<std::u16string> out;
  for (const C_PDF_TextItem* it = content.CellItems; it; it = it->next)
    if (it->drawnLabel) out.push_back(Text(it));
  return out;
}

// Three lines of 12-point text from x 90 at baselines 200, 218 and 236 (a browser's list), and
// marks: each case puts one mark by the second line and says whether it labels it.
TEST(DrawnLabels, ASmallMarkJustLeftOfALineAtItsSmallLettersLabelsIt) {
  Switches switches(false);
  struct Case {
    const char* name;
    C_PDF_PageBox mark;
    bool labels;
  };
  // The second line's baseline is 218; a browser's disc is 4.5 points across, its centre 4.5 above
  // the baseline and its right edge 9.75 points left of the text.
  const Case cases[] = {
      {"disc as a browser draws it", Mark(75.75f, 213.5f, 4.5f, 4.5f), true},
      {"small square", Mark(82.0f, 214.0f, 3.0f, 3.0f), true},
      {"disc two sizes left of the text", Mark(65.0f, 213.5f, 4.0f, 4.0f), true},
      {"disc touching the text", Mark(89.0f, 213.5f, 4.0f, 4.0f), true},
      {"disc larger than half the size", Mark(75.0f, 213.0f, 8.0f, 8.0f), false},
      {"speck", Mark(80.0f, 213.5f, 1.0f, 1.0f), false},
      {"disc on the baseline", Mark(80.0f, 218.5f, 4.0f, 4.0f), false},
      {"disc at the capitals' tops", Mark(80.0f, 208.0f, 4.0f, 4.0f), false},
      {"disc more than two sizes left", Mark(60.0f, 213.5f, 4.0f, 4.0f), false},
      {"disc over the text", Mark(100.0f, 213.5f, 4.0f, 4.0f), false},
      {"disc after the text", Mark(405.0f, 213.5f, 4.0f, 4.0f), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    page.Add(90.0f, 400.0f, 200.0f, u"first item", false, 12.0);
    page.Add(90.0f, 396.0f, 218.0f, u"second item", false, 12.0);
    page.Add(90.0f, 402.0f, 236.0f, u"third item", false, 12.0);
    page.content.dots = {c.mark};
    LayoutFramePage(&page.content);
    EXPECT_EQ(Labelled(page.content), c.labels ? std::vector<std::u16string>{u"second item"}
                                               : std::vector<std::u16string>{});
  }
}

// A mark between words of one line (a menu's separators) labels nothing; one that stands apart from
// the text before it, across a gutter, labels the text of a column right of it.
TEST(DrawnLabels, OnlyTextWithNoWordsCloseBeforeItsMarkIsLabelled) {
  Switches switches(false);
  Page page;
  page.Add(72.0f, 100.0f, 200.0f, u"Home", false, 12.0);
  page.Add(110.0f, 140.0f, 200.0f, u"About", false, 12.0);
  page.Add(150.0f, 190.0f, 200.0f, u"Contact", false, 12.0);
  page.Add(72.0f, 250.0f, 260.0f, u"left column text", false, 12.0);
  page.Add(320.0f, 520.0f, 260.0f, u"right column item", false, 12.0);
  page.content.dots = {Mark(105.0f, 195.5f, 4.0f, 4.0f), Mark(145.0f, 195.5f, 4.0f, 4.0f),
                       Mark(308.0f, 255.5f, 4.0f, 4.0f)};
  LayoutFramePage(&page.content);
  EXPECT_EQ(Labelled(page.content), std::vector<std::u16string>{u"right column item"});
}

// A page of a hundred thousand specks and marks besides its three bulleted lines: the index finds
// the bullets among them, and no speck labels a line.
TEST(DrawnLabels, AHundredThousandMarksAreSearchedThroughTheIndex) {
  Switches switches(false);
  Page page;
  for (int l = 0; l < 40; ++l) {
    const float baseline = 100.0f + 16.0f * float(l);
    page.Add(90.0f, 400.0f + float(l % 3), baseline, u"item " + std::u16string(1, char16_t(u'a' + l % 26)), false,
             12.0);
  }
  std::vector<C_PDF_PageBox> dots;
  for (int k = 0; dots.size() < C_PDF_PageContent::kMaxDots - 3; ++k)
    dots.push_back(Mark(float(k % 500) + 0.5f, float(k / 500 * 4 % 800) + 0.5f, 0.5f, 0.5f));
  for (int l : {3, 4, 5}) dots.push_back(Mark(75.75f, 100.0f + 16.0f * float(l) - 4.5f, 4.5f, 4.5f));
  page.content.dots = dots;
  LayoutFramePage(&page.content);
  EXPECT_EQ(Labelled(page.content), (std::vector<std::u16string>{u"item d", u"item e", u"item f"}));
}

}  // namespace
