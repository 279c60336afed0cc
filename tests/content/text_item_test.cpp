#include "content/text_item.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/page_content.h"

namespace {

// An item holding the text and one unit per character at x = 10 * i.
C_PDF_TextItem* ItemWith(const std::u16string& s) {
  auto* item = new C_PDF_TextItem(5.0f, 100.0f, 20.0f, 90.0f, 0);
  for (char16_t c : s) {
    item->ReserveForAppend();
    item->text[size_t(item->glyphCount)] = c;
    item->styles[size_t(item->glyphCount)] = 2u + uint32_t(item->glyphCount % 3);
    item->positions[size_t(item->glyphCount)] = 10.0f * float(item->glyphCount);
    ++item->glyphCount;
  }
  item->vacant = 0;
  return item;
}

}  // namespace

TEST(TextItem, EveryConstructionDrawsTheNextSerial) {
  uint32_t before = C_PDF_TextItem::PeekNextSerial();
  C_PDF_TextItem a(0, 0, 0, 0, 0), b(0, 0, 0, 0, 0);
  EXPECT_EQ(uint32_t(a.serial), before);
  EXPECT_EQ(uint32_t(b.serial), before + 1);
  EXPECT_EQ(C_PDF_TextItem::PeekNextSerial(), before + 2);
}

TEST(TextItem, GrowingKeepsEveryUnit) {
  std::u16string s;
  for (int i = 0; i < 130; ++i) s += char16_t(u'A' + i % 26);
  std::unique_ptr<C_PDF_TextItem> item(ItemWith(s));
  EXPECT_EQ(item->capacity, 150);  // grown at 45 and at 95 units
  ASSERT_EQ(item->text.size(), 150u);
  EXPECT_EQ(std::u16string(item->text.data(), 130), s);
  for (int i = 0; i < 130; ++i) {
    EXPECT_EQ(item->positions[size_t(i)], 10.0f * float(i));
    EXPECT_EQ(item->styles[size_t(i)], 2u + uint32_t(i % 3));
  }
  EXPECT_EQ(item->text[130], u'\0');
}

TEST(TextItem, CopyIsIndependentAndKeepsSerialAndLinks) {
  std::unique_ptr<C_PDF_TextItem> source(ItemWith(u"Hello, world"));
  C_PDF_TextItem neighbour(0, 0, 0, 0, 0);
  source->next = source->previous = source->predecessor = &neighbour;
  source->linkTarget = std::make_unique<std::string>("https://example.org/");
  source->linkRunCount = 1;
  source->linkRuns[0] = C_PDF_LinkRun{0, 5, "https://example.org/a"};
  source->scriptRunCount = 1;
  source->ScriptRunsForWrite()[0] = C_PDF_ScriptRun{7, 8, 1};
  source->ScriptRunsForWrite()[5] = C_PDF_ScriptRun{9, 9, -1};  // beyond the count: not copied
  source->BandId = 4;
  source->numeric = 1;

  std::unique_ptr<C_PDF_TextItem> copy(C_PDF_TextItem::CopyFrom(*source));
  EXPECT_EQ(copy->serial, source->serial);
  EXPECT_EQ(copy->next, &neighbour);
  EXPECT_EQ(copy->predecessor, &neighbour);
  EXPECT_EQ(copy->capacity, source->capacity);
  EXPECT_EQ(std::u16string(copy->text.data()), u"Hello, world");
  EXPECT_EQ(copy->positions, source->positions);
  EXPECT_EQ(copy->styles, source->styles);
  EXPECT_EQ(copy->BandId, 4);
  EXPECT_EQ(copy->numeric, 1);
  EXPECT_EQ(copy->linkRuns[0].uri, "https://example.org/a");
  EXPECT_EQ(copy->scriptRuns[0].first, 7);
  EXPECT_EQ(copy->scriptRuns[5].first, 0);

  // Changing the copy leaves the source as it was.
  copy->text[0] = u'J';
  *copy->linkTarget = "changed";
  copy->linkRuns[0].uri = "changed";
  copy->scriptRuns[0].kind = -1;
  copy->positions[0] = 99.0f;
  EXPECT_EQ(source->text[0], u'H');
  EXPECT_EQ(*source->linkTarget, "https://example.org/");
  EXPECT_EQ(source->linkRuns[0].uri, "https://example.org/a");
  EXPECT_EQ(source->scriptRuns[0].kind, 1);
  EXPECT_EQ(source->positions[0], 0.0f);
}

