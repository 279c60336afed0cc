#include "common/text_tests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/conversion_options.h"

namespace {

// Sets the European-number switch for one test and puts it back afterwards.
struct EuropNumbers {
  explicit EuropNumbers(bool on) : saved(Options.bEuropNumbers) { Options.bEuropNumbers = on; }
  ~EuropNumbers() { Options.bEuropNumbers = saved; }
  bool saved;
};

struct NumberCase {
  std::u16string text;
  bool trailingMinus;
  bool europ;
  bool expected;
};

TEST(TextTests, NumberTextTable) {
  const NumberCase cases[] = {
      {u"1,234.56", false, false, true},  {u"1.234.567", false, false, false}, {u"1.234.567", false, true, true},
      {u"05", false, false, false},       {u"012", false, false, false},       {u"0.5", false, false, true},
      {u"05.5", false, false, true},      {u"(12)", false, false, true},       {u"12)", false, false, true},
      {u"12(", false, false, false},      {u"($12)", false, false, true},      {u"$12", false, false, true},
      {u"12$", false, false, false},      {u"12-", true, false, true},         {u"12-", false, false, false},
      {u"12 - ", true, false, true},      {u"-12", false, false, true},        {u"12%", false, false, true},
      {u"12%3", false, false, false},     {u"1234567890123456", false, false, false},
      {u"1234567890123456.0", false, false, true},
      {u"", false, false, false},         {u"abc", false, false, false},       {u" ", false, false, false},
      // Digits of other scripts count, as on the platform the tests were first made for.
      {u"\uFF11\uFF12", false, false, true}, {u"\u0661\u0662\u0663", false, false, true},
      {u"\u00B2", false, false, true},
  };
  for (const NumberCase& c : cases) {
    EuropNumbers europ(c.europ);
    std::u16string t = c.text;
    EXPECT_EQ(IsNumberText(t.data(), 0, int32_t(t.size()), c.trailingMinus), c.expected)
        << std::string(c.text.begin(), c.text.end());
  }
}

TEST(TextTests, NumberTextTurnsNoBreakSpacesIntoBlanks) {
  std::u16string t = u"1\u00A0" u"234";
  EXPECT_TRUE(IsNumberText(t.data(), 0, int32_t(t.size()), false));
  EXPECT_EQ(t, u"1 234");
}

TEST(TextTests, NumberTextIgnoringBlanks) {
  EuropNumbers europ(true);
  const std::u16string a = u"1 234", b = u"1234", c = u"1 2.3.4";
  EXPECT_TRUE(IsNumberTextIgnoringBlanks(a.data(), int32_t(a.size()), false));
  EXPECT_FALSE(IsNumberTextIgnoringBlanks(b.data(), int32_t(b.size()), false));
  EXPECT_FALSE(IsNumberTextIgnoringBlanks(c.data(), int32_t(c.size()), false));
}

TEST(TextTests, SignAndSeparatorTable) {
  const NumberCase cases[] = {
      {u"12.5", false, false, true},  {u"125", false, false, false}, {u"-12.5", false, false, true},
      {u"1.2.3", false, false, false}, {u"12.5-", false, false, false}, {u"12.5-", true, false, true},
      {u"12,5", false, true, true},   {u"12.5", false, true, false},  {u"", false, false, false},
  };
  for (const NumberCase& c : cases) {
    EuropNumbers europ(c.europ);
    EXPECT_EQ(IsSignAndSeparatorValid(c.text.data(), 0, int32_t(c.text.size()), c.trailingMinus), c.expected)
        << std::string(c.text.begin(), c.text.end()) << (c.europ ? " european" : "");
  }
}

TEST(TextTests, DateTable) {
  struct Case {
    std::u16string text;
    int expected;
    int yearDigits;  // what the out argument holds afterwards (it starts at 99)
  };
  const Case cases[] = {
      {u"12/31/2009", 2, 99}, {u"31/12/2009", 3, 4}, {u"1/2/09", 1, 99},    {u"32/01/2009", 0, 99},
      {u"12/31/09   ", 2, 99}, {u"12-31-2009", 0, 99}, {u"1/2/9", 0, 99},   {u"12/31/200", 0, 99},
      {u"31/12/09", 3, 2},
  };
  for (const Case& c : cases) {
    uint8_t year = 99;
    EXPECT_EQ(IsDateText(c.text.data(), int32_t(c.text.size()), year), c.expected)
        << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(year, c.yearDigits) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(TextTests, EastAsianWide) {
  struct Case {
    char16_t c;
    bool wide;
  };
  const std::vector<Case> cases = {
      {u'A', false},  {0x00E9, false}, {0x30A2, true},  {0x4E2D, true},  {0xAC00, true}, {0xD7A4, false},
      {0x3000, true}, {0xFF01, true},  {0xFF61, false}, {0x1100, true},  {0x2E7F, false}, {0xFFE6, true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsEastAsianWide(c.c), c.wide) << std::hex << int(c.c);
}

TEST(TextTests, CurrencyBetweenAndHex) {
  EXPECT_TRUE(IsCurrencySymbol(0x20AC));
  EXPECT_FALSE(IsCurrencySymbol(0x20B6));
  EXPECT_FALSE(IsCurrencySymbol(0xA1));
  EXPECT_TRUE(IsCurrencySymbol(u'$'));
  EXPECT_TRUE(IsBetween(5, 10, 0));
  EXPECT_TRUE(IsBetween(10, 10, 0));
  EXPECT_FALSE(IsBetween(10.0001, 10, 0));
  EXPECT_FALSE(IsBetween(0.0 / 0.0, 10, 0));
  EXPECT_EQ(HexDigitValue('g'), -1);
  EXPECT_EQ(HexDigitValue('F'), 15);
}

}  // namespace
