// The LZW decoder on a whole stream.
#include <cstddef>
#include <cstdint>

#include "codecs/lzw_decoder.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  int32_t length = 0;
  DecodeLzw(folio::fuzz::Output(), length, data, int32_t(size), folio::fuzz::kOutputCapacity);
  return 0;
}
