#pragma once
// Real-to-integer conversions of the forms runtime: the nearest integer, an exact half going to the
// even neighbour, and a value that does not fit the target width is an overflow error, never a wrap.
#include <cstdint>

namespace folio::forms {

// 32-bit target. Throws FormsError(Overflow) outside -2147483648..2147483647 or for NaN.
int32_t RoundToLong(double value);

// 16-bit target. Throws FormsError(Overflow) outside -32768..32767 or for NaN.
int16_t RoundToInteger(double value);

// A whole number narrowed to 16 bits; throws FormsError(Overflow) when it does not fit.
int16_t NarrowToInteger(int64_t value);

// 32-bit sum and difference of pixel coordinates; an overflow is the runtime's overflow error.
int32_t CheckedAdd(int32_t a, int32_t b);

}  // namespace folio::forms
