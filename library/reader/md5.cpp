/*
 * Computes MD5 digests over input that may arrive in pieces. Update cuts the bytes into 64-byte
 * blocks, keeps an incomplete block in buffer_ and passes each full one to Transform, which folds
 * it into state_. Final pads through Update too, then writes out state_. The fill of buffer_ is
 * not stored but derived from bitCount_, so the two must stay in step.
 */
#include "reader/md5.h"

#include <cstring>

namespace folio {
namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left-rotation amounts, four per round.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must lie in 1 to 31, since a shift by 32 is undefined; kShift holds 4 to 23.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadLE(const uint8_t* p) {
  // Widening each byte first keeps the shift by 24 out of signed int, where a high byte would
  // overflow.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline void StoreLE(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

void Md5::Init() {
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  bitCount_ = 0;
}

void Md5::Transform(const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLE(block + 4 * i);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    switch (i >> 4) {
      // g picks the message word for the step. In the second round i = 16, 17, 18 give words 1, 6,
      // 11, so each round uses all 16 words once in its own order.
      case 0: f = (b & c) | (~b & d); g = i; break;
      case 1: f = (d & b) | (~d & c); g = (5 * i + 1) & 15; break;
      case 2: f = b ^ c ^ d; g = (3 * i + 5) & 15; break;
      default: f = c ^ (b | ~d); g = (7 * i) & 15; break;
    }
    const uint32_t rotated = RotateLeft(a + f + kSine[i] + x[g], kShift[i >> 4][i & 3]);
    a = d;
    d = c;
    c = b;
    b = b + rotated;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void Md5::Update(const uint8_t* data, size_t length) {
  // Taken before bitCount_ grows: these are the bytes already waiting in buffer_.
  size_t used = static_cast<size_t>((bitCount_ >> 3) & 63);
  bitCount_ += static_cast<uint64_t>(length) << 3;
  if (used) {
    const size_t take = length < 64 - used ? length : 64 - used;
    std::memcpy(buffer_ + used, data, take);
    used += take;
    data += take;
    length -= take;
    if (used < 64) return;
    Transform(buffer_);
  }
  for (; length >= 64; data += 64, length -= 64) Transform(data);
  if (length) std::memcpy(buffer_, data, length);
}

void Md5::Final(uint8_t digest[kDigestSize]) {
  uint8_t lengthBytes[8];
  // Saved before padding, because Update adds the padding to bitCount_ as well.
  for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<uint8_t>(bitCount_ >> (8 * i));
  // Pad with 0x80 then zeros up to 56 bytes modulo 64, then the message length in bits.
  static constexpr uint8_t kPadding[64] = {0x80};
  const size_t used = static_cast<size_t>((bitCount_ >> 3) & 63);
  // With 3 bytes waiting, 53 of padding reach 56; with 60 waiting, 60 reach 120, one block
  // further. The 8 length bytes then complete a block, leaving nothing in buffer_.
  Update(kPadding, used < 56 ? 56 - used : 120 - used);
  Update(lengthBytes, 8);
  for (int i = 0; i < 4; ++i) StoreLE(digest + 4 * i, state_[i]);
}

void Md5Digest(const uint8_t* data, size_t length, uint8_t digest[Md5::kDigestSize]) {
  Md5 md5;
  md5.Update(data, length);
  md5.Final(digest);
}

}  // namespace folio
