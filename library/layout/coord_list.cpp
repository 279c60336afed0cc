/*
 * Gathers contributions at integer keys into nodes that sit in two structures at once, a linked
 * list and a std::map, so a change of nodes or keys has to reach both. Insert folds or adds,
 * MergeClose then condenses neighbours through Remove and Rekey, and FindNearest reads the live
 * map. The two indexed searches answer from arrays copied out on the first such call, so inserting
 * and merging must be finished before it. Release empties the list and lets the arrays be taken
 * anew.
 */
#include "layout/coord_list.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/conversion_options.h"
#include "content/page_content.h"

uint64_t LayoutSteps = 0;

namespace {

int32_t SaturatedAdd(int32_t a, int32_t b) {
  const int64_t s = int64_t(a) + b;
  return int32_t(std::clamp<int64_t>(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Subtracts in 64 bits, since keys at the two ends of the 32-bit range lie 4294967295 apart.
int64_t Distance(int32_t a, int32_t b) { return std::llabs(int64_t(a) - b); }

// A line of zero span (one item of no width) counts as filled.
double FillRatio(int32_t extentSum, int32_t low, int32_t high) {
  // Overlapping items can push the ratio above 1: two extents of 60 over a span of 0 to 100 give
  // 1.2.
  const double span = double(high) - double(low);
  return span == 0.0 ? 1.0 : double(extentSum) / span;
}

// The page content frees what the layout left in its slots through these.
void ReleaseBand(C_LineBand* band) {
  C_LineBand::Release(band);
  delete band;
}

void ReleaseList(C_CoordList* list) {
  list->Release();
  delete list;
}

// Installed when the program starts: anything that makes a band or a list links this file.
[[maybe_unused]] const bool kReleasersInstalled = [] {
  PageLayoutReleasers.lineBand = ReleaseBand;
  PageLayoutReleasers.coordList = ReleaseList;
  return true;
}();

// Position in `keys` (ascending, unique) of the key nearest to c, a tie going to the earlier.
size_t NearestPosition(const int32_t* keys, size_t n, int32_t c) {
  const int32_t* above = std::lower_bound(keys, keys + n, c, [](int32_t k, int32_t v) {
    ++LayoutSteps;
    return k < v;
  });
  // Needs n of at least 1, which the caller checks; with n at 0 the subtraction would wrap.
  if (above == keys + n) return n - 1;
  if (above == keys || *above == c) return size_t(above - keys);
  return Distance(above[-1], c) <= Distance(*above, c) ? size_t(above - keys) - 1 : size_t(above - keys);
}

}  // namespace

int32_t TruncatePoints(double v) {
  // These tests come before the cast because converting NaN or an out-of-range double to an
  // integer is undefined.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

void C_CoordNode::Init(C_CoordNode* node) { *node = C_CoordNode(); }

// Enters the node in the map only; Insert must still link it. The key must be new, since emplace
// leaves an existing entry in place.
C_CoordNode* C_CoordList::NewNode(int32_t key, int32_t weight, int32_t extent, int32_t low, int32_t high,
                                  uint8_t flag, int32_t attribute, double size) {
  auto* node = new C_CoordNode;
  C_CoordNode::Init(node);
  node->key = key;
  node->weight = weight;
  node->extentSum = extent;
  node->low = low;
  node->high = high;
  node->flag = flag;
  node->attribute = attribute;
  node->meanSize = size;
  node->fillRatio = FillRatio(extent, low, high);
  byKey_.emplace(key, node);
  ++nodeCount;
  return node;
}

void C_CoordList::Insert(int32_t key, int32_t weight, int32_t extent, int32_t low, int32_t high, uint8_t flag,
                         int32_t attribute, double size) {
  ++LayoutSteps;
  auto at = byKey_.lower_bound(key);
  if (at != byKey_.end() && at->first == key) {
    C_CoordNode* n = at->second;
    n->weight = SaturatedAdd(n->weight, weight);
    n->extentSum = SaturatedAdd(n->extentSum, extent);
    n->low = std::min(n->low, low);
    n->high = std::max(n->high, high);
    n->flag = uint8_t(n->flag | flag);
    // Later contributions weigh more: sizes 10, 12 and 14 give 11, then 12.5, not 12.
    n->meanSize = (n->meanSize + size) * 0.5;
    if (n->attribute != attribute) n->attribute = 0;
    n->fillRatio = FillRatio(n->extentSum, n->low, n->high);
    return;
  }
  C_CoordNode* following = at == byKey_.end() ? nullptr : at->second;
  // With no higher key the predecessor is the map's last node; the test of head keeps std::prev
  // off an empty map.
  C_CoordNode* preceding = following ? following->previous : (head ? std::prev(byKey_.end())->second : nullptr);
  const bool empty = head == nullptr;
  C_CoordNode* node = NewNode(key, weight, extent, low, high, flag, attribute, size);
  node->previous = preceding;
  node->next = following;
  if (preceding) preceding->next = node;
  if (following) following->previous = node;
  if (!preceding) head = node;
  // The first node of an empty list sets both bounds, so values left from before a Release do not
  // linger. Remove and Rekey leave the bounds alone.
  if (empty) {
    highestKeyInserted = lowestKeyInserted = key;
  } else if (!preceding) {
    lowestKeyInserted = key;
  } else if (!following) {
    highestKeyInserted = key;
  }
}

// Frees the node, so the caller must read its next link beforehand. An existing snapshot is not
// updated.
void C_CoordList::Remove(C_CoordNode* node) {
  if (!node) return;
  if (node->previous) node->previous->next = node->next;
  else head = node->next;
  if (node->next) node->next->previous = node->previous;
  auto at = byKey_.find(node->key);
  if (at != byKey_.end() && at->second == node) byKey_.erase(at);
  delete node;
  --nodeCount;
}

// Moves the map entry but not the list links, so the new key must lie strictly between those of
// the node's neighbours.
void C_CoordList::Rekey(C_CoordNode* node, int32_t key) {
  if (node->key == key) return;
  auto handle = byKey_.extract(node->key);
  node->key = key;
  handle.key() = key;
  byKey_.insert(std::move(handle));
}

void C_CoordList::MergeClose(int32_t tolerance) {
  const bool normal = Options.NormalLayout;
  C_CoordNode* current = head;
  while (current && current->next) {
    ++LayoutSteps;
    C_CoordNode* next = current->next;
    const int64_t d = Distance(current->key, next->key);
    int64_t t = tolerance;
    if (normal) {
      // Small text replaces the caller's tolerance, whatever it was; the test for 7 comes second
      // so that it wins. Nodes inserted with size 0.0 therefore get 3.
      if (current->meanSize < 9.0 || next->meanSize < 9.0) t = 4;
      if (current->meanSize < 7.0 || next->meanSize < 7.0) t = 3;
    }
    const bool shortSpan = int64_t(current->high) - current->low < 20 || int64_t(next->high) - next->low < 20;
    // With t at 5, a distance of 4 merges, while 5 or 6 merges only under the Normal layout when
    // either span is under 20.
    const bool merge = d < t || (normal && (d == t || d == t + 1) && shortSpan);
    if (!merge) {
      current = next;
      continue;
    }
    const int64_t weights = int64_t(current->weight) + next->weight;
    // Taken before the weights are added together below. Weight 3 at key 100 and weight 1 at key
    // 104 give 404 / 4 = 101.
    const int64_t sum = int64_t(next->weight) * next->key + int64_t(current->weight) * current->key;
    // Weights are positive wherever the layout inserts; a zero sum keeps the lower key.
    const int32_t key = weights == 0 ? current->key : int32_t(sum / weights);
    current->weight = SaturatedAdd(current->weight, next->weight);
    current->low = std::min(current->low, next->low);
    current->high = std::max(current->high, next->high);
    current->flag = uint8_t(current->flag | next->flag);
    current->extentSum = SaturatedAdd(current->extentSum, next->extentSum);
    current->meanSize = (current->meanSize + next->meanSize) * 0.5;
    current->fillRatio = FillRatio(current->extentSum, current->low, current->high);
    if (current->attribute != next->attribute) current->attribute = 0;
    // Must precede Rekey, as the mean can equal the key of next: -101 and -100 at equal weight
    // give -100.5, truncated to -100. With next still in the map, the moved entry would be refused
    // and lost. Current then stays, to be held against its new neighbour.
    Remove(next);
    Rekey(current, key);
  }
}

C_CoordNode* C_CoordList::FindNearest(int32_t c) const {
  ++LayoutSteps;
  if (!head) return nullptr;
  auto above = byKey_.lower_bound(c);
  if (above == byKey_.end()) return std::prev(byKey_.end())->second;
  C_CoordNode* node = above->second;
  if (node->key == c || !node->previous) return node;
  // The strict comparison sends ties down: for 15 between keys 10 and 20, the node at 10 is
  // returned.
  return Distance(node->previous->key, c) > Distance(node->key, c) ? node : node->previous;
}

void C_CoordList::BuildIndex() {
  keyIndex.clear();
  flagIndex.clear();
  flaggedPositions_.clear();
  flaggedKeys_.clear();
  keyIndex.reserve(nodeCount);
  flagIndex.reserve(nodeCount);
  for (const C_CoordNode* n = head; n; n = n->next) {
    ++LayoutSteps;
    // Keys 10, 20, 30, 40 with flags 0, 1, 0, 1 give flagged keys 20, 40 and positions 1, 3. The
    // position is read before this node's key is appended.
    if (n->flag == 1) {
      flaggedPositions_.push_back(int32_t(keyIndex.size()));
      flaggedKeys_.push_back(n->key);
    }
    keyIndex.push_back(n->key);
    flagIndex.push_back(n->flag);
  }
  indexBuilt = true;
}

int32_t C_CoordList::FindNearestIndex(int32_t c, int32_t mode) {
  if (!indexBuilt) BuildIndex();
  if (keyIndex.empty()) return -1;
  if (mode != 1) return int32_t(NearestPosition(keyIndex.data(), keyIndex.size(), c));
  if (flaggedKeys_.empty()) return -1;
  // Translates back to a position among all keys: with flagged keys 20 and 40 at positions 1 and
  // 3, a search for 28 gives 1, although 30 at position 2 is nearer.
  return flaggedPositions_[NearestPosition(flaggedKeys_.data(), flaggedKeys_.size(), c)];
}

int32_t C_CoordList::FindLastAtOrBelowIndex(int32_t c, int32_t mode) {
  if (!indexBuilt) BuildIndex();
  const std::vector<int32_t>& keys = mode == 1 ? flaggedKeys_ : keyIndex;
  const auto above = std::upper_bound(keys.begin(), keys.end(), c, [](int32_t v, int32_t k) {
    ++LayoutSteps;
    return v < k;
  });
  // Also covers an empty key array, where begin and end coincide.
  if (above == keys.begin()) return -1;
  const size_t at = size_t(above - keys.begin()) - 1;
  return mode == 1 ? flaggedPositions_[at] : int32_t(at);
}

// Keys already in the destination are folded as by any Insert. The line's textLine, breakFlag and
// bandId are not passed on.
void C_CoordList::CopyInto(C_CoordList& destination) const {
  for (const C_CoordNode* n = head; n; n = n->next)
    destination.Insert(n->key, n->weight, n->extentSum, n->low, n->high, n->flag, n->attribute, n->meanSize);
}

void C_CoordList::Release() {
  for (C_CoordNode* n = head; n;) {
    C_CoordNode* next = n->next;
    delete n;
    n = next;
  }
  head = nullptr;
  byKey_.clear();
  nodeCount = 0;
  // Makes the next indexed search take a new snapshot if the list is filled again.
  indexBuilt = false;
  keyIndex.clear();
  flagIndex.clear();
  flaggedPositions_.clear();
  flaggedKeys_.clear();
}

// Lists the band already held are freed by the assignments.
void C_LineBand::Create(C_LineBand* band) {
  band->leftEdges = std::make_unique<C_CoordList>();
  band->centres = std::make_unique<C_CoordList>();
  band->rightEdges = std::make_unique<C_CoordList>();
  band->spreadText = 0;
}

// Resetting an empty pointer does nothing, so a second call is harmless. The band object itself
// stays with its owner.
void C_LineBand::Release(C_LineBand* band) {
  band->leftEdges.reset();
  band->centres.reset();
  band->rightEdges.reset();
}
