// Coordinate lists: folding on insert, merging close keys, nearest searches and the line bands.
#include <gtest/gtest.h>

#include <vector>

#include "common/conversion_options.h"
#include "content/page_content.h"
#include "layout/coord_list.h"

namespace {

// Builds small coordinate lists and checks the sorted, doubly linked nodes that result. Keys go in
// through Insert or CopyInto, MergeClose folds neighbours together, and the searches read what is
// left. Nodes reduces a list to key and weight pairs that compare as a whole, while the other node
// values are checked field by field. Merging also depends on the global Options.NormalLayout, so
// tests whose result hinges on it set it through NormalSwitch. The last test covers who frees a
// band's three lists.
struct NodeView {
  int32_t key, weight;
  bool operator==(const NodeView&) const = default;
};

std::vector<NodeView> Nodes(const C_CoordList& list) {
  std::vector<NodeView> out;
  for (const C_CoordNode* n = list.head; n; n = n->next) out.push_back({n->key, n->weight});
  return out;
}

// Keys inserted with weight 1, extent 0, the given span and size.
void InsertKeys(C_CoordList& list, const std::vector<int32_t>& keys, double size = 10.0, int32_t span = 100) {
  // Low is 0 and high is the span, so the span alone decides whether MergeClose sees a short or a
  // long line.
  for (int32_t k : keys) list.Insert(k, 1, 0, 0, span, 0, 0, size);
}

// Sets the global layout switch for one scope and puts the old value back on exit, so a failed
// ASSERT that returns early cannot leak the setting into later tests.
class NormalSwitch {
 public:
  explicit NormalSwitch(bool on) : saved_(Options.NormalLayout) { Options.NormalLayout = on; }
  ~NormalSwitch() { Options.NormalLayout = saved_; }

