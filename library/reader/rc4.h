#pragma once
// RC4 stream cipher, for the standard security handler: the same call encrypts and decrypts.
#include <cstddef>
#include <cstdint>

namespace folio {

class Rc4 {
 public:
  // `keyLength` must be 1 to 256 bytes; anything else is a programming error (internal error).
  Rc4(const uint8_t* key, int32_t keyLength);
  // XORs the next `length` bytes of the keystream into `data`, in place.
  void Crypt(uint8_t* data, size_t length);

 private:
  uint8_t s_[256];
  uint8_t i_ = 0;
  uint8_t j_ = 0;
};

// One-shot: a fresh key schedule, then `data` crypted in place.
void Rc4Crypt(const uint8_t* key, int32_t keyLength, uint8_t* data, size_t length);

}  // namespace folio
