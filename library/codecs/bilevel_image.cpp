/*
 * Stores one-bit images packed eight pixels to a byte, the leftmost in the highest bit, and merges
 * one into another with a choice of five bit operations. Combine clips the placed source to the
 * destination, turns the operation into a template argument once, and passes the clipped rectangle
 * to a 64-bit word loop for sources up to 24 pixels wide or to a byte loop for wider ones; Slice
 * is built on it too. An image whose size was refused has no data, and Clear, Grow and Combine
 * leave it alone.
 */
#include "codecs/bilevel_image.h"

#include <algorithm>
#include <cstring>

C_PDF_Jbig2SymbolSet::~C_PDF_Jbig2SymbolSet() = default;
C_PDF_Jbig2PatternSet::~C_PDF_Jbig2PatternSet() = default;

C_PDF_BilevelImage::C_PDF_BilevelImage(uint32_t segmentNumber, int32_t w, int32_t h)
    : C_PDF_Jbig2StoredSegment(segmentNumber) {
  if (w < 1 || h < 1) return;
  // Rows are padded to whole bytes, so a width of 10 takes 2. The sum is done in 64 bits because w
  // + 7 could overflow 32.
  int32_t rb = int32_t((int64_t(w) + 7) / 8);
  // Keeps the byte count, including the one extra byte after the last row, within a signed 32-bit
  // range; a larger image is left without pixels.
  if (h >= 2147483646 / rb) return;
  data.resize(size_t(h) * size_t(rb) + 1);
  width = w;
  height = h;
  rowBytes = rb;
}

std::unique_ptr<C_PDF_BilevelImage> C_PDF_BilevelImage::Copy(uint32_t segmentNumber) const {
  // The size 0 by 0 makes the constructor stop early, so no buffer is allocated just to be
  // replaced by the copied one.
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
  // The negative offset moves pixel (x, y) of this image to (0, 0) of the slice. Parts of the
  // slice that lie outside this image keep the 0 from Clear.
  slice->Combine(*this, -x, -y, 4);
  return slice;
}

void C_PDF_BilevelImage::Clear(int value) {
  if (data.empty()) return;
  // Fills the padding bits at the row ends as well; the extra byte at the end stays 0 either way.
  std::memset(data.data(), value ? 0xFF : 0x00, data.size() - 1);
  data.back() = 0;
}

bool C_PDF_BilevelImage::Grow(int32_t newHeight, int fill) {
  if (data.empty() || newHeight <= height || newHeight >= 2147483646 / rowBytes) return false;
  // The new rows begin where the old extra byte was, so the fill has to cover it. With 2 bytes per
  // row, growing from 3 to 5 rows gives 11 bytes: 6 to 9 are filled and byte 10 becomes the new
  // extra byte.
  size_t old = size_t(height) * size_t(rowBytes);
  data.resize(size_t(newHeight) * size_t(rowBytes) + 1);
  std::memset(data.data() + old, fill ? 0xFF : 0x00, data.size() - 1 - old);
  data.back() = 0;
  height = newHeight;
  return true;
}

