#pragma once
// Bi-level bitmaps for CCITT fixtures and benchmarks, coded and decoded by libtiff as the oracle.
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace folio::test {

// One bit per pixel, most significant first, rows padded to whole bytes; a 1 bit is black.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bits;

  Bitmap(int w, int h) : width(w), height(h), bits(static_cast<size_t>(RowBytes()) * static_cast<size_t>(h), 0) {}
  int RowBytes() const { return (width + 7) / 8; }
  bool Black(int x, int y) const {
    return (bits[static_cast<size_t>(y) * static_cast<size_t>(RowBytes()) + static_cast<size_t>(x >> 3)] >>
            (7 - (x & 7))) & 1;
  }
  void Set(int x, int y, bool black = true) {
    uint8_t& b = bits[static_cast<size_t>(y) * static_cast<size_t>(RowBytes()) + static_cast<size_t>(x >> 3)];
    const uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
    b = black ? static_cast<uint8_t>(b | m) : static_cast<uint8_t>(b & ~m);
  }
  void FillRect(int x0, int y0, int w, int h) {
    for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y)
      for (int x = std::max(0, x0); x < std::min(width, x0 + w); ++x) Set(x, y);
  }
};

// Something like a scanned page of text: lines of glyph-sized blobs with strokes and gaps, a
// rule or two, and some speckle.
inline Bitmap TextLikePage(int width, int height, uint32_t seed) {
  Bitmap page(width, height);
  std::mt19937 rng(seed);
  const int margin = width / 12;
  for (int line = margin; line + 40 < height - margin; line += 48) {
    int x = margin;
    while (x < width - margin) {
      const int glyph = 14 + static_cast<int>(rng() % 14);
      if (rng() % 6 == 0) {
        x += glyph;  // a word gap
        continue;
      }
      const int top = line + static_cast<int>(rng() % 10);
      const int tall = 18 + static_cast<int>(rng() % 14);
      page.FillRect(x, top, 3 + static_cast<int>(rng() % 3), tall);                 // stem
      page.FillRect(x, top + static_cast<int>(rng() % tall), glyph - 4, 3);         // bar
      if (rng() % 2) page.FillRect(x + glyph - 7, top + 4, 3, tall - 8);           // bowl side
      x += glyph + 3;
    }
  }
  for (int r = 0; r < 3; ++r) page.FillRect(margin, static_cast<int>(rng() % height), width - 2 * margin, 2);
  for (int s = 0; s < width * height / 4000; ++s)
    page.Set(static_cast<int>(rng() % width), static_cast<int>(rng() % height));
  return page;
}

enum class FaxCoding { kGroup3OneD, kGroup3TwoD, kGroup4, kModifiedHuffman };

// Writes the bitmap as a one-strip TIFF at `path` with the given coding.
inline void WriteFaxTiff(const std::string& path, const Bitmap& bitmap, FaxCoding coding, bool fillBits) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) throw std::runtime_error("cannot write " + path);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(bitmap.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(bitmap.height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(bitmap.height));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  switch (coding) {
    case FaxCoding::kGroup3OneD:
    case FaxCoding::kGroup3TwoD: {
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
      uint32_t options = coding == FaxCoding::kGroup3TwoD ? GROUP3OPT_2DENCODING : 0;
      if (fillBits) options |= GROUP3OPT_FILLBITS;
      TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, options);
      break;
    }
    case FaxCoding::kGroup4:
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
      break;
    case FaxCoding::kModifiedHuffman:
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
      break;
  }
  std::vector<uint8_t> copy = bitmap.bits;  // the codec may use the buffer as scratch
  if (TIFFWriteEncodedStrip(tif, 0, copy.data(), static_cast<tmsize_t>(copy.size())) < 0) {
    TIFFClose(tif);
    throw std::runtime_error("libtiff could not code the strip");
  }
  TIFFClose(tif);
}

// The coded bytes of the one strip of the TIFF at `path`.
inline std::vector<uint8_t> ReadRawStrip(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) throw std::runtime_error("cannot read " + path);
  const tmsize_t size = TIFFRawStripSize(tif, 0);
  std::vector<uint8_t> raw(static_cast<size_t>(size > 0 ? size : 0));
  const tmsize_t got = TIFFReadRawStrip(tif, 0, raw.data(), size);
  TIFFClose(tif);
  raw.resize(static_cast<size_t>(got > 0 ? got : 0));
  return raw;
}

// libtiff's decoding of the strip into `out` (1 bits black); false on failure.
inline bool LibtiffDecodeStrip(TIFF* tif, std::vector<uint8_t>& out) {
  return TIFFReadEncodedStrip(tif, 0, out.data(), static_cast<tmsize_t>(out.size())) >= 0;
}

}  // namespace folio::test
