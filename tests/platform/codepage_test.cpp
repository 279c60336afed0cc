// The library's code page conversions: UTF-8 to UTF-16 replaces what is not UTF-8, one U+FFFD per
// byte that cannot begin or continue a character.
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include "platform/bstr.h"

using namespace folio::platform;

TEST(CodePage, Utf8ToUtf16ReplacesMalformedBytes) {
  const struct {
    const char* what;
    std::string in;
    std::u16string out;
  } cases[] = {
      {"ASCII", "a/b.pdf", u"a/b.pdf"},
      {"two, three and four bytes", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", u"\u00E9\u4E2D\U0001F600"},
      {"a lone continuation byte", "a\x80z", u"a\uFFFDz"},
      {"Latin-1 bytes", "caf\xE9", u"caf\uFFFD"},
      {"a sequence cut short", "\xE4\xB8", u"\uFFFD\uFFFD"},
      {"an overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"an encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Utf8ToUtf16(c.in), c.out);
  }
}

TEST(CodePage, RoundTripOfEveryScalarValueRange) {
  std::u16string text;
  // The edges of the UTF-8 lengths: one byte ends at U+007F, two at U+07FF, three at U+FFFF, four
  // at U+10FFFF. U+D7FF and U+E000 stand on either side of the surrogates, which are not scalar
  // values.
  for (char32_t c : {U'\u0001', U'\u007F', U'\u0080', U'\u07FF', U'\u0800', U'\uD7FF', U'\uE000', U'\uFFFF',
                     U'\U00010000', U'\U0010FFFF'}) {
    if (c < 0x10000) {
      text += char16_t(c);
    } else {
      // Past U+FFFF the offset from 0x10000 has 20 bits, ten for each surrogate: U+10FFFF leaves
      // 0xFFFFF, which gives 0xDBFF, then 0xDFFF.
      text += char16_t(0xD800 + ((c - 0x10000) >> 10));
      text += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
}

TEST(Bstr, CountsBytesAndEndsInTwoZeroBytes) {
  BstrHolder odd(SysAllocStringByteLen("abc", 3));
  EXPECT_EQ(SysStringByteLen(odd.get()), 3u);
  // Counted in whole UTF-16 units: 3 bytes halve to 1, and the odd byte shows only in the byte
  // length.
  EXPECT_EQ(SysStringLen(odd.get()), 1u);
  // The terminator starts right after the third byte, at an odd offset, so it is read byte by
  // byte.
  EXPECT_EQ(reinterpret_cast<const char*>(odd.get())[3], 0);
  EXPECT_EQ(reinterpret_cast<const char*>(odd.get())[4], 0);
  BstrHolder wide(SysAllocString(u"\u00E9t\u00E9"));
  EXPECT_EQ(SysStringLen(wide.get()), 3u);
  EXPECT_EQ(wide.get()[3], u'\0');
  // A null BSTR counts as an empty string: length 0, and freeing it does nothing.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
}
