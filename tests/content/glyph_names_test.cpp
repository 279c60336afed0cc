/*
 * Tests the glyph-name tables at three levels: the raw layout of each pair array, lookups by name
 * and by code with known answers, and whole encodings compared with iconv. The tables are globals
 * reached through GlyphNameTable pointers, so the tests build no tables of their own. The iconv
 * test chains two tables: a name taken from an encoding is looked up in the Adobe glyph list, and
 * the character found is compared with the decoded byte for the name's code.
 */
#include "content/glyph_names.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

struct NamedTable {
  const char* label;
  GlyphNameTable* table;
};

// The list is built once, on the first call. A table left out of it escapes the layout test, so a
// new table needs an entry here.
const std::vector<NamedTable>& AllTables() {
  static const std::vector<NamedTable> tables = {
      {"AdobeGlyphList", &g_adobeGlyphList},   {"ZapfDingbatsNames", &g_zapfDingbatsNames},
      {"SymbolNames", &g_symbolNames},         {"MathPrivateUse", &g_mathPrivateUse},
      {"Additional", &g_additionalGlyphNames}, {"Standard", &g_standardEncoding},
      {"MacRoman", &g_macRomanEncoding},       {"WinAnsi", &g_winAnsiEncoding},
      {"MacExpert", &g_macExpertEncoding},     {"ZapfDingbatsEncoding", &g_zapfDingbatsEncoding},
      {"SymbolEncoding", &g_symbolEncoding},   {"ZapfDingbatsFace", &g_zapfDingbatsFace},
      {"MacOsRoman", &g_macOsRoman},           {"PdfDoc", &g_pdfDocEncoding},
  };
  return tables;
}

// The layout every lookup relies on: .notdef first, one contiguous group per first byte closed by a
// separator, an end pair, and an index that points at each group's first pair.
TEST(GlyphNameTable, EveryTableHasItsGroupsSeparatorsAndIndex) {
  for (const NamedTable& t : AllTables()) {
    SCOPED_TRACE(t.label);
    const GlyphNamePair* p = t.table->Pairs();
    ASSERT_STREQ(p[0].name, ".notdef");
    EXPECT_EQ(p[0].code, 0);
    // First bytes whose group has already ended. Meeting one again means its names are split over
    // two groups, and an index with one entry per byte could reach only the first.
    std::set<uint8_t> closed;
    int32_t firstOf[256];
    for (int32_t& f : firstOf) f = -1;
    // Pair 0 is .notdef, so the walk begins at pair 1, already inside the group of '.'.
    uint8_t current = '.';
    bool inGroup = true;
    int32_t i = 1;
    // Both fields are tested because a separator also has a null name; its code of 1 sets it apart
    // from the end pair, whose code is 0.
    for (; p[i].name != nullptr || p[i].code != 0; ++i) {
      if (p[i].name == nullptr) {
        EXPECT_EQ(p[i].code, 1) << "separator at " << i;
        EXPECT_TRUE(inGroup) << "empty group before " << i;
        closed.insert(current);
        inGroup = false;
        continue;
      }
      auto first = uint8_t(p[i].name[0]);
      // A changed first byte without a separator arrives here with inGroup still true and fails
      // the next check. After a separator even the same byte arrives here, and the closed set then
      // reports the repeated group.
      if (!inGroup || first != current) {
        EXPECT_FALSE(inGroup) << "group of '" << current << "' not closed before " << p[i].name;
        EXPECT_EQ(closed.count(first), 0u) << "second group for '" << first << "'";
        current = first;
        inGroup = true;
      }
      if (firstOf[first] < 0) firstOf[first] = i;
    }
    EXPECT_FALSE(inGroup) << "last group not closed";
    EXPECT_EQ(t.table->IndexOf(0), -1);
    // The loop skipped pair 0, so '.' gets its index here, replacing that of any later name that
    // starts with a dot.
    firstOf['.'] = 0;
    for (int b = 1; b < 256; ++b) EXPECT_EQ(t.table->IndexOf(uint8_t(b)), b < 128 ? firstOf[b] : -1) << b;
  }
}

struct LookupCase {
  GlyphNameTable* table;
  const char* name;
  int code;  // -1: not found
};