namespace {
// Bytes beyond either end of the row read as 0; the bits they supply are shifted out or masked
// off, since the columns were clipped to the source.
inline uint8_t SourceByte(const uint8_t* row, int32_t rowBytes, int64_t index) {
  return (index >= 0 && index < rowBytes) ? row[index] : 0;
}

// Merges source byte s into d by OR, AND, XOR, XNOR or replacement, for Op 0 to 4. Bits that are 0
// in m keep their old value in every case.
template <int Op>
inline uint8_t Apply(uint8_t d, uint8_t s, uint8_t m) {
  if constexpr (Op == 0) return uint8_t(d | (s & m));
  if constexpr (Op == 1) return uint8_t(d & (s | ~m));
  if constexpr (Op == 2) return uint8_t(d ^ (s & m));
  if constexpr (Op == 3) return uint8_t((d & ~m) | (~(d ^ s) & m));
  return uint8_t((d & ~m) | (s & m));
}

// Combines the rows [y0, y1) of the destination, columns [x0, x1), from source placed at (x, y).
template <int Op>
void CombineRows(C_PDF_BilevelImage& dst, const C_PDF_BilevelImage& src, int64_t x, int64_t y, int64_t x0,
                 int64_t x1, int64_t y0, int64_t y1) {
  const int64_t firstByte = x0 >> 3, lastByte = (x1 - 1) >> 3;
  // The masks limit the outer bytes to the clipped columns: for x0 = 3 and x1 = 18 the bytes run
  // from 0 to 2, with masks 0x1F and 0xC0.
  const uint8_t firstMask = uint8_t(0xFF >> (x0 & 7));
  const uint8_t lastMask = uint8_t(0xFF << (7 - ((x1 - 1) & 7)));
  // Destination byte k takes source bits from bit 8k - x: bytes bi and bi + 1 of the source row.
  const int64_t s0 = firstByte * 8 - x;
  // The shift rounds down for negative values too: x = 3 with firstByte 0 gives s0 = -3, bi0 = -1
  // and shift 5, so destination byte 0 receives source byte 0 moved right by 3.
  const int64_t bi0 = s0 >> 3;
  const int shift = int(s0 & 7);
  const int32_t srb = src.rowBytes;
  // Bytes strictly between the first and last whose source bytes all lie inside the source row take
  // the plain loop; the ends take the bounds-checked one.
  const int64_t offset = firstByte - bi0;  // k = bi + offset
  const int64_t innerLo = std::max(firstByte + 1, offset);
  // With a nonzero shift the plain loop also reads the following source byte, so it must stop one
  // byte earlier.
  const int64_t innerHi = std::min(lastByte, offset + srb - (shift ? 1 : 0));
  auto edge = [&](uint8_t* d, const uint8_t* s, int64_t k) {
    int64_t bi = k - offset;
    uint32_t pair = (uint32_t(SourceByte(s, srb, bi)) << 8) | SourceByte(s, srb, bi + 1);
    uint8_t m = 0xFF;
    // Both masks apply when the rectangle lies within a single byte.
    if (k == firstByte) m &= firstMask;
    if (k == lastByte) m &= lastMask;
    d[k] = Apply<Op>(d[k], uint8_t(pair >> (8 - shift)), m);
  };
  for (int64_t dy = y0; dy < y1; ++dy) {
    uint8_t* d = dst.Row(int32_t(dy));
    const uint8_t* s = src.Row(int32_t(dy - y));
    if (innerLo >= innerHi) {
      for (int64_t k = firstByte; k <= lastByte; ++k) edge(d, s, k);
      continue;
    }
    for (int64_t k = firstByte; k < innerLo; ++k) edge(d, s, k);
    const uint8_t* sp = s + (innerLo - offset);
    uint8_t* dp = d + innerLo;
    const int64_t count = innerHi - innerLo;
    if (shift == 0) {
      for (int64_t i = 0; i < count; ++i) dp[i] = Apply<Op>(dp[i], sp[i], 0xFF);
    } else {
      for (int64_t i = 0; i < count; ++i)
        dp[i] = Apply<Op>(dp[i], uint8_t(((uint32_t(sp[i]) << 8) | sp[i + 1]) >> (8 - shift)), 0xFF);
    }
    for (int64_t k = innerHi; k <= lastByte; ++k) edge(d, s, k);
  }
}
// Sources at most 24 pixels wide (symbols, patterns): each source row becomes one 64-bit word aligned
// on the destination bytes, applied to at most five of them.
template <int Op>
void CombineNarrow(C_PDF_BilevelImage& dst, const C_PDF_BilevelImage& src, int64_t x, int64_t y, int64_t x0,
                   int64_t x1, int64_t y0, int64_t y1) {
  const int64_t k0 = x >> 3;  // floor
  const int shift = int(x & 7);
  const int64_t relLo = x0 - k0 * 8, relHi = x1 - k0 * 8;  // 0 <= relLo < relHi <= 31
  // Has ones at bits relLo up to relHi - 1, counted from the top. For x = 13 and an unclipped
  // width of 10, k0 is 1, shift is 5, and bits 5 to 14 are set.
  const uint64_t clip = (~uint64_t(0) >> relLo) & ~(~uint64_t(0) >> relHi);
  // Clears the padding bits after the last source pixel. The shift stays below 32 because a source
  // with data is at least one pixel wide.
  const uint32_t widthMask = ~uint32_t(0) << (32 - src.width);
  const int64_t kFirst = std::max<int64_t>(k0, x0 >> 3), kLast = std::min<int64_t>(k0 + 4, (x1 - 1) >> 3);
  const int32_t srb = src.rowBytes;
  for (int64_t dy = y0; dy < y1; ++dy) {
    const uint8_t* s = src.Row(int32_t(dy - y));
    uint32_t word = uint32_t(s[0]) << 24;
    if (srb > 1) word |= uint32_t(s[1]) << 16;
    if (srb > 2) word |= uint32_t(s[2]) << 8;
    const uint64_t v = (uint64_t(word & widthMask) << 32) >> shift;
    uint8_t* d = dst.Row(int32_t(dy));
    for (int64_t k = kFirst; k <= kLast; ++k) {
      const int j = int(k - k0);
      d[k] = Apply<Op>(d[k], uint8_t(v >> (56 - 8 * j)), uint8_t(clip >> (56 - 8 * j)));
    }
  }
}

template <int Op>
void CombineAny(C_PDF_BilevelImage& dst, const C_PDF_BilevelImage& src, int64_t x, int64_t y, int64_t x0, int64_t x1,
                int64_t y0, int64_t y1) {
  if (src.width <= 24) {
    CombineNarrow<Op>(dst, src, x, y, x0, x1, y0, y1);
  } else {
    CombineRows<Op>(dst, src, x, y, x0, x1, y0, y1);
  }
}
}  // namespace

void C_PDF_BilevelImage::Combine(const C_PDF_BilevelImage& source, int64_t x, int64_t y, int op) {
  if (op < 0 || op > 4 || data.empty() || source.data.empty()) return;
  // Computed in 64 bits so that a far offset plus the width cannot wrap. A source 20 wide at x =
  // -5 on a destination 10 wide gives columns 0 to 9.
  int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(x + source.width, width);
  int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(y + source.height, height);
  if (x0 >= x1 || y0 >= y1) return;
  switch (op) {
    case 0: CombineAny<0>(*this, source, x, y, x0, x1, y0, y1); break;
    case 1: CombineAny<1>(*this, source, x, y, x0, x1, y0, y1); break;
    case 2: CombineAny<2>(*this, source, x, y, x0, x1, y0, y1); break;
    case 3: CombineAny<3>(*this, source, x, y, x0, x1, y0, y1); break;
    default: CombineAny<4>(*this, source, x, y, x0, x1, y0, y1); break;
  }
}
