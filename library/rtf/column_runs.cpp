#include "rtf/column_runs.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace folio::rtf {
namespace {

// A fixed-size tree over slots 0..n-1 answering the combination of a range of slots.
template <typename T, typename Combine>
class SlotTree {
 public:
  SlotTree(size_t n, T empty, Combine combine) : n_(n), empty_(empty), combine_(combine), node_(2 * n, empty) {}
  void Set(size_t slot, T value) {
    size_t i = slot + n_;
    node_[i] = value;
    for (i /= 2; i >= 1; i /= 2) node_[i] = combine_(node_[2 * i], node_[2 * i + 1]);
  }
  // The slots [from, to).
  T Query(size_t from, size_t to) const {
    T a = empty_, b = empty_;
    for (from += n_, to += n_; from < to; from /= 2, to /= 2) {
      if (from & 1) a = combine_(a, node_[from++]);
      if (to & 1) b = combine_(node_[--to], b);
    }
    return combine_(a, b);
  }

 private:
  size_t n_;
  T empty_;
  Combine combine_;
  std::vector<T> node_;
};

template <typename T, typename Combine>
SlotTree<T, Combine> MakeTree(size_t n, T empty, Combine combine) {
  return SlotTree<T, Combine>(n, empty, combine);
}

constexpr int32_t kNone = std::numeric_limits<int32_t>::max();
// A candidate head: its overlap and its index; the larger overlap wins, then the smaller index.
struct Choice {
  float overlap = 0.0f;
  int32_t run = kNone;
  void Offer(float o, int32_t r) {
    if (r == kNone) return;
    if (run == kNone || o > overlap || (o == overlap && r < run)) {
      overlap = o;
      run = r;
    }
  }
};

}  // namespace

