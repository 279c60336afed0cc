#include "rtf/rtf_text.h"

#include <cstdio>

namespace folio::rtf {

void AppendEscapedUnit(C_RTF_OutputBuffer& out, char16_t unit) {
  if (unit == u'{' || unit == u'}' || unit == u'\\') out.Append('\\');
  if (unit == 0) {
    out.Append('X');
  } else if (unit < 0xFF) {
    out.Append(char(uint8_t(unit)));
  } else {
    out.Printf("\\u%d?", int(int16_t(unit)));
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
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    uint32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace folio::rtf
