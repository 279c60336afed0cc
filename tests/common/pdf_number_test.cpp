/*
 * Checks that PDF number text is read leniently and clamped at the limits, that reals ignore the
 * process's decimal comma, and that hex digits are told apart over the whole byte range.
 */
#include "common/pdf_number.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/text_tests.h"
#include "fixtures/decimal_comma_locale.h"

using folio::PdfInteger;
using folio::PdfReal;

// Reading stops at the first character that cannot continue an integer, so "1e3" gives 1 and "-.5"
// gives 0. 4294967292 tells clamping from 32-bit wraparound, which would give -4.
TEST(PdfNumber, IntegerReadsLikeTheCRuntime) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"12", 12},          {"-7", -7},         {"+3", 3},         {"  42", 42},    {"1.9", 1},
      {"-.5", 0},          {"1e3", 1},         {"abc", 0},        {"", 0},         {"12abc", 12},
      {"2147483647", INT32_MAX}, {"2147483648", INT32_MAX}, {"99999999999999999999", INT32_MAX},
      {"-2147483648", INT32_MIN}, {"-2147483649", INT32_MIN}, {"4294967292", INT32_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(PdfInteger(c.text), c.value) << c.text;
}

TEST(PdfNumber, RealReadsAPointUnderADecimalCommaLocale) {
  ASSERT_TRUE(folio::test::SwitchToDecimalCommaLocale()) << "cannot make a decimal-comma locale";
  // Without a comma in force, the cases below would pass even for a locale-dependent reader.
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"1.5", 1.5}, {"-.5", -0.5}, {"3.", 3.0}, {"12", 12.0}, {"+0.25", 0.25}, {"1e3", 1000.0},
               {"x", 0.0},   {"-", 0.0},    {"1,5", 1.0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(PdfReal(c.text), c.value) << c.text;
  // The numeric locale is process-wide, so a comma left set would reach later tests.
  std::setlocale(LC_NUMERIC, "C");
}

TEST(PdfNumber, RealOverflowSaturates) {
  EXPECT_EQ(PdfReal("1e999"), HUGE_VAL);
  EXPECT_EQ(PdfReal("1e-999"), 0.0);
}

TEST(TextTests, HexDigitValue) {
  // Covers the neighbours of each range too: '/', ':', '@', 'G', '`' and 'g' must give -1.
  for (int c = 0; c < 256; ++c) {
    int expected = -1;
    if (c >= '0' && c <= '9') expected = c - '0';
    if (c >= 'a' && c <= 'f') expected = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') expected = c - 'A' + 10;
    EXPECT_EQ(HexDigitValue(uint8_t(c)), expected) << c;
  }
}
