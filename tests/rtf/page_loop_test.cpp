// The Normal page loop over whole documents: what each page gets around and instead of its blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "content/font.h"
#include "content/page_content.h"
#include "content/text_item.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "platform/fonts.h"
#include "rtf_conversion.h"

namespace {

struct PageSpec {
  std::string mediaBox;  // e.g. "0 0 595 842"
  std::string content;
  int rotate = 0;
};

// A document whose pages have the given boxes, rotations and contents (Helvetica as /F1).
std::string Document(const std::vector<PageSpec>& pages) {
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  std::string kids;
  for (size_t p = 0; p < pages.size(); ++p) kids += std::to_string(10 + 2 * p) + " 0 R ";
  b.AddObject("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>", 2);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", 3);
  for (size_t p = 0; p < pages.size(); ++p) {
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [" + pages[p].mediaBox + "] /Rotate " +
                    std::to_string(pages[p].rotate) + " /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                    std::to_string(11 + 2 * p) + " 0 R >>",
                int(10 + 2 * p));
    b.AddStream("", pages[p].content, int(11 + 2 * p));
  }
  b.SetTrailer("/Root 1 0 R");
  return b.Build();
}

std::string Convert(const std::string& name, const std::vector<PageSpec>& pages, int32_t* overlapPages = nullptr) {
  const std::string pdf = folio::test::WriteTempFile(name, Document(pages));
  folio::test::FlowConversion c;
  EXPECT_TRUE(c.Run(pdf, ""));
  if (overlapPages) *overlapPages = c.writer.overlapPages;
  return std::string(c.writer.out.Text());
}

