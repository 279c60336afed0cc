// The JPX decoder on a whole stream, a JP2 file or a bare code stream.
#include <cstddef>
#include <cstdint>

#include "codecs/jpx_decoder.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  int32_t length = 0;
  C_PDF_JpxDecoder decoder;
  decoder.Decode(data, uint32_t(size), folio::fuzz::Output(), length, folio::fuzz::kOutputCapacity);
  return 0;
}
