#pragma once
// The library's 8-bit code page is UTF-8: these are its conversions to and from UTF-16. Bytes that
// are not UTF-8, and unpaired surrogates, become U+FFFD, as the system conversions do without flags.
#include <string>
#include <string_view>

namespace folio::platform {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Whether `text` is well-formed UTF-8 throughout.
bool IsUtf8(std::string_view text);

}  // namespace folio::platform
