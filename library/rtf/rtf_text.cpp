#include "rtf/rtf_text.h"

#include <cstdio>

#include "platform/codepage.h"

namespace folio::rtf {

void AppendEscapedUnit(C_RTF_OutputBuffer& out, char16_t unit) {
  if (unit == u'{' || unit == u'}' || unit == u'\\') {
    const char escaped[2] = {'\\', char(unit)};
    out.AppendText(std::string_view(escaped, 2));
  } else if (unit == 0) {
    out.AppendText("X");
  } else if (unit < 0x80) {
    const char byte = char(uint8_t(unit));
    out.AppendText(std::string_view(&byte, 1));
  } else {
    // A raw byte from 0x80 up is read through whatever code page the reader assumes (none of them
    // reads 0x80 to 0x9F as those units) and trips readers that take RTF for 7-bit, so every such
    // unit is written by its number. The character a reader without \u shows in its place is a byte
    // escape, not a bare "?": pandoc drops the character after a bare one as well.
    const unsigned fallback = unit >= 0xA0 && unit <= 0xFF ? unsigned(unit) : unsigned('?');
    out.Printf("\\u%d\\'%02x", int(int16_t(unit)), fallback);
  }
}

std::string EscapeFontName(std::string_view name) {
  std::string out;
  for (const char ch : name) {
    const auto c = uint8_t(ch);
    if (c < 0x20 || c == 0x7F || c == ';') continue;
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += ch;
    } else if (c >= 0x80) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\'%02x", unsigned(c));
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

std::string EscapeLinkTarget(std::string_view target) {
  std::string out;
  for (const char ch : target) {
    const auto c = uint8_t(ch);
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '\\' || c == '{' || c == '}') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%%%02X", unsigned(c));
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

std::string Utf8(const char16_t* units, size_t count) {
  return folio::platform::Utf16ToUtf8(std::u16string_view(units, count));
}

}  // namespace folio::rtf
