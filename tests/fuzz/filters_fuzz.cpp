// The general filter stages: Flate with its predictors, RunLength, ASCIIHex and ASCII85, chained as
// a filter array chains them. The first byte picks up to three stages (two bits each, the top
// two bits the count); with Flate, five more bytes give the predictor, colours, bits per component
// and columns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "fuzz_support.h"
#include "reader/filter_stages.h"

namespace {

uint8_t* Second() {
  static uint8_t* buffer = static_cast<uint8_t*>(std::malloc(size_t(folio::fuzz::kOutputCapacity)));
  return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  folio::fuzz::Params p{data, size};
  uint8_t pick = p.Byte();
  int count = (pick >> 6) % 3 + 1;
  PredictorParams predictor;
  predictor.predictor = p.Byte();
  predictor.colors = p.Byte();
  predictor.bitsPerComponent = p.Byte();
  predictor.columns = p.Word();
  const uint8_t* in = p.data;
  int32_t inLength = int32_t(p.size);
  uint8_t* out = folio::fuzz::Output();
  uint8_t* spare = Second();
  const int32_t cap = folio::fuzz::kOutputCapacity;
  for (int i = 0; i < count; ++i) {
    int32_t outLength = 0;
    switch ((pick >> (2 * i)) & 3) {
      case 0:
        outLength = -1;
        DecodeFlate(out, outLength, in, inLength, cap);
        if (outLength < 0) return 0;
        ApplyPredictor(predictor, out, outLength);
        break;
      case 1:
        DecodeRunLength(out, outLength, in, inLength, cap);
        break;
      case 2:
        DecodeAsciiHex(out, outLength, in, inLength, cap);
        break;
      default:
        DecodeAscii85(out, outLength, in, inLength, cap);
        break;
    }
    in = out;
    inLength = outLength;
    std::swap(out, spare);
  }
  return 0;
}