// An emptied item is reused for the next glyph. Its link and script runs counted units of the old
// text; kept, they would index past the new text and an open link would grow over it.
TEST(TextItem, ResetOfAnEmptiedItemClearsItsRuns) {
  std::unique_ptr<C_PDF_TextItem> item(ItemWith(u"a link and a footnote"));
  int32_t serial = item->serial;
  item->linkRunCount = 2;
  item->openLink = 1;
  item->linkRuns[0] = C_PDF_LinkRun{2, 6, "u1"};
  item->linkRuns[1] = C_PDF_LinkRun{13, 20, "u2"};
  item->scriptRunCount = 1;
  item->ScriptRunsForWrite()[0] = C_PDF_ScriptRun{20, 20, 1};
  item->linkTarget = std::make_unique<std::string>("target");
  item->kind = C_PDF_TextItem::kPicture;
  item->next = item.get();
  item->vacant = 1;  // emptied by an overstrike
  item->isText = 0;

  item->Reset(30.0f, 200.0f, 40.0f, 190.0f, 17, 3, 0, 0);
  EXPECT_EQ(item->serial, serial);
  EXPECT_EQ(item->glyphCount, 0);
  EXPECT_EQ(item->vacant, 1);
  EXPECT_EQ(item->isText, 1);  // text again once its first glyph makes it live
  EXPECT_EQ(item->capacity, 50);
  EXPECT_EQ(item->text[0], u'\0');
  EXPECT_EQ(item->linkRunCount, 0);
  EXPECT_EQ(item->openLink, -1);
  EXPECT_TRUE(item->linkRuns[0].uri.empty() && item->linkRuns[1].uri.empty());
  EXPECT_EQ(item->linkRuns[1].end, 0);
  EXPECT_EQ(item->scriptRunCount, 0);
  EXPECT_EQ(item->scriptRuns[0].first, 0);
  EXPECT_EQ(item->linkTarget, nullptr);
  EXPECT_EQ(item->kind, C_PDF_TextItem::kText);
  EXPECT_EQ(item->next, nullptr);
  EXPECT_EQ(item->left, 30.0f);
  EXPECT_EQ(item->operationIndex, 17);
  EXPECT_EQ(item->placementNumber, 3);
  EXPECT_EQ(item->right, 20.0f);  // upright: the right edge stays
  item->Reset(30.0f, 200.0f, 40.0f, 190.0f, 17, 3, 0, 90);
  EXPECT_EQ(item->right, 40.0f);
  EXPECT_EQ(item->angle, 90);
}

TEST(TextItem, ReleaseTwiceIsHarmless) {
  std::unique_ptr<C_PDF_TextItem> item(ItemWith(u"abc"));
  item->linkTarget = std::make_unique<std::string>("t");
  item->Release();
  item->Release();
  EXPECT_TRUE(item->text.empty());
  EXPECT_EQ(item->scriptRuns, nullptr);
  // A released item can still be copied without reading freed records.
  std::unique_ptr<C_PDF_TextItem> copy(C_PDF_TextItem::CopyFrom(*item));
  EXPECT_NE(copy->scriptRuns, nullptr);
}

namespace {
int bandsReleased = 0, listsReleased = 0;
}  // namespace