TEST(NormalPageLoop, APageWithoutItemsTakesItsOwnSizeAndRotation) {
  const std::string text = Convert(
      "loop-empty-page.pdf", {{"0 0 595 842", "BT /F1 12 Tf 72 720 Td (First page) Tj ET"},
                              {"0 0 595 842", "", 90},
                              {"0 0 500 300", ""}});
  // Page 2: turned, so written landscape; page 3: its own box, wider than high. Both have a page
  // picture (which shows nothing): the paragraph reset comes before it, and only once.
  EXPECT_NE(text.find("\\sect\\sectd\\fs24\\landscape\\paperw16840\\paperh11900\\pard\\sb0\\sl-240"
                      "{\\bkmkstart Pg2}{\\bkmkend Pg2}\\par\\pard\\sect\\sectd\\fs24"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\\landscape\\paperw10000\\paperh6000\\pard\\sb0\\sl-240{\\bkmkstart Pg3}"), std::string::npos)
      << text;
}

// A page box a trillion points across each way (a damaged or hostile file) sizes the page's
// rendering budgets without overflow, and the document converts in every layout, the next page
// with it.
TEST(NormalPageLoop, APageBoxOfATrillionPointsConvertsInEveryLayout) {
  const std::string huge = "-1000000000000 -1000000000000 1000000000000 1000000000000";
  const std::string pdf = folio::test::WriteTempFile(
      "loop-huge-box.pdf", Document({{huge, "BT /F1 12 Tf 72 720 Td (Vast page) Tj ET"},
                                     {"0 0 612 792", "BT /F1 12 Tf 72 720 Td (Letter page) Tj ET"}}));
  using folio::test::Layout;
  for (const Layout layout : {Layout::kNormal, Layout::kFrame, Layout::kSimple}) {
    SCOPED_TRACE(int(layout));
    const std::string rtf = pdf + "." + std::to_string(int(layout)) + ".rtf";
    ASSERT_TRUE(folio::test::ConvertTo(pdf, rtf, layout));
    EXPECT_NE(folio::test::ReadFile(rtf).find("Letter page"), std::string::npos);
  }
}

TEST(NormalPageLoop, TableLinesAndRunningTextGoToTheirWriters) {
  std::string content = "BT /F1 10 Tf ";
  // Running text: four lines of one width.
  for (int l = 0; l < 4; ++l)
    content += "1 0 0 1 72 " + std::to_string(700 - 12 * l) +
               " Tm (the quick brown fox jumps over the lazy dog and runs on and on) Tj ";
  // A table: three rows of three cells far apart.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      content += "1 0 0 1 " + std::to_string(72 + 180 * c) + " " + std::to_string(500 - 14 * r) + " Tm (cell" +
                 std::to_string(r) + std::to_string(c) + ") Tj ";
  content += "ET";
  const std::string text = Convert("loop-blocks.pdf", {{"0 0 612 792", content}});
  // The table's rows: one paragraph each, the later cells at tab stops.
  EXPECT_NE(text.find("cell00\\tab "), std::string::npos) << text;
  EXPECT_NE(text.find("cell01\\tab "), std::string::npos) << text;
  EXPECT_NE(text.find("\\tx5040\\tx8640 "), std::string::npos) << text;
  // The running text: one justified paragraph of four lines.
  const size_t from = text.find("the quick"), to = text.rfind("on and on");
  ASSERT_NE(from, std::string::npos);
  EXPECT_EQ(text.substr(from, to - from).find("\\par"), std::string::npos) << text;
  EXPECT_NE(text.rfind("\\qj", from), std::string::npos) << text;
}

TEST(NormalPageLoop, APageOfOverlappingFragmentsKeepsItsTextAsPlainLines) {
  // Lines of large type 30 points apart: the box of every line holds the centre of the next.
  std::string content = "BT /F1 90 Tf ";
  for (int l = 0; l < 300; ++l)
    content += "1 0 0 1 " + std::to_string(72 + 3 * (l % 2)) + " " + std::to_string(9050 - 30 * l) + " Tm (" +
               (l % 2 ? "WWWW" : "MMMM") + ") Tj ";
  content += "ET";
  int32_t overlapping = 0;
  const std::string text = Convert("loop-overlap.pdf", {{"0 0 612 9100", content}}, &overlapping);
  EXPECT_EQ(overlapping, 1);
  // Plain paragraphs, one per line, without spacing or indents: the first is the one the page
  // picture's reset opened, its spacing set back to the reader's own.
  const size_t lines = text.find("{\\bkmkend Pg1}\\sl0 \\ul0\\nosupersub\\cf1\\f2\\fs180 MMMM WWWW\\par\n\\pard ");
  ASSERT_NE(lines, std::string::npos) << text.substr(0, 900);
  EXPECT_EQ(text.find("\\sl-", lines), std::string::npos);
  EXPECT_NE(text.find("\\par\\pard}"), std::string::npos);
}

// A page of running text, a drawn rule and a foot line near the bottom edge, then a page of text.
// The paragraph reset comes before the page's shapes and no other reset follows them before the
// first paragraph ends (LibreOffice would end a paragraph there and move the text down against its
// picture); the foot frame, the page's last paragraph, gets a paragraph of one twip after it on
// its own page, where LibreOffice anchors it. A page that ends in running text gets none.
TEST(NormalPageLoop, ShapesFollowTheResetAndAFootFrameKeepsItsAnchorOnItsPage) {
  const std::string text = Convert(
      "loop-foot-frame.pdf",
      {{"0 0 612 792",
        "0.5 w 72 600 m 300 600 l S BT /F1 12 Tf 72 700 Td (Body text of the page) Tj 0 -16 Td "
        "(More body text here) Tj ET BT /F1 9 Tf 72 12 Td (Foot line of page one) Tj ET"},
       {"0 0 612 792", "BT /F1 12 Tf 72 700 Td (Second page text) Tj ET"}});
  const size_t second = text.find("{\\bkmkstart Pg2}");
  ASSERT_NE(second, std::string::npos) << text;
  const std::string first = text.substr(0, second);
  const size_t reset = first.find("\\pard\\sb0\\sl-240"), shape = first.find("{\\shp"),
               bookmark = first.find("{\\bkmkstart Pg1}");
  ASSERT_NE(shape, std::string::npos) << first;
  EXPECT_LT(reset, shape);
  EXPECT_LT(shape, bookmark);
  EXPECT_GT(first.find("\\pard", reset + 1), bookmark) << first;
  EXPECT_NE(first.find("\\qj\\pvpg\\phpg"), std::string::npos) << first;
  EXPECT_NE(first.find("Foot line of page one\\par\\pard\\sl-1\\slmult0\\par\\pard\\sect"), std::string::npos)
      << first.substr(first.size() - std::min<size_t>(first.size(), 400));
  EXPECT_EQ(text.find("\\sl-1\\slmult0", second), std::string::npos) << text.substr(second);
}

// Right-to-left text reaches the RTF in reading order, in both families of writers, however often
// the pages are written; the page's own items keep the order in which the text stands.
TEST(NormalPageLoop, RightToLeftTextIsWrittenInReadingOrder) {
  // The codes A, B, C show the Hebrew letters gimel, bet, alef from left to right.
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [10 0 R] /Count 1 >>", 2);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 4 0 R >>", 3);
  b.AddStream("",
              "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test def\n"
              "1 begincodespacerange <00> <FF> endcodespacerange\n"
              "3 beginbfchar <41> <05D2> <42> <05D1> <43> <05D0> endbfchar\n"
              "endcmap CMapName currentdict /CMap defineresource pop end end",
              4);
  b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
              "/Contents 11 0 R >>",
              10);
  b.AddStream("", "BT /F1 12 Tf 72 700 Td (ABC) Tj 0 -24 Td (xyz) Tj ET", 11);
  b.SetTrailer("/Root 1 0 R");
  const std::string pdf = folio::test::WriteTempFile("loop-right-to-left.pdf", b.Build());
  const std::string reading = "\\u1488\\'3f\\u1489\\'3f\\u1490\\'3f", seen = "\\u1490\\'3f\\u1489\\'3f\\u1488\\'3f";

  folio::test::FlowConversion normal;
  ASSERT_TRUE(normal.Run(pdf, ""));
  const std::string first(normal.writer.out.Text());
  EXPECT_NE(first.find(reading), std::string::npos) << first;
  EXPECT_EQ(first.find(seen), std::string::npos) << first;
  EXPECT_NE(first.find("xyz"), std::string::npos);
  // Written again from the same pages: turned once more it would read as seen.
  normal.writer.WriteDocument(normal.cache.get(), &normal.document, nullptr, normal.interpreter.get());
  EXPECT_EQ(std::string(normal.writer.out.Text()), first);
  const C_PDF_PageContent* page = normal.cache->GetPageOperations(1)->pageContent.get();
  ASSERT_TRUE(page && page->firstItem);
  EXPECT_EQ(page->firstItem->text[0], u'\u05D2');

  for (const bool simple : {false, true}) {
    folio::test::FrameConversion frame;
    ASSERT_TRUE(frame.Run(pdf, "", simple));
    const std::string text(frame.writer.out.Text());
    EXPECT_NE(text.find(reading), std::string::npos) << simple << text;
    EXPECT_EQ(text.find(seen), std::string::npos) << simple;
  }
}

}  // namespace

