#include "platform/rounding.h"

#include <cfenv>
#include <cmath>
#include <limits>

#include "platform/forms_error.h"

namespace folio::forms {

namespace {

double RoundHalfEven(double value) {
  // nearbyint follows the current rounding mode; the runtime's conversions always round to nearest
  // even, so the mode is set for the call and put back.
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(value);
  std::fesetround(saved);
  return r;
}

[[noreturn]] void ThrowOverflow() { throw FormsError(FormsErrorCode::Overflow, "Overflow"); }

}  // namespace

int32_t RoundToLong(double value) {
  const double r = RoundHalfEven(value);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) ThrowOverflow();
  return static_cast<int32_t>(r);
}

int16_t RoundToInteger(double value) {
  const double r = RoundHalfEven(value);
  if (!(r >= -32768.0 && r <= 32767.0)) ThrowOverflow();
  return static_cast<int16_t>(r);
}

int16_t NarrowToInteger(int64_t value) {
  if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max()) ThrowOverflow();
  return static_cast<int16_t>(value);
}

int32_t CheckedAdd(int32_t a, int32_t b) {
  int32_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) ThrowOverflow();
  return r;
}

}  // namespace folio::forms
