// Shared pieces of the libFuzzer targets: an output buffer of fixed capacity and a reader of the
// parameters a target takes from the front of its input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace folio::fuzz {

// The codec targets decode into this much room: small enough that work proportional to the
// capacity stays quick under the sanitizers, large enough for real page images.
constexpr int32_t kOutputCapacity = 1 << 24;

// One buffer for the whole run; malloc leaves pages untouched until a decoder writes them.
inline uint8_t* Output() {
  static uint8_t* buffer = static_cast<uint8_t*>(std::malloc(size_t(kOutputCapacity)));
  return buffer;
}

// Takes parameter bytes from the front of the input; a short input gives zeros.
struct Params {
  const uint8_t* data;
  size_t size;
  uint8_t Byte() {
    if (!size) return 0;
    --size;
    return *data++;
  }
  uint16_t Word() { return uint16_t(Byte() << 8 | Byte()); }
};

}  // namespace folio::fuzz
