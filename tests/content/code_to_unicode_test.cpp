#include "content/code_to_unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "content/cid_to_unicode.h"
#include "content/glyph_names.h"

namespace {

// A simple font's 256 encoding names as the font loader takes them from an encoding table: the
// first name with each code.
std::array<const char*, 256> EncodingNames(const GlyphNameTable* table) {
  std::array<const char*, 256> names{};
  for (int code = 0; code < 256; ++code) {
    const char* name = nullptr;
    if (GlyphNameTable::ReverseLookup(table, uint16_t(code), name)) names[size_t(code)] = name;
  }
  return names;
}

std::u16string Convert(const C_PDF_FontCodeSource& font, std::vector<uint8_t> bytes, int32_t codeLength = 1) {
  char16_t out[kCMapMaxUnits];
  int32_t n = -1;
  GlyphCodeToUnicode(font, bytes.data(), int32_t(bytes.size()), codeLength, out, n);
  EXPECT_GE(n, 0);
  return std::u16string(out, size_t(n < 0 ? 0 : n));
}

TEST(GlyphCodeToUnicode, SimpleFontEncodings) {
  struct Font {
    const char* label;
    const GlyphNameTable* encoding;
    const char* face;
    std::vector<std::pair<uint8_t, char16_t>> codes;  // 0: nothing
  } fonts[] = {
      {"WinAnsi", &g_winAnsiEncoding, "Arial",
       {{0x41, u'A'}, {0x80, u'€'}, {0x93, u'“'}, {0x96, u'–'}, {0xA0, 0x00A0}, {0xAD, 0x00AD}, {0xE9, u'é'},
        {0x27, u'\''}, {0x60, u'`'}, {0x81, 0}, {0x8D, 0}}},
      {"MacRoman", &g_macRomanEncoding, "Times New Roman",
       {{0x8E, u'é'}, {0xD2, u'“'}, {0xDE, 0xFB01}, {0xDB, u'¤'}, {0xCA, 0x00A0}, {0xA5, u'•'}, {0xF5, u'ı'}}},
      {"Standard", &g_standardEncoding, "Times New Roman",
       {{0x27, u'’'}, {0x60, u'‘'}, {0xAE, 0xFB01}, {0xE1, u'Æ'}, {0xD0, u'—'}, {0xC1, u'`'}, {0x7F, 0}}},
      {"Symbol", &g_symbolEncoding, "Symbol",
       {{0x41, 0xF041}, {0x61, 0xF061}, {0xA0, 0x20AC}, {0xF0, 0xF0F0}, {0x20, 0xF020}}},
      {"Symbol names elsewhere", &g_symbolEncoding, "Arial",
       {{0x41, u'Α'}, {0x61, u'α'}, {0xA5, u'∞'}, {0xA0, 0x20AC}}},
      {"ZapfDingbats", &g_zapfDingbatsEncoding, "ZapfDingbats",
       {{0x21, 0x2701}, {0x25, 0x260E}, {0x80, 0xF8D7}, {0x8D, 0xF8E4}, {0xAC, 0x2460}, {0x20, u' '}}},
  };
  for (const Font& f : fonts) {
    SCOPED_TRACE(f.label);
    std::array<const char*, 256> names = EncodingNames(f.encoding);
    C_PDF_FontCodeSource font;
    font.kind = 2;
    font.encodingNames = names.data();
    font.faceName = f.face;
    for (auto [code, unit] : f.codes)
      EXPECT_EQ(Convert(font, {code}), unit ? std::u16string(1, unit) : std::u16string()) << int(code);
  }
}

TEST(GlyphCodeToUnicode, GlyphNamesAndTheirFallbacks) {
  std::array<const char*, 256> differences{};
  differences[0x41] = "A";
  differences[0x42] = "C0065";      // decimal code in the name
  differences[0x43] = "Cabcd";      // not a number: the byte itself
  differences[0x44] = ".notdef";
  differences[0x45] = "Delta";
  differences[0x46] = "mu";
  differences[0x47] = "a1";
  differences[0x48] = "unknownglyph";
  differences[0x49] = "C0000";      // zero is no value
  differences[0x4A] = "approxnotequal";
  differences[0x4B] = "uni0028.alt1";
  differences[0x4C] = "C00651";     // six characters
  // Names made of the character's number.
  differences[0x4D] = "uni0053";
  differences[0x4E] = "uni00410042";  // two characters
  differences[0x4F] = "u1F600";       // beyond one unit: a surrogate pair
  differences[0x51] = "uni004";       // too short: the byte
  differences[0x52] = "uniD800";      // a surrogate: the byte
  differences[0x53] = "u00E9";
  differences[0x54] = "uni00e9";      // lower-case digits: the byte
  differences[0x55] = "uni0041_uni0042.sc";
  // The standard rules: the suffix after the first period dropped, ligature parts each read.
  differences[0x56] = "one.lf";
  differences[0x57] = "three.osf.alt";
  differences[0x58] = "f_f_i";
  differences[0x59] = "uni0041";
  differences[0x5A] = "f_uni00E9_nothing";  // a part that names nothing gives nothing
  differences[0x5B] = ".lf";                // nothing before the period: the byte
  C_PDF_FontCodeSource font;
  font.kind = 8;
  font.differencesNames = differences.data();
  font.faceName = "Arial";
  const struct {
    uint8_t code;
    std::u16string units;
  } cases[] = {
      {0x41, u"A"}, {0x42, u"A"},     {0x43, u"C"},      {0x44, u""},  {0x45, u"Δ"}, {0x46, u"µ"},
      {0x47, u"✁"}, {0x48, u"H"},     {0x49, u"I"},      {0x4A, u"≆"}, {0x4B, u"\uE004"},
      {0x4C, u"L"}, {0x7F, u""},      {0x50, u"P"},  // no name at all: the byte
      {0x4D, u"S"}, {0x4E, u"AB"},    {0x4F, u"\U0001F600"}, {0x51, u"Q"}, {0x52, u"R"}, {0x53, u"é"},
      {0x54, u"T"}, {0x55, u"AB"},    {0x56, u"1"},      {0x57, u"3"}, {0x58, u"ffi"}, {0x59, u"A"},
      {0x5A, u"fé"}, {0x5B, u"["},
  };
  for (const auto& c : cases) EXPECT_EQ(Convert(font, {c.code}), c.units) << int(c.code);
  // Differences names come before the encoding's.
  std::array<const char*, 256> encoding = EncodingNames(&g_winAnsiEncoding);
  font.encodingNames = encoding.data();
  EXPECT_EQ(Convert(font, {0x41}), u"A");
  EXPECT_EQ(Convert(font, {0x80}), u"€");
}

// A font whose names only number their codes reads each code as itself; the same names in a
// font that has other names keep their dingbat meaning.
TEST(GlyphCodeToUnicode, NamesThatNumberTheirCodesGiveTheCodes) {
  std::array<const char*, 256> differences{};
  differences[0x41] = "a65";
  differences[0x49] = "a73";
  C_PDF_FontCodeSource font;
  font.kind = 4;
  font.differencesNames = differences.data();
  font.faceName = "Times New Roman";
  font.namesNumberCodes = true;
  EXPECT_EQ(Convert(font, {0x41}), u"A");
  EXPECT_EQ(Convert(font, {0x49}), u"I");
  font.namesNumberCodes = false;
  EXPECT_EQ(Convert(font, {0x49}), u"\u25A0");
}

TEST(GlyphCodeToUnicode, ToUnicodeComesFirstAndControlCodesAreStripped) {
  const std::string text = "1 beginbfchar <41> <0009> endbfchar 2 beginbfrange <42> <42> <007F0062> "
                           "<43> <43> <0063> endbfrange";
  C_PDF_ToUnicodeCMap toUnicode;
  ASSERT_TRUE(ParseToUnicodeCMap(&toUnicode, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())));
  std::array<const char*, 256> names{};
  names[0x41] = "Z";
  C_PDF_FontCodeSource font;
  font.kind = 2;
  font.toUnicode = &toUnicode;
  font.differencesNames = names.data();
  font.faceName = "Arial";
  EXPECT_EQ(Convert(font, {0x41}), u"Z");   // the tab is stripped, so the glyph name is tried
  EXPECT_EQ(Convert(font, {0x42}), u"b");   // U+007F removed, the rest kept
  EXPECT_EQ(Convert(font, {0x43}), u"c");
  font.faceName = "Wingdings 2";
  EXPECT_EQ(Convert(font, {0x41}), u"\t");  // Wingdings faces keep control codes
  EXPECT_EQ(Convert(font, {0x42}), u"\u007Fb");
  font.faceName = "Arial";
  font.kind = 1;
  EXPECT_EQ(Convert(font, {0x41}), u"");    // a Type 0 font does not go on to glyph names
}

