// CIDs of the published character collections to Unicode, and Japanese, Korean and vertical pages
// through pdfprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "content/cid_to_unicode.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "platform/files.h"

namespace {

std::string InstalledTables() { return folio::platform::ExecutableFolder() + "CIDToUnicode/"; }

// The characters of UTF-8 text.
std::u32string Utf8Characters(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = uint8_t(s[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
    for (int k = 1; k < n && i + k < s.size(); ++k) c = c << 6 | (uint8_t(s[i + k]) & 0x3F);
    out += c;
    i += n;
  }
  return out;
}

// pdfprobe's text items of page 1 (their texts in order), with what it wrote to both streams.
struct ProbedText {
  std::vector<std::string> texts;
  std::string output, errors;
};
ProbedText ProbeText(const std::string& path) {
  const std::string probe = std::string(FOLIO_BIN_DIR) + "/pdfprobe";
  ProbedText p;
  EXPECT_TRUE(folio::test::HaveTool(probe));
  const std::string errors = path + ".err";
  int status = -1;
  p.output = folio::test::RunTool(probe + " text '" + path + "' 1 2>'" + errors + "'", status);
  p.errors = folio::test::ReadFile(errors);
  EXPECT_EQ(status, 0) << p.errors;
  for (size_t at = 0; at < p.output.size();) {
    size_t end = p.output.find('\n', at);
    if (end == std::string::npos) end = p.output.size();
    const std::string line = p.output.substr(at, end - at);
    // "item X0 Y0 X1 Y1 TEXT"
    size_t field = 0;
    for (int i = 0; i < 5 && field != std::string::npos; ++i) field = line.find(' ', field + 1);
    if (line.rfind("item ", 0) == 0 && field != std::string::npos) p.texts.push_back(line.substr(field + 1));
    at = end + 1;
  }
  return p;
}

TEST(CidToUnicode, TableLinesAreCidsInOrder) {
  const C_PDF_CidToUnicode table = C_PDF_CidToUnicode::Parse(
      "0000\n"         // CID 0: nothing
      "0041\r\n"       // CID 1, a line ending in CR LF
      "20bb7\n"        // CID 2, beyond U+FFFF
      "\n"             // CID 3, empty
      "d800\n"         // CID 4, a surrogate is no character
      "110000\n"       // CID 5, beyond Unicode
      "4e2x\n"         // CID 6, not a number
      "3042");         // CID 7, no final line break
  EXPECT_EQ(table.size(), 8u);
  const struct {
    uint32_t cid;
    std::u16string text;
  } cases[] = {{0, u""}, {1, u"A"}, {2, u"\U00020BB7"}, {3, u""}, {4, u""},
               {5, u""}, {6, u""},  {7, u"\u3042"},     {8, u""}, {70000, u""}};
  for (const auto& c : cases) {
    char16_t out[2] = {};
    const int32_t n = table.Lookup(c.cid, out);
    EXPECT_EQ(std::u16string(out, size_t(n)), c.text) << c.cid;
  }
  // Lines past the last 16-bit CID are not kept.
  std::string many;
  for (int i = 0; i < 70000; ++i) many += "41\n";
  EXPECT_EQ(C_PDF_CidToUnicode::Parse(many).size(), 65536u);
}

TEST(CidToUnicode, OnlyTheKnownCollectionsAreLookedUp) {
  for (const char* ordering : {"Japan1", "GB1", "CNS1", "Korea1"})
    EXPECT_NE(LoadCidToUnicodeFrom("Adobe", ordering, InstalledTables()), nullptr)
        << ordering << " installed in " << InstalledTables();
  const std::pair<const char*, const char*> refused[] = {
      {"Adobe", "Identity"}, {"Adobe", "../CMaps/EUC-H"}, {"Adobe", ""}, {"Other", "Japan1"}, {"Adobe", "japan1"}};
  for (auto [registry, ordering] : refused) {
    EXPECT_EQ(LoadCidToUnicodeFrom(registry, ordering, InstalledTables()), nullptr) << ordering;
    EXPECT_EQ(CollectionCidToUnicode(registry, ordering), nullptr) << ordering;
  }
  // Shared once read.
  EXPECT_EQ(CollectionCidToUnicode("Adobe", "Japan1"), CollectionCidToUnicode("Adobe", "Japan1"));
}

// A page of Japanese text in a font the file does not embed, shown through EUC-H, and a character
// beyond U+FFFF through a ToUnicode map: pdfprobe prints both as UTF-8.
TEST(CharacterMapping, JapanesePageThroughPdfprobe) {
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 400 200] >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R /F2 8 0 R >> >> /Contents 4 0 R >>", 3);
  // "あいうえお 日本語" in EUC-JP, then CID 0x358A and a ToUnicode code, both U+20BB7.
  b.AddStream("",
              "BT /F1 20 Tf 20 150 Td <A4A2A4A4A4A6A4A8A4AA> Tj 0 -40 Td <C6FCCBDCB8EC> Tj ET\n"
              "BT /F2 20 Tf 20 60 Td <358A> Tj ET",
              4);
  b.AddObject("<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light /Encoding /EUC-H /DescendantFonts [6 0 R] >>", 5);
  b.AddObject("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light /DW 1000 "
              "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /FontDescriptor 7 0 R >>",
              6);
  b.AddObject("<< /Type /FontDescriptor /FontName /Ryumin-Light /Flags 6 /FontBBox [0 -141 1000 859] "
              "/ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 700 /StemV 80 >>",
              7);
  b.AddObject("<< /Type /Font /Subtype /Type0 /BaseFont /Other /Encoding /Identity-H /DescendantFonts [9 0 R] "
              "/ToUnicode 10 0 R >>",
              8);
  b.AddObject("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Other /DW 1000 "
              "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R >>",
              9);
  b.AddStream("", "1 begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfchar <358A> <D842DFB7> endbfchar",
              10);
  b.SetTrailer("/Root 1 0 R");
  const ProbedText probed = ProbeText(folio::test::WriteTempFile("japanese.pdf", b.Build()));
  EXPECT_EQ(probed.texts, (std::vector<std::string>{"\u3042\u3044\u3046\u3048\u304A", "\u65E5\u672C\u8A9E",
                                                    "\xF0\xA0\xAE\xB7"}))
      << probed.output;
}

// A Korean line through a ToUnicode map whose ranges step their destinations across a byte
// (0xD4F0 + 0x6C = 0xD55C), then a code the map leaves out in a font of no collection and no
// embedded program: the syllables come whole and the unmapped code invents no character (its
// CID, 0x4E00, would read as an ideograph); it is counted.
TEST(CharacterMapping, RangesCarryAcrossTheByteAndUnmappedCodesInventNothing) {
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 400 200] >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>", 3);
  b.AddStream("", "BT /F1 20 Tf 20 150 Td <016C027D03C4> Tj 0 -40 Td <016C4E00027D> Tj ET", 4);
  b.AddObject("<< /Type /Font /Subtype /Type0 /BaseFont /BatangChe /Encoding /Identity-H /DescendantFonts [6 0 R] "
              "/ToUnicode 8 0 R >>",
              5);
  b.AddObject("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /BatangChe /DW 1000 "
              "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R >>",
              6);
  b.AddObject("<< /Type /FontDescriptor /FontName /BatangChe /Flags 6 /FontBBox [0 -141 1000 859] "
              "/ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 700 /StemV 80 >>",
              7);
  b.AddStream("",
              "1 begincodespacerange <0000> <FFFF> endcodespacerange 3 beginbfrange <0100> <01FF> <D4F0> "
              "<0200> <02FF> <ACF0> <0300> <03FF> <C4F0> endbfrange",
              8);
  b.SetTrailer("/Root 1 0 R");
  const ProbedText probed = ProbeText(folio::test::WriteTempFile("korean.pdf", b.Build()));
  // 한국어, then 한 and 국 with nothing between.
  ASSERT_EQ(probed.texts.size(), 2u) << probed.output;
  EXPECT_EQ(probed.texts[0], "\uD55C\uAD6D\uC5B4");
  std::string second = probed.texts[1];
  second.erase(std::remove(second.begin(), second.end(), ' '), second.end());
  EXPECT_EQ(second, "\uD55C\uAD6D");
  EXPECT_NE(probed.errors.find("unmapped 1\n"), std::string::npos) << probed.errors;
}

