#include "convert/ansi_string.h"

#include <cstring>

#include "platform/codepage.h"

using namespace folio::platform;

std::string BstrToAnsiString(const char16_t* text) {
  if (!text) return {};
  const uint32_t byteCount = SysStringByteLen(text);
  const char* bytes = reinterpret_cast<const char*>(text);
  // 8-bit text holds no zero byte. UTF-16 text can hold none either (all-CJK text often does), so
  // an even byte count is taken as 8-bit only when it is UTF-8, as the hosts' 8-bit paths are.
  const std::string_view eightBit(bytes, byteCount);
  if (strnlen(bytes, byteCount) == byteCount && (byteCount % 2 == 1 || IsUtf8(eightBit)))
    return std::string(eightBit);
  // UTF-16 text ends at its first zero unit, as a C string would.
  std::u16string_view units(text, SysStringLen(text));
  return Utf16ToUtf8(units.substr(0, units.find(u'\0')));
}