// The overlap of a column [a, b] with a head [l, r] is min(b, r) - max(a, l). By where the head's
// edges lie, it is one of four forms, each best found among the heads by a sweep and a range query
// rather than by trying every head:
//   l <= a, r >= b: b - a, the same for all such heads: the first of them;
//   l <= a, r <  b: r - a, largest for the largest r;
//   l >  a, r >= b: b - l, largest for the smallest l;
//   l >  a, r <  b: r - l, the head's own width.
// Rounding may give several edges the same overlap: of those the first head is taken, as a walk
// over the heads in order would.
std::vector<int32_t> RunOfColumns(const std::vector<float>& left, const std::vector<float>& right,
                                  const std::vector<int32_t>& heads, int32_t columns) {
  auto columnLeft = [&](int32_t c) { return size_t(c) < left.size() ? left[size_t(c)] : 100000.0f; };
  auto columnRight = [&](int32_t c) { return size_t(c) < right.size() ? right[size_t(c)] : -100000.0f; };
  std::vector<int32_t> runOf(size_t(columns) + 1, -1);
  const size_t h = heads.size();
  for (size_t r = 0; r < h; ++r) runOf[size_t(heads[r])] = int32_t(r);
  std::vector<float> L(h), R(h);
  for (size_t r = 0; r < h; ++r) {
    L[r] = columnLeft(heads[r]);
    R[r] = columnRight(heads[r]);
  }
  // Heads by right edge (slot: rank) and by left edge.
  std::vector<int32_t> byRight(h), byLeft(h);
  std::iota(byRight.begin(), byRight.end(), 0);
  std::iota(byLeft.begin(), byLeft.end(), 0);
  std::stable_sort(byRight.begin(), byRight.end(), [&](int32_t x, int32_t y) { return R[size_t(x)] < R[size_t(y)]; });
  std::stable_sort(byLeft.begin(), byLeft.end(), [&](int32_t x, int32_t y) { return L[size_t(x)] < L[size_t(y)]; });
  std::vector<float> sortedR(h), sortedL(h);
  std::vector<size_t> rightSlot(h), leftSlot(h);
  for (size_t k = 0; k < h; ++k) {
    sortedR[k] = R[size_t(byRight[k])];
    sortedL[k] = L[size_t(byLeft[k])];
    rightSlot[size_t(byRight[k])] = k;
    leftSlot[size_t(byLeft[k])] = k;
  }

  std::vector<int32_t> others;
  for (int32_t c = 1; c <= columns; ++c)
    if (runOf[size_t(c)] < 0) others.push_back(c);
  std::vector<Choice> best(others.size());
  // The other columns' indices in the order a sweep takes them.
  auto othersBy = [&](auto before) {
    std::vector<size_t> order(others.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return before(others[x], others[y]); });
    return order;
  };

  auto first = [](int32_t a, int32_t b) { return std::min(a, b); };
  auto last = [](int32_t a, int32_t b) { return std::max(a, b); };
  // Heads with l <= a, by right edge: columns by rising left edge.
  {
    const std::vector<size_t> order = othersBy([&](int32_t x, int32_t y) { return columnLeft(x) < columnLeft(y); });
    auto runs = MakeTree(h, kNone, first);            // the first head per right-edge slot
    auto occupied = MakeTree(h, int32_t(-1), last);  // the highest slot in
    size_t in = 0;
    for (size_t q : order) {
      const float a = columnLeft(others[q]), b = columnRight(others[q]);
      for (; in < h && sortedL[in] <= a; ++in) {
        const int32_t r = byLeft[in];
        runs.Set(rightSlot[size_t(r)], r);
        occupied.Set(rightSlot[size_t(r)], int32_t(rightSlot[size_t(r)]));
      }
      const size_t fromB = size_t(std::lower_bound(sortedR.begin(), sortedR.end(), b) - sortedR.begin());
      best[q].Offer(b - a, runs.Query(fromB, h));
      const int32_t top = occupied.Query(0, fromB);
      if (top < 0) continue;
      // Every right edge below b whose overlap rounds to the largest one's.
      const float most = sortedR[size_t(top)] - a;
      const size_t low = size_t(std::partition_point(sortedR.begin(), sortedR.begin() + top,
                                                     [&](float r) { return r - a < most; }) -
                                sortedR.begin());
      best[q].Offer(most, runs.Query(low, size_t(top) + 1));
    }
  }
  // Heads with r >= b and l > a, by left edge: columns by falling right edge.
  {
    const std::vector<size_t> order = othersBy([&](int32_t x, int32_t y) { return columnRight(x) > columnRight(y); });
    auto runs = MakeTree(h, kNone, first);
    auto occupied = MakeTree(h, kNone, first);  // the lowest slot in
    size_t in = h;
    for (size_t q : order) {
      const float a = columnLeft(others[q]), b = columnRight(others[q]);
      for (; in > 0 && sortedR[in - 1] >= b; --in) {
        const int32_t r = byRight[in - 1];
        runs.Set(leftSlot[size_t(r)], r);
        occupied.Set(leftSlot[size_t(r)], int32_t(leftSlot[size_t(r)]));
      }
      const size_t afterA = size_t(std::upper_bound(sortedL.begin(), sortedL.end(), a) - sortedL.begin());
      const int32_t low = occupied.Query(afterA, h);
      if (low == kNone) continue;
      const float most = b - sortedL[size_t(low)];
      const size_t high = size_t(std::partition_point(sortedL.begin() + low, sortedL.end(),
                                                      [&](float l) { return b - l >= most; }) -
                                 sortedL.begin());
      best[q].Offer(most, runs.Query(size_t(low), high));
    }
  }
  // Heads with l > a and r < b: their own width, by right edge: columns by falling left edge.
  {
    const std::vector<size_t> order = othersBy([&](int32_t x, int32_t y) { return columnLeft(x) > columnLeft(y); });
    auto widest = MakeTree(h, Choice(), [](Choice x, Choice y) {
      x.Offer(y.overlap, y.run);
      return x;
    });
    size_t in = h;
    for (size_t q : order) {
      const float a = columnLeft(others[q]), b = columnRight(others[q]);
      for (; in > 0 && sortedL[in - 1] > a; --in) {
        const int32_t r = byLeft[in - 1];
        Choice c;
        c.Offer(R[size_t(r)] - L[size_t(r)], r);
        widest.Set(rightSlot[size_t(r)], c);
      }
      const size_t belowB = size_t(std::lower_bound(sortedR.begin(), sortedR.end(), b) - sortedR.begin());
      const Choice c = widest.Query(0, belowB);
      best[q].Offer(c.overlap, c.run);
    }
  }

  size_t started = 0;  // the run last started, from left to right
  size_t q = 0;
  for (int32_t c = 1; c <= columns; ++c) {
    while (started + 1 < h && heads[started + 1] <= c) ++started;
    if (runOf[size_t(c)] >= 0) continue;
    const Choice& choice = best[q++];
    runOf[size_t(c)] = choice.run != kNone && choice.overlap > 0.0f ? choice.run : int32_t(started);
  }
  return runOf;
}

}  // namespace folio::rtf
