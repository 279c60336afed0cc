/*
 * Keeps a one-bit-per-pixel image, eight pixels to a byte with the leftmost in the highest bit,
 * rows padded to whole bytes and one extra byte after the last row. A rejected size leaves the
 * image empty, and Clear, Grow and Combine then do nothing. Combine does the pixel work; Slice is
 * a clear followed by a replacing Combine.
 */
#include "reader/bilevel_image.h"

#include <algorithm>
#include <cstring>

C_PDF_BilevelImage::C_PDF_BilevelImage(uint32_t segmentNumber, int32_t w, int32_t h)
    : C_PDF_Jbig2StoredSegment(segmentNumber) {
  if (w < 1 || h < 1) return;
  int32_t rb = int32_t((int64_t(w) + 7) / 8);
  // Keeps all rows plus the extra byte within a signed 32-bit count: for w = 9, rb is 2 and h must
  // stay below 1073741823.
  if (h >= 2147483646 / rb) return;
  data.resize(size_t(h) * size_t(rb) + 1);
  width = w;
  height = h;
  rowBytes = rb;
}

std::unique_ptr<C_PDF_BilevelImage> C_PDF_BilevelImage::Copy(uint32_t segmentNumber) const {
  auto copy = std::make_unique<C_PDF_BilevelImage>(segmentNumber, 0, 0);
  copy->data = data;
  copy->width = width;
  copy->height = height;
  copy->rowBytes = rowBytes;
  return copy;
}

std::unique_ptr<C_PDF_BilevelImage> C_PDF_BilevelImage::Slice(int64_t x, int64_t y, int32_t w, int32_t h) const {
  auto slice = std::make_unique<C_PDF_BilevelImage>(0, w, h);
  if (!slice->HasPixels()) return slice;
  slice->Clear(0);
  // The negated offsets bring pixel (x, y) to (0, 0); parts outside the source keep Clear's zeros.
  slice->Combine(*this, -x, -y, 4);
  return slice;
}

void C_PDF_BilevelImage::Clear(int value) {
  if (data.empty()) return;
  std::memset(data.data(), value ? 0xFF : 0x00, data.size() - 1);
  data.back() = 0;
}

bool C_PDF_BilevelImage::Grow(int32_t newHeight, int fill) {
  if (data.empty() || newHeight <= height || newHeight >= 2147483646 / rowBytes) return false;
  size_t old = size_t(height) * size_t(rowBytes);
  data.resize(size_t(newHeight) * size_t(rowBytes) + 1);
  // Starts at the old extra byte, which now belongs to the first new row.
  std::memset(data.data() + old, fill ? 0xFF : 0x00, data.size() - 1 - old);
  data.back() = 0;
  height = newHeight;
  return true;
}

namespace {
inline uint8_t SourceByte(const uint8_t* row, int32_t rowBytes, int64_t index) {
  return (index >= 0 && index < rowBytes) ? row[index] : 0;
}
}  // namespace

void C_PDF_BilevelImage::Combine(const C_PDF_BilevelImage& source, int64_t x, int64_t y, int op) {
  if (op < 0 || op > 4 || data.empty() || source.data.empty()) return;
  int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(x + source.width, width);
  int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(y + source.height, height);
  if (x0 >= x1 || y0 >= y1) return;
  int64_t firstByte = x0 >> 3, lastByte = (x1 - 1) >> 3;
  for (int64_t dy = y0; dy < y1; ++dy) {
    uint8_t* d = Row(int32_t(dy));
    const uint8_t* s = source.Row(int32_t(dy - y));
    for (int64_t k = firstByte; k <= lastByte; ++k) {
      // The 8 source bits that land on destination byte k start at source bit 8k - x.
      int64_t s0 = k * 8 - x;
      int64_t bi = s0 >> 3;  // floor
      int shift = int(s0 & 7);
      // With x = 3 and k = 1, s0 is 5: sv takes the low three bits of source byte 0, then the top
      // five of byte 1.
      uint32_t pair = (uint32_t(SourceByte(s, source.rowBytes, bi)) << 8) | SourceByte(s, source.rowBytes, bi + 1);
      uint8_t sv = uint8_t(pair >> (8 - shift));
      int64_t lo = std::max<int64_t>(x0, k * 8) - k * 8, hi = std::min<int64_t>(x1, k * 8 + 8) - k * 8;
      // Selects bits lo to hi - 1 from the left: lo = 3 and hi = 6 give 0x1C, so pixels beside the
      // clipped area survive.
      uint8_t m = uint8_t((0xFF >> lo) & (0xFF << (8 - hi)));
      uint8_t dv = d[k];
      switch (op) {
        case 0: dv = uint8_t(dv | (sv & m)); break;
        case 1: dv = uint8_t(dv & (sv | ~m)); break;
        case 2: dv = uint8_t(dv ^ (sv & m)); break;
        case 3: dv = uint8_t((dv & ~m) | (~(dv ^ sv) & m)); break;
        default: dv = uint8_t((dv & ~m) | (sv & m)); break;
      }
      d[k] = dv;
    }
  }
}
