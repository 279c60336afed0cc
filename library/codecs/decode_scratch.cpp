#include "codecs/decode_scratch.h"

#include <cstdlib>
#include <new>

uint8_t* DecodeScratch1 = nullptr;
uint8_t* DecodeScratch2 = nullptr;

uint8_t* EnsureDecodeScratch(uint8_t*& scratch) {
  // malloc, not new[]: the pages are only touched as far as a stage writes.
  if (!scratch) {
    scratch = static_cast<uint8_t*>(std::malloc(kDecodeScratchCapacity));
    if (!scratch) throw std::bad_alloc();
  }
  return scratch;
}

void FreeDecodeScratch() {
  std::free(DecodeScratch1);
  std::free(DecodeScratch2);
  DecodeScratch1 = nullptr;
  DecodeScratch2 = nullptr;
}
