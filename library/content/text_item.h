#pragma once
// The unit of extracted text: a run of glyphs on one line with its UTF-16 text, the left x and run
// style of every unit, its box and its flag bytes; or a placeholder that puts a picture into the
// page's reading order. The builder makes items, the page text collection finishes them, and the
// layout and writers split, merge, copy and group them. Geometry is in points, origin at the top
// left of the displayed page, y down; a glyph's y is its baseline.
//
// Where the writers know a field under another name, the comment gives that name.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/text_tests.h"

class C_PDF_Font;
struct C_PDF_ImageRecord;

// Glyphs [first, end) of an item that lie on an annotation link.
struct C_PDF_LinkRun {
  int32_t first = 0;
  int32_t end = 0;
  std::string uri;
};

// Units [first, last] of an item set above (+1) or below (-1) the line; first 0 marks a free record.
struct C_PDF_ScriptRun {
  int32_t first = 0;
  int32_t last = 0;
  int32_t kind = 0;
};

// The per-unit array of an item: `size()` units (the item's capacity), each zero until written. Only
// the units up to the highest one written take memory: most items hold a word or less, and a page of
// a hundred thousand one-glyph items would otherwise fill the unused room of every item. Reading an
// unwritten unit gives zero; writing one, or asking for the whole array (`data`, `begin`), makes the
// room. A pointer from `data` stays valid until the array is assigned, resized or released.
template <typename T>
class C_PDF_UnitArray {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) {
    if (i >= room_) Grow(i + 1);
    return units_[i];
  }
  const T& operator[](size_t i) const { return i < room_ ? units_[i] : kZero; }
  // The first `n` units (at most the size) as one array; the rest may have no room yet.
  T* Prefix(size_t n) {
    n = std::min(n, size_t(size_));
    if (n > room_) Grow(n);
    return units_.get();
  }
  T* data() {
    if (room_ < size_) Grow(size_);
    return units_.get();
  }
  const T* data() const {
    if (room_ < size_) Grow(size_);
    return units_.get();
  }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  // `n` units of zero; the room already made is kept for them.
  void Clear(size_t n) {
    std::fill_n(units_.get(), room_, T());
    size_ = uint32_t(n);
    room_ = std::min(room_, size_);
  }
  // The first `count` units of `from` (no more than either size), copied over these.
  void CopyUnits(const C_PDF_UnitArray& from, size_t count) {
    count = std::min({count, size_t(from.room_), size_t(size_)});
    if (count > 0) std::memcpy(Prefix(count), from.units_.get(), count * sizeof(T));
  }
  // Exactly the units of [first, last).
  template <typename Iterator>
  void assign(Iterator first, Iterator last) {
    Release();
    size_ = uint32_t(std::distance(first, last));
    std::copy(first, last, Prefix(size_));
  }
  void push_back(T unit) {
    ++size_;
    (*this)[size_ - 1] = unit;
  }
  // Keeps the first `n` units; units past the old size are zero.
  void resize(size_t n) {
    size_ = uint32_t(n);
    room_ = std::min(room_, size_);
  }
  friend bool operator==(const C_PDF_UnitArray& a, const C_PDF_UnitArray& b) {
    if (a.size_ != b.size_) return false;
    for (size_t i = 0; i < a.size_; ++i)
      if (!(a[i] == b[i])) return false;
    return true;
  }
  void Release() {
    units_.reset();
    room_ = size_ = 0;
  }

 private:
  static constexpr size_t kFirstRoom = 8;  // a word
  static constexpr T kZero = T();

  void Grow(size_t n) const {
    const size_t grown = std::min(size_t(size_), std::max({n, 2 * size_t(room_), kFirstRoom}));
    auto units = std::make_unique<T[]>(grown);
    if (room_ > 0) std::memcpy(units.get(), units_.get(), room_ * sizeof(T));
    units_ = std::move(units);
    room_ = uint32_t(grown);
  }

  mutable std::unique_ptr<T[]> units_;
  // 32-bit counts keep the three arrays of an item at 16 bytes each (capacities are 32-bit).
  mutable uint32_t room_ = 0;  // units with memory, all within the size
  uint32_t size_ = 0;
};

class C_PDF_TextItem {
 public:
  static constexpr int32_t kInitialCapacity = 50;
  static constexpr int32_t kCapacityStep = 50;
  static constexpr int32_t kGrowMargin = 5;  // grow once the count comes this close to the capacity
  static constexpr int kLinkRuns = 2;
  static constexpr int kScriptRuns = 20;
  // Values of `kind`.
  static constexpr uint8_t kText = 0, kPicture = 1;

  // A fresh, vacant item whose first glyph (or picture) has this left x, baseline, right x and top.
  C_PDF_TextItem(float leftX, float baselineY, float rightX, float topY, uint8_t builderFlag);
  ~C_PDF_TextItem() { Release(); }
  C_PDF_TextItem(const C_PDF_TextItem&) = delete;
  C_PDF_TextItem& operator=(const C_PDF_TextItem&) = delete;

  // An independent copy (its own buffers, the same serial and the same links); the caller relinks it.
  static C_PDF_TextItem* CopyFrom(const C_PDF_TextItem& source);

