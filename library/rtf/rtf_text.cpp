#include "rtf/rtf_text.h"

#include <algorithm>
#include <cstdio>

#include "common/text_tests.h"
#include "platform/codepage.h"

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

namespace {

bool InRange(char16_t c, char16_t first, char16_t last) { return c >= first && c <= last; }

// Letters and signs of the right-to-left blocks of the basic plane; their digits are numbers.
bool IsRightToLeft(char16_t c) {
  if (InRange(c, 0x0660, 0x0669) || InRange(c, 0x06F0, 0x06F9)) return false;
  return InRange(c, 0x0590, 0x08FF) || InRange(c, 0xFB1D, 0xFDFF) || InRange(c, 0xFE70, 0xFEFE);
}

bool IsNumberUnit(char16_t c) { return IsUnicodeDigit(c) && !IsRightToLeft(c); }

// Letters of left-to-right scripts end a right-to-left span; so does anything beyond the basic plane.
bool IsLeftToRight(char16_t c) { return !IsRightToLeft(c) && (IsUnicodeLetter(c) || InRange(c, 0xD800, 0xDBFF)); }

// A unit drawn with the one before it: a combining mark of the right-to-left blocks or of the
// general block, or the second half of a surrogate pair.
bool JoinsPrevious(char16_t c) {
  return InRange(c, 0x0300, 0x036F) || InRange(c, 0x0591, 0x05BD) || c == 0x05BF || InRange(c, 0x05C1, 0x05C2) ||
         InRange(c, 0x05C4, 0x05C5) || c == 0x05C7 || InRange(c, 0x0610, 0x061A) || InRange(c, 0x064B, 0x065F) ||
         c == 0x0670 || InRange(c, 0x06D6, 0x06DC) || InRange(c, 0x06DF, 0x06E4) || InRange(c, 0x06E7, 0x06E8) ||
         InRange(c, 0x06EA, 0x06ED) || InRange(c, 0x08D3, 0x08FF) || InRange(c, 0xDC00, 0xDFFF);
}

// Fills order[first, end) with the units [first, end) read right to left: clusters (a unit and the
// units joined to it) in reverse, each cluster in its own order, and the numbers among them (digits
// with the points and commas between them) back in their own order.
void ReverseSpan(const char16_t* units, int32_t first, int32_t end, std::vector<int32_t>& order) {
  int32_t at = first;
  int32_t clusterEnd = end;
  for (int32_t i = end - 1; i >= first; --i) {
    if (i > first && JoinsPrevious(units[i])) continue;
    for (int32_t k = i; k < clusterEnd; ++k) order[size_t(at++)] = k;
    clusterEnd = i;
  }
  // Numbers came out reversed with the rest: put each back.
  for (int32_t i = first; i < end;) {
    if (!IsNumberUnit(units[order[size_t(i)]])) {
      ++i;
      continue;
    }
    int32_t j = i + 1;
    while (j < end) {
      const char16_t c = units[order[size_t(j)]];
      const bool separator = (c == u'.' || c == u',') && j + 1 < end && IsNumberUnit(units[order[size_t(j + 1)]]);
      if (!IsNumberUnit(c) && !separator) break;
      ++j;
    }
    std::reverse(order.begin() + i, order.begin() + j);
    i = j;
  }
}

// The bracket a right-to-left span reads where the page shows `unit`.
char16_t MirroredBracket(char16_t unit) {
  static constexpr char16_t kPairs[][2] = {{u'(', u')'}, {u'[', u']'}, {u'{', u'}'}, {u'<', u'>'}, {0x00AB, 0x00BB}};
  for (const auto& p : kPairs) {
    if (unit == p[0]) return p[1];
    if (unit == p[1]) return p[0];
  }
  return unit;
}

}  // namespace

bool MakeReadingOrder(const char16_t* units, int32_t count, C_RTF_ReadingOrder& result) {
  std::vector<int32_t>& order = result.source;
  order.clear();
  result.text.clear();
  for (int32_t i = 0; i < count; ++i) {
    if (!IsRightToLeft(units[i])) continue;
    if (order.empty()) {
      order.resize(size_t(count));
      result.text.assign(units, size_t(count));
      for (int32_t k = 0; k < count; ++k) order[size_t(k)] = k;
    }
    // The span runs to its last right-to-left unit before a left-to-right letter.
    int32_t last = i;
    for (int32_t j = i + 1; j < count && !IsLeftToRight(units[j]); ++j)
      if (IsRightToLeft(units[j])) last = j;
    // Marks after the last letter belong to it.
    while (last + 1 < count && JoinsPrevious(units[last + 1])) ++last;
    ReverseSpan(units, i, last + 1, order);
    for (int32_t k = i; k <= last; ++k) result.text[size_t(k)] = MirroredBracket(units[order[size_t(k)]]);
    i = last;
  }
  return !order.empty();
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
