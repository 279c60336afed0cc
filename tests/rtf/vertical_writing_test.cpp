// Pages of vertical writing (a CID font in Identity-V) that carry some horizontal text as well: each
// column reads as one line, the right-hand column first, and the horizontal lines (a caption, a
// running head, a page number) are kept whole, as LibreOffice and pandoc read the RTF back.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fixtures/cid_text_pdf.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "rtf_conversion.h"

namespace {

using folio::test::HaveTool;
using folio::test::Layout;
using folio::test::RunTool;

using folio::test::Utf8;

// Text set on a page: vertical columns from their top (the vertical origin of the first glyph), or
// horizontal lines from their left end on their baseline; points from the page's lower left.
struct Placed {
  double x, y;
  std::u16string text;
  double size;
  bool latin = false;  // in Helvetica, else in the CID font
};

// A page of 420 x 595 points: `columns` in the CID font written vertically (Identity-V), `lines` in
// the same CID font written horizontally (Identity-H) or in Helvetica.
std::string VerticalPagePdf(const std::string& name, const std::vector<Placed>& columns,
                            const std::vector<Placed>& lines) {
  folio::test::CidCodes codes;
  std::string content;
  for (const Placed& c : columns)
    content += "BT /F1 " + std::to_string(c.size) + " Tf " + std::to_string(c.x) + " " + std::to_string(c.y) +
               " Td " + codes.Shown(c.text) + " Tj ET\n";
  for (const Placed& l : lines) {
    std::string shown;
    if (l.latin) {
      shown = "(";
      for (char16_t ch : l.text) shown += char(ch);
      shown += ")";
    } else {
      shown = codes.Shown(l.text);
    }
    content += std::string("BT /") + (l.latin ? "F3 " : "F2 ") + std::to_string(l.size) + " Tf " +
               std::to_string(l.x) + " " + std::to_string(l.y) + " Td " + shown + " Tj ET\n";
  }
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 420 595] >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R /F2 9 0 R /F3 10 0 R >> >> "
              "/Contents 4 0 R >>",
              3);
  b.AddStream("", content, 4);
  b.AddObject("<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /Identity-V /DescendantFonts [6 0 R] "
              "/ToUnicode 8 0 R >>",
              5);
  b.AddObject("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /MS-Mincho /DW 1000 "
              "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R >>",
              6);
  b.AddObject("<< /Type /FontDescriptor /FontName /MS-Mincho /Flags 6 /FontBBox [0 -141 1000 859] /ItalicAngle 0 "
              "/Ascent 859 /Descent -141 /CapHeight 700 /StemV 80 >>",
              7);
  b.AddStream("", codes.ToUnicodeCMap(), 8);
  b.AddObject("<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /Identity-H /DescendantFonts [6 0 R] "
              "/ToUnicode 8 0 R >>",
              9);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", 10);
  b.SetTrailer("/Root 1 0 R");
  return folio::test::WriteTempFile(name + ".pdf", b.Build());
}

std::string Convert(const std::string& pdf, Layout layout, const std::string& name) {
  const std::string rtf = folio::test::WriteTempFile(name + ".rtf", "");
  EXPECT_TRUE(folio::test::ConvertTo(pdf, rtf, layout));
  return rtf;
}

std::string PandocText(const std::string& rtf) {
  return RunTool("timeout 60 pandoc -f rtf -t plain --wrap=none '" + rtf + "'").output;
}

// The text lines of LibreOffice's PDF of `rtf` as pdftotext reads them in content order, blanks
// removed (the CID text's characters stand a little apart in the word processor).
std::vector<std::string> LibreOfficeLines(const std::string& rtf) {
  const std::string pdf = folio::test::LibreOfficePdf(rtf);
  std::istringstream in(RunTool("pdftotext -raw '" + pdf + "' -").output);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    std::string kept;
    for (char c : line)
      if (c != ' ' && c != '\f') kept += c;
    if (!kept.empty()) lines.push_back(kept);
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

// The index of the line that holds `piece` whole, or -1.
int LineOf(const std::vector<std::string>& lines, const std::string& piece) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(piece) != std::string::npos) return int(i);
  return -1;
}

std::string WithoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\n') out += c;
  return out;
}

// Two columns of vertical writing, right to left, and a horizontal caption below them (fewer
// glyphs than the columns, more than a tenth of them). Normal reads each column as one line, the
// right-hand one first, then the caption whole.
TEST(VerticalWriting, ColumnsReadInOrderBesideAHorizontalCaption) {
  if (!HaveTool("soffice") || !HaveTool("pdftotext") || !HaveTool("pandoc")) GTEST_SKIP() << "no LibreOffice";
  const std::u16string right = u"吾輩は猫である", left = u"名前はまだ無い", caption = u"写真一枚目の説明文";
  const std::string pdf = VerticalPagePdf(
      "vertical-caption", {{300, 520, right, 20}, {270, 520, left, 20}}, {{200, 340, caption, 12}});
  const std::string rtf = Convert(pdf, Layout::kNormal, "vertical-caption-normal");
  const std::vector<std::string> lines = LibreOfficeLines(rtf);
  const int r = LineOf(lines, Utf8(right)), l = LineOf(lines, Utf8(left)), c = LineOf(lines, Utf8(caption));
  EXPECT_GE(r, 0) << Joined(lines);
  EXPECT_GT(l, r) << Joined(lines);
  EXPECT_GT(c, l) << Joined(lines);
  // pandoc reads the same order from the paragraphs themselves.
  const std::string text = WithoutBlanks(PandocText(rtf));
  const size_t pr = text.find(Utf8(right)), pl = text.find(Utf8(left)), pc = text.find(Utf8(caption));
  ASSERT_NE(pr, std::string::npos) << text;
  ASSERT_NE(pl, std::string::npos) << text;
  ASSERT_NE(pc, std::string::npos) << text;
  EXPECT_LT(pr, pl) << text;
  EXPECT_LT(pl, pc) << text;
}

