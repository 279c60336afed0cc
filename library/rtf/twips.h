#pragma once
// Lengths as the writers put them into RTF: twips (points × 20, truncated toward zero), with page
// sizes and frame positions held to the largest value readers take.
#include <algorithm>
#include <cstdint>
#include <limits>

namespace folio::rtf {

constexpr int32_t kMaxPosition = 31680;  // twips: the largest page size and position written

// A double truncated toward zero into the int range (NaN as 0): sizes from a file can be anything.
inline int32_t SaturatedInt(double v) {
  if (!(v == v)) return 0;
  if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

// Whole points as twips, at most kMaxPosition.
inline int32_t PageTwips(int32_t points) { return std::min(SaturatedInt(double(points) * 20.0), kMaxPosition); }

}  // namespace folio::rtf