// A page of vertical writing (Identity-V): two columns, right to left, each glyph one em below the
// last (the default vertical metrics; W2 gives one glyph a longer advance, and a hostile W2 range
// runs to 2^32). Every character is kept, in the characters pdftotext finds, each column one
// line, the right-hand column first.
TEST(CharacterMapping, VerticalColumnsKeepEveryCharacter) {
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 400 300] >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>", 3);
  b.AddStream("",
              "BT /F1 20 Tf 300 260 Td <00010002000300040005> Tj ET\n"
              "BT /F1 20 Tf 1 0 0 1 250 260 Tm [<0006> 100 <0007> <0008>] TJ ET",
              4);
  b.AddObject("<< /Type /Font /Subtype /Type0 /BaseFont /Mincho /Encoding /Identity-V /DescendantFonts [6 0 R] "
              "/ToUnicode 8 0 R >>",
              5);
  b.AddObject("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Mincho /DW 1000 "
              "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R "
              "/W2 [3 [-1200 500 880] 100 4294967295 -1000 500 880] >>",
              6);
  b.AddObject("<< /Type /FontDescriptor /FontName /Mincho /Flags 6 /FontBBox [0 -141 1000 859] "
              "/ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 700 /StemV 80 >>",
              7);
  b.AddStream("",
              "1 begincodespacerange <0000> <FFFF> endcodespacerange 8 beginbfchar <0001> <3042> <0002> <3044> "
              "<0003> <3046> <0004> <3048> <0005> <304A> <0006> <65E5> <0007> <672C> <0008> <8A9E> endbfchar",
              8);
  b.SetTrailer("/Root 1 0 R");
  const std::string path = folio::test::WriteTempFile("vertical.pdf", b.Build());
  const ProbedText probed = ProbeText(path);
  const std::string right = "\u3042\u3044\u3046\u3048\u304A", left = "\u65E5\u672C\u8A9E";
  EXPECT_EQ(probed.texts, (std::vector<std::string>{right, left})) << probed.output;
  if (folio::test::HaveTool("pdftotext")) {
    int status = -1;
    const std::string oracle = folio::test::RunTool("pdftotext '" + path + "' - 2>/dev/null", status);
    std::string mine;
    for (const std::string& t : probed.texts) mine += t;
    std::u32string got = Utf8Characters(mine), expected;
    for (char32_t c : Utf8Characters(oracle))
      if (c > 0x20) expected += c;
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected) << oracle;
  }
}

}  // namespace
