/*
 * Lays out counted strings in one malloc block and hands out a pointer past the count. Freeing and
 * measuring step back by the same kPrefix, so a non-null pointer passed to them must have this
 * layout; a plain literal has no count in front of it.
 */
#include "platform/bstr.h"

#include <cstdlib>
#include <cstring>

namespace folio::platform {
namespace {

constexpr size_t kPrefix = sizeof(uint32_t);

BSTR Allocate(const void* data, uint32_t byteCount) {
  // The count, the bytes and a two-byte terminator; a count that cannot be stored is refused.
  char* block = static_cast<char*>(std::malloc(kPrefix + size_t(byteCount) + 2));
  if (!block) return nullptr;
  std::memcpy(block, &byteCount, kPrefix);
  if (data) std::memcpy(block + kPrefix, data, byteCount);
  else std::memset(block + kPrefix, 0, byteCount);
  block[kPrefix + byteCount] = 0;
  block[kPrefix + byteCount + 1] = 0;
  return reinterpret_cast<BSTR>(block + kPrefix);
}

}  // namespace

BSTR SysAllocString(const char16_t* text) {
  if (!text) return nullptr;
  size_t length = 0;
  while (text[length]) ++length;
  // 2147483647 units make 4294967294 bytes, the largest even count a uint32_t holds; one unit more
  // would wrap to 0 in the cast below.
  if (length > UINT32_MAX / 2) return nullptr;
  return Allocate(text, uint32_t(length * 2));
}

BSTR SysAllocStringLen(const char16_t* text, uint32_t length) {
  if (length > UINT32_MAX / 2) return nullptr;
  return Allocate(text, length * 2);
}

BSTR SysAllocStringByteLen(const char* bytes, uint32_t byteCount) {
  if (byteCount > UINT32_MAX - kPrefix - 2) return nullptr;
  return Allocate(bytes, byteCount);
}

void SysFreeString(BSTR text) {
  if (text) std::free(reinterpret_cast<char*>(text) - kPrefix);
}

uint32_t SysStringByteLen(const char16_t* text) {
  if (!text) return 0;
  uint32_t count;
  std::memcpy(&count, reinterpret_cast<const char*>(text) - kPrefix, kPrefix);
  return count;
}

// The division drops an odd last byte: 5 bytes count as 2 units.
uint32_t SysStringLen(const char16_t* text) { return SysStringByteLen(text) / 2; }

}  // namespace folio::platform
