/*
 * Classifies single UTF-16 units by fixed code-point ranges and builds on those tests to decide
 * whether a text reads as a number, a slash date or writing set without word spaces. IsNumberText
 * and C_NumberTextScan both go through ReadNumberUnit, which carries a NumberReading from unit to
 * unit, so a change there alters both answers. The scan keeps that reading between calls; the
 * plain functions start afresh. The global Options.bEuropNumbers decides whether a second point is
 * allowed and which unit separates decimals.
 */
#include "common/text_tests.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/conversion_options.h"

namespace {

// First code point of every run of ten decimal digits in the basic plane.
constexpr char16_t kDigitBlocks[] = {
    0x0030, 0x0660, 0x06F0, 0x07C0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66, 0x0BE6, 0x0C66, 0x0CE6, 0x0D66,
    0x0DE6, 0x0E50, 0x0ED0, 0x0F20, 0x1040, 0x1090, 0x17E0, 0x1810, 0x1946, 0x19D0, 0x1A80, 0x1A90, 0x1B50,
    0x1BB0, 0x1C40, 0x1C50, 0xA620, 0xA8D0, 0xA900, 0xA9D0, 0xA9F0, 0xAA50, 0xABF0, 0xFF10};

constexpr char16_t kBlank = 0x20, kNoBreakSpace = 0xA0, kPercent = 0x25, kPoint = 0x2E, kComma = 0x2C;
constexpr char16_t kOpenParen = 0x28, kCloseParen = 0x29, kSlash = 0x2F;

bool IsMinus(char16_t c) { return c == 0x2D || c == 0xAD; }
bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

int32_t HexDigitValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsUnicodeDigit(char16_t c) {
  if (c == 0xB2 || c == 0xB3 || c == 0xB9) return true;
  for (char16_t start : kDigitBlocks)
    if (c >= start && c < start + 10) return true;
  return false;
}

bool IsCurrencySymbol(char16_t c) {
  return c == 0x24 || (c >= 0xA2 && c <= 0xA5) || (c >= 0x20A0 && c <= 0x20B5);
}

bool IsEastAsianWide(char16_t c) {
  static constexpr char16_t kRanges[][2] = {
      {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
      {0xA000, 0xA4CF}, {0xA960, 0xA97F}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE10, 0xFE19},
      {0xFE30, 0xFE6F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6},
  };
  for (const auto& range : kRanges)
    if (c >= range[0] && c <= range[1]) return true;
  return false;
}

bool IsClosingFullWidthMark(char16_t c) {
  // From U+3009 to U+3011 closing brackets have odd values and opening ones even: U+300D passes,
  // U+300C does not.
  return c == 0x3001 || c == 0x3002 || c == 0xFF01 || c == 0xFF09 || c == 0xFF0C || c == 0xFF0E || c == 0xFF1A ||
         c == 0xFF1B || c == 0xFF1F || (c >= 0x3009 && c <= 0x3011 && c % 2 == 1);
}

bool IsWrittenWithoutBlanks(char32_t c) {
  // Hangul compatibility jamo (U+3130-U+318F) and the halfwidth Hangul forms (U+FFA0-U+FFDC) lie
  // between the ranges.
  static constexpr char32_t kRanges[][2] = {
      {0x2E80, 0x2FDF},   {0x2FF0, 0x303F},   {0x3040, 0x312F},   {0x3190, 0x31FF},  {0x3300, 0x33FF},
      {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xF900, 0xFAFF},   {0xFE10, 0xFE1F},  {0xFE30, 0xFE4F},
      {0xFF01, 0xFF9F},   {0xFFE0, 0xFFE6},   {0x1B000, 0x1B16F}, {0x20000, 0x3FFFF},
  };
  for (const auto& range : kRanges)
    if (c >= range[0] && c <= range[1]) return true;
  return false;
}

bool SetEdgeToEdge(const char16_t* before, int32_t n, const char16_t* after, int32_t m) {
  auto isHigh = [](char16_t u) { return u >= 0xD800 && u <= 0xDBFF; };
  auto isLow = [](char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
  auto pair = [](char16_t high, char16_t low) { return char32_t(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00)); };
  if (!before || !after || n < 1 || m < 1) return false;
  // With a single unit before, the blank fills the place of a high surrogate, so a lone low
  // surrogate stays itself and matches no range.
  const char16_t a1 = before[n - 1], a0 = n >= 2 ? before[n - 2] : u' ';
  const char32_t last = isLow(a1) && isHigh(a0) ? pair(a0, a1) : a1;
  const char16_t b0 = after[0];
  char32_t first = b0;
  // A high surrogate without its partner is paired with the lowest low one: 0xD840 gives U+20000,
  // which is in the ranges, and 0xD83D gives U+1F400, which is not.
  if (isHigh(b0)) first = m >= 2 && isLow(after[1]) ? pair(b0, after[1]) : pair(b0, 0xDC00);
  return IsWrittenWithoutBlanks(last) && IsWrittenWithoutBlanks(first);
}

namespace {

// Rejects "05" and "012" but lets "0", "0.5" and "01.5" through. The answer can change as text is
// added, since "01" is rejected and "01." is not, so C_NumberTextScan asks again each time instead
// of storing it.
bool StartsWithLeadingZero(const char16_t* text, int32_t first, int32_t end) {
  const int32_t n = end - first;
  return n >= 2 && text[first] == u'0' && IsAsciiDigit(text[first + 1]) && (n == 2 || IsAsciiDigit(text[first + 2]));
}

// Reads text[i] into the state of the number read so far; false when no number goes on with it.
// A no-break space read becomes a blank. With `trailingMinus`, a minus sign that only blanks follow
// up to `end` may come after the digits.
bool ReadNumberUnit(char16_t* text, int32_t i, int32_t end, bool trailingMinus, NumberReading& s) {
  if (text[i] == kNoBreakSpace) text[i] = kBlank;
  const char16_t c = text[i];
  const bool isDigit = IsUnicodeDigit(c), minus = IsMinus(c), currency = IsCurrencySymbol(c);
  if (!(isDigit || c == kPercent || c == kBlank || minus || c == kPoint || c == kComma || currency ||
        c == kOpenParen || c == kCloseParen))
    return false;
  bool afterMinus = false;
  if (minus && trailingMinus) {
    afterMinus = true;
    for (int32_t k = i + 1; k < end; ++k)
      if (text[k] != kBlank) {
        afterMinus = false;
        break;
      }
  }
  if ((isDigit || c == kOpenParen) && (s.close || s.percent)) return false;
  // These units have to come before the digits, so "5-3" ends at the minus. Two cases pass: a
  // currency symbol at index 1 after a parenthesis, as in "($5)", and a minus that only blanks
  // follow.
  if ((minus || currency || c == kOpenParen) && (s.digit || s.open)) {
    const bool currencyAfterParen = currency && s.open && i == 1;
    if (!currencyAfterParen && !afterMinus) return false;
  }
  // The reading is changed only from here on, and a refused point sets nothing first. A refused
  // unit therefore leaves it as it was, which C_NumberTextScan needs to judge the digits before a
  // trailing minus.
  if (isDigit) s.digit = true;
  if (c == kPercent) s.percent = true;
  if (c == kPoint) {
    // "1.234.567" reads through with European numbers; otherwise it ends at the second point.
    if (s.point && !Options.bEuropNumbers) return false;
    s.point = true;
  }
  if (c == kOpenParen) s.open = true;
  if (c == kCloseParen) s.close = true;
  if (isDigit) ++s.digits;
  return true;
}

// Sixteen digits without a point are refused, while sixteen with one pass. A text without digits,
// such as "-" or "()", fails here.
bool IsWholeNumber(const NumberReading& s) { return s.digits > 0 && (s.digits <= 15 || s.point); }

}  // namespace

bool IsNumberText(char16_t* text, int32_t first, int32_t end, bool trailingMinus) {
  if (!text || first < 0 || first >= end) return false;
  if (StartsWithLeadingZero(text, first, end)) return false;
  NumberReading s;
  for (int32_t i = first; i < end; ++i)
    if (!ReadNumberUnit(text, i, end, trailingMinus, s)) return false;
  return IsWholeNumber(s);
}

bool C_NumberTextScan::IsNumber(char16_t* text, int32_t n, bool trailingMinus) {
  if (!text || n <= 0) return false;
  if (StartsWithLeadingZero(text, 0, n)) return false;
  // A text too short to hold what was read, or the unit that stopped the reading, is read again
  // from its start.
  if (read_ > n || (stop_ >= 0 && stop_ >= n)) Forget();
  // Without a trailing minus, a unit that ends the number ends it for every longer text too.
  while (stop_ < 0 && read_ < n) {
    if (ReadNumberUnit(text, read_, n, false, state_))
      ++read_;
    else
      stop_ = read_;
  }
  if (stop_ < 0) return IsWholeNumber(state_);
  // A minus sign is the only unit that a trailing minus lets through, when blanks alone follow it;
  // it changes nothing that the final test reads.
  if (!trailingMinus || !IsMinus(text[stop_])) return false;
  // For "12-" stop_ is 2 and blanksEnd_ becomes 3. "12- " moves it to 4, and in "12- 7" the 7 sets
  // unitAfterMinus_, so longer texts are refused without looking further.
  if (blanksEnd_ <= stop_) blanksEnd_ = stop_ + 1;
  while (!unitAfterMinus_ && blanksEnd_ < n) {
    if (text[blanksEnd_] != kBlank)
      unitAfterMinus_ = true;
    else
      ++blanksEnd_;
  }
  return !unitAfterMinus_ && IsWholeNumber(state_);
}

bool IsNumberTextIgnoringBlanks(const char16_t* text, int32_t length, bool trailingMinus) {
  if (!text || length <= 0) return false;
  std::vector<char16_t> copy;
  copy.reserve(size_t(length));
  int32_t blanks = 0;
  bool point = false;
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] == kBlank) {
      ++blanks;
      continue;
    }
    if (text[i] == kPoint) {
      if (point) return false;
      point = true;
    }
    copy.push_back(text[i]);
  }
  if (blanks == 0) return false;
  // A text of blanks alone leaves an empty copy, which IsNumberText refuses as an empty range. The
  // leading-zero test sees the joined units, so "0 5" fails as "05".
  return IsNumberText(copy.data(), 0, int32_t(copy.size()), trailingMinus);
}