// Symbol fonts name glyphs that readers find only in the font's private-use row: their codes are
// read as the standard characters of the Symbol encoding, whether a glyph name or a ToUnicode map
// gives the private-use unit; dingbats and other fonts keep what they map to.
TEST(GlyphCodeToUnicode, SymbolFontsGiveStandardCharacters) {
  const struct {
    char16_t unit, standard;
  } table[] = {
      {0xF0B7, 0x2022}, {0xF0B1, 0x00B1}, {0xF02B, u'+'},   {0xF03D, u'='},   {0xF020, u' '},
      {0xF061, 0x03B1}, {0xF041, 0x0391}, {0xF057, 0x03A9}, {0xF0B4, 0x00D7}, {0xF0A3, 0x2264},
      {0xF0E5, 0x2211}, {0xF0F2, 0x222B}, {0xF0E6, 0x239B}, {0xF0EA, 0x23A2}, {0xF0EF, 0x23AA}, {0xF0A0, 0x20AC},
      {0xF0F0, 0xF0F0},  // the apple has no standard character
      {0xF07F, 0xF07F},  // no glyph of the encoding
      {u'A', u'A'},      {0xF8E5, 0xF8E5}, {0x2022, 0x2022},
  };
  for (const auto& c : table) EXPECT_EQ(SymbolCharacter(c.unit), c.standard) << std::hex << int(c.unit);

  const std::string text = "1 beginbfchar <2B> <F02B> endbfchar 1 beginbfrange <3D> <3E> <F03D> endbfrange";
  C_PDF_ToUnicodeCMap toUnicode;
  ASSERT_TRUE(ParseToUnicodeCMap(&toUnicode, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())));
  std::array<const char*, 256> names{};
  names[0xB7] = "bullet";
  names[0x61] = "alpha";
  C_PDF_FontCodeSource font;
  font.kind = 2;
  font.differencesNames = names.data();
  font.faceName = "Symbol";
  font.symbolEncoded = true;
  EXPECT_EQ(Convert(font, {0xB7}), u"\u2022");  // a Symbol glyph name
  EXPECT_EQ(Convert(font, {0x61}), u"\u03B1");
  EXPECT_EQ(Convert(font, {0xB1}), u"\u00B1");  // no name: the code is the Symbol font's
  font.toUnicode = &toUnicode;
  font.faceName = "Times New Roman";  // as a Symbol font with a ToUnicode map is named
  EXPECT_EQ(Convert(font, {0x2B}), u"+");
  EXPECT_EQ(Convert(font, {0x3D}), u"=");
  EXPECT_EQ(Convert(font, {0x3E}), u">");  // F03E through the range
  font.kind = 1;
  EXPECT_EQ(Convert(font, {0x2B}), u"+");        // a Type 0 font alike
  // Another font's private-use units are its own (a Wingdings square is no Symbol club).
  font.symbolEncoded = false;
  font.faceName = "Wingdings";
  EXPECT_EQ(Convert(font, {0x2B}), u"\uF02B");
  font.kind = 2;
  font.toUnicode = nullptr;
  font.faceName = "Symbol";
  EXPECT_EQ(Convert(font, {0xB7}), u"\uF0B7");
}