// Some names recur across tables with different answers, which shows that a lookup stays in its
// own table: "a1" is missing from the Adobe list, 0x2701 in ZapfDingbatsNames and 33 in the
// encoding.
TEST(GlyphNameTable, LookupTable) {
  const LookupCase cases[] = {
      // Glyph lists: the values that differ from today's lists, and the published examples.
      {&g_adobeGlyphList, "Delta", 0x0394},          {&g_adobeGlyphList, "Omega", 0x03A9},
      {&g_adobeGlyphList, "mu", 0x00B5},             {&g_adobeGlyphList, "space", 0x0020},
      {&g_adobeGlyphList, "A", 0x0041},              {&g_adobeGlyphList, "dalethatafpatah", 0x05D3},
      {&g_adobeGlyphList, "a1", -1},                 {&g_zapfDingbatsNames, "a1", 0x2701},
      {&g_zapfDingbatsNames, "a4", 0x260E},          {&g_zapfDingbatsNames, "a120", 0x2460},
      {&g_zapfDingbatsNames, "a89", 0xF8D7},         {&g_zapfDingbatsNames, "a96", 0xF8E4},
      {&g_zapfDingbatsNames, "space", 0x0020},       {&g_symbolNames, "Alpha", 0xF041},
      {&g_symbolNames, "apple", 0xF0F0},             {&g_symbolNames, "Euro", -1},
      {&g_mathPrivateUse, "arrowvertexdbl", 0xE000}, {&g_mathPrivateUse, "radical.vertex", 0xE003},
      {&g_mathPrivateUse, "vextenddouble", 0xE047},  {&g_mathPrivateUse, "vextendsingle", 0xE048},
      {&g_mathPrivateUse, "fraction", 0x2044},       {&g_mathPrivateUse, "uni0028", 0x0028},
      {&g_additionalGlyphNames, "approxnotequal", 0x2246},
      {&g_additionalGlyphNames, "ceilingleftBig", 0x2308},
      {&g_additionalGlyphNames, "0script", 0x2134}, {&g_additionalGlyphNames, "behwithrehfinal", 0xFC6A},
      // Encodings: the codes each one is known by.
      {&g_winAnsiEncoding, "Euro", 128},             {&g_winAnsiEncoding, "nbspace", 160},
      {&g_winAnsiEncoding, "softhyphen", 173},       {&g_winAnsiEncoding, "quotesingle", 39},
      {&g_winAnsiEncoding, "bullet", 149},           {&g_macRomanEncoding, "nbspace", 202},
      {&g_macRomanEncoding, "currency", 219},        {&g_macRomanEncoding, "Delta", -1},
      {&g_macOsRoman, "Euro", 219},                  {&g_macOsRoman, "apple", 240},
      {&g_macOsRoman, "Delta", 198},                 {&g_macOsRoman, "nbspace", -1},
      {&g_macOsRoman, "currency", -1},               {&g_standardEncoding, "quoteright", 39},
      {&g_standardEncoding, "quoteleft", 96},        {&g_standardEncoding, "fi", 174},
      {&g_standardEncoding, "AE", 225},              {&g_symbolEncoding, "Euro", 160},
      {&g_symbolEncoding, "apple", 240},             {&g_symbolEncoding, "Alpha", 65},
      {&g_zapfDingbatsEncoding, "a1", 33},           {&g_zapfDingbatsEncoding, "a89", 128},
      {&g_zapfDingbatsFace, "a1", 33},               {&g_zapfDingbatsFace, "a101", 0x00C0},
      {&g_zapfDingbatsFace, "a201", 0x0153},         {&g_macExpertEncoding, "ff", 86},
      {&g_macExpertEncoding, "Asmall", 97},          {&g_pdfDocEncoding, "Euro", 160},
      {&g_pdfDocEncoding, "breve", 24},              {&g_pdfDocEncoding, "minus", 138},
  };
  for (const LookupCase& c : cases) {
    uint16_t code = 0;
    bool found = GlyphNameTable::Lookup(c.table, c.name, code);
    EXPECT_EQ(found, c.code >= 0) << c.name;
    if (found && c.code >= 0) {
      EXPECT_EQ(code, c.code) << c.name;
    }
  }
}

