#pragma once
// Small character and text tests shared by the reader, the text-item builder and the layout. Texts
// are UTF-16 units addressed by index; a range is [first, end). A blank is U+0020 only; the minus
// signs are U+002D and U+00AD.
#include <cstdint>

// Value of a hexadecimal digit: 0-9 for '0'-'9', 10-15 for 'a'-'f' and 'A'-'F', -1 otherwise.
int32_t HexDigitValue(uint8_t c);

// A decimal digit of any script (the ten digits of every decimal-digit block of the basic plane,
// and the superscripts one, two and three), as the wide-character digit test of the platform the
// converter was made for answers; the C library here knows only 0-9.
bool IsUnicodeDigit(char16_t c);

// A letter of the basic plane (any of the letter categories), and a lower-case letter; from our own
// tables (letter_tables.cpp), never the C library's classes, which follow the process's locale.
bool IsUnicodeLetter(char16_t c);
bool IsUnicodeLowerCase(char16_t c);

// U+0024, U+00A2-U+00A5 and U+20A0-U+20B5.
bool IsCurrencySymbol(char16_t c);

// A character that East Asian text sets a full em wide (Hangul jamo and syllables, CJK radicals,
// punctuation, kana, ideographs, Yi, compatibility ideographs, vertical and fullwidth forms): the
// wide and fullwidth classes of the basic plane.
bool IsEastAsianWide(char16_t c);

// A full-width closing mark (，。、；：！？． and the closing parenthesis and brackets 〉》」』】): it
// inks only the left half of its em, and Chinese and Japanese typesetting may hang it past the
// right edge of the text.
bool IsClosingFullWidthMark(char16_t c);

// A character of the writing that sets words with no blank between them: Han ideographs (every
// plane), kana, Bopomofo, CJK strokes and radicals, CJK, vertical and fullwidth punctuation and
// forms, halfwidth katakana. Hangul is not among them: Korean separates its words with blanks.
bool IsWrittenWithoutBlanks(char32_t c);

// Whether the text `after` (m units) stands edge to edge with the text `before` (n units) that it
// follows: the character that ends one and the character that begins the other are both of the
// writing that sets no blanks (IsWrittenWithoutBlanks), so that no gap between them is a word
// space. Surrogate pairs count as their character; a high surrogate with no low one after it (a
// glyph's units arrive one at a time) counts as a character of the ideograph planes 2 and 3
// when it leads into them.
bool SetEdgeToEdge(const char16_t* before, int32_t n, const char16_t* after, int32_t m);

// Whether [first, end) reads as a number: digits with blanks, minus signs, points, commas, currency
// symbols, parentheses and a percent sign. No-break spaces in the range are turned into blanks.
// `trailingMinus` lets a minus sign follow the digits when only blanks come after it.
bool IsNumberText(char16_t* text, int32_t first, int32_t end, bool trailingMinus);

// What IsNumberText has read of a text so far.
struct NumberReading {
  bool digit = false, percent = false, point = false, open = false, close = false;
  int32_t digits = 0;
};

// IsNumberText(text, 0, n, trailingMinus) for a text that grows at its end while it is asked about
// (an item being built, asked at every glyph): each unit is read once, not once per question. The
// units already read must not change between questions; Forget when they may have.
class C_NumberTextScan {
 public:
  bool IsNumber(char16_t* text, int32_t n, bool trailingMinus);
  void Forget() { *this = C_NumberTextScan(); }

 private:
  NumberReading state_;         // of units [0, read_)
  int32_t read_ = 0;
  int32_t stop_ = -1;           // the unit no number goes on with (read_ then stays there), or -1
  int32_t blanksEnd_ = 0;       // units after stop_ up to here are blanks
  bool unitAfterMinus_ = false; // a unit other than a blank follows stop_
};

// Whether a text holding blanks reads as a number once its blanks are left out (false when it has
// none). The text is not changed.
bool IsNumberTextIgnoringBlanks(const char16_t* text, int32_t length, bool trailingMinus);

// Whether [first, end) has a decimal separator (a comma with European numbers, else a point) that
// no second separator follows, and minus signs only where a number may have them.
bool IsSignAndSeparatorValid(const char16_t* text, int32_t first, int32_t end, bool trailingMinus);

// Whether the text is a slash date (d/m/y or m/d/y, one or two digits per field, 2 or 4 year
// digits): 0 no, 1 yes, 2 the second field is a day above 12, 3 the first field is a day above 12
// (then `yearDigits` gets 2 or 4; otherwise it is not written).
int8_t IsDateText(const char16_t* text, int32_t length, uint8_t& yearDigits);

// min(a, b) <= x <= max(a, b); false for a not-a-number x.
bool IsBetween(double x, double a, double b);
