/*
 * Turns a key into a shuffled 256-byte table, then walks the table to make a keystream that is
 * XORed over the data. The position carries over between calls, so an object must be fed its data
 * in order.
 */
#include "reader/rc4.h"

#include <utility>

#include "common/internal_error.h"

namespace folio {

Rc4::Rc4(const uint8_t* key, int32_t keyLength) {
  if (keyLength < 1 || keyLength > 256) FatalInternalError(60);
  for (int k = 0; k < 256; ++k) s_[k] = static_cast<uint8_t>(k);
  uint8_t j = 0;
  for (int k = 0; k < 256; ++k) {
    // Short keys repeat: with 5 bytes, k = 7 uses key[2].
    j = static_cast<uint8_t>(j + s_[k] + key[k % keyLength]);
    std::swap(s_[k], s_[j]);
  }
}

void Rc4::Crypt(uint8_t* data, size_t length) {
  uint8_t i = i_, j = j_;
  for (size_t n = 0; n < length; ++n) {
    i = static_cast<uint8_t>(i + 1);
    j = static_cast<uint8_t>(j + s_[i]);
    std::swap(s_[i], s_[j]);
    data[n] ^= s_[static_cast<uint8_t>(s_[i] + s_[j])];
  }
  i_ = i;
  j_ = j;
}

void Rc4Crypt(const uint8_t* key, int32_t keyLength, uint8_t* data, size_t length) {
  Rc4 rc4(key, keyLength);
  rc4.Crypt(data, length);
}

}  // namespace folio
