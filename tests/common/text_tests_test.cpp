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

// The whole-text reading as it was before it learned to read a growing text once: the reference
// for the scan and for the reading built from the same steps.
bool ReferenceNumberText(char16_t* text, int32_t first, int32_t end, bool trailingMinus) {
  auto isMinus = [](char16_t c) { return c == 0x2D || c == 0xAD; };
  auto isAscii = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  if (!text || first < 0 || first >= end) return false;
  const int32_t n = end - first;
  if (n >= 2 && text[first] == u'0' && isAscii(text[first + 1]) && (n == 2 || isAscii(text[first + 2])))
    return false;
  bool digit = false, percent = false, point = false, open = false, close = false, afterMinus = false;
  int32_t digits = 0;
  for (int32_t i = first; i < end; ++i) {
    if (text[i] == 0xA0) text[i] = u' ';
    const char16_t c = text[i];
    const bool isDigit = IsUnicodeDigit(c), minus = isMinus(c), currency = IsCurrencySymbol(c);
    if (!(isDigit || c == u'%' || c == u' ' || minus || c == u'.' || c == u',' || currency || c == u'(' ||
          c == u')'))
      return false;
    if (minus) {
      afterMinus = true;
      for (int32_t k = i + 1; k < end; ++k)
        if (text[k] != u' ') {
          afterMinus = false;
          break;
        }
    }
    if ((isDigit || c == u'(') && (close || percent)) return false;
    if ((minus || currency || c == u'(') && (digit || open)) {
      const bool currencyAfterParen = currency && open && i == 1;
      if (!currencyAfterParen && !(trailingMinus && afterMinus)) return false;
    }
    if (isDigit) digit = true;
    if (c == u'%') percent = true;
    if (c == u'.') {
      if (point && !Options.bEuropNumbers) return false;
      point = true;
    }
    if (c == u'(') open = true;
    if (c == u')') close = true;
    if (isDigit) ++digits;
  }
  if (digits > 15 && !point) return false;
  return digits > 0;
}

// Every text of up to five units over the units that matter to a number (and a letter), grown one
// unit at a time and asked about at every length, with the trailing minus allowed or not in four
// patterns over the lengths: the scan, and the whole-text reading, answer as the reference does and
// leave the same text (no-break spaces turned into blanks as far as the reading went).
TEST(TextTests, NumberScanOfGrowingTextAnswersAsTheWholeTextReading) {
  const std::u16string units = u"10 -.()%$\u00A0a";
  const int32_t kLength = 5;
  int32_t combinations = 1;
  for (int32_t k = 0; k < kLength; ++k) combinations *= int32_t(units.size());
  int32_t mismatches = 0;
  for (const bool europ : {false, true}) {
    EuropNumbers europNumbers(europ);
    for (int32_t code = 0; code < combinations; ++code) {
      std::u16string full;
      for (int32_t k = 0, rest = code; k < kLength; ++k, rest /= int32_t(units.size()))
        full += units[size_t(rest % int32_t(units.size()))];
      for (int32_t pattern = 0; pattern < 4; ++pattern) {
        std::u16string scanned(size_t(kLength), u'\0'), reference(size_t(kLength), u'\0');
        C_NumberTextScan scan;
        for (int32_t n = 1; n <= kLength; ++n) {
          scanned[size_t(n - 1)] = reference[size_t(n - 1)] = full[size_t(n - 1)];
          const bool trailing = pattern < 2 ? pattern == 1 : (n + pattern) % 2 == 0;
          std::u16string whole = reference;
          const bool expected = ReferenceNumberText(reference.data(), 0, n, trailing);
          const bool got = scan.IsNumber(scanned.data(), n, trailing);
          const bool wholeGot = IsNumberText(whole.data(), 0, n, trailing);
          if (got != expected || wholeGot != expected || scanned != reference || whole != reference) {
            if (++mismatches <= 5)
              ADD_FAILURE() << "text " << std::string(full.begin(), full.end()) << " length " << n << " trailing "
                            << trailing << " europ " << europ << ": expected " << expected << ", scan " << got
                            << ", whole " << wholeGot;
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Longer texts where the answer turns late: past fifteen digits, a point far on, a minus that a
// long run of blanks follows and then a digit.
TEST(TextTests, NumberScanOfLongGrowingTexts) {
  const std::u16string texts[] = {
      std::u16string(40, u'7'),
      std::u16string(30, u'7') + u"." + std::u16string(10, u'1'),
      u"12-" + std::u16string(50, u' ') + u"3",
      u"(5" + std::u16string(20, u'\u00A0') + u")%",
  };
  for (const std::u16string& full : texts) {
    std::u16string scanned(full.size(), u'\0'), reference(full.size(), u'\0');
    C_NumberTextScan scan;
    for (int32_t n = 1; n <= int32_t(full.size()); ++n) {
      scanned[size_t(n - 1)] = reference[size_t(n - 1)] = full[size_t(n - 1)];
      const bool trailing = n % 3 != 0;
      ASSERT_EQ(scan.IsNumber(scanned.data(), n, trailing), ReferenceNumberText(reference.data(), 0, n, trailing))
          << "length " << n;
      ASSERT_EQ(scanned, reference) << "length " << n;
    }
  }
}

// Each unit is read once: a unit changed behind the scan's back is not read again (which is why
// whoever changes units already read makes it forget), and a question about a longer text reads
// only the new units. A shorter text is read again by itself.
TEST(TextTests, NumberScanReadsEachUnitOnce) {
  std::u16string t = u"12345a";
  C_NumberTextScan scan;
  EXPECT_TRUE(scan.IsNumber(t.data(), 4, false));
  t[0] = u'x';
  EXPECT_TRUE(scan.IsNumber(t.data(), 5, false));
  scan.Forget();
  EXPECT_FALSE(scan.IsNumber(t.data(), 5, false));
  t[0] = u'1';
  scan.Forget();
  EXPECT_FALSE(scan.IsNumber(t.data(), 6, false));
  EXPECT_TRUE(scan.IsNumber(t.data(), 5, false));  // cut before the letter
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

TEST(TextTests, WrittenWithoutBlanks) {
  struct Case {
    char32_t c;
    bool unbroken;
  };
  // Han, kana and their punctuation set words edge to edge; Hangul (syllables, jamo, compatibility
  // and halfwidth jamo) and Latin take blanks between words.
  const std::vector<Case> cases = {
      {U'A', false},    {0x00E9, false},  {0x4E2D, true},  {0x3007, true},  {0x3002, true},   {0x3001, true},
      {0x306B, true},   {0x30C3, true},   {0xFF0C, true},  {0xFF61, true},  {0xFF9F, true},   {0xFFA0, false},
      {0xAC00, false},  {0xD55C, false},  {0x1100, false}, {0x3131, false}, {0x3190, true},   {0x20B9F, true},
      {0x2CEB0, true},  {0x1F600, false}, {0x2014, false}, {0x2E7F, false}, {0xF900, true},   {0x1B001, true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWrittenWithoutBlanks(c.c), c.unbroken) << std::hex << uint32_t(c.c);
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