TEST(PageContent, InitialiseAndReleaseEverythingItHolds) {
  auto content = std::make_unique<C_PDF_PageContent>();
  content->Initialize(nullptr, nullptr, 0, 1.5, 1.0, 1.0, 1.0, 1.0);
  EXPECT_EQ(content->spacingFactor, 1.5);
  EXPECT_EQ(content->done, 0);
  EXPECT_EQ(content->firstItem, nullptr);
  for (C_LineBand* band : content->LineBands) ASSERT_EQ(band, nullptr);

  // Two chains of items; the sanitizer build reports any item or buffer left behind.
  C_PDF_TextItem* a = ItemWith(u"first");
  C_PDF_TextItem* b = ItemWith(u"second");
  b->linkTarget = std::make_unique<std::string>("x");
  a->next = b;
  b->previous = a;
  content->firstItem = a;
  content->currentItem = b;
  content->CellItems = C_PDF_TextItem::CopyFrom(*a);
  content->CellItems->next = nullptr;

  // The layout's records go back through the layout's own release.
  PageLayoutReleasers.lineBand = [](C_LineBand*) { ++bandsReleased; };
  PageLayoutReleasers.coordList = [](C_CoordList*) { ++listsReleased; };
  int dummy[2];
  content->LineBands[0] = reinterpret_cast<C_LineBand*>(&dummy[0]);
  content->LineBands[9999] = reinterpret_cast<C_LineBand*>(&dummy[1]);
  content->LineList = reinterpret_cast<C_CoordList*>(&dummy[0]);

  content->Release();
  EXPECT_EQ(bandsReleased, 2);
  EXPECT_EQ(listsReleased, 1);
  EXPECT_EQ(content->LineBands[9999], nullptr);
  EXPECT_EQ(content->LineList, nullptr);
  EXPECT_EQ(content->firstItem, nullptr);
  EXPECT_EQ(content->CellItems, nullptr);
  EXPECT_EQ(content->currentItem, nullptr);
  PageLayoutReleasers = C_PageLayoutReleasers();
  content.reset();  // a second release finds nothing
  EXPECT_EQ(bandsReleased, 2);
}

// An item's unit arrays take memory only for the units written, but every reader sees the whole
// capacity: the builder's tests against the capacity and the text after the last unit (zeros) must
// not change with where the memory ends.
TEST(TextItem, UnitArraysShowTheWholeCapacityWrittenOrNot) {
  std::unique_ptr<C_PDF_TextItem> item(ItemWith(u"ab"));
  EXPECT_EQ(item->capacity, 50);
  EXPECT_EQ(item->scriptRuns, nullptr);  // made by the first run written
  const C_PDF_TextItem& view = *item;
  for (size_t i : {size_t(2), size_t(8), size_t(30), size_t(49)}) {
    EXPECT_EQ(item->text.size(), 50u);
    EXPECT_EQ(view.text[i], u'\0') << i;
    EXPECT_EQ(view.positions[i], 0.0f) << i;
  }
  item->positions[30] = 7.0f;  // far past the written units: the units between read zero
  EXPECT_EQ(view.positions[29], 0.0f);
  EXPECT_EQ(view.positions[1], 10.0f);
  const std::u16string whole(view.text.data(), view.text.size());
  EXPECT_EQ(whole, u"ab" + std::u16string(48, u'\0'));

  // A copy holds the same units; growing the capacity keeps them and adds zeros.
  std::unique_ptr<C_PDF_TextItem> copy(C_PDF_TextItem::CopyFrom(*item));
  EXPECT_EQ(copy->positions, item->positions);
  EXPECT_EQ(copy->styles, item->styles);
  item->glyphCount = 46;
  item->ReserveForAppend();
  EXPECT_EQ(item->positions.size(), 100u);
  EXPECT_EQ(view.positions[30], 7.0f);
  EXPECT_EQ(view.positions[99], 0.0f);

  // Reset empties every unit written before.
  item->Reset(0.0f, 0.0f, 0.0f, 0.0f, 0, -1, 0, 0);
  EXPECT_EQ(item->positions.size(), 50u);
  EXPECT_EQ(view.positions[30], 0.0f);
  EXPECT_EQ(view.text[0], u'\0');
}
