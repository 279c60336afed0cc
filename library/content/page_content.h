#pragma once
// A page's text store: the list of its text items, the builder's state between two glyphs, and the
// slots the layout fills afterwards. One belongs to each page's operation list and lives, with its
// items, until the operation cache is destroyed at the end of the conversion.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>
#include <memory>

#include "content/glyph_record.h"

class C_PDF_Document;
class C_PDF_PageNode;
class C_PDF_PageInterpreter;
class C_PDF_TextItem;
class C_LineBand;
class C_CoordList;
struct C_ColumnGroup;

// The layout's records are its own types, defined a layer above; the layout installs how one is
// released and freed, so that the page content can release what the layout left in its slots.
struct C_PageLayoutReleasers {
  void (*lineBand)(C_LineBand*) = nullptr;   // releases and frees a band
  void (*coordList)(C_CoordList*) = nullptr;  // releases and frees a line list
  void (*columnGroup)(C_ColumnGroup*) = nullptr;  // frees a column group record
};
extern C_PageLayoutReleasers PageLayoutReleasers;

// A fixed row of slots (all zero at first) made when one is first used: every parsed page keeps its
// text store until the conversion ends, and most never reach the layout that fills these, so a
// document of many small pages must not pay tens of kilobytes per page for them.
template <typename T, size_t N>
class C_LazySlots {
 public:
  T& operator[](size_t i) {
    if (!slots_) slots_ = std::make_unique<T[]>(N);
    return slots_[i];
  }
  // The slots, or an empty range while none was used.
  T* begin() { return slots_.get(); }
  T* end() { return slots_ ? slots_.get() + N : nullptr; }
  void Clear() { slots_.reset(); }

 private:
  std::unique_ptr<T[]> slots_;
};

// The measures of the block of lines the layout measured last: its extreme edges overall and per
// column number, and the gap from each of its lines to the one before. The per-column arrays hold
// at least a thousand columns and grow with the page's highest column number.
struct C_BlockBounds {
  float blockLeft = 100000.0f;
  std::vector<float> columnLeft;
  float blockBottom = -100000.0f;
  std::vector<float> columnBottom;
  float blockRight = -100000.0f;  // the items' right edges, not their layout ends
  std::vector<float> columnRight;
  float blockTop = 100000.0f;
  std::vector<float> columnTop;
  int32_t gapCount = 0;
  int32_t highestColumn = 0;
  std::vector<float> lineGaps;  // one per line; the first is 0.0
};

class C_PDF_PageContent {
 public:
  static constexpr int kLineBandSlots = 10000;
  static constexpr int kLayoutSlots = 1000;
  static constexpr int kMaxColumnGroups = 100;

  C_PDF_PageContent() = default;
  ~C_PDF_PageContent() { Release(); }
  C_PDF_PageContent(const C_PDF_PageContent&) = delete;
  C_PDF_PageContent& operator=(const C_PDF_PageContent&) = delete;

  // Sets every field to its starting value. Every caller passes 1.0 for the five spacing factors;
  // only the first is kept.
  void Initialize(C_PDF_Document* doc, C_PDF_PageNode* node, uint8_t flag, double spacing1, double spacing2,
                  double spacing3, double spacing4, double spacing5);

  // Releases the layout's bands, line list and column groups, then every item of the item list and
  // of the cell chain, and clears the heads.
  void Release();

  C_PDF_Document* document = nullptr;  // null: every style key is 0
  uint8_t builderFlag = 0;
  // Items the builder has made for the page. Past kMaxItems a glyph or picture that would need a
  // new item is dropped: a page of millions of scattered glyphs must not cost gigabytes of items.
  static constexpr int64_t kMaxItems = 100000;
  int64_t itemsMade = 0;
  // Each glyph looks for its link among the page's links and their quadrilaterals. Past this many
  // tests on one page glyphs take no link: many links times many glyphs must not cost minutes.
  static constexpr int64_t kMaxLinkTests = 20'000'000;
  int64_t linkTests = 0;
  // Shown codes that map to no character (a composite font's with no ToUnicode line, collection or
  // program character map; a simple font's whose names number its glyphs), left out of the page's
  // text: the page picture draws them.
  int64_t unmappedCodes = 0;
  // The words of the page's text that came from the invisible text of a scan (an OCR layer): the
  // writers blank them in the pictures they show, so that the scan's letters are not doubled.
  std::vector<C_PDF_PageBox> scanWords;
  // The small round or square marks the page fills (a list's bullets drawn as shapes), as their
  // boxes, in painting order: the layout takes one standing just left of a line's text as that
  // line's list label. At most kMaxDots; a page that fills more keeps the first ones.
  static constexpr size_t kMaxDots = 100000;
  std::vector<C_PDF_PageBox> dots;
  C_PDF_TextItem* currentItem = nullptr;
  C_PDF_TextItem* lastFinishedItem = nullptr;
  char16_t lastCode = 0;
  // The baseline of the text glyph shown before, NaN before the page's first.
  float lastGlyphY = std::numeric_limits<float>::quiet_NaN();
  uint8_t underscoreSeen = 0;
  // Dot-leader detector of the builder.
  double lastDotX = 0.0;
  double lastDotY = 0.0;
  int32_t dotCount = 0;
  uint8_t leaderFlag = 0;
  double spacingFactor = 1.0;
  C_LazySlots<C_LineBand*, kLineBandSlots> LineBands;
  C_CoordList* LineList = nullptr;  // the layout's line coordinates
  C_PDF_PageNode* pageNode = nullptr;
  uint8_t done = 0;
  uint8_t pageKind = 0;  // 1 text only, 3 text and pictures, 2 no live text (writers: text kind)
  C_PDF_TextItem* firstItem = nullptr;
  C_PDF_TextItem* CellItems = nullptr;  // the layout's second chain of items
  // Per column number, the most glyphs of a cell item in it. Empty until the layout measures them
  // (most parsed pages never reach the layout); a column past its end has no glyphs.
  std::vector<int32_t> ColumnMaxGlyphs;
  int32_t LineCount = 0;
  int32_t ColumnCount = 0;
  int32_t MaxBandId = 0;
  C_BlockBounds BlockBounds;
  // The Normal layout's column groups: records 0 to GroupCount - 1 (group numbers 1 to GroupCount).
  C_LazySlots<C_ColumnGroup*, kMaxColumnGroups> ColumnGroups;
  int32_t GroupCount = 0;
  C_PDF_PageInterpreter* interpreter = nullptr;  // set by each writer before the page's layout
};
