#pragma once
// Inverse discrete wavelet transforms of JPEG 2000, one decomposition level at a time, in place.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace folio {

// The area is the top-left width x height of buf (rows `stride` apart), holding the low-pass
// results so far in its first lowWidth columns and lowHeight rows and the high-pass sub-bands in
// the rest. xOdd and yOdd are the parities of the resolution level's origin. Rows are transformed
// first, then columns.
void JpxInverse53(int32_t* buf, size_t stride, uint32_t width, uint32_t height, uint32_t lowWidth,
                  uint32_t lowHeight, bool xOdd, bool yOdd, std::vector<int32_t>& scratch);
void JpxInverse97(float* buf, size_t stride, uint32_t width, uint32_t height, uint32_t lowWidth,
                  uint32_t lowHeight, bool xOdd, bool yOdd, std::vector<float>& scratch);

}  // namespace folio
