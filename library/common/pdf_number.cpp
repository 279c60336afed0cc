#include "common/pdf_number.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace folio {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int32_t PdfInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  const int64_t limit = negative ? -int64_t(std::numeric_limits<int32_t>::min()) : std::numeric_limits<int32_t>::max();
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value >= limit) {
      value = limit;
      // keep consuming digits: the value is saturated either way
    }
  }
  return static_cast<int32_t>(negative ? -value : value);
}

double PdfReal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // from_chars takes no leading '+' and no '.5'-style leading point trouble: it accepts ".5".
  std::string_view rest = text.substr(i);
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) return 0.0;
  double value = 0.0;
  auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // strtod gives HUGE_VAL for an overflow and 0 for an underflow; tell them apart by the exponent sign.
    bool tiny = false;
    for (const char* p = rest.data(); p < result.ptr; ++p)
      if ((*p == 'e' || *p == 'E') && p + 1 < result.ptr && p[1] == '-') tiny = true;
    value = tiny ? 0.0 : HUGE_VAL;
  } else if (result.ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

}  // namespace folio