// A CID is a glyph number: without a ToUnicode mapping or a collection, only the embedded
// program's own character map gives it a character; otherwise it gives none and is counted.
TEST(GlyphCodeToUnicode, Type0CodesAreNeverTheirOwnCharacters) {
  std::vector<char32_t> face(0x1235, 0);
  face[0x41] = U'\uD55C';         // 한
  face[0x1234] = U'\U00020BB7';   // beyond U+FFFF: a surrogate pair
  face[0x42] = 0xD800;             // a lone surrogate is no character
  C_PDF_CidCMap identity;
  ASSERT_TRUE(LoadNamedCMap(&identity, "Identity-H"));
  const struct {
    const char* label;
    const C_PDF_CidCMap* cmap;
    const std::vector<char32_t>* face;
    std::vector<uint8_t> code;
    int32_t length;
    std::u16string text;
  } cases[] = {
      {"no CMap, no map", nullptr, nullptr, {0x12, 0x34}, 2, u""},
      {"Identity, no map", &identity, nullptr, {0x4E, 0x2D}, 0, u""},
      {"no CMap, the program's map", nullptr, &face, {0x12, 0x34}, 2, u"\U00020BB7"},
      {"Identity, the program's map", &identity, &face, {0x00, 0x41}, 0, u"\uD55C"},
      {"a CID the program does not map", &identity, &face, {0x00, 0x43}, 0, u""},
      {"a CID past the program's map", &identity, &face, {0x40, 0x00}, 0, u""},
      {"a lone surrogate", &identity, &face, {0x00, 0x42}, 0, u""},
      {"a code cut short", nullptr, &face, {0x41}, 2, u"\uD55C"},
      {"no code of two bytes left", &identity, &face, {0x00}, 0, u""},
  };
  for (const auto& c : cases) {
    C_PDF_FontCodeSource font;
    font.kind = 1;
    font.faceName = "Batang";
    font.cidCMap = c.cmap;
    font.faceCidUnicode = c.face;
    char16_t out[kCMapMaxUnits];
    int32_t n = -1;
    bool unmapped = false;
    GlyphCodeToUnicode(font, c.code.data(), int32_t(c.code.size()), c.length, out, n, &unmapped);
    EXPECT_EQ(std::u16string(out, size_t(std::max(n, 0))), c.text) << c.label;
    EXPECT_EQ(unmapped, c.text.empty()) << c.label;
  }
  // A font with no map, collection or program of its own: its CIDs are taken as characters.
  C_PDF_FontCodeSource font;
  font.kind = 1;
  font.cidCMap = &identity;
  font.cidIsCharacter = true;
  EXPECT_EQ(Convert(font, {0x00, 0x41}, 0), u"A");
  EXPECT_EQ(Convert(font, {0xD8, 0x00}, 0), u"");  // a surrogate is no character
  font.kind = 0;
  EXPECT_EQ(Convert(font, {0x00, 0x41}, 2), u"");
  font.kind = -1;
  EXPECT_EQ(Convert(font, {0x00, 0x41}, 2), u"");
}

