// The CCITT fax decoder. Six parameter bytes come first: K as a signed byte, a byte of flags
// (end of line, byte alignment, end of block, black is 1), then columns and rows as 16-bit words.
#include <cstddef>
#include <cstdint>

#include "codecs/ccitt_decoder.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  folio::fuzz::Params p{data, size};
  int32_t k = int8_t(p.Byte());
  uint8_t flags = p.Byte();
  int32_t columns = p.Word();
  int32_t rows = p.Word();
  int32_t length = 0;
  DecodeCcittFax(folio::fuzz::Output(), length, p.data, int32_t(p.size), folio::fuzz::kOutputCapacity, k,
                 flags & 1, flags & 2, columns, rows, !(flags & 4), flags & 8);
  return 0;
}