  // Makes this item fresh and vacant again for a new first glyph; the serial stays. The angle decides
  // whether `rightX` is taken. Link and script runs are cleared: they counted units of the old text.
  void Reset(float leftX, float baselineY, float rightX, float topY, int32_t operation, int32_t placement,
             uint8_t flag, int32_t newAngle);

  // Frees the text, styles, positions, link target, run records and URIs; the item itself stays
  // linked and allocated (the caller unlinks and deletes it). Safe to call twice.
  void Release();

  // Room for one more unit: grows the three per-unit arrays by a step once the count has come within
  // the margin of the capacity, keeping what they hold.
  void ReserveForAppend();

  // The script run records, made when the first is written (few items have runs).
  C_PDF_ScriptRun* ScriptRunsForWrite();

  // The number the next constructed item gets.
  static uint32_t PeekNextSerial();

  // The builder walks up to a few hundred earlier items per glyph, reading their links, flags and
  // box: these fields come first, so that a visit reads one cache line of the item.
  C_PDF_TextItem* next = nullptr;
  C_PDF_TextItem* previous = nullptr;
  C_PDF_TextItem* predecessor = nullptr;  // the item current when this one was started (writers: second previous link)
  uint8_t vacant = 1;
  uint8_t splitOff = 0;
  uint8_t isText = 1;  // writers: text flag
  uint8_t date = 0;
  uint8_t kind = kText;  // writers: picture flag
  float left = 0.0f;
  float right = 0.0f;
  float end = 0.0f;       // right end of the last non-blank glyph (writers: LayoutRight)
  float farRight = 0.0f;  // right edge with trailing blanks
  float baseline = 0.0f;  // writers: bottom
  float top = 0.0f;
  int32_t angle = 0;
  float meanGlyphWidth = 0.0f;
  int32_t glyphCount = 0;         // units in the text
  double meanSize = 0.0;          // writers: text size
  C_PDF_UnitArray<char16_t> text;  // capacity units; NUL-terminated once finished
  int32_t capacity = kInitialCapacity;
  C_PDF_UnitArray<uint32_t> styles;  // per unit: its run-style id in the document's font list
  uint32_t commonStyle = 0;
  double reservedSize = 0.0;
  C_PDF_UnitArray<float> positions;  // per unit: left x
  int32_t operationIndex = 0;
  float lastGlyphHeight = 0.0f;
  // Layout fields, written and read by the layout and the writers.
  uint8_t IsTextLine = 0;
  uint8_t IsSpreadText = 0;  // copied into the item's line band
  int32_t AlignClass = 0;
  int32_t ParaAlign = 0;
  int32_t BandId = -1;
  int32_t LineNumber = -1;
  int32_t LineKey = -1;
  // The key (whole points) of the line whose pieces line grouping found the item level with; the
  // item's own truncated baseline before grouping.
  static constexpr int32_t kNoLineGroup = INT32_MIN;
  int32_t LineGroupKey = kNoLineGroup;
  int32_t ColumnNumber = -1;
  int32_t GroupColumn = 1;
  uint8_t ParagraphEnd = 0;
  // Set by the layout on an item whose line a small filled mark drawn just left of it labels (a
  // list's bullet drawn as a shape, not shown as text): the item opens a list item.
  uint8_t drawnLabel = 0;
  uint8_t numeric = 0;      // writers: IsNumeric
  // The builder's reading of the text as a number while glyphs are appended; whoever changes units
  // already in the text forgets it.
  C_NumberTextScan numberScan;
  uint8_t afterLeader = 0;  // writers: IsLeader
  int32_t linkRunCount = 0;
  int32_t openLink = -1;  // the annotation link whose run still grows
  C_PDF_LinkRun linkRuns[kLinkRuns];
  int32_t scriptRunCount = 0;
  std::unique_ptr<C_PDF_ScriptRun[]> scriptRuns;  // kScriptRuns records, or null while none was written
  int32_t GroupId = 0;
  int32_t GroupBoundary = 0;
  uint8_t builderFlag = 0;
  int32_t serial = 0;
  C_PDF_ImageRecord* inlinePicture = nullptr;  // borrowed (writers: image record)
  int32_t pictureObjectNumber = -1;
  int32_t pictureGeneration = -1;
  std::unique_ptr<std::string> linkTarget;
  uint32_t colour = 0xFF000000u;
  uint32_t pictureOrientation = 0;  // 1 upright, 2 turned by a quarter, 3 flipped
  float cropX = 0.0f;
  float cropY = 0.0f;
  float cropWidth = 1.0f;
  float cropHeight = 1.0f;
  int32_t placementNumber = -1;
  // What the writers keep on an item besides: marks on items kept out of the running text (nothing
  // here sets them), the measured width, the font identity, and a picture's XObject name and
  // sampling value.
  uint8_t skipMark = 0;
  uint8_t textBoxMark = 0;
  double measuredWidth = 0.0;
  const C_PDF_Font* font = nullptr;
  std::unique_ptr<std::string> imageName;
  uint32_t samplingValue = 0;

 private:
  C_PDF_TextItem() = default;
  void AllocateGlyphArrays(int32_t units);
};
