#pragma once
// Numbers as PDF files write them. Every number read from a file goes through here, so that the
// result never depends on the process locale and never overflows.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace folio {

// Integer value of a number's text as the C runtime's atoi reads it: leading white space, an
// optional sign, then decimal digits up to the first other character; anything else reads as 0.
// Values outside the 32-bit range saturate to INT32_MIN / INT32_MAX.
int32_t PdfInteger(std::string_view text);

// Real value of a number's text as strtod reads it in the "C" locale (the point is the decimal
// separator whatever LC_NUMERIC says): sign, digits, optional fraction and exponent.
// Text that is not a number reads as 0.0.
double PdfReal(std::string_view text);

// Same as PdfInteger for a zero-terminated buffer.
inline int32_t PdfInteger(const char* text) { return text ? PdfInteger(std::string_view(text)) : 0; }

}  // namespace folio
