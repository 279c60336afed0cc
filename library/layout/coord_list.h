#pragma once
// Sorted lists of whole-point page coordinates that gather what was seen at each coordinate: how
// many items share it, how far they reach, how much of that reach they fill, their mean size and
// whether they share one font. The line list of a page is one (keyed by baselines); a band of
// table lines holds three (keyed by its items' left edges, centres and right edges).
//
// The nodes form a doubly linked list in ascending key order, which the layout walks; a search
// tree over the same nodes finds a key's place without walking, so that a page of many lines costs
// a logarithm per item, not a walk. Keys are unique: an equal key folds into its node.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// Node visits and key comparisons made by the lists and the layout passes over them; an
// instrument for tests of the layout's cost, never read by the layout itself.
extern uint64_t LayoutSteps;

class C_CoordNode {
 public:
  // Starting values and no links.
  static void Init(C_CoordNode* node);

  C_CoordNode* previous = nullptr;  // next lower key
  C_CoordNode* next = nullptr;      // next higher key
  int32_t key = 0;
  int32_t weight = 1;     // contributions folded in
  int32_t low = -1;       // smallest low contributed
  int32_t high = -1;      // largest high contributed
  uint8_t textLine = 0;   // line list: a running-text line
  uint8_t breakFlag = 0;  // line list: a band ends after this line
  int32_t bandId = -1;    // line list: the line's band
  int32_t extentSum = 0;
  double fillRatio = 0.0;  // extent sum over the span (high - low); 1.0 for a span of 0
  double meanSize = 0.0;   // running pairwise mean of the sizes contributed
  int32_t attribute = 0;   // identity shared by every contribution, 0 once two differ
  uint8_t flag = 0;        // OR of the flags contributed
};

class C_CoordList {
 public:
  C_CoordList() = default;
  ~C_CoordList() { Release(); }
  C_CoordList(const C_CoordList&) = delete;
  C_CoordList& operator=(const C_CoordList&) = delete;

  // One contribution: folded into the node of an equal key, else a new node in key order.
  void Insert(int32_t key, int32_t weight, int32_t extent, int32_t low, int32_t high, uint8_t flag,
              int32_t attribute, double size);
  // Unlinks and frees a node of this list.
  void Remove(C_CoordNode* node);
  // One pass from the head folding each node's close successors into it (a chain of close keys
  // collapses into one node). Under the Normal layout small text widens the tolerance, and short
  // lines are merged one or two points further.
  void MergeClose(int32_t tolerance);
  // The node whose key is nearest to `c`, a tie going to the lower key; null for an empty list.
  C_CoordNode* FindNearest(int32_t c) const;
  // Snapshots the keys and flags in list order for the indexed search.
  void BuildIndex();
  // Position (from 0) in the snapshot of the nearest key, a tie going to the earlier position; mode 1
  // considers only flagged nodes. -1 when there is none. The snapshot is taken on the first call and
  // never refreshed.
  int32_t FindNearestIndex(int32_t c, int32_t mode);
  // Position in the same snapshot of the last key at or below `c` (mode 1: of flagged nodes only);
  // -1 when every key lies above it.
  int32_t FindLastAtOrBelowIndex(int32_t c, int32_t mode);
  // Inserts every node of this list, in order and with all its values, into `destination`.
  void CopyInto(C_CoordList& destination) const;
  // Frees every node and the snapshot; the list is empty afterwards.
  void Release();

  C_CoordNode* head = nullptr;
  int32_t highestKeyInserted = 0;  // highest key that ever made a node
  int32_t lowestKeyInserted = 0;   // lowest key that ever made a node
  uint32_t nodeCount = 0;
  // The snapshot of the indexed search (empty until built); the positions of flagged nodes too.
  bool indexBuilt = false;
  std::vector<int32_t> keyIndex;
  std::vector<uint8_t> flagIndex;

 private:
  struct CountingLess {
    bool operator()(int32_t a, int32_t b) const {
      ++LayoutSteps;
      return a < b;
    }
  };
  C_CoordNode* NewNode(int32_t key, int32_t weight, int32_t extent, int32_t low, int32_t high, uint8_t flag,
                       int32_t attribute, double size);
  void Rekey(C_CoordNode* node, int32_t key);

  std::map<int32_t, C_CoordNode*, CountingLess> byKey_;
  std::vector<int32_t> flaggedPositions_;
  std::vector<int32_t> flaggedKeys_;
};

// A band of table lines: the left edges, centres and right edges of its items.
class C_LineBand {
 public:
  // Three new empty lists and a spread-text flag of 0.
  static void Create(C_LineBand* band);
  // Releases and frees the lists that exist.
  static void Release(C_LineBand* band);

  std::unique_ptr<C_CoordList> leftEdges;
  std::unique_ptr<C_CoordList> centres;
  std::unique_ptr<C_CoordList> rightEdges;
  uint8_t spreadText = 0;  // the spread-text flag of the first item placed in the band
};

// Whole points of a page coordinate: truncated toward zero, saturated at the 32-bit range, 0 for
// what is not a number (hostile files reach any float).
int32_t TruncatePoints(double v);
