#pragma once
// Tiles of a JPEG 2000 code-stream: their resolutions, sub-bands, precincts and code-blocks, the
// packets that fill them, and the decoding that turns them into samples.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace folio {

// Running totals over one image, so that a hostile header cannot make the decoder build more
// structure than any real image needs.
struct JpxLimits {
  uint64_t samples = 0;
  uint64_t codeBlocks = 0;
  uint64_t precincts = 0;
  uint64_t packets = 0;
  uint64_t maxSamples = 0;   // set by the decoder from its output capacity
  uint32_t inputLength = 0;  // bytes of the encoded data
  uint64_t bufferedSamples = 0;  // samples of the tiles decoded into buffers so far
};

// How many samples the tiles that carry data may decode into buffers (four to eight bytes each):
// 65,536 per input byte, beyond what even a blank scanned page compresses to, and never less than a
// 16-megapixel image. A header that declares a huge image over a few bytes of data gets no more.
constexpr uint64_t kJpxSamplesPerInputByte = uint64_t(1) << 16;
constexpr uint64_t kJpxMinBufferedSamples = uint64_t(1) << 24;
inline uint64_t JpxMaxBufferedSamples(uint32_t inputLength) {
  return std::max(kJpxMinBufferedSamples, kJpxSamplesPerInputByte * inputLength);
}

// Tag tree of ISO 15444-1 B.10.2: leaves in raster order, then each coarser level.
class JpxTagTree {
 public:
  void Init(uint32_t across, uint32_t down);
  uint32_t Leaves() const { return leaves_; }
  struct Node {
    int32_t value;
    int32_t low;
    int32_t parent;
  };
  std::vector<Node>& Nodes() { return nodes_; }

 private:
  std::vector<Node> nodes_;
  uint32_t leaves_ = 0;
};

// One contribution of a code-block: bytes of the code-stream that belong to one codeword segment.
struct JpxChunk {
  uint32_t offset;
  uint32_t length;
  int32_t next;
  uint16_t segment;
  uint16_t passes;
};

// One packet of the tile's progression.
struct JpxPacket {
  uint16_t layer;
  uint8_t resolution;
  uint16_t component;
  uint32_t precinct;
};

}  // namespace folio

struct C_PDF_JpxCodeBlock {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // on the sub-band
  int32_t firstChunk = -1;
  int32_t lastChunk = -1;
  uint16_t passes = 0;  // coding passes received over all layers
  uint8_t lblock = 3;
  uint8_t zeroBitPlanes = 0;
  bool seen = false;
};

struct C_PDF_JpxSubBand {
  uint8_t orientation = 0;  // 0 LL, 1 HL, 2 LH, 3 HH
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  uint8_t cbwExp = 0, cbhExp = 0;  // code-block size after the precinct limit
  uint32_t cbX0 = 0, cbY0 = 0;     // index of the first code-block column and row
  uint32_t cbAcross = 0, cbDown = 0;
  std::vector<C_PDF_JpxCodeBlock> codeBlocks;  // row by row
  int32_t magnitudeBits = 0;                   // Mb
  float step = 1.0f;                           // quantisation step (irreversible)
  uint32_t bufX = 0, bufY = 0;                 // where its coefficients lie in the component buffer
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

struct C_PDF_JpxPrecinct {
  struct Band {
    uint32_t cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;  // code-block index range on the sub-band's grid
    folio::JpxTagTree inclusion;
    folio::JpxTagTree zeroPlanes;
  };
  std::vector<Band> bands;
};

struct C_PDF_JpxResolution {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  uint8_t ppx = 15, ppy = 15;  // precinct size exponents
  uint32_t precX0 = 0, precY0 = 0;  // absolute index of the first precinct
  uint32_t precAcross = 0, precDown = 0;
  std::vector<C_PDF_JpxSubBand> bands;  // LL at level 0; HL, LH, HH above
  std::vector<C_PDF_JpxPrecinct> precincts;
  uint32_t Width() const { return x1 - x0; }
  uint32_t Height() const { return y1 - y0; }
};

struct C_PDF_JpxTileComponent {
  bool isSigned = false;
  uint8_t precision = 8;
  uint8_t dx = 1, dy = 1;
  uint8_t codingStyle = 0;
  uint8_t levels = 0;
  uint8_t cbwExp = 6, cbhExp = 6;
  uint8_t cbStyle = 0;
  uint8_t wavelet = 1;  // 1 reversible 5-3, 0 irreversible 9-7
  uint8_t quantStyle = 0;
  uint8_t guardBits = 0;
  std::vector<uint16_t> steps;
  uint8_t precinctExp[33] = {};  // low nibble width, high nibble height, per resolution
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::vector<int32_t> samples;  // final samples after decoding (reversible: also the coefficients)
  std::vector<float> real;       // irreversible coefficients while transforming
  std::vector<C_PDF_JpxResolution> resolutions;
  uint32_t Width() const { return x1 - x0; }
  uint32_t Height() const { return y1 - y0; }
};

struct C_PDF_JpxTile {
  uint8_t progression = 0;
  uint8_t codingStyle = 0;  // COD's style byte: SOP (bit 1) and EPH (bit 2) markers
  uint16_t layers = 1;
  uint8_t mct = 0;
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int maxLevels = 0;
  bool setUp = false;
  bool decoded = false;
  // Decoded without sample buffers: no code-block carried data (or the data bound was reached),
  // so every sample is its component's mid-level, what zero coefficients give.
  bool flat = false;
  std::vector<C_PDF_JpxTileComponent> components;
  std::vector<folio::JpxChunk> chunks;
  std::vector<folio::JpxPacket> order;
  uint32_t nextPacket = 0;

  // Builds resolutions, precincts and code-blocks from the coding parameters; false when they
  // are out of range or the image would need more than the limits allow.
  bool SetUp(folio::JpxLimits& limits);
  // Reads packets from data[pos] up to end; false on damaged data or data that runs out before
  // `end` is reached. Stops quietly when every packet of the tile has been read.
  bool ReadPackets(const uint8_t* data, uint32_t& pos, uint32_t end);
  // Entropy decoding, dequantisation, inverse wavelet, component transform and level shift.
  void Decode(const uint8_t* data, folio::JpxLimits& limits);
};
