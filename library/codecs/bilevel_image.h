#pragma once
// A one-bit image of the JBIG2 decoder: 1 is black, rows top to bottom, the leftmost pixel in the
// most significant bit, one spare zero byte after the rows.
#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/jbig2_stored_segment.h"

class C_PDF_BilevelImage : public C_PDF_Jbig2StoredSegment {
 public:
  // An image that is too large (or empty) gets no pixels: width, height and row bytes stay 0.
  C_PDF_BilevelImage(uint32_t segmentNumber, int32_t width, int32_t height);
  int Kind() const override { return 0; }

  bool HasPixels() const { return !data.empty(); }
  std::unique_ptr<C_PDF_BilevelImage> Copy(uint32_t segmentNumber) const;
  // A w x h image whose pixels come from (x, y) of this one; pixels outside this image are 0.
  std::unique_ptr<C_PDF_BilevelImage> Slice(int64_t x, int64_t y, int32_t w, int32_t h) const;
  void Clear(int value);
  int GetPixel(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return (data[size_t(y) * size_t(rowBytes) + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
  }
  void SetPixel(int64_t x, int64_t y, int value) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t& b = data[size_t(y) * size_t(rowBytes) + size_t(x >> 3)];
    uint8_t m = uint8_t(0x80 >> (x & 7));
    b = value ? uint8_t(b | m) : uint8_t(b & ~m);
  }
  // Adds rows filled with `fill` up to newHeight; false when it cannot (no pixels, not larger, too large).
  bool Grow(int32_t newHeight, int fill);
  // Puts `source` at (x, y) with operator 0 OR, 1 AND, 2 XOR, 3 XNOR, 4 REPLACE; others do nothing.
  void Combine(const C_PDF_BilevelImage& source, int64_t x, int64_t y, int op);
  uint8_t* Row(int32_t y) { return data.data() + size_t(y) * size_t(rowBytes); }
  const uint8_t* Row(int32_t y) const { return data.data() + size_t(y) * size_t(rowBytes); }

  std::vector<uint8_t> data;
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowBytes = 0;
};
