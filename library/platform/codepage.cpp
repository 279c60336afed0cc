#include "platform/codepage.h"

#include <cstdint>

namespace folio::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point that starts at text[i], advancing i past it; malformed input yields one
// replacement character per byte that cannot start or continue a sequence.
char32_t NextCodePoint(std::string_view text, size_t& i) {
  const auto lead = uint8_t(text[i++]);
  if (lead < 0x80) return lead;
  int more;
  char32_t c, least;
  if (lead >= 0xC2 && lead <= 0xDF) more = 1, c = lead & 0x1F, least = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) more = 2, c = lead & 0x0F, least = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) more = 3, c = lead & 0x07, least = 0x10000;
  else return kReplacement;
  size_t j = i;
  for (int k = 0; k < more; ++k, ++j) {
    if (j >= text.size() || (uint8_t(text[j]) & 0xC0) != 0x80) return kReplacement;
    c = (c << 6) | (uint8_t(text[j]) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  if (c < least || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) return kReplacement;
  i = j;
  return c;
}

void AppendUtf8(std::string& out, char32_t c) {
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

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t c = NextCodePoint(text, i);
    if (c < 0x10000) {
      out += char16_t(c);
    } else {
      out += char16_t(0xD800 + ((c - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    // A real U+FFFD is three bytes; the replacement for a bad byte consumes only that byte.
    if (NextCodePoint(text, i) == kReplacement && i - start != 3) return false;
  }
  return true;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    else if (c >= 0xD800 && c < 0xE000)
      c = kReplacement;
    AppendUtf8(out, c);
  }
  return out;
}

}  // namespace folio::platform
