#include "content/cmap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "platform/files.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Utf16(const char16_t* units, int32_t n) {
  std::string s;
  char buf[8];
  for (int32_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%s%04X", i ? " " : "", unsigned(units[i]));
    s += buf;
  }
  return s;
}

// The units a ToUnicode CMap gives for a code of `length` bytes (0: the CMap's own length), as
// "XXXX XXXX"; "" when it does not map.
std::string Map(const C_PDF_ToUnicodeCMap& cmap, const Bytes& code, int32_t length = 0) {
  char16_t out[kCMapMaxUnits];
  int32_t n = -1;
  if (!ToUnicodeLookup(&cmap, code.data(), int32_t(code.size()), length, out, n)) return "";
  return Utf16(out, n);
}

C_PDF_ToUnicodeCMap ToUnicodeFromText(const std::string& text) {
  C_PDF_ToUnicodeCMap cmap;
  EXPECT_TRUE(ParseToUnicodeCMap(&cmap, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())));
  return cmap;
}

C_PDF_CidCMap CidFromText(const std::string& text) {
  C_PDF_CidCMap cmap;
  EXPECT_TRUE(ParseCidCMap(&cmap, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())));
  return cmap;
}

// -1 when the CMap gives no CID.
int Cid(const C_PDF_CidCMap& cmap, const Bytes& code, int32_t length = 0) {
  uint16_t cid = 0;
  if (!CidLookup(&cmap, code.data(), int32_t(code.size()), length, cid)) return -1;
  return cid;
}

std::unique_ptr<C_PDF_Object> Name(const char* text, int32_t type = kPdfName) {
  auto o = std::make_unique<C_PDF_Object>();
  o->type = type;
  o->SetText(text);
  return o;
}

// A ToUnicode CMap as a font's stream holds it: compressed, with the usual header and dictionary.
const char* const kToUnicode = R"(/CIDInit /ProcSet findresource begin
12 dict begin
begincmap
/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def
/CMapName /Adobe-Identity-UCS def
/CMapType 2 def
1 begincodespacerange
<0000> <FFFF>
endcodespacerange
4 beginbfrange
<0003> <0005> [<0066> <00660069> <D835DC9C0041>]
<0010> <0012> <0041>
<00FE> <00FF> <00FE>
<0040> <0041> <00FF>
endbfrange
6 beginbfchar
<0020> <D83DDE00>
<0021> <D83DDE000041>
<0022> <0009>
<0010> <0058>
<0023> <DE00D83D0041D83D>
<0024> <DC00>
endbfchar
endcmap
CMapName currentdict /CMap defineresource pop
end
end
)";

TEST(ToUnicodeCMap, CompressedStreamWithRangeArraysAndSurrogates) {
  C_PDF_Object stream;
  stream.type = kPdfStream;
  stream.SetText(folio::test::Deflate(kToUnicode));
  stream.AppendEntry(Name("Filter"), Name("FlateDecode"));
  C_PDF_ToUnicodeCMap cmap;
  ASSERT_TRUE(ParseToUnicodeCMap(nullptr, &cmap, &stream));
  EXPECT_EQ(cmap.codespace.size(), 1u);
  EXPECT_EQ(cmap.bfRanges.size(), 4u);
  EXPECT_EQ(cmap.bfChars.size(), 6u);

  const struct {
    Bytes code;
    const char* units;
  } cases[] = {
      {{0x00, 0x03}, "0066"},            // array elements by offset
      {{0x00, 0x04}, "0066 0069"},       // a ligature
      {{0x00, 0x05}, "D835 DC9C 0041"},  // a character beyond U+FFFF is its surrogate pair
      {{0x00, 0x11}, "0042"},            // offset added to the last unit
      {{0x00, 0x10}, "0041"},            // the range comes before the bfchar line for the same code
      {{0x00, 0xFF}, "00FF"},            // 0xFE plus one still fits in the last byte
      {{0x00, 0x40}, "00FF"},
      {{0x00, 0x41}, "0100"},            // 0xFF plus one carries into the byte above
      {{0x00, 0x20}, "D83D DE00"},
      {{0x00, 0x21}, "D83D DE00 0041"},
      {{0x00, 0x23}, "0041"},            // surrogates without their partners are left out
      {{0x00, 0x24}, ""},
      {{0x00, 0x22}, "0009"},            // control codes are the caller's to strip
      {{0x00, 0x30}, ""},                // in the codespace, on no line
      {{0x00}, ""},                      // cut short: one byte of a two-byte code
  };
  // Codes of a Type 0 font come with the length the CID CMap gave them.
  for (const auto& c : cases) EXPECT_EQ(Map(cmap, c.code, 2), c.units) << int(c.code.back());
  // A stream that cannot be decoded gives no CMap.
  C_PDF_Object unreadable;
  unreadable.type = kPdfStream;
  unreadable.SetText("x");
  unreadable.AppendEntry(Name("Filter"), Name("NoSuchDecode"));
  C_PDF_ToUnicodeCMap none;
  EXPECT_FALSE(ParseToUnicodeCMap(nullptr, &none, &unreadable));
  C_PDF_CidCMap noneCid;
  EXPECT_FALSE(ParseCidCMap(&noneCid, &unreadable, nullptr));
  // Left open, the length comes from the bfrange lines only: a code found only among the bfchar
  // lines has none.
  EXPECT_EQ(Map(cmap, {0x00, 0x21}), "");
  EXPECT_EQ(Map(cmap, {0x00, 0x11}), "0042");
}

