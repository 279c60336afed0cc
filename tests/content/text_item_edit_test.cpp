/*
 * Checks three edits of a finished text item: cutting it in two at an x position, merging a second
 * item into it, and turning right-to-left text from page order into reading order. Items are built
 * by hand with known positions and styles, so that after an edit the tests can tell where each
 * unit went. Besides the text, they check what has to move with the units: link runs, script runs,
 * positions, styles, the box and the list links.
 */
#include "content/text_item_edit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// An item holding `text` with its units at `positions`, box from left to right, baseline 100 and
// top 90.
std::unique_ptr<C_PDF_TextItem> MakeItem(const std::u16string& text, const std::vector<float>& positions, float left,
                                         float right, float meanWidth = 5.0f) {
  auto item = std::make_unique<C_PDF_TextItem>(left, 100.0f, right, 90.0f, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    // Room is reserved before each write, and the count grows inside the loop, so each call sees
    // how many units are already stored.
    item->ReserveForAppend();
    item->text[i] = text[i];
    item->positions[i] = positions[i];
    // Numbered styles show which source unit a unit was: 13 is the fourth one, wherever an edit
    // puts it.
    item->styles[i] = uint32_t(10 + i);
    item->glyphCount = int32_t(i + 1);
  }
  // Marks the item live; a vacant one is refused as the source of a merge.
  item->vacant = 0;
  item->right = item->end = item->farRight = right;
  item->meanGlyphWidth = meanWidth;
  return item;
}

// The length comes from glyphCount, not from the size of the storage.
std::u16string Text(const C_PDF_TextItem& item) { return std::u16string(item.text.data(), size_t(item.glyphCount)); }

// Frees the second part a split linked after `item`.
void FreeNext(C_PDF_TextItem& item) {
  delete item.next;
  item.next = nullptr;
}

TEST(SplitTextItem, CutsAtNearestBoundaryDroppingBlanks) {
  struct Case {
    float x;
    bool split;
    std::u16string first, second;
    float firstRight, secondLeft;
  };
  // At x 13 the nearest unit start is 12, the blank, which is dropped, so the second part begins
  // at 18. At x 25 the nearest is 24, so the cut falls left of x and the first part's right is
  // held 0.1 before the second's left instead of standing at x.
  const Case cases[] = {
      {13.0f, true, u"12", u"345", 13.0f, 18.0f},
      {15.0f, true, u"12", u"345", 15.0f, 18.0f},  // a tie goes to the left unit
      {25.0f, true, u"12 3", u"45", 24.0f - 0.1f, 24.0f},
      {0.0f, false, u"12 345", u"", 0, 0},   // at the left edge
      {36.0f, false, u"12 345", u"", 0, 0},  // at the right edge
      {31.0f, false, u"12 345", u"", 0, 0},  // past the last unit
  };
  for (const Case& c : cases) {
    auto item = MakeItem(u"12 345", {0, 6, 12, 18, 24, 30}, 0, 36);
    // A following neighbour shows that the new part is linked between the two items, in both
    // directions.
    auto* after = new C_PDF_TextItem(50, 100, 60, 90, 0);
    item->next = after;
    after->previous = item.get();
    ASSERT_EQ(SplitTextItemAt(item.get(), c.x), c.split) << c.x;
    EXPECT_EQ(Text(*item), c.first) << c.x;
    if (!c.split) {
      EXPECT_EQ(item->next, after);
      delete after;
      continue;
    }
    C_PDF_TextItem* second = item->next;
    ASSERT_NE(second, after);
    EXPECT_EQ(Text(*second), c.second) << c.x;
    EXPECT_FLOAT_EQ(item->right, c.firstRight) << c.x;
    EXPECT_FLOAT_EQ(second->left, c.secondLeft) << c.x;
    EXPECT_EQ(second->next, after);
    EXPECT_EQ(after->previous, second);
    EXPECT_EQ(second->previous, item.get());
    // The second part's first style is 13 when it begins at unit 3, after the dropped blank, and
    // 14 when it begins at unit 4.
    EXPECT_EQ(second->styles[0], item->styles[0] + uint32_t(c.second == u"345" ? 3 : 4));
    // FreeNext deletes just the second part, so the neighbour is deleted separately.
    delete after;
    FreeNext(*item);
  }
}

TEST(SplitTextItem, OneUnitItemNeverSplits) {
  auto item = MakeItem(u"7", {0}, 0, 6);
  EXPECT_FALSE(SplitTextItemAt(item.get(), 3));
}

