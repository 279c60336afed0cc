/*
 * Checks that memory holds a complete ICC header and extracts one big-endian field from it; the
 * caller's output is written only on success.
 */
#include "platform/icc.h"

namespace folio::platform {
namespace {

constexpr size_t kHeaderSize = 128;
constexpr size_t kDataColorSpaceOffset = 16;
constexpr size_t kFileSignatureOffset = 36;

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

}  // namespace

bool ReadIccDataColorSpace(const uint8_t* profile, size_t size, uint32_t& dataColorSpace) {
  // The size test must precede both field reads, which reach up to byte 39.
  if (!profile || size < kHeaderSize) return false;
  if (BigEndian32(profile + kFileSignatureOffset) != IccSignature('a', 'c', 's', 'p')) return false;
  dataColorSpace = BigEndian32(profile + kDataColorSpaceOffset);
  return true;
}

}  // namespace folio::platform