// A vertical book page: six columns, and a horizontal running head at the top and a page number at
// the foot, together under a tenth of the glyphs. The page is turned for its columns; the running
// head is kept in every layout, and the page number wherever a layout keeps page numbers, each
// whole.
TEST(VerticalWriting, RunningHeadAndPageNumberKeptOnATurnedPage) {
  if (!HaveTool("soffice") || !HaveTool("pdftotext") || !HaveTool("pandoc")) GTEST_SKIP() << "no LibreOffice";
  const std::vector<std::u16string> columns = {u"一二三四五六七八九十", u"春夏秋冬朝昼夕夜東西",
                                               u"南北上下左右前後内外", u"山川海空雨雪風雲花草",
                                               u"木林森石砂土金銀銅鉄", u"赤青黄白黒緑紫茶灰桃"};
  std::vector<Placed> placed;
  for (size_t i = 0; i < columns.size(); ++i) placed.push_back({360.0 - 30.0 * double(i), 540, columns[i], 18});
  const std::u16string head = u"第壱章", number = u"12";
  const std::string pdf = VerticalPagePdf("vertical-book", placed, {{40, 565, head, 10}, {204, 24, number, 10, true}});
  for (const Layout layout : {Layout::kNormal, Layout::kFrame, Layout::kSimple}) {
    const std::string what = layout == Layout::kNormal ? "Normal" : layout == Layout::kFrame ? "Frame" : "Simple";
    const std::string rtf = Convert(pdf, layout, "vertical-book-" + what);
    const std::vector<std::string> lines = LibreOfficeLines(rtf);
    const std::string text = WithoutBlanks(PandocText(rtf));
    // Simple leaves out a lone number closing any page (a page number, not text).
    std::vector<std::string> kept = {Utf8(head)};
    if (layout != Layout::kSimple) kept.push_back("12");
    for (const std::string& piece : kept) {
      EXPECT_GE(LineOf(lines, piece), 0) << what << ": " << piece << " not whole in\n" << Joined(lines);
      EXPECT_NE(text.find(piece), std::string::npos) << what << ": " << piece << " not whole in\n" << text;
    }
    // The columns stay lines of their own, right to left.
    size_t at = 0;
    for (const std::u16string& column : columns) {
      const size_t found = text.find(Utf8(column), at);
      ASSERT_NE(found, std::string::npos) << what << ": " << Utf8(column) << " out of order in\n" << text;
      at = found;
    }
    if (layout == Layout::kNormal) {
      // The running head comes first, the page number last.
      EXPECT_LT(text.find(Utf8(head)), text.find(Utf8(columns[0]))) << text;
      EXPECT_GT(text.find("12"), text.find(Utf8(columns.back()))) << text;
    }
  }
}

}  // namespace

namespace {

// A page mostly of horizontal lines with two short vertical columns at its right edge (a sidebar
// of vertical writing): the page is not turned, and each column still reads as one line, the
// right-hand one first, never a character a line with the two columns' characters alternating.
TEST(VerticalWriting, VerticalColumnsOnAHorizontalPageReadAsLines) {
  if (!HaveTool("soffice") || !HaveTool("pdftotext") || !HaveTool("pandoc")) GTEST_SKIP() << "no LibreOffice";
  const std::u16string right = u"吾輩は猫である", left = u"名前はまだ無い";
  const std::vector<std::u16string> body = {u"本日は晴天なり本日は晴天なり", u"春夏秋冬朝昼夕夜東西南北上",
                                            u"山川海空雨雪風雲花草木林森", u"赤青黄白黒緑紫茶灰桃石砂土",
                                            u"一二三四五六七八九十百千万", u"金銀銅鉄左右前後内外大小中"};
  std::vector<Placed> lines;
  for (size_t i = 0; i < body.size(); ++i) lines.push_back({40, 540.0 - 24.0 * double(i), body[i], 16});
  const std::string pdf = VerticalPagePdf("vertical-sidebar", {{390, 560, right, 14}, {370, 560, left, 14}}, lines);
  for (const Layout layout : {Layout::kNormal, Layout::kFrame, Layout::kSimple}) {
    const std::string what = layout == Layout::kNormal ? "Normal" : layout == Layout::kFrame ? "Frame" : "Simple";
    const std::string rtf = Convert(pdf, layout, "vertical-sidebar-" + what);
    const std::vector<std::string> read = LibreOfficeLines(rtf);
    const int r = LineOf(read, Utf8(right)), l = LineOf(read, Utf8(left));
    EXPECT_GE(r, 0) << what << ":\n" << Joined(read);
    EXPECT_GE(l, 0) << what << ":\n" << Joined(read);
    const std::string text = WithoutBlanks(PandocText(rtf));
    // The horizontal lines stay lines where a layout keeps lines; Simple runs them on as a paragraph.
    std::string all;
    for (const std::u16string& line : body) {
      if (layout != Layout::kSimple) EXPECT_GE(LineOf(read, Utf8(line)), 0) << what << ":\n" << Joined(read);
      all += Utf8(line);
    }
    // Frame writes its frames top to bottom: the turned columns' lines fall between the body's.
    if (layout != Layout::kFrame) EXPECT_NE(text.find(all), std::string::npos) << what << ":\n" << text;
    EXPECT_LT(text.find(Utf8(right)), text.find(Utf8(left))) << what << ":\n" << text;
  }
}

}  // namespace
