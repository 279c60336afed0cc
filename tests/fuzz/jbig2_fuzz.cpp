// The JBIG2 decoder. A 16-bit length comes first: that many of the following bytes are the
// globals stream, the rest the page stream.
#include <cstddef>
#include <cstdint>

#include "codecs/jbig2_decoder.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  folio::fuzz::Params p{data, size};
  size_t globals = p.Word();
  if (globals > p.size) globals = p.size;
  int32_t length = 0;
  C_PDF_Jbig2Decoder decoder;
  decoder.Decode(folio::fuzz::Output(), length, p.data + globals, uint32_t(p.size - globals),
                 globals ? p.data : nullptr, uint32_t(globals), folio::fuzz::kOutputCapacity);
  return 0;
}
