#pragma once
// MD5 message digest (RFC 1321), for the standard security handler's key derivation.
#include <cstddef>
#include <cstdint>

namespace folio {

class Md5 {
 public:
  static constexpr int kDigestSize = 16;

  Md5() { Init(); }
  void Init();
  void Update(const uint8_t* data, size_t length);
  // Writes the 16-byte digest; the object must be re-initialised before further use.
  void Final(uint8_t digest[kDigestSize]);

 private:
  void Transform(const uint8_t block[64]);

  uint32_t state_[4];
  uint64_t bitCount_;
  uint8_t buffer_[64];
};

// One-shot digest of `length` bytes.
void Md5Digest(const uint8_t* data, size_t length, uint8_t digest[Md5::kDigestSize]);

}  // namespace folio
