#pragma once
// JPEG 2000 decoder for JPXDecode streams: a JP2 file or a bare code-stream in, every component's
// samples interleaved and bit-packed at their precision out.
#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/jpx_tile.h"

class C_PDF_JpxDecoder {
 public:
  C_PDF_JpxDecoder();
  virtual ~C_PDF_JpxDecoder();
  C_PDF_JpxDecoder(const C_PDF_JpxDecoder&) = delete;
  C_PDF_JpxDecoder& operator=(const C_PDF_JpxDecoder&) = delete;

  // Decodes `in` and writes at most `capacity` bytes to `out`; outLength receives the count (0 when
  // the headers cannot be read or the image would not fit). Throws only std::bad_alloc.
  void Decode(const uint8_t* in, uint32_t inLength, uint8_t* out, int32_t& outLength, int32_t capacity);

  // What the last Decode found in the code-stream (for callers whose image dictionary lacks them).
  uint32_t ComponentCount() const { return componentCount_; }
  uint32_t Precision(uint32_t component) const;
  uint32_t Width() const { return imageWidth_ - xOffset_; }
  uint32_t Height() const { return imageHeight_ - yOffset_; }
  // Samples the last Decode held in decoding buffers (tiles without data are read out flat).
  uint64_t BufferedSamples() const { return limits_.bufferedSamples; }

 private:
  struct ColourSpec {
    uint8_t method = 0;
    int8_t precedence = 0;
    uint8_t approximation = 0;
    uint32_t enumerated = 0;
    uint32_t lab[7] = {};
  };

  bool ReadBoxes(uint32_t end);
  bool ReadColourSpec(uint32_t boxEnd);
  bool ReadPalette(uint32_t boxEnd);
  // Reads the code-stream up to `end` and decodes its tiles; true when its main header was sound
  // (damaged or truncated tile data ends the image early but still yields it).
  bool ReadCodeStream(uint32_t end);
  bool ReadMainHeader(uint32_t end);
  bool ReadSiz(uint32_t end);
  bool ReadCod(uint32_t end, C_PDF_JpxTile& tile, uint8_t source);
  bool ReadCoc(uint32_t end, C_PDF_JpxTile& tile, uint8_t source);
  // QCD (perComponent < 0) or QCC.
  bool ReadQcd(uint32_t end, C_PDF_JpxTile& tile, int perComponent, uint8_t source);
  // Reads tile-parts until EOC; false at the first damaged or missing part.
  bool ReadTileParts(uint32_t end);
  int32_t ReadOut(uint8_t* out, int32_t capacity) const;

  // JP2 header values (parsed; the samples come from the code-stream).
  uint32_t jp2ComponentCount_ = 0;
  std::vector<uint32_t> bitsPerComponent_;
  uint32_t jp2Width_ = 0, jp2Height_ = 0;
  bool imageHeaderSeen_ = false;
  ColourSpec colour_;
  bool colourSeen_ = false;
  bool paletteSeen_ = false;
  uint32_t paletteEntries_ = 0, paletteColumns_ = 0;
  std::vector<uint8_t> paletteDepths_;
  std::vector<int32_t> paletteValues_;

  // Image and tile grid (SIZ).
  uint32_t imageWidth_ = 0, imageHeight_ = 0, xOffset_ = 0, yOffset_ = 0;
  uint32_t tileWidth_ = 0, tileHeight_ = 0, tileXOffset_ = 0, tileYOffset_ = 0;
  uint32_t componentCount_ = 0, tilesAcross_ = 0, tilesDown_ = 0;
  bool sizSeen_ = false, codSeen_ = false, qcdSeen_ = false;
  std::vector<C_PDF_JpxTile> tiles_;
  // The main header's coding values, and which marker set each component's values (a COC or QCC
  // outranks a COD or QCD, a tile's own markers outrank the main header's).
  C_PDF_JpxTile mainTile_;
  std::vector<uint8_t> codingSource_, quantSource_, tileCodingSource_, tileQuantSource_;
  int32_t capacity_ = 0;
  folio::JpxLimits limits_;
  const uint8_t* data_ = nullptr;
  uint32_t dataLength_ = 0;
};