TEST(SplitTextItem, LinkRunsFollowTheirUnits) {
  auto item = MakeItem(u"12 345", {0, 6, 12, 18, 24, 30}, 0, 36);
  item->linkRunCount = 1;
  // Units 4 and 5, the end being exclusive. The second part begins at old unit 3, so the run
  // becomes 1 to 3, and the first part keeps none.
  item->linkRuns[0] = {4, 6, "https://example.org/"};
  ASSERT_TRUE(SplitTextItemAt(item.get(), 13));
  EXPECT_EQ(item->linkRunCount, 0);
  ASSERT_EQ(item->next->linkRunCount, 1);
  EXPECT_EQ(item->next->linkRuns[0].first, 1);
  EXPECT_EQ(item->next->linkRuns[0].end, 3);
  FreeNext(*item);
}

TEST(MergeTextItems, BlankOnlyForAGap) {
  struct Case {
    float sourceLeft;
    std::u16string expected;
  };
  // The target ends at 10. A source starting at 11 joins directly and one at 20 gets a blank, but
  // so does one at 9, which starts before the target's end.
  const Case cases[] = {{11.0f, u"ABCD"}, {20.0f, u"AB CD"}, {9.0f, u"AB CD"}};
  for (const Case& c : cases) {
    auto target = MakeItem(u"AB", {0, 5}, 0, 10);
    auto source = MakeItem(u"CD", {c.sourceLeft, c.sourceLeft + 5}, c.sourceLeft, c.sourceLeft + 10);
    target->numeric = 1;
    ASSERT_TRUE(MergeTextItems(target.get(), source.get()));
    EXPECT_EQ(Text(*target), c.expected) << c.sourceLeft;
    EXPECT_FLOAT_EQ(target->left, 0.0f);
    EXPECT_FLOAT_EQ(target->right, c.sourceLeft + 10);
    // A merged text no longer counts as numeric, even though the flag was set before.
    EXPECT_EQ(target->numeric, 0);
    if (c.expected.size() == 5) {
      // The inserted blank stands at the target's old right edge.
      EXPECT_FLOAT_EQ(target->positions[2], 10.0f);
    }
    // The merge leaves the source's text in place; the source is still the caller's to dispose of.
    EXPECT_EQ(Text(*source), u"CD");
  }
}

TEST(MergeTextItems, ChineseAndJapaneseJoinWithoutABlankAcrossAnyGap) {
  struct Case {
    std::u16string first, second, expected;
  };
  // The gap is 30 points in each case, so the scripts at the seam decide. U+20000 takes two UTF-16
  // units, so the seam there lies between a low and a high surrogate.
  const Case cases[] = {
      {u"房屋", u"租赁", u"房屋租赁"},
      {u"賃貸", u"かな", u"賃貸かな"},
      {u"房\U00020000", u"\U00020000屋", u"房\U00020000\U00020000屋"},
      {u"合同", u"AB", u"合同 AB"},       // Latin keeps its blank
      {u"AB", u"合同", u"AB 合同"},
      {u"계약", u"서류", u"계약 서류"},  // so does Korean
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.expected.begin(), c.expected.end()));
    std::vector<float> at(c.first.size()), later(c.second.size());
    for (size_t i = 0; i < at.size(); ++i) at[i] = 5.0f * float(i);
    for (size_t i = 0; i < later.size(); ++i) later[i] = 40.0f + 5.0f * float(i);
    auto target = MakeItem(c.first, at, 0, 10);
    auto source = MakeItem(c.second, later, 40, 50);
    ASSERT_TRUE(MergeTextItems(target.get(), source.get()));
    EXPECT_EQ(Text(*target), c.expected);
  }
}

TEST(MergeTextItems, UpperItemFirstWhenTheyOverlap) {
  auto lower = MakeItem(u"low", {0, 5, 10}, 0, 15);
  auto upper = MakeItem(u"up", {3, 8}, 3, 13);
  // A smaller y is higher on the page, so the source is the upper item and its text goes first,
  // though the target starts further left.
  upper->baseline = 80;
  upper->top = 70;
  ASSERT_TRUE(MergeTextItems(lower.get(), upper.get()));
  EXPECT_EQ(Text(*lower), u"up low");
  EXPECT_FLOAT_EQ(lower->right, 15.0f);  // the target came second: it keeps its right
}

