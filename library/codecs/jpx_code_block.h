#pragma once
// Entropy decoding of one JPEG 2000 code-block (the three coding passes per bit-plane).
#include <cstdint>
#include <vector>

namespace folio {

// Code-block style bits of COD/COC.
enum : uint8_t {
  kJpxBypass = 1,
  kJpxResetContexts = 2,
  kJpxTerminateAll = 4,
  kJpxVerticallyCausal = 8,
  kJpxSegmentationSymbols = 32,
};

// A codeword segment; data[length] and data[length + 1] must be readable and 0xFF.
struct JpxSegment {
  const uint8_t* data;
  uint32_t length;
  uint32_t passes;
};

// Which codeword segment the coding pass with the given index (0 = the first cleanup) belongs to.
uint32_t JpxSegmentOfPass(uint8_t style, uint32_t pass);
// Whether that pass is coded raw (selective arithmetic coding bypass).
bool JpxPassIsRaw(uint8_t style, uint32_t pass);

class JpxCodeBlockDecoder {
 public:
  // Decodes a width x height code-block whose first cleanup pass codes bit-plane topPlane.
  // out receives width*height values, row by row: the magnitude times two (with the midpoint of
  // what is still unknown) and the sign.
  void Decode(uint32_t width, uint32_t height, uint8_t orientation, uint8_t style, int topPlane,
              const std::vector<JpxSegment>& segments, int32_t* out);

 private:
  std::vector<uint32_t> flags_;
};

}  // namespace folio