TEST(ToUnicodeCMap, OneByteRangesAndShortArrays) {
  C_PDF_ToUnicodeCMap cmap = ToUnicodeFromText(
      "2 beginbfrange <41> <5A> <0061> <61> <64> [<0031> <0032> <0033>] endbfrange "
      "1 beginbfchar <20> <0020> endbfchar");
  EXPECT_EQ(Map(cmap, {0x43}), "0063");
  EXPECT_EQ(Map(cmap, {0x63}), "0033");
  EXPECT_EQ(Map(cmap, {0x64}), "");  // the array has three elements
  // The code length comes from the bfrange lines while there are any, so a bfchar-only code needs
  // its length from the caller.
  EXPECT_EQ(Map(cmap, {0x20}), "");
  EXPECT_EQ(Map(cmap, {0x20}, 1), "0020");
  EXPECT_EQ(Map(cmap, {0x43, 0x00}, 2), "");  // no two-byte line
}

TEST(ToUnicodeCMap, OverlongDestinationsAreCutToTheLineCapacity) {
  std::string dest(600 * 2, '0');
  for (size_t i = 0; i < dest.size(); i += 4) dest.replace(i, 4, "0041");
  C_PDF_ToUnicodeCMap cmap = ToUnicodeFromText("1 beginbfchar <01> <" + dest + "> endbfchar");
  char16_t out[kCMapMaxUnits];
  int32_t n = 0, length = 1;
  const uint8_t code = 1;
  ASSERT_TRUE(ToUnicodeLookup(&cmap, &code, 1, length, out, n));
  EXPECT_EQ(n, 257);
}

// A mapping line holds the run of codes from its low to its high code, read as numbers, however
// many bytes they share: the bytes are no box. Walked (a short list) and indexed (a long one) alike.
TEST(ToUnicodeCMap, RangesRunAcrossTheLastByte) {
  for (int filler : {0, 20}) {
    std::string text = "1 begincodespacerange <0000> <FFFF> endcodespacerange " + std::to_string(filler + 1) +
                       " beginbfrange ";
    for (int i = 0; i < filler; ++i) {
      char line[40];
      std::snprintf(line, sizeof line, "<30%02X> <30%02X> <0030> ", i, i);
      text += line;
    }
    text += "<01ED> <0206> <0061> endbfrange";
    C_PDF_ToUnicodeCMap cmap = ToUnicodeFromText(text);
    const struct {
      Bytes code;
      const char* units;
    } cases[] = {
        {{0x01, 0xED}, "0061"}, {{0x01, 0xFC}, "0070"}, {{0x01, 0xFF}, "0073"}, {{0x02, 0x00}, "0074"},
        {{0x02, 0x06}, "007A"}, {{0x02, 0x07}, ""},     {{0x01, 0xEC}, ""},     {{0x02, 0xED}, ""},
    };
    for (const auto& c : cases)
      EXPECT_EQ(Map(cmap, c.code, 2), c.units) << filler << " " << int(c.code[0]) << " " << int(c.code[1]);
  }
  // CID ranges read the same way; codespace lines stay boxes.
  C_PDF_CidCMap cid = CidFromText(
      "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange "
      "1 begincidrange <2000> <25FF> 100 endcidrange");
  EXPECT_EQ(Cid(cid, {0x21, 0x00}), 356);
  EXPECT_EQ(Cid(cid, {0x25, 0xFF}), 100 + 0x5FF);
  C_PDF_CidCMap codespaceOnly = CidFromText("2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange");
  EXPECT_EQ(CMapCodeLength(&codespaceOnly, Bytes{0x82, 0x20}.data(), 2), 0);  // 0x20 is outside 0x40..0xFC
  EXPECT_EQ(CMapCodeLength(&codespaceOnly, Bytes{0x82, 0x41}.data(), 2), 2);
}

