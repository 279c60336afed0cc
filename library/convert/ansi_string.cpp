#include "convert/ansi_string.h"

#include <cstring>

#include "platform/codepage.h"

using namespace folio::platform;

std::string BstrToAnsiString(const char16_t* text) {
  if (!text) return {};
  const uint32_t byteCount = SysStringByteLen(text);
  const char* bytes = reinterpret_cast<const char*>(text);
  const size_t untilZero = strnlen(bytes, byteCount);
  if (untilZero == byteCount) return std::string(bytes, byteCount);
  // UTF-16 text ends at its first zero unit, as a C string would.
  std::u16string_view units(text, SysStringLen(text));
  return Utf16ToUtf8(units.substr(0, units.find(u'\0')));
}

BSTR AnsiStringToBstr(const char* text) {
  if (!text) return nullptr;
  const size_t length = std::strlen(text);
  if (length > UINT32_MAX / 2) return nullptr;
  return SysAllocStringByteLen(text, uint32_t(length));
}
