#pragma once
// Byte-counted UTF-16 strings as the library's exported entry points take them: a 4-byte byte count
// stands just before the characters, and two zero bytes follow them. A pointer to the characters is
// the string; null is a valid, empty string. The same memory may carry 8-bit text (an odd byte count
// is allowed), which is how some hosts hand over their paths.
#include <cstdint>

namespace folio::platform {

using BSTR = char16_t*;

// A copy of the zero-terminated UTF-16 `text`; null for a null text.
BSTR SysAllocString(const char16_t* text);
// A string of `length` UTF-16 units copied from `text` (zeros when `text` is null).
BSTR SysAllocStringLen(const char16_t* text, uint32_t length);
// A string holding `byteCount` bytes copied from `bytes` (zeros when `bytes` is null).
BSTR SysAllocStringByteLen(const char* bytes, uint32_t byteCount);
// Frees a string made above; null is allowed.
void SysFreeString(BSTR text);
// The byte count, and the length in whole UTF-16 units; 0 for null.
uint32_t SysStringByteLen(const char16_t* text);
uint32_t SysStringLen(const char16_t* text);

// Owns one string for the length of a scope.
class BstrHolder {
 public:
  explicit BstrHolder(BSTR text = nullptr) : text_(text) {}
  ~BstrHolder() { SysFreeString(text_); }
  BstrHolder(const BstrHolder&) = delete;
  BstrHolder& operator=(const BstrHolder&) = delete;
  BSTR get() const { return text_; }

 private:
  BSTR text_;
};

}  // namespace folio::platform