bool IsSignAndSeparatorValid(const char16_t* text, int32_t first, int32_t end, bool trailingMinus) {
  if (!text || first < 0 || first >= end) return false;
  const char16_t separator = Options.bEuropNumbers ? kComma : kPoint;
  int32_t at = -1;
  for (int32_t i = first; i < end; ++i) {
    const char16_t c = text[i];
    if (IsMinus(c) && !trailingMinus) {
      // A minus may be the first or second unit, as in "-5.0" or "(-5.0)", and something other
      // than a blank must follow it.
      if (i > first + 1) return false;
      bool more = false;
      for (int32_t k = i + 1; k < end; ++k)
        if (text[k] != kBlank) more = true;
      if (!more) return false;
    }
    if (c == separator) {
      if (at > first) return false;
      at = i;
    }
  }
  return at >= first;
}

int8_t IsDateText(const char16_t* text, int32_t length, uint8_t& yearDigits) {
  if (!text) return 0;
  while (length > 0 && text[length - 1] == kBlank) --length;
  // The shortest date is "1/2/99" and the longest "12/25/1999"; six units also keep the slash
  // tests below, which reach index 5, inside the text.
  if (length < 6 || length > 10) return 0;
  int32_t s1;
  if (text[2] == kSlash)
    s1 = 2;
  else if (text[1] == kSlash)
    s1 = 1;
  else
    return 0;
  int32_t s2;
  if (s1 + 3 < length && text[s1 + 3] == kSlash)
    s2 = s1 + 3;
  else if (text[s1 + 2] == kSlash)
    s2 = s1 + 2;
  else
    return 0;
  const int32_t year = length - s2 - 1;
  if (year != 2 && year != 4) return 0;
  for (int32_t i = 0; i < length; ++i)
    if (i != s1 && i != s2 && !IsUnicodeDigit(text[i])) return 0;
  int8_t result = 1;
  // A one-digit field cannot pass 12, so only two-digit fields are tested. "25/12/1999" has
  // slashes at 2 and 5 and a first field above 12, giving 3 and four year digits; "12/25/99" gives
  // 2 from its second field.
  if (s1 == 2) {
    const char16_t d1 = text[0], d2 = text[1];
    if (d1 > u'3' || (d1 == u'3' && d2 > u'1')) return 0;
    if (d1 > u'1' || (d1 == u'1' && d2 > u'2')) result = 3;
  }
  if (s2 == s1 + 3) {
    const char16_t e1 = text[s1 + 1], e2 = text[s1 + 2];
    if (e1 > u'3' || (e1 == u'3' && e2 > u'1')) return 0;
    if (e1 > u'1' || (e1 == u'1' && e2 > u'2')) return 2;
  }
  if (result == 3) yearDigits = uint8_t(year);
  return result;
}

bool IsBetween(double x, double a, double b) {
  if (std::isnan(x)) return false;
  return std::min(a, b) <= x && x <= std::max(a, b);
}