// Ranges as wide as the codes allow, and destinations as long as a line holds, map what they can
// and nothing more.
TEST(ToUnicodeCMap, HugeRangesAndDestinationsStayBounded) {
  const std::string longLow(200, '0'), longHigh(200, 'F');
  std::string pairs;
  for (int i = 0; i < 200; ++i) pairs += "D83DDE00";
  C_PDF_ToUnicodeCMap cmap = ToUnicodeFromText(
      "3 beginbfrange <00000000> <FFFFFFFF> <0041> <" + longLow + "> <" + longHigh + "> <0041> "
      "<0000> <FFFF> [<0030> <0031>] endbfrange 1 beginbfchar <01> <" + pairs + "> endbfchar");
  EXPECT_EQ(Map(cmap, {0, 0, 0, 1}, 4), "0042");
  EXPECT_EQ(Map(cmap, {0, 0, 1, 0}, 4), "0141");  // carried past the destination's last byte
  EXPECT_EQ(Map(cmap, {0xFF, 0xFF, 0xFF, 0xFF}, 4), "");
  EXPECT_EQ(Map(cmap, {0x00, 0x00}, 2), "0030");
  EXPECT_EQ(Map(cmap, {0x00, 0x01}, 2), "0031");
  EXPECT_EQ(Map(cmap, {0xFF, 0xFF}, 2), "");  // the array has two elements
  Bytes longCode(100, 0x00);
  longCode.back() = 0x02;
  EXPECT_EQ(Map(cmap, longCode, 100), "0043");
  EXPECT_EQ(Map(cmap, Bytes(100, 0xFF), 100), "");  // an offset far beyond any destination
  // A destination cut at the line capacity keeps whole pairs only.
  char16_t out[kCMapMaxUnits];
  int32_t n = 0, length = 1;
  const uint8_t code = 1;
  ASSERT_TRUE(ToUnicodeLookup(&cmap, &code, 1, length, out, n));
  EXPECT_EQ(n, 256);
  for (int32_t i = 0; i < n; i += 2) ASSERT_TRUE(out[i] == 0xD83D && out[i + 1] == 0xDE00) << i;
}

// A CMap holding more lines and destinations than a CMap may is read up to that point only.
TEST(ToUnicodeCMap, ReadingStopsAtTheEntryLimit) {
  std::string text = "1 beginbfchar <01> <0041> endbfchar 1 beginbfrange <02> <03> [";
  text.reserve(text.size() + 2 * size_t(kCMapMaxEntries) + 100);
  for (int32_t i = 0; i < kCMapMaxEntries; ++i) text += "<>";
  text += "] endbfrange 1 beginbfchar <04> <0042> endbfchar";
  C_PDF_ToUnicodeCMap cmap = ToUnicodeFromText(text);
  EXPECT_EQ(Map(cmap, {0x01}, 1), "0041");
  EXPECT_TRUE(cmap.bfRanges.empty());
  EXPECT_EQ(Map(cmap, {0x04}, 1), "");
}

