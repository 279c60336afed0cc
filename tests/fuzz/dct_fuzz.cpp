// The DCT (JPEG) decoder on a whole stream.
#include <cstddef>
#include <cstdint>

#include "codecs/dct_decoder.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  int32_t length = 0;
  DecodeDct(folio::fuzz::Output(), length, data, int32_t(size), folio::fuzz::kOutputCapacity);
  return 0;
}
