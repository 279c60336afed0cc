// Light text that a page sets on a dark band (white, near-white, pale yellow), in the Simple
// layout, which writes no band: LibreOffice shows every word of it dark on its white paper, as it
// shows the page's black text. Text of a colour readable on white keeps its colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "rtf/flow_writer.h"
#include "rtf_conversion.h"
#include "rtf_test_support.h"

namespace {

using folio::test::HaveTool;
using folio::test::ReadFile;
using folio::test::RunTool;

// The page: a dark band holding a white heading, a near-white line and a pale yellow one, then a
// black line and a dark red one on the paper below.
std::string BandPdf() {
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>", 3);
  b.AddStream("",
              "0.1 0.1 0.3 rg 60 600 492 130 re f "
              "BT 1 1 1 rg /F1 20 Tf 72 700 Td (Whiteheading Onitsband) Tj ET "
              "BT 0.94 0.94 0.94 rg /F1 12 Tf 72 670 Td (Nearwhite subtitleline) Tj ET "
              "BT 1 1 0.6 rg /F1 12 Tf 72 640 Td (Paleyellow noteline) Tj ET "
              "BT 0 0 0 rg /F1 12 Tf 72 560 Td (Blackbody paragraphline) Tj ET "
              "BT 0.6 0 0 rg /F1 12 Tf 72 530 Td (Darkred remarkline) Tj ET",
              4);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", 5);
  b.SetTrailer("/Root 1 0 R");
  return folio::test::WriteTempFile("simple-light-text.pdf", b.Build());
}

struct Word {
  std::string text;
  double xMin, yMin, xMax, yMax;
};

// The words of a PDF's first page with their boxes (points), as pdftotext -bbox gives them.
std::vector<Word> Words(const std::string& pdf) {
  const std::string html = RunTool("pdftotext -bbox -f 1 -l 1 '" + pdf + "' -").output;
  static const std::regex word(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  std::vector<Word> words;
  for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it)
    words.push_back({(*it)[5].str(), std::stod((*it)[1].str()), std::stod((*it)[2].str()), std::stod((*it)[3].str()),
                     std::stod((*it)[4].str())});
  return words;
}

// A grey rendering of a PDF's first page at 72 pixels an inch: a pixel a point.
using Grey = folio::test::GreyPicture;

Grey Render(const std::string& pdf) {
  const std::string stem = pdf + ".grey";
  RunTool("pdftoppm -gray -r 72 -f 1 -l 1 -singlefile '" + pdf + "' '" + stem + "'");
  return folio::test::ReadGreyPicture(stem + ".pgm");
}

// The darkest pixel within a word's box (points), 255 when it holds none.
int Darkest(const Grey& page, const Word& w) {
  int darkest = 255;
  for (int y = std::max(0, int(w.yMin)); y < std::min(page.height, int(w.yMax) + 1); ++y)
    for (int x = std::max(0, int(w.xMin)); x < std::min(page.width, int(w.xMax) + 1); ++x)
      darkest = std::min(darkest, page.At(x, y));
  return darkest;
}

TEST(SimpleLightText, TextOfADarkBandShowsDarkOnWhitePaper) {
  if (!HaveTool("soffice") || !HaveTool("pdftotext") || !HaveTool("pdftoppm"))
    GTEST_SKIP() << "LibreOffice or poppler missing";
  const std::string pdf = BandPdf();
  const std::string rtf = pdf + ".rtf";
  ASSERT_TRUE(folio::test::ConvertTo(pdf, rtf, folio::test::Layout::kSimple));
  const std::string shown = folio::test::LibreOfficePdf(rtf);
  const std::vector<Word> words = Words(shown);
  const Grey page = Render(shown);
  ASSERT_GT(page.width, 0) << shown;
  for (const char* expected : {"Whiteheading", "Onitsband", "Nearwhite", "subtitleline", "Paleyellow", "noteline",
                               "Blackbody", "paragraphline", "Darkred", "remarkline"}) {
    const auto word = std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.text == expected; });
    ASSERT_NE(word, words.end()) << expected;
    // Letters drawn dark: black text's strokes are all but black; a white or pale one would be
    // (nearly) white on the paper.
    EXPECT_LT(Darkest(page, *word), 100) << expected;
  }
}

// The colour table of the Simple layout writes light colours black, keeps the others, and the
// Frame layout (whose page picture keeps the band) keeps them all.
TEST(SimpleLightText, TheColourTableWritesLightColoursBlack) {
  C_PDF_FontList fonts;
  const uint32_t colours[] = {0xFFFFFF, 0xF0F0F0, 0xFFFF99, 0xFFFF00, 0xCCFFFF, 0x999999, 0xFF6600, 0x990000, 0x0000FF};
  const bool light[] = {true, true, true, true, true, false, false, false, false};
  for (uint32_t colour : colours) folio::test::AddStyle(fonts, "Arial", 10, colour);
  const std::string simple = folio::rtf::DocumentHeader(&fonts, true);
  const std::string frame = folio::rtf::DocumentHeader(&fonts, false);
  for (size_t k = 0; k < std::size(colours); ++k) {
    char entry[64];
    std::snprintf(entry, sizeof entry, "\\red%u\\green%u\\blue%u;", (colours[k] >> 16) & 0xFF, (colours[k] >> 8) & 0xFF,
                  colours[k] & 0xFF);
    EXPECT_NE(frame.find(entry), std::string::npos) << entry;
    EXPECT_EQ(simple.find(entry) == std::string::npos, light[k]) << entry << "\n" << simple;
  }
}

}  // namespace