TEST(MergeTextItems, NothingToMergeIsRefused) {
  auto target = MakeItem(u"AB", {0, 5}, 0, 10);
  auto picture = MakeItem(u"P", {20}, 20, 30);
  picture->kind = C_PDF_TextItem::kPicture;
  auto vacant = MakeItem(u"CD", {20, 25}, 20, 30);
  vacant->vacant = 1;
  auto empty = MakeItem(u"", {}, 20, 30);
  for (C_PDF_TextItem* source : {picture.get(), vacant.get(), empty.get()}) {
    EXPECT_FALSE(MergeTextItems(target.get(), source));
    EXPECT_EQ(Text(*target), u"AB");
  }
}

TEST(MergeTextItems, SecondItemsRunsMoveUp) {
  auto target = MakeItem(u"AB", {0, 5}, 0, 10);
  auto source = MakeItem(u"CD", {20, 25}, 20, 30);
  source->linkRunCount = 1;
  source->linkRuns[0] = {0, 2, "https://example.org/"};
  ASSERT_TRUE(MergeTextItems(target.get(), source.get()));
  ASSERT_EQ(target->linkRunCount, 1);
  // The source's units follow "AB" and the inserted blank, so its run moves up by 3.
  EXPECT_EQ(target->linkRuns[0].first, 3);
  EXPECT_EQ(target->linkRuns[0].end, 5);
  EXPECT_EQ(target->linkRuns[0].uri, "https://example.org/");
}

}  // namespace

TEST(RightToLeftOrder, UnitsTurnIntoReadingOrder) {
  // Texts as they stand on the page, left to right (Hebrew alef U+05D0, bet U+05D1, gimel U+05D2).
  struct Case {
    std::u16string seen, read;
  };
  // Presentation forms change their order here but are not replaced by the plain letters.
  const Case cases[] = {
      {u"\u05D2\u05D1\u05D0", u"\u05D0\u05D1\u05D2"},
      {u"\u05D1 \u05D0", u"\u05D0 \u05D1"},                      // two words: the whole line turns
      {u"2020 \u05D1\u05D0", u"\u05D0\u05D1 2020"},              // digits keep their own order
      {u"(\u05D1\u05D0)", u"(\u05D0\u05D1)"},                    // brackets are mirrored
      {u"abc \u05D1\u05D0 def", u"abc \u05D0\u05D1 def"},        // in a left-to-right line only the run turns
      {u"\uFE8E\uFEE0\uFEDF", u"\uFEDF\uFEE0\uFE8E"},            // Arabic presentation forms
      {u"abc 123", u"abc 123"},                                  // nothing to turn
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.read.begin(), c.read.end()));
    std::vector<float> positions;
    for (size_t i = 0; i < c.seen.size(); ++i) positions.push_back(float(5 * i));
    auto item = MakeItem(c.seen, positions, 0, float(5 * c.seen.size()));
    PutRightToLeftInReadingOrder(item.get());
    EXPECT_EQ(Text(*item), c.read);
  }
}

TEST(RightToLeftOrder, StylesPositionsAndRunsStayWithTheirUnits) {
  // The line counts as right to left, so the x at its right end is read first and unit i of the
  // five moves to 4 - i.
  auto item = MakeItem(u"\u05D2\u05D1\u05D0 x", {0, 5, 10, 15, 20}, 0, 25);
  item->linkRunCount = 1;
  item->linkRuns[0] = {0, 2, "https://example.org/"};  // the two leftmost letters: gimel and bet
  item->scriptRunCount = 1;
  // Unlike a link run's end, a script run's last is inclusive: 4 to 4 is the x alone.
  item->ScriptRunsForWrite()[0] = {4, 4, +1};
  PutRightToLeftInReadingOrder(item.get());
  ASSERT_EQ(Text(*item), u"x \u05D0\u05D1\u05D2");
  // Positions stay with their units, so they fall from left to right through the text once it is
  // in reading order.
  EXPECT_EQ(std::vector<float>(item->positions.begin(), item->positions.begin() + 5),
            std::vector<float>({20, 15, 10, 5, 0}));
  EXPECT_EQ(item->styles[0], 14u);
  EXPECT_EQ(item->styles[4], 10u);
  // Units 0 and 1 move to 4 and 3, so the run's bounds swap as well: first 3, end 5.
  EXPECT_EQ(item->linkRuns[0].first, 3);
  EXPECT_EQ(item->linkRuns[0].end, 5);
  EXPECT_EQ(item->scriptRuns[0].first, 0);
  EXPECT_EQ(item->scriptRuns[0].last, 0);
}