// The writers purge the loaded fonts before every page. A document set in a font it does not
// embed (Helvetica here) still reads the installed program that stands for it once per
// conversion, not once per page, in every layout: 200 pages read no more than one. (The Normal
// writer measures with the same file, read once for both.)
TEST(NormalPageLoop, AnInstalledFontIsReadOncePerConversion) {
  enum Layout { kNormal, kFrame, kSimple };
  auto reads = [](Layout layout, int pageCount) {
    std::vector<PageSpec> pages(size_t(pageCount), {"0 0 612 792", "BT /F1 12 Tf 72 720 Td (word) Tj ET"});
    const std::string pdf =
        folio::test::WriteTempFile("loop-installed-font-" + std::to_string(pageCount) + ".pdf", Document(pages));
    const int64_t before = folio::platform::FaceFileReads();
    if (layout == kNormal) {
      folio::test::FlowConversion c;
      EXPECT_TRUE(c.Run(pdf, ""));
      EXPECT_NE(std::string(c.writer.out.Text()).find("word"), std::string::npos);
    } else {
      folio::test::FrameConversion c;
      EXPECT_TRUE(c.Run(pdf, "", layout == kSimple));
    }
    return folio::platform::FaceFileReads() - before;
  };
  for (const Layout layout : {kNormal, kFrame, kSimple}) {
    SCOPED_TRACE(layout);
    const int64_t one = reads(layout, 1);
    EXPECT_EQ(one, 1);
    EXPECT_EQ(reads(layout, 200), one);
  }
}