 private:
  bool saved_;
};

TEST(CoordList, EqualKeysFoldIntoOneNodeInKeyOrder) {
  C_CoordList list;
  // The arguments are key, weight, extent, low, high, flag, attribute and size.
  list.Insert(12, 1, 30, 50, 80, 0, 7, 10.0);
  list.Insert(5, 1, 10, 0, 10, 0, 7, 9.0);
  list.Insert(12, 1, 20, 40, 70, 1, 7, 16.0);
  list.Insert(30, 1, 5, 0, 5, 0, 8, 9.0);
  EXPECT_EQ(Nodes(list), (std::vector<NodeView>{{5, 1}, {12, 2}, {30, 1}}));
  EXPECT_EQ(list.nodeCount, 3u);
  const C_CoordNode* twelve = list.head->next;
  // Folding keeps the outermost bounds: the smaller of 50 and 40 here, the larger of 80 and 70 on
  // the next line.
  EXPECT_EQ(twelve->low, 40);
  EXPECT_EQ(twelve->high, 80);
  EXPECT_EQ(twelve->extentSum, 50);
  // The ratio is the summed extents over the folded span, (30 + 20) / (80 - 40), so overlapping
  // extents can take it above 1.
  EXPECT_DOUBLE_EQ(twelve->fillRatio, 50.0 / 40.0);
  EXPECT_DOUBLE_EQ(twelve->meanSize, 13.0);
  // The first insert had flag 0 and the second 1; one flagged insert is enough to flag the node.
  EXPECT_EQ(twelve->flag, 1);
  EXPECT_EQ(twelve->attribute, 7);
  EXPECT_EQ(twelve->previous, list.head);
  EXPECT_EQ(list.lowestKeyInserted, 5);
  EXPECT_EQ(list.highestKeyInserted, 30);
}

TEST(CoordList, MeanSizeIsARunningPairwiseMeanAndAMixedFontIsZero) {
  C_CoordList list;
  list.Insert(40, 1, 0, 0, 10, 0, 3, 10.0);
  list.Insert(40, 1, 0, 0, 10, 0, 3, 10.0);
  EXPECT_EQ(list.head->attribute, 3);
  list.Insert(40, 1, 0, 0, 10, 0, 4, 16.0);
  // Each insert averages the stored mean with the new size: (10 + 10) / 2 = 10, then (10 + 16) / 2
  // = 13. A true mean of the three would be 12, so insertion order matters.
  EXPECT_DOUBLE_EQ(list.head->meanSize, 13.0);
  EXPECT_EQ(list.head->attribute, 0);
  EXPECT_EQ(list.head->weight, 3);
}

TEST(CoordList, ALineOfNoSpanCountsAsFilled) {
  C_CoordList list;
  // Low equals high, so the span is 0 and the ratio cannot be had by division; 1.0 is the defined
  // result.
  list.Insert(40, 1, 0, 72, 72, 0, 0, 10.0);
  EXPECT_DOUBLE_EQ(list.head->fillRatio, 1.0);
}

TEST(CoordList, MergeCloseCases) {
  struct Case {
    const char* name;
    bool normal;
    double size;
    int32_t span;
    int32_t tolerance;
    std::vector<int32_t> keys;
    std::vector<NodeView> expected;
  };
  // Outside Normal the tolerance is a strict bound measured from the merged key: 100 and 103 give
  // 203 / 2 = 101, and 106 is then 5 away, not below 5. Under Normal the text size and line span
  // set the limit. In the last row 103 is not below 3 from 100, so the walk moves on and 103 and
  // 105 give 208 / 2 = 104.
  const std::vector<Case> cases = {
      {"five apart stays apart", false, 10, 100, 5, {100, 103, 106}, {{101, 2}, {106, 1}}},
      {"a chain collapses into its first node", false, 10, 100, 3, {100, 101, 102, 103}, {{100, 3}, {103, 1}}},
      {"weighted key truncated toward zero", false, 10, 100, 3, {-3, -2}, {{-2, 2}}},
      {"outside Normal small text keeps the tolerance", false, 8, 100, 5, {100, 104}, {{102, 2}}},
      {"Normal, size 8: below 4 merges", true, 8, 100, 5, {100, 103}, {{101, 2}}},
      {"Normal, size 8: 4 apart long lines stay", true, 8, 100, 5, {100, 104}, {{100, 1}, {104, 1}}},
      {"Normal, size 8: 4 apart a short line merges", true, 8, 19, 5, {100, 104}, {{102, 2}}},
      {"Normal, size 8: 5 apart a short line merges", true, 8, 19, 5, {100, 105}, {{102, 2}}},
      {"Normal, size 8: 6 apart never", true, 8, 19, 5, {100, 106}, {{100, 1}, {106, 1}}},
      {"Normal, size 6: 3 apart long lines stay", true, 6, 100, 5, {100, 103}, {{100, 1}, {103, 1}}},
      {"Normal, size 6: 4 apart a short line merges", true, 6, 10, 5, {100, 104}, {{102, 2}}},
      {"Normal, size 12: 4 apart merges", true, 12, 100, 5, {100, 104}, {{102, 2}}},
      {"Normal, size 12: 6 apart a short line merges", true, 12, 10, 5, {100, 106}, {{103, 2}}},
      {"Normal, size 12: 7 apart never", true, 12, 10, 5, {100, 107}, {{100, 1}, {107, 1}}},
      {"Normal, band lists (size 0) merge below 3 whatever they ask", true, 0, 100, 10, {100, 103, 105},
       {{100, 1}, {104, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NormalSwitch normal(c.normal);
    C_CoordList list;
    InsertKeys(list, c.keys, c.size, c.span);
    list.MergeClose(c.tolerance);
    EXPECT_EQ(Nodes(list), c.expected);
    EXPECT_EQ(list.nodeCount, c.expected.size());
    // The search finds the merged keys.
    for (const NodeView& v : c.expected) EXPECT_EQ(list.FindNearest(v.key)->key, v.key);
  }
}

TEST(CoordList, MergeFoldsEveryValue) {
  NormalSwitch normal(false);
  C_CoordList list;
  list.Insert(100, 2, 30, 72, 200, 1, 5, 10.0);
  list.Insert(102, 1, 20, 50, 150, 0, 6, 14.0);
  list.MergeClose(3);
  // Stops the test here if the merge left another count, since the checks below describe a single
  // node.
  ASSERT_EQ(list.nodeCount, 1u);
  const C_CoordNode* n = list.head;
  EXPECT_EQ(n->key, 100);  // (1 x 102 + 2 x 100) / 3, truncated
  EXPECT_EQ(n->weight, 3);
  EXPECT_EQ(n->low, 50);
  EXPECT_EQ(n->high, 200);
  EXPECT_EQ(n->extentSum, 50);
  EXPECT_DOUBLE_EQ(n->fillRatio, 50.0 / 150.0);
  // Sizes are averaged without weights, (10 + 14) / 2, although the key above is weighted 2 to 1.
  EXPECT_DOUBLE_EQ(n->meanSize, 12.0);
  EXPECT_EQ(n->flag, 1);
  EXPECT_EQ(n->attribute, 0);
  EXPECT_EQ(n->next, nullptr);
}

TEST(CoordList, FindNearestTiesGoToTheLowerKey) {
  C_CoordList list;
  InsertKeys(list, {10, 20, 40});
  struct Case {
    int32_t c, expected;
  };
  // 15 and 30 lie midway between two keys and take the lower one; -100 and 1000 lie outside the
  // list and take its end nodes.
  for (const Case& c : std::vector<Case>{{15, 10}, {16, 20}, {14, 10}, {20, 20}, {-100, 10}, {1000, 40}, {30, 20}, {31, 40}}) {
    SCOPED_TRACE(c.c);
    EXPECT_EQ(list.FindNearest(c.c)->key, c.expected);
    EXPECT_EQ(list.FindNearestIndex(c.c, 0), c.expected == 10 ? 0 : c.expected == 20 ? 1 : 2);
  }
  C_CoordList empty;
  EXPECT_EQ(empty.FindNearest(5), nullptr);
  EXPECT_EQ(empty.FindNearestIndex(5, 0), -1);
}

TEST(CoordList, IndexedSearchOverFlaggedNodes) {
  C_CoordList list;
  for (int32_t k : {10, 20, 30, 40, 50}) list.Insert(k, 1, 0, 0, 1, k == 20 || k == 50 ? 1 : 0, 0, 0.0);
  // The result is a position in the whole list, not among the flagged nodes, so key 50 is 4 below.
  EXPECT_EQ(list.FindNearestIndex(31, 1), 1);  // 20 is nearer than 50 among the flagged
  EXPECT_EQ(list.FindNearestIndex(35, 1), 1);  // a tie keeps the earlier
  EXPECT_EQ(list.FindNearestIndex(36, 1), 4);
  EXPECT_EQ(list.FindNearestIndex(0, 1), 1);
  EXPECT_EQ(list.FindNearestIndex(31, 0), 2);
  C_CoordList unflagged;
  InsertKeys(unflagged, {10, 20});
  // With no flagged node to choose from, the search gives -1, as it does for an empty list.
  EXPECT_EQ(unflagged.FindNearestIndex(10, 1), -1);
}

TEST(CoordList, TheIndexIsBuiltOnceAndNeverRefreshed) {
  C_CoordList list;
  InsertKeys(list, {10, 30});
  // This first indexed search takes the snapshot, so all inserts must come before it. Afterwards
  // 19 still yields position 0, although the live list holds 20 at position 1.
  EXPECT_EQ(list.FindNearestIndex(19, 0), 0);
  list.Insert(20, 1, 0, 0, 1, 0, 0, 0.0);
  EXPECT_EQ(list.nodeCount, 3u);
  EXPECT_EQ(list.FindNearestIndex(19, 0), 0);  // still the snapshot of two keys
  EXPECT_EQ(list.keyIndex, (std::vector<int32_t>{10, 30}));
}

TEST(CoordList, CopyIntoFoldsEqualKeysAndKeepsEveryValue) {
  C_CoordList a, b;
  a.Insert(10, 2, 5, 1, 9, 1, 4, 8.0);
  a.Insert(20, 1, 3, 2, 7, 0, 4, 6.0);
  b.Insert(20, 3, 1, 0, 8, 0, 4, 10.0);
  a.CopyInto(b);
  EXPECT_EQ(Nodes(b), (std::vector<NodeView>{{10, 2}, {20, 4}}));
  EXPECT_EQ(b.head->extentSum, 5);
  EXPECT_EQ(b.head->flag, 1);
  // (10 + 6) / 2 = 8: copying folds sizes pairwise as Insert does, ignoring the weights 3 and 1,
  // which would give 9.
  EXPECT_DOUBLE_EQ(b.head->next->meanSize, 8.0);
  EXPECT_EQ(b.head->next->low, 0);
  EXPECT_EQ(b.head->next->high, 8);
}

TEST(CoordList, RemoveUnlinksAndReleaseEmpties) {
  C_CoordList list;
  InsertKeys(list, {1, 2, 3});
  list.Remove(list.head->next);
  EXPECT_EQ(Nodes(list), (std::vector<NodeView>{{1, 1}, {3, 1}}));
  EXPECT_EQ(list.head->next->previous, list.head);
  // 1 and 3 are equally far from the removed key, so the lower one wins.
  EXPECT_EQ(list.FindNearest(2)->key, 1);
  list.Remove(list.head);
  EXPECT_EQ(list.head->key, 3);
  // Removing the first node must move head on and clear the new head's back link, or it would
  // point at the removed node.
  EXPECT_EQ(list.head->previous, nullptr);
  list.Release();
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.nodeCount, 0u);
  // A released list can be filled again.
  InsertKeys(list, {7});
  EXPECT_EQ(list.FindNearest(0)->key, 7);
}

TEST(CoordList, KeysOfHostileCoordinatesSaturate) {
  EXPECT_EQ(TruncatePoints(1e30), 2147483647);
  EXPECT_EQ(TruncatePoints(-1e30), -2147483647 - 1);
  EXPECT_EQ(TruncatePoints(-2.7), -2);
  EXPECT_EQ(TruncatePoints(0.0 / 0.0), 0);
  C_CoordList list;
  list.Insert(2147483647, 2147483647, 2147483647, -2147483647 - 1, 2147483647, 0, 0, 0.0);
  list.Insert(2147483647, 2147483647, 2147483647, 0, 0, 0, 0, 0.0);
  list.Insert(2147483646, 2147483647, 0, 0, 0, 0, 0, 0.0);
  list.Insert(-2147483647 - 1, 1, 0, 0, 0, 0, 0, 0.0);
  // The equal keys' weights would sum to 4294967294; the sum stops at the largest 32-bit value
  // instead of wrapping.
  EXPECT_EQ(list.head->next->next->weight, 2147483647);
  EXPECT_EQ(list.head->next->next->extentSum, 2147483647);
  list.MergeClose(3);
  // The outer keys are 4294967294 apart, which wraps to -2 in 32 bits and would pass as close. The
  // top two have equal weights, so their mean 2147483646.5 truncates to 2147483646.
  EXPECT_EQ(Nodes(list), (std::vector<NodeView>{{-2147483647 - 1, 1}, {2147483646, 2147483647}}));
  // The lowest key is 2147483648 from 0, one more than 32 bits can hold, and the other is
  // 2147483646 away.
  EXPECT_EQ(list.FindNearest(0), list.head->next);
}

TEST(LineBand, CreateAndReleaseThroughThePageContent) {
  C_PDF_PageContent page;
  auto* band = new C_LineBand;
  C_LineBand::Create(band);
  ASSERT_TRUE(band->leftEdges && band->centres && band->rightEdges);
  EXPECT_EQ(band->spreadText, 0);
  band->leftEdges->Insert(5, 1, 0, 0, 1, 0, 0, 0.0);
  // From here the page owns the band and the list, so the test must not delete either.
  page.LineBands[9999] = band;
  page.LineList = new C_CoordList;
  page.LineList->Insert(5, 1, 0, 0, 1, 0, 0, 0.0);
  // The page content frees both through the releasers the layout installed (the sanitizer build
  // reports a leak otherwise).
  page.Release();
  EXPECT_EQ(page.LineBands[9999], nullptr);
  EXPECT_EQ(page.LineList, nullptr);
  C_LineBand kept;
  C_LineBand::Create(&kept);
  // Release frees the three lists and clears their pointers but leaves the band itself, which is a
  // local here.
  C_LineBand::Release(&kept);
  EXPECT_FALSE(kept.leftEdges || kept.centres || kept.rightEdges);
}

}  // namespace