TEST(CidCMap, IdentityAndSectionsAsWritten) {
  C_PDF_CidCMap identity;
  ASSERT_TRUE(LoadNamedCMap(&identity, "Identity-H"));
  int32_t length = 0;
  uint16_t cid = 0;
  const uint8_t code[] = {0x12, 0x34};
  ASSERT_TRUE(CidLookup(&identity, code, 2, length, cid));
  EXPECT_EQ(cid, 0x1234);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(Cid(identity, {0x12}), -1);  // cut short by the end of the string

  C_PDF_CidCMap cmap = CidFromText(
      "/CIDSystemInfo << /Registry (Adobe) >> def "
      "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange "
      "1 beginnotdefrange <00> <1f> 1 endnotdefrange "
      "3 begincidrange <20> <7e> 1 <8140> <817e> 633 <8180> <81ff> 65535 endcidrange "
      "2 begincidchar <8200> 7000 <21> 9 endcidchar");
  const struct {
    Bytes code;
    int cid;
    int length;
  } cases[] = {
      {{0x05}, -1, 0},         // the length comes from the cidrange lines alone
      {{0x41}, 34, 1},         // 1 + 0x21
      {{0x81, 0x42}, 635, 2},  // two-byte code in a mixed CMap
      {{0x81, 0x81}, 0, 2},    // CIDs stay within 16 bits
      {{0x82, 0x00}, 7000, 2}, // cidchar line
      {{0x21}, 2, 1},          // an earlier cidrange line wins over a later cidchar
      {{0x81}, -1, 0},         // lead byte with its second byte missing
      {{0xA0, 0x00}, -1, 0},
  };
  for (const auto& c : cases) {
    int32_t len = 0;
    uint16_t got = 0;
    bool found = CidLookup(&cmap, c.code.data(), int32_t(c.code.size()), len, got);
    EXPECT_EQ(found ? int(got) : -1, c.cid) << int(c.code[0]);
    EXPECT_EQ(CMapCodeLength(&cmap, c.code.data(), int32_t(c.code.size())), c.length) << int(c.code[0]);
  }
  // With its length given, a code outside the cidrange lines finds its notdefrange line.
  EXPECT_EQ(Cid(cmap, {0x05}, 1), 1);
  EXPECT_EQ(Cid(cmap, {0x1F}, 1), 1);
  EXPECT_EQ(Cid(cmap, {0x81, 0x42}, 1), -1);
}

TEST(CidCMap, MixedLengthLineEndsItsSection) {
  C_PDF_CidCMap cmap = CidFromText(
      "3 begincodespacerange <00> <7f> <80> <9fff> <a0> <df> endcodespacerange "
      "2 begincidrange <0000> <00ff> 5 <41> <4142> 7 <0100> <01ff> 9 endcidrange "
      "1 begincidrange <0200> <02ff> 11 endcidrange");
  ASSERT_EQ(cmap.codespace.size(), 2u);
  EXPECT_EQ(cmap.codespace[1].length, 0);
  ASSERT_EQ(cmap.cidRanges.size(), 3u);  // the line after the mixed one is not read
  EXPECT_EQ(Cid(cmap, {0x00, 0x10}), 21);
  EXPECT_EQ(Cid(cmap, {0x01, 0x00}), -1);
  EXPECT_EQ(Cid(cmap, {0x02, 0x01}, 2), 12);
  // The mixed line matches any code when the length is left open.
  EXPECT_EQ(CMapCodeLength(&cmap, Bytes{0x02, 0x01}.data(), 2), 0);
}

