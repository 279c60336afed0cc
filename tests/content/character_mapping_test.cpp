// CIDs of the published character collections to Unicode, and a Japanese page through pdfprobe.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/cid_to_unicode.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "platform/files.h"

namespace {

std::string InstalledTables() { return folio::platform::ExecutableFolder() + "CIDToUnicode/"; }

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
  const std::string probe = std::string(FOLIO_BIN_DIR) + "/pdfprobe";
  ASSERT_TRUE(folio::test::HaveTool(probe));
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
  const std::string path = folio::test::WriteTempFile("japanese.pdf", b.Build());
  int status = -1;
  const std::string out = folio::test::RunTool(probe + " text '" + path + "' 1 2>/dev/null", status);
  EXPECT_EQ(status, 0);
  std::vector<std::string> texts;
  for (size_t at = 0; at < out.size();) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(at, end - at);
    // "item X0 Y0 X1 Y1 TEXT"
    size_t field = 0;
    for (int i = 0; i < 5 && field != std::string::npos; ++i) field = line.find(' ', field + 1);
    if (line.rfind("item ", 0) == 0 && field != std::string::npos) texts.push_back(line.substr(field + 1));
    at = end + 1;
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"\u3042\u3044\u3046\u3048\u304A", "\u65E5\u672C\u8A9E",
                                             "\xF0\xA0\xAE\xB7"}))
      << out;
}

}  // namespace