// Codes of Type 0 fonts: through the CID CMap to a CID, then through the ToUnicode map when it has
// the code, else through the collection's table.
TEST(GlyphCodeToUnicode, Type0CodesThroughCollections) {
  C_PDF_CidCMap eucH, rksj, identity;
  ASSERT_TRUE(LoadNamedCMap(&eucH, "EUC-H"));
  ASSERT_TRUE(LoadNamedCMap(&rksj, "90ms-RKSJ-H"));
  ASSERT_TRUE(LoadNamedCMap(&identity, "Identity-H"));
  const std::shared_ptr<const C_PDF_CidToUnicode> japan1 = CollectionCidToUnicode("Adobe", "Japan1");
  const std::shared_ptr<const C_PDF_CidToUnicode> gb1 = CollectionCidToUnicode("Adobe", "GB1");
  ASSERT_TRUE(japan1 && gb1);
  const std::string toUnicodeText =
      "1 begincodespacerange <0000> <FFFF> endcodespacerange "
      "2 beginbfrange <0100> <0102> <0061> <0200> <0201> <D840DC0B> endbfrange "
      "2 beginbfchar <0300> <D842DF9F> <0301> <00660069> endbfchar";
  C_PDF_ToUnicodeCMap toUnicode;
  ASSERT_TRUE(ParseToUnicodeCMap(&toUnicode, reinterpret_cast<const uint8_t*>(toUnicodeText.data()),
                                 int32_t(toUnicodeText.size())));
  const struct {
    const char* label;
    const C_PDF_CidCMap* cmap;
    const C_PDF_ToUnicodeCMap* toUnicode;
    const C_PDF_CidToUnicode* collection;
    std::vector<uint8_t> code;
    std::u16string text;
  } cases[] = {
      {"EUC-H hiragana", &eucH, nullptr, japan1.get(), {0xA4, 0xA2}, u"\u3042"},
      {"EUC-H kanji", &eucH, nullptr, japan1.get(), {0xC6, 0xFC}, u"\u65E5"},
      {"EUC-H one-byte roman", &eucH, nullptr, japan1.get(), {0x41}, u"A"},
      {"Shift-JIS kanji", &rksj, nullptr, japan1.get(), {0x93, 0xFA}, u"\u65E5"},
      {"Shift-JIS half-width katakana", &rksj, nullptr, japan1.get(), {0xB1}, u"\uFF71"},
      {"Identity, a CID beyond U+FFFF", &identity, nullptr, japan1.get(), {0x35, 0x8A}, u"\U00020BB7"},
      {"Identity, GB1", &identity, nullptr, gb1.get(), {0x11, 0xCF}, u"\u4E2D"},
      {"CID 0 has no character", &identity, nullptr, japan1.get(), {0x00, 0x00}, u""},
      {"a CID past the table", &identity, nullptr, japan1.get(), {0xFF, 0xFF}, u""},
      {"without a collection the CID is no character", &identity, nullptr, nullptr, {0x35, 0x8A}, u""},
      {"bfrange", &identity, &toUnicode, japan1.get(), {0x01, 0x02}, u"c"},
      {"bfrange to a surrogate pair", &identity, &toUnicode, nullptr, {0x02, 0x01}, u"\U0002000C"},
      {"bfchar to a surrogate pair", &identity, &toUnicode, nullptr, {0x03, 0x00}, u"\U00020B9F"},
      {"bfchar to a ligature", &identity, &toUnicode, nullptr, {0x03, 0x01}, u"fi"},
      {"a code the ToUnicode map leaves out", &identity, &toUnicode, japan1.get(), {0x35, 0x8A}, u"\U00020BB7"},
  };
  for (const auto& c : cases) {
    C_PDF_FontCodeSource font;
    font.kind = 1;
    font.cidCMap = c.cmap;
    font.toUnicode = c.toUnicode;
    font.cidToUnicode = c.collection;
    font.faceName = "MS Gothic";
    const int32_t length = CMapCodeLength(c.cmap, c.code.data(), int32_t(c.code.size()));
    EXPECT_EQ(length, int32_t(c.code.size())) << c.label;
    EXPECT_EQ(Convert(font, c.code, length), c.text) << c.label;
  }
}

}  // namespace