TEST(GlyphNameTable, NamesThatAreNeverFound) {
  uint16_t code = 0;
  EXPECT_FALSE(GlyphNameTable::Lookup(nullptr, "A", code));
  EXPECT_FALSE(GlyphNameTable::Lookup(&g_adobeGlyphList, nullptr, code));
  EXPECT_FALSE(GlyphNameTable::Lookup(&g_adobeGlyphList, "", code));
  EXPECT_FALSE(GlyphNameTable::Lookup(&g_adobeGlyphList, "\xC3\xA9", code));
  EXPECT_FALSE(GlyphNameTable::Lookup(&g_adobeGlyphList, "Aa", code));  // a prefix of no name
  EXPECT_FALSE(GlyphNameTable::Lookup(&g_adobeGlyphList, "~", code));   // a byte with no group
}

TEST(GlyphNameTable, ReverseLookupGivesTheFirstPairWithTheCode) {
  const char* name = nullptr;
  ASSERT_TRUE(GlyphNameTable::ReverseLookup(&g_winAnsiEncoding, 128, name));
  EXPECT_STREQ(name, "Euro");
  ASSERT_TRUE(GlyphNameTable::ReverseLookup(&g_standardEncoding, 174, name));
  EXPECT_STREQ(name, "fi");
  // Code 0 belongs to the end pair as well, but .notdef comes first and must be the answer.
  ASSERT_TRUE(GlyphNameTable::ReverseLookup(&g_winAnsiEncoding, 0, name));
  EXPECT_STREQ(name, ".notdef");
  // The separators (code 1) are never a pair of their own.
  EXPECT_FALSE(GlyphNameTable::ReverseLookup(&g_winAnsiEncoding, 1, name));
  EXPECT_FALSE(GlyphNameTable::ReverseLookup(&g_winAnsiEncoding, 129, name));
  EXPECT_FALSE(GlyphNameTable::ReverseLookup(nullptr, 65, name));
}

// Decodes one byte with iconv; 0 when the code page has no character there.
uint32_t DecodeByte(const char* codePage, uint8_t byte) {
  // Naming the byte order keeps iconv from writing a byte order mark, so one character gives
  // exactly four bytes.
  iconv_t cd = iconv_open("UTF-32LE", codePage);
  if (cd == iconv_t(-1)) return 0;
  char in[1] = {char(byte)};
  char out[8] = {};
  char* ip = in;
  char* op = out;
  size_t il = 1, ol = sizeof out;
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  // Of the eight output bytes four must be left over; any other count means that the byte did not
  // become exactly one character.
  if (r == size_t(-1) || ol != 4) return 0;
  uint32_t u;
  std::memcpy(&u, out, 4);
  return u;
}

// Oracle: every name of the code-page encodings, read through the glyph list, is the character the
// system's code-page converter gives for the name's code.
TEST(GlyphNameTable, CodePageEncodingsAgreeWithIconvOracle) {
  struct Page {
    GlyphNameTable* table;
    const char* codePage;
    std::set<int> differ;  // codes where the PDF encoding deliberately differs from the code page
  } pages[] = {
      {&g_winAnsiEncoding, "CP1252", {}},
      {&g_macRomanEncoding, "MACINTOSH", {219}},
      {&g_macOsRoman, "MACINTOSH", {219, 240}},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.codePage);
    int checked = 0;
    for (const GlyphNamePair* p = page.table->Pairs() + 1; p->name || p->code; ++p) {
      // Separators have a code but no name and are skipped. So are the listed differences, such as
      // 219, which is currency in the MacRoman table and Euro in MacOsRoman.
      if (!p->name || page.differ.count(p->code)) continue;
      uint16_t unit = 0;
      ASSERT_TRUE(GlyphNameTable::Lookup(&g_adobeGlyphList, p->name, unit)) << p->name;
      uint32_t expected = DecodeByte(page.codePage, uint8_t(p->code));
      if (expected == 0) continue;  // iconv lacks the code page here
      EXPECT_EQ(unit, expected) << p->name << " at " << p->code;
      ++checked;
    }
    // Without this count the test could pass with nothing compared: if iconv does not know the
    // code page, DecodeByte returns 0 for every byte and the loop skips them all.
    EXPECT_GT(checked, 200);
  }
}

}  // namespace