// A font used on every page is decoded once per conversion, in every layout: its ToUnicode map
// (here 20,000 lines) is parsed on its first page only, although the writers purge the loaded
// fonts before every page; the text it maps is there on the last page.
TEST(NormalPageLoop, AFontUsedOnEveryPageIsDecodedOnce) {
  constexpr int kPages = 200, kLines = 20000;
  std::string map = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                    "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
  for (int at = 0; at < kLines; at += 100) {
    map += "100 beginbfchar\n";
    for (int i = at; i < at + 100; ++i) {
      char line[32];
      // Codes 0x1000 and up to CJK ideographs; the letters below keep their own codes.
      std::snprintf(line, sizeof line, "<%04X> <%04X>\n", 0x1000 + i, 0x4E00 + i % 0x5000);
      map += line;
    }
    map += "endbfchar\n";
  }
  map += "1 beginbfrange <0041> <005A> <0041> endbfrange\nendcmap end end\n";
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  std::string kids;
  for (int p = 0; p < kPages; ++p) kids += std::to_string(10 + 2 * p) + " 0 R ";
  b.AddObject("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>", 2);
  b.AddObject("<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H "
              "/DescendantFonts [4 0 R] /ToUnicode 5 0 R >>",
              3);
  b.AddObject("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica /DW 600 "
              "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>",
              4);
  b.AddStream("", map, 5);
  for (int p = 0; p < kPages; ++p) {
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                "/Contents " + std::to_string(11 + 2 * p) + " 0 R >>",
                10 + 2 * p);
    const std::string word = p == kPages - 1 ? "<0046 0049 004E 0041 004C>" : "<0050 0041 0047 0045>";
    b.AddStream("", "BT /F1 12 Tf 72 720 Td " + word + " Tj ET", 11 + 2 * p);
  }
  b.SetTrailer("/Root 1 0 R");
  const std::string pdf = folio::test::WriteTempFile("loop-large-to-unicode.pdf", b.Build());
  enum Layout { kNormal, kFrame, kSimple };
  for (const Layout layout : {kNormal, kFrame, kSimple}) {
    SCOPED_TRACE(layout);
    const C_PDF_FontLoadCounts before = FontLoadCounts();
    std::string text;
    if (layout == kNormal) {
      folio::test::FlowConversion c;
      ASSERT_TRUE(c.Run(pdf, ""));
      text = c.writer.out.Text();
    } else {
      folio::test::FrameConversion c;
      ASSERT_TRUE(c.Run(pdf, "", layout == kSimple));
      text = c.writer.out.Text();
    }
    EXPECT_EQ(FontLoadCounts().toUnicodeParses - before.toUnicodeParses, 1);
    EXPECT_EQ(FontLoadCounts().fontLoads - before.fontLoads, 2);  // the font and its descendant
    // The last page's word once, after every other page's (twice in Frame: in its text box and in
    // the frame that readers without shapes read in its place).
    size_t count = 0;
    for (size_t at = text.find("FINAL"); at != std::string::npos; at = text.find("FINAL", at + 1)) ++count;
    EXPECT_EQ(count, layout == kFrame ? 2u : 1u);
    ASSERT_NE(text.find("FINAL"), std::string::npos);
    EXPECT_GT(text.find("FINAL"), text.rfind("PAGE"));
  }
}

// A Chinese page in the Normal layout opens each installed face file once: the interpreter's fonts
// and the writer's measuring share what was read, however often the measured face changes.
TEST(NormalPageLoop, AChinesePageReadsEachInstalledFaceFileOnce) {
  folio::platform::FaceFile cjk;
  if (!folio::platform::FindFaceFile("Noto Sans CJK SC", cjk) || cjk.file.find("CJK") == std::string::npos)
    GTEST_SKIP() << "no CJK face installed";
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [10 0 R] /Count 1 >>", 2);
  const std::string map = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                          "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                          "1 beginbfrange <0001> <0100> <4E00> endbfrange\nendcmap end end\n";
  const char* names[] = {"SimSun", "SimHei,Bold", "KaiTi", "Helvetica-Bold"};
  std::string fonts, content = "BT ";
  for (int f = 0; f < 4; ++f) {
    const int n = 20 + 3 * f;
    b.AddObject("<< /Type /Font /Subtype /Type0 /BaseFont /" + std::string(names[f]) +
                    " /Encoding /Identity-H /DescendantFonts [" + std::to_string(n + 1) + " 0 R] /ToUnicode " +
                    std::to_string(n + 2) + " 0 R >>",
                n);
    b.AddObject("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /" + std::string(names[f]) +
                    " /DW 1000 /CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> >>",
                n + 1);
    b.AddStream("", map, n + 2);
    fonts += "/F" + std::to_string(f) + " " + std::to_string(n) + " 0 R ";
  }
  // Lines whose runs change font at every few characters.
  for (int line = 0; line < 30; ++line) {
    content += "1 0 0 1 72 " + std::to_string(740 - 22 * line) + " Tm ";
    for (int run = 0; run < 8; ++run) {
      char codes[64];
      std::snprintf(codes, sizeof codes, "/F%d 12 Tf <%04X%04X%04X> Tj ", (line + run) % 4, 1 + run * 7 + line,
                    2 + run * 7 + line, 3 + run * 7 + line);
      content += codes;
    }
  }
  content += "ET";
  b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << " + fonts +
                  ">> >> /Contents 11 0 R >>",
              10);
  b.AddStream("", content, 11);
  b.SetTrailer("/Root 1 0 R");
  const std::string pdf = folio::test::WriteTempFile("loop-chinese-faces.pdf", b.Build());
  const auto before = folio::platform::FaceFileReadsByFile();
  folio::test::FlowConversion c;
  ASSERT_TRUE(c.Run(pdf, ""));
  EXPECT_NE(std::string(c.writer.out.Text()).find("\\u19968"), std::string::npos);  // U+4E00
  int files = 0;
  for (const auto& [file, reads] : folio::platform::FaceFileReadsByFile()) {
    const auto was = before.find(file);
    const int64_t n = reads - (was == before.end() ? 0 : was->second);
    if (n == 0) continue;
    SCOPED_TRACE(file);
    EXPECT_EQ(n, 1);
    ++files;
  }
  EXPECT_GE(files, 1);
}
