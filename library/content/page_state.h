#pragma once
// What interpreting a page leaves behind apart from its text: the page's header values, ruling
// lines, vector shapes, image placements, opaque areas and the counters that later decide the
// page's rotation and how it is written. Every page node is one.
#include <cstdint>

class C_PDF_Resources;
class C_PDF_AnnotationList;
struct C_PDF_ImageRecord;

// One ruling line in points, in the displayed page's frame (origin top left, y down): a horizontal
// rule runs from x = start to x = end at y = position, a vertical one from y = start to y = end at
// x = position. No initialisers: the rule arrays are left as they are when a page state is made.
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

  C_PDF_RuleRecord longHorizontal[kRuleCapacity];
  C_PDF_RuleRecord shortHorizontal[kRuleCapacity];
  C_PDF_RuleRecord longVertical[kRuleCapacity];
  C_PDF_RuleRecord shortVertical[kRuleCapacity];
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
  int32_t addedRotation = -1;
  int32_t xobjectCounter = -1;
  int32_t vectorCounter = -1;
  uint8_t vectorFlag = 0;
};