// A folder with CMap files for one test, removed afterwards.
class CMapFolder {
 public:
  CMapFolder() {
    root_ = std::filesystem::temp_directory_path() /
            ("folio_cmaps_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(root_ / "CMaps");
  }
  ~CMapFolder() { std::filesystem::remove_all(root_); }
  void Write(const std::string& relative, const std::string& text) const {
    std::ofstream(root_ / relative, std::ios::binary) << text;
  }
  std::string CMaps() const { return (root_ / "CMaps").string() + "/"; }

 private:
  static inline int counter_ = 0;
  std::filesystem::path root_;
};

const char* const kSmallCMap = "1 begincidrange <00> <ff> 100 endcidrange";

TEST(NamedCMap, NamesThatWouldLeaveTheFolderAreRefused) {
  CMapFolder folder;
  folder.Write("CMaps/Inside", kSmallCMap);
  folder.Write("Outside", kSmallCMap);
  C_PDF_CidCMap inside;
  EXPECT_TRUE(LoadNamedCMapFrom(&inside, "Inside", folder.CMaps()));
  EXPECT_EQ(Cid(inside, {0x01}), 101);
  EXPECT_TRUE(std::filesystem::exists(folder.CMaps() + "../Outside"));
  const std::string_view names[] = {"../Outside", "..", ".", "CMaps/../Outside", "a\\b", "C:Inside", "",
                                std::string_view("Inside\0../Outside", 17), "/etc/passwd", "Missing"};
  for (std::string_view name : names) {
    C_PDF_CidCMap cmap;
    EXPECT_FALSE(LoadNamedCMapFrom(&cmap, name, folder.CMaps())) << name;
    EXPECT_TRUE(cmap.cidRanges.empty());
    EXPECT_FALSE(LoadNamedCMap(&cmap, name)) << name;
  }
}

TEST(NamedCMap, FilesAboveOneMebibyteAreNotRead) {
  CMapFolder folder;
  std::string text = kSmallCMap;
  text += std::string(kCMapMaxFileSize - int64_t(text.size()), ' ');
  folder.Write("CMaps/Limit", text);
  folder.Write("CMaps/Over", text + " ");
  C_PDF_CidCMap atLimit, over;
  EXPECT_TRUE(LoadNamedCMapFrom(&atLimit, "Limit", folder.CMaps()));
  EXPECT_EQ(Cid(atLimit, {0x00}), 100);
  EXPECT_FALSE(LoadNamedCMapFrom(&over, "Over", folder.CMaps()));
}

TEST(NamedCMap, UsecmapChainsPutOwnLinesFirstAndStopAtCycles) {
  CMapFolder folder;
  folder.Write("CMaps/Base", "/Top usecmap 1 begincodespacerange <00> <ff> endcodespacerange "
                             "1 begincidrange <00> <ff> 100 endcidrange");
  folder.Write("CMaps/Top", "/Base usecmap 1 begincidrange <10> <10> 7 endcidrange");
  folder.Write("CMaps/Self", "/Self usecmap 1 begincidrange <00> <00> 3 endcidrange");
  C_PDF_CidCMap top, self;
  ASSERT_TRUE(LoadNamedCMapFrom(&top, "Top", folder.CMaps()));
  EXPECT_EQ(Cid(top, {0x10}), 7);    // its own line overrides
  EXPECT_EQ(Cid(top, {0x11}), 117);  // the rest comes from the base
  EXPECT_EQ(top.codespace.size(), 1u);
  EXPECT_EQ(top.cidRanges.size(), 2u);  // Base's reference back to Top is not followed
  ASSERT_TRUE(LoadNamedCMapFrom(&self, "Self", folder.CMaps()));
  EXPECT_EQ(self.cidRanges.size(), 1u);
}

// The CMaps folder the build installs beside the test program.
std::string InstalledCMaps() { return folio::platform::ExecutableFolder() + "CMaps/"; }

// Unicode text through a predefined UCS-2 CMap to CIDs, and back through the collection's own
// CID-to-Unicode map (a second, independent file of the same package).
void RoundTrip(const char* toCid, const char* toUnicode, const std::u16string& text) {
  SCOPED_TRACE(toCid);
  C_PDF_CidCMap cidMap;
  ASSERT_TRUE(LoadNamedCMap(&cidMap, toCid)) << "installed in " << InstalledCMaps();
  std::string back = folio::test::ReadFile(InstalledCMaps() + toUnicode);
  ASSERT_FALSE(back.empty());
  C_PDF_ToUnicodeCMap unicodeMap = ToUnicodeFromText(back);
  Bytes shown;
  for (char16_t u : text) {
    shown.push_back(uint8_t(u >> 8));
    shown.push_back(uint8_t(u));
  }
  std::u16string result;
  for (size_t at = 0; at < shown.size();) {
    int32_t length = CMapCodeLength(&cidMap, shown.data() + at, int32_t(shown.size() - at));
    ASSERT_EQ(length, 2);
    uint16_t cid = 0;
    ASSERT_TRUE(CidLookup(&cidMap, shown.data() + at, int32_t(shown.size() - at), length, cid));
    EXPECT_GT(cid, 0);
    const uint8_t cidBytes[] = {uint8_t(cid >> 8), uint8_t(cid)};
    char16_t out[kCMapMaxUnits];
    int32_t n = 0, cidLength = 2;
    ASSERT_TRUE(ToUnicodeLookup(&unicodeMap, cidBytes, 2, cidLength, out, n)) << cid;
    result.append(out, size_t(n));
    at += size_t(length);
  }
  EXPECT_EQ(result, text);
}

TEST(NamedCMap, ChineseTextThroughGb1Ucs2) { RoundTrip("UniGB-UCS2-H", "Adobe-GB1-UCS2", u"中文文本，汉字ABC"); }

TEST(NamedCMap, JapaneseTextThroughJapan1Ucs2) {
  RoundTrip("UniJIS-UCS2-H", "Adobe-Japan1-UCS2", u"日本語のテキスト、漢字");
}

TEST(NamedCMap, VerticalCMapTakesItsOwnLinesThenTheHorizontalOnes) {
  C_PDF_CidCMap h, v;
  ASSERT_TRUE(LoadNamedCMap(&h, "UniJIS-UCS2-H"));
  ASSERT_TRUE(LoadNamedCMap(&v, "UniJIS-UCS2-V"));
  EXPECT_NE(Cid(v, {0x30, 0x01}), Cid(h, {0x30, 0x01}));  // the ideographic comma turns upright
  EXPECT_EQ(Cid(v, {0x6F, 0x22}), Cid(h, {0x6F, 0x22}));
  EXPECT_GT(Cid(v, {0x6F, 0x22}), 0);
  EXPECT_EQ(CMapCodeLength(&v, Bytes{0x6F, 0x22}.data(), 2), 2);
}

// Codespace lines of three or more bytes are walked on every lookup, so a CMap keeps only the first
// kCMapMaxLongBoxes of them, counted over its included CMaps too; shorter lines are indexed and kept.
TEST(CidCMap, LongCodespaceLinesPastTheLimitAreDropped) {
  std::string text = "begincodespacerange ";
  for (int i = 0; i < kCMapMaxLongBoxes + 10; ++i) {
    char line[40];
    std::snprintf(line, sizeof line, "<00%02X00> <00%02XFF> <%02X> <%02X> ", i, i, i + 0x80, i + 0x80);
    text += line;
  }
  C_PDF_CidCMap cmap = CidFromText(text + "endcodespacerange");
  const struct {
    Bytes code;
    int32_t length;
  } cases[] = {
      {{0x00, 0x00, 0x41}, 3},
      {{0x00, uint8_t(kCMapMaxLongBoxes - 1), 0xFF}, 3},
      {{0x00, uint8_t(kCMapMaxLongBoxes), 0x00}, 0},
      {{0x00, uint8_t(kCMapMaxLongBoxes + 9), 0x00}, 0},
      {{uint8_t(0x80 + kCMapMaxLongBoxes + 9)}, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CMapCodeLength(&cmap, c.code.data(), int32_t(c.code.size())), c.length) << int(c.code[1]);
}

// The indexed search against the plain first-match walk, over random lists of mixed code lengths
// (overlapping boxes or intervals, inverted bounds, mixed-length lines) and random codes, lengths
// and counts.
TEST(CMapRangeList, IndexedSearchAgreesWithAFirstMatchWalk) {
  std::mt19937 random(99);
  auto byte = [&](int spread) { return uint8_t(0x40 + int(random() % unsigned(spread))); };
  for (int round = 0; round < 400; ++round) {
    const bool boxes = round % 2 == 0;
    C_PDF_CMapRangeList list(boxes ? C_PDF_CMapRangeList::kBoxes : C_PDF_CMapRangeList::kIntervals);
    std::vector<C_PDF_CMapRange> plain;
    int lines = 1 + int(random() % 40);
    for (int l = 0; l < lines; ++l) {
      C_PDF_CMapRange r;
      int length = int(random() % 5);
      int highLength = length == 0 ? 1 + int(random() % 2) : length;
      int lowLength = length == 0 ? 3 - highLength : length;
      for (int i = 0; i < lowLength; ++i) r.low.push_back(char(byte(24)));
      for (int i = 0; i < highLength; ++i) r.high.push_back(char(byte(24)));
      r.length = length;
      plain.push_back(r);
      list.push_back(r);
      if (round % 7 == 0 && l == lines / 2) {
        Bytes probe = {byte(24), byte(24)};
        (void)list.Find(probe.data(), 2, 0);  // an index built halfway must be rebuilt
      }
    }
    for (int probe = 0; probe < 300; ++probe) {
      Bytes code = {byte(26), byte(26), byte(26), byte(26), byte(26)};
      int32_t count = 1 + int32_t(random() % 5);
      int32_t required = int32_t(random() % 5);
      const C_PDF_CMapRange* expected = nullptr;
      for (const C_PDF_CMapRange& r : plain) {
        if (r.length > count || (required && r.length != required)) continue;
        bool inside = true;
        if (boxes) {
          for (int32_t i = 0; i < r.length; ++i)
            inside = inside && code[size_t(i)] >= uint8_t(r.low[size_t(i)]) && code[size_t(i)] <= uint8_t(r.high[size_t(i)]);
        } else {
          uint64_t value = 0, low = 0, high = 0;
          for (int32_t i = 0; i < r.length; ++i) {
            value = value * 256 + code[size_t(i)];
            low = low * 256 + uint8_t(r.low[size_t(i)]);
            high = high * 256 + uint8_t(r.high[size_t(i)]);
          }
          inside = low <= value && value <= high;
        }
        if (inside) {
          expected = &r;
          break;
        }
      }
      const C_PDF_CMapRange* got = FindCMapRange(list, code.data(), count, required);
      ASSERT_EQ(got ? got - &list[0] : -1, expected ? expected - &plain[0] : -1)
          << "round " << round << " probe " << probe;
    }
  }
}

// Lines of three- and four-byte codes are indexed like shorter ones: a CMap of tens of thousands of
// such lines, each code looked up once, costs no walk over the lines per code (which took minutes).
TEST(CMapRangeList, ManyLongCodesAreFoundThroughTheIndex) {
  constexpr int kLines = 20000;
  for (int length : {3, 4}) {
    C_PDF_CMapRangeList list;
    auto code = [length](int i) {
      std::string c(size_t(length), '\0');
      for (int b = length - 1; b >= 0; --b, i >>= 8) c[size_t(b)] = char(i & 0xFF);
      return c;
    };
    for (int i = 0; i < kLines; ++i) {
      C_PDF_CMapRange r;
      r.low = r.high = code(3 * i + 1);  // codes 3i and 3i + 2 lie between lines
      r.length = length;
      list.push_back(std::move(r));
    }
    int found = 0, missed = 0;
    for (int i = 0; i < kLines; ++i) {
      const std::string c = code(3 * i + 1), between = code(3 * i + 2);
      const C_PDF_CMapRange* r = list.Find(reinterpret_cast<const uint8_t*>(c.data()), length, 0);
      found += r != nullptr && r - &list[0] == i;
      missed += list.Find(reinterpret_cast<const uint8_t*>(between.data()), length, 0) == nullptr;
    }
    EXPECT_EQ(found, kLines) << length;
    EXPECT_EQ(missed, kLines) << length;
  }
}

// Damaged CMap text never reads out of bounds and never hangs; run under the sanitizers.
TEST(CMapParsing, MangledTextIsReadSafely) {
  std::mt19937 random(1234);
  const std::string base = kToUnicode;
  for (int round = 0; round < 400; ++round) {
    std::string text = base;
    int edits = 1 + int(random() % 8);
    for (int e = 0; e < edits; ++e) {
      size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: text[at] = char(random()); break;
        case 1: text.erase(at, random() % 16); break;
        default: text.insert(at, std::string(1 + random() % 4, "<>[]()/%"[random() % 8])); break;
      }
      if (text.empty()) text = "<";
    }
    C_PDF_ToUnicodeCMap unicode = ToUnicodeFromText(text);
    C_PDF_CidCMap cid = CidFromText(text);
    for (unsigned code = 0; code < 0x30; ++code) {
      Bytes bytes = {0x00, uint8_t(code)};
      (void)Map(unicode, bytes);
      (void)Map(unicode, {uint8_t(code)});
      (void)Cid(cid, bytes);
    }
  }
}

}  // namespace
