#pragma once
// What interpreting a page leaves behind apart from its text: the page's header values, ruling
// lines, vector shapes, image placements, opaque areas and the counters that later decide the
// page's rotation and how it is written. Every page node is one.
#include <cstdint>
#include <memory>
#include <vector>

class C_PDF_Resources;
class C_PDF_AnnotationList;
struct C_PDF_ImageRecord;

// One ruling line in points, in the displayed page's frame (origin top left, y down): a horizontal
// rule runs from x = start to x = end at y = position, a vertical one from y = start to y = end at
// x = position.
struct C_PDF_RuleRecord {
  double start;
  double end;
  double position;
};

// One node of the shape list or of the opaque-area list (coordinates in twips, or whole points for
// opaque areas). Kind: 0 line segment, 1 polygon header, 2 polygon vertex, 3 last polygon vertex.
struct C_PDF_ShapeSegment {
  C_PDF_ShapeSegment* next = nullptr;      // towards the tail (older)
  C_PDF_ShapeSegment* previous = nullptr;  // towards the head (newer)
  int32_t x1 = 0;
  int32_t x2 = 0;
  int32_t y1 = 0;
  int32_t y2 = 0;
  int32_t width = 0;  // EMU
  int32_t kind = 0;
  int32_t colour = 0;  // 0x00BBGGRR; in a polygon header, the number of vertices that follow
  int32_t operation = 0;
};

// One vertex record of an image's clip outline.
struct C_PDF_ImagePlacement {
  C_PDF_ImagePlacement* next = nullptr;
  C_PDF_ImagePlacement* previous = nullptr;
  int32_t x = 0;  // twips
  int32_t y = 0;
  int32_t placementNumber = 0;
  int32_t outlineNumber = 0;
  int32_t vertexCount = 0;
  int32_t reserved = 0;
  int32_t operation = 0;
};

// Room for a fixed number of ruling lines, taken from the heap when the array is first written or
// handed out: every page node of a document carries four of these, and a page that is never
// analysed must not cost their room (a file of 100,000 small pages would otherwise need gigabytes).
template <int Capacity>
class C_PDF_RuleArray {
 public:
  static constexpr int kCapacity = Capacity;
  C_PDF_RuleRecord& operator[](int i) { return Records()[i]; }
  // Read only: a slot of an array never written reads as an empty rule.
  const C_PDF_RuleRecord& operator[](int i) const {
    static const C_PDF_RuleRecord kNone{0.0, 0.0, 0.0};
    return records_ ? records_[i] : kNone;
  }
  operator C_PDF_RuleRecord*() { return Records(); }
  bool Allocated() const { return records_ != nullptr; }

 private:
  C_PDF_RuleRecord* Records() {
    if (!records_) records_ = std::make_unique<C_PDF_RuleRecord[]>(Capacity);
    return records_.get();
  }
  std::unique_ptr<C_PDF_RuleRecord[]> records_;
};

class C_PDF_PageState {
 public:
  static constexpr int kRuleCapacity = 1000;
  // The short-piece arrays keep one slot free for merging.
  static constexpr int kShortRuleLimit = 999;

  C_PDF_PageState() = default;
  virtual ~C_PDF_PageState();
  C_PDF_PageState(const C_PDF_PageState&) = delete;
  C_PDF_PageState& operator=(const C_PDF_PageState&) = delete;

  // The XObject of the page's resources with this object number and generation, or null.
  virtual C_PDF_ImageRecord* LoadXObject(int32_t number, int32_t generation) = 0;

  // Frees every record of the opaque-area list.
  void FreeOpaqueAreas();
  // Frees every record of the shape list (the writers consume it; this is for what they left).
  void FreeShapes();

  C_PDF_Resources* resources = nullptr;
  C_PDF_AnnotationList* annotations = nullptr;
  int32_t pageNumber = -1;
  int32_t boxHeight = 0;
  int32_t boxWidth = 0;
  int32_t rotation = 0;  // 0 to 359
  int32_t boxOriginX = 0;
  int32_t boxOriginY = 0;
  int32_t writerPageHeight = -1;
  uint8_t analysed = 0;

  C_PDF_RuleArray<kRuleCapacity> longHorizontal;
  C_PDF_RuleArray<kRuleCapacity> shortHorizontal;
  C_PDF_RuleArray<kRuleCapacity> longVertical;
  C_PDF_RuleArray<kRuleCapacity> shortVertical;
  int32_t longHorizontalCount = 0;
  int32_t longVerticalCount = 0;
  int32_t shortHorizontalCount = 0;
  int32_t shortVerticalCount = 0;

  C_PDF_ShapeSegment* shapeHead = nullptr;  // newest
  C_PDF_ShapeSegment* shapeTail = nullptr;  // oldest
  C_PDF_ImagePlacement* placementHead = nullptr;
  C_PDF_ImagePlacement* placementTail = nullptr;
  int32_t firstPlaceholderOperation = 0;
  int32_t lastPlaceholderOperation = 0;
  C_PDF_ShapeSegment* opaqueHead = nullptr;  // newest first
  int32_t firstOpaqueOperation = 0;
  int32_t lastOpaqueOperation = 0;

  int32_t rotationVoteDone = 0;
  int32_t uprightGlyphs = 0;
  int32_t otherGlyphs = 0;  // no operation counts into it
  int32_t glyphsAt90 = 0;
  int32_t glyphsAt180 = 0;
  int32_t glyphsAt270 = 0;
  int32_t nonUprightGlyphs = 0;
  // Glyphs of vertical writing (a font in WMode 1) standing upright: they count at 270 degrees too.
  int32_t verticalGlyphs = 0;
  int32_t addedRotation = -1;
  // 1 when the vote turned the page for its vertical writing: the text that stood upright before
  // the turn is then collected where it stood (see text showing).
  uint8_t turnedForVertical = 0;
  int32_t xobjectCounter = -1;
  int32_t vectorCounter = -1;
  uint8_t vectorFlag = 0;
  // Painting operations of images that the page shows through onto something painted under them:
  // they stay in the page's picture (an opaque picture of their own would hide what is under them).
  std::vector<int32_t> seeThroughImages;
  // The painting operation from which on images get no picture of their own (the page has as many
  // as it may have); -1 while they may.
  int32_t ownPictureCutoff = -1;
};
