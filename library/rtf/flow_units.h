#pragma once
// Arithmetic shared by the Normal layout's block writers: points to twips, the limit on written
// positions, and an item's sizes in half-points.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "content/font_list.h"
#include "content/text_item.h"
#include "rtf/link_detection.h"

namespace folio::rtf {

// The largest page size, frame position or indent written, in twips.
constexpr int32_t kMaxPosition = 31680;
// The share of a line's exact spacing that lies above its baseline.
constexpr double kAboveBaseline = 0.8260869565217391;  // 19/23
constexpr double kBelowBaselineToAbove = 23.0 / 19.0;

// A real number truncated toward zero into the int range (NaN as 0): geometry from a file can be
// anything, and the conversion must not be undefined for it.
inline int32_t Trunc(double v) {
  if (!(v == v)) return 0;
  if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

// A position or indent as written: at most kMaxPosition.
inline int32_t Limited(int32_t twips) { return std::min(twips, kMaxPosition); }

// Sums of small ints that a hostile file could push past the int range.
inline int32_t SaturatedAdd(int32_t a, int64_t b) { return Trunc(double(a) + double(b)); }

// The mean and the largest size of an item's units in half-points, from their run styles. A unit
// whose style is not in the list counts with the item's mean size.
struct HalfPointSizes {
  int32_t mean = 0;
  int32_t largest = 0;
};
inline HalfPointSizes UnitSizes(const C_PDF_TextItem& item, C_PDF_FontList* fonts) {
  const int32_t n = ItemUnits(item);
  if (n == 0) return {Trunc(2.0 * item.meanSize + 0.49), Trunc(2.0 * item.meanSize + 0.49)};
  double sum = 0.0, largest = 0.0;
  uint32_t lastId = 0;
  double lastSize = item.meanSize;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t id = item.styles[size_t(i)];
    if (i == 0 || id != lastId) {
      const C_PDF_FontListEntry* entry = fonts ? FindFontListEntry(*fonts, id) : nullptr;
      lastSize = entry ? entry->size : item.meanSize;
      lastId = id;
    }
    sum += 2.0 * lastSize;
    largest = std::max(largest, 2.0 * lastSize);
  }
  return {Trunc(sum / n + 0.49), Trunc(largest + 0.49)};
}

}  // namespace folio::rtf
