// Pages converted by the Normal (and Frame) writer and laid out again by LibreOffice as PDF: each
// word of the source must show and stand where the source has it. Drawn shapes behind the text of a
// later page, a page box smaller than the media box (a bleed) and a page that starts with a gap are
// the cases a reader meets where words went missing or moved.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "convert/conversion_driver.h"
#include "convert/layout_writer.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "rtf_conversion.h"

namespace {

using folio::test::HaveTool;
using folio::test::ReadFile;
using folio::test::RunTool;

struct Word {
  std::string text;
  double xMin, yMin, xMax, yMax;
};

// One LibreOffice profile per test process, removed when it ends (two instances never share one).
struct Profile {
  const std::string mark = folio::test::WriteTempFile("normal-placement-lo/mark", "");
  const std::string folder = mark.substr(0, mark.rfind('/'));
  ~Profile() { RunTool("rm -rf '" + folder + "'"); }
};

const std::string& ProfileFolder() {
  static const Profile profile;
  return profile.folder;
}

const std::string kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// A PDF of one page per content stream, with the given boxes (and further resources), its fonts
// /F1, /F2, … the given font dictionaries (Helvetica alone unless told).
std::string PagesPdf(const std::vector<std::string>& pages, const std::string& mediaBox = "0 0 612 792",
                     const std::string& cropBox = "", const std::string& resources = "",
                     const std::vector<std::string>& fonts = {kHelvetica},
                     const std::vector<std::pair<std::string, std::string>>& streams = {}) {
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  std::string kids;
  for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
  b.AddObject("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>", 2);
  std::string fontNames;
  for (size_t f = 0; f < fonts.size() && f < 7; ++f) {
    b.AddObject(fonts[f], int(3 + f));
    fontNames += "/F" + std::to_string(f + 1) + " " + std::to_string(3 + f) + " 0 R ";
  }
  for (size_t i = 0; i < pages.size(); ++i) {
    const int page = int(10 + 2 * i);
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "]" +
                    (cropBox.empty() ? "" : " /CropBox [" + cropBox + "]") + " /Resources << /Font << " + fontNames +
                    ">> " + resources + " >> /Contents " + std::to_string(page + 1) + " 0 R >>",
                page);
    b.AddStream("", pages[i], page + 1);
  }
  // Further streams (a dictionary's entries and the data) are objects 40, 41…
  for (size_t i = 0; i < streams.size(); ++i) b.AddStream(streams[i].first, streams[i].second, int(40 + i));
  b.SetTrailer("/Root 1 0 R");
  return b.Build();
}

// Lines of 12-point text from (x, y) downwards, `pitch` apart.
std::string TextLines(const std::string& stem, int count, double x, double y, double pitch) {
  std::string s;
  for (int i = 0; i < count; ++i)
    s += "BT /F1 12 Tf " + std::to_string(x) + " " + std::to_string(y - i * pitch) + " Td (" + stem + " line " +
         std::to_string(i + 1) + " of plain words) Tj ET\n";
  return s;
}

// pdftotext's words of one page with their boxes (in the crop box when `crop`).
std::vector<Word> Words(const std::string& pdf, int page, bool crop = false) {
  const std::string xml = RunTool("pdftotext -bbox " + std::string(crop ? "-cropbox " : "") + "-f " +
                                  std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' -")
                              .output;
  std::vector<Word> words;
  size_t at = 0;
  while ((at = xml.find("<word ", at)) != std::string::npos) {
    Word w{};
    const size_t close = xml.find('>', at), end = xml.find("</word>", close);
    if (close == std::string::npos || end == std::string::npos) break;
    const std::string tag = xml.substr(at, close - at);
    auto number = [&](const char* name) {
      const size_t p = tag.find(std::string(name) + "=\"");
      return p == std::string::npos ? 0.0 : std::stod(tag.substr(p + std::string(name).size() + 2));
    };
    w = {xml.substr(close + 1, end - close - 1), number("xMin"), number("yMin"), number("xMax"), number("yMax")};
    words.push_back(w);
    at = end;
  }
  return words;
}

// The RTF of `pdf` in `layout`, laid out by LibreOffice as PDF; "" when a step failed. With
// `asTheProgram`, the conversion the program runs, whose writers measure the text in the installed
// faces.
std::string ThroughLibreOffice(const std::string& name, const std::string& pdfBytes,
                               folio::test::Layout layout = folio::test::Layout::kNormal, bool asTheProgram = false) {
  const std::string pdf = folio::test::WriteTempFile("normal-placement/" + name + "-source.pdf", pdfBytes);
  const std::string folder = pdf.substr(0, pdf.rfind('/'));
  const std::string rtf = folder + "/" + name + ".rtf";
  const int32_t mode = layout == folio::test::Layout::kFrame    ? kLayoutFrame
                       : layout == folio::test::Layout::kSimple ? kLayoutSimple
                                                                : kLayoutNormal;
  if (asTheProgram ? !ConvertPdfPathsToRtf(pdf, rtf, "", mode, 0) : !folio::test::ConvertTo(pdf, rtf, layout)) return "";
  RunTool("cd '" + folder + "' && timeout 180 soffice -env:UserInstallation=file://" + ProfileFolder() +
          " --headless --norestore --infilter='Rich Text Format' --convert-to pdf '" + name + ".rtf' >/dev/null 2>&1");
  const std::string out = folder + "/" + name + ".pdf";
  return ReadFile(out).empty() ? "" : out;
}

// A greyscale picture of one page at 72 dpi (text left out when `withoutText`).
using Grey = folio::test::GreyPicture;

Grey Render(const std::string& pdf, int page, bool withoutText) {
  const std::string pgm = pdf + (withoutText ? ".notext" : ".all") + std::to_string(page) + ".pgm";
  RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r72 " + std::string(withoutText ? "-dFILTERTEXT " : "") +
          "-dFirstPage=" + std::to_string(page) + " -dLastPage=" + std::to_string(page) + " -sOutputFile='" + pgm +
          "' '" + pdf + "' >/dev/null 2>&1");
  return folio::test::ReadGreyPicture(pgm);
}

// Whether the word's box looks different once text is left out: the word is drawn where it shows.
bool Shows(const Word& w, const Grey& all, const Grey& noText) {
  for (int y = int(w.yMin); y <= int(std::ceil(w.yMax)); ++y)
    for (int x = int(w.xMin); x <= int(std::ceil(w.xMax)); ++x)
      if (std::abs(all.At(x, y) - noText.At(x, y)) > 40) return true;
  return false;
}

// The rendering's word paired with each source word: the same text, taken in order.
std::vector<std::pair<Word, Word>> Pairs(const std::vector<Word>& source, const std::vector<Word>& rendering) {
  std::vector<std::pair<Word, Word>> pairs;
  std::map<std::string, size_t> used;
  for (const Word& s : source) {
    size_t& from = used[s.text];
    size_t seen = 0;
    for (const Word& r : rendering) {
      if (r.text != s.text) continue;
      if (seen++ == from) {
        pairs.emplace_back(s, r);
        break;
      }
    }
    ++from;
  }
  return pairs;
}

bool HaveTools() { return HaveTool("soffice") && HaveTool("pdftotext") && HaveTool("gs"); }

TEST(NormalPlacement, FilledBoxBehindTextOnALaterPageLetsEveryWordShow) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is not installed";
  const std::string box = "0.80 0.88 0.95 rg 60 560 480 150 re f 0 g\n";
  const std::string out = ThroughLibreOffice(
      "shaded", PagesPdf({TextLines("First page", 8, 72, 700, 20), box + TextLines("Shaded", 6, 72, 690, 20),
                          box + TextLines("Third", 6, 72, 690, 20)}));
  ASSERT_FALSE(out.empty());
  for (int page : {2, 3}) {
    const std::vector<Word> words = Words(out, page);
    ASSERT_GE(words.size(), 36u) << "page " << page;
    const Grey all = Render(out, page, false), noText = Render(out, page, true);
    ASSERT_GT(all.width, 0);
    for (const Word& w : words) EXPECT_TRUE(Shows(w, all, noText)) << "page " << page << ": " << w.text << " hidden";
    // The box itself is still drawn behind them.
    EXPECT_LT(noText.At(300, 792 - 700), 250) << "page " << page << " lost its box";
  }
}

// A browser's button: a blue panel filled at 12 % opacity (a light tint on white paper) behind blue
// words. Each word shows in Normal and Frame, and the panel stays light: painted at full strength it
// hid the words in their own colour. A white panel of no opacity over a black box (a page's hit
// area) leaves the box black.
TEST(NormalPlacement, TranslucentPanelBehindTextStaysLightAndLetsTheWordsShow) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is not installed";
  const std::string page =
      "q /Tint gs 0.26 0.52 0.96 rg 60 680 300 40 re f Q\n"
      "0.1 0.45 0.91 rg BT /F1 14 Tf 72 694 Td (Texte and Sites Web buttons) Tj ET 0 g\n"
      "0 g 420 560 100 60 re f q /Clear gs 1 g 400 540 140 100 re f Q\n" +
      TextLines("Below the panel", 3, 72, 640, 18);
  const std::string bytes =
      PagesPdf({page}, "0 0 612 792", "", "/ExtGState << /Tint << /ca 0.12 >> /Clear << /ca 0 >> >>");
  for (auto [name, layout] : {std::pair{"tint-normal", folio::test::Layout::kNormal},
                              std::pair{"tint-frame", folio::test::Layout::kFrame}}) {
    const std::string out = ThroughLibreOffice(name, bytes, layout);
    ASSERT_FALSE(out.empty()) << name;
    const std::vector<Word> words = Words(out, 1);
    ASSERT_GE(words.size(), 23u) << name;
    const Grey all = Render(out, 1, false), noText = Render(out, 1, true);
    ASSERT_GT(all.width, 0);
    for (const Word& w : words) EXPECT_TRUE(Shows(w, all, noText)) << name << ": " << w.text << " hidden";
    // Inside the panel, right of its words: light, as 12 % of the blue over white.
    EXPECT_GT(noText.At(340, 792 - 700), 200) << name << ": the panel is painted dark";
    EXPECT_LT(noText.At(470, 792 - 590), 80) << name << ": the clear panel hides the black box";
  }
}

// A card of an exported brochure: white words on a gradient painted by the shading operator; below
// it a transparency group drawn at no opacity whose content fills a magenta box over the words
// under it at full opacity; and a black box under a soft mask that lets nothing of it show, behind
// black words. In Normal and Frame the gradient shows behind its words (they were white on white
// paper) and neither the group nor the masked box paints anything.
TEST(NormalPlacement, WhiteWordsOnAGradientShowAndClearGroupsAndMasksCoverNothing) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is not installed";
  const std::string page = "q 60 600 320 80 re W n /Card sh Q\n"
                           "1 g BT /F1 16 Tf 72 630 Td (White words on the card) Tj ET 0 g\n" +
                           TextLines("Under a clear group", 3, 72, 560, 18) + "q /Clear gs /Cover Do Q\n" +
                           "q /Masked gs 0 g 60 380 320 80 re f Q\n" + TextLines("Over a masked box", 3, 72, 440, 18);
  const std::string resources =
      "/Shading << /Card << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [60 0 380 0] /Extend [true true] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [0.05 0.1 0.4] /C1 [0.9 0.45 0.05] /N 1 >> >> >> "
      "/ExtGState << /Clear << /ca 0 >> /Masked << /SMask << /S /Luminosity /G 41 0 R >> >> >> "
      "/XObject << /Cover 40 0 R >>";
  const std::string group = "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency >> ";
  const std::pair<std::string, std::string> cover = {group + "/Resources << /ExtGState << /Opaque << /ca 1 >> >> >>",
                                                     "/Opaque gs 1 0 1 rg 60 500 320 80 re f"};
  const std::pair<std::string, std::string> darkMask = {group, "0 g 0 0 612 792 re f"};
  const std::string bytes = PagesPdf({page}, "0 0 612 792", "", resources, {kHelvetica}, {cover, darkMask});
  for (auto [name, layout] : {std::pair{"card-normal", folio::test::Layout::kNormal},
                              std::pair{"card-frame", folio::test::Layout::kFrame}}) {
    const std::string out = ThroughLibreOffice(name, bytes, layout);
    ASSERT_FALSE(out.empty()) << name;
    const std::vector<Word> words = Words(out, 1);
    ASSERT_GE(words.size(), 44u) << name;
    const Grey all = Render(out, 1, false), noText = Render(out, 1, true);
    ASSERT_GT(all.width, 0);
    for (const Word& w : words) EXPECT_TRUE(Shows(w, all, noText)) << name << ": " << w.text << " hidden";
    // The card runs from dark blue on the left to orange on the right; the group's box stays paper.
    EXPECT_LT(noText.At(64, 792 - 604), 80) << name << ": no dark end of the gradient";
    EXPECT_GT(noText.At(376, 792 - 604), 100) << name;
    EXPECT_LT(noText.At(376, 792 - 604), 200) << name << ": no orange end of the gradient";
    EXPECT_GT(noText.At(370, 792 - 505), 240) << name << ": the clear group paints its box";
    EXPECT_GT(noText.At(370, 792 - 385), 240) << name << ": the masked box shows";
  }
}

// A white box over the whole page, painted first (as a browser paints the page's ground): the
// glyphs drawn after it must not end up under it.
const std::string kWhiteGround = "1 g 0 0 612 792 re f 0 g\n";

// A line of glyphs 24 points tall on the baseline 700 from x 72, `width` points long, in the source
// and as LibreOffice lays out its Normal and its Frame conversion: the line's dark pixels at 72 dpi
// in each, and the rendering's words.
struct LineShown {
  std::string name;
  int sourceInk = 0, ink = 0;
  std::vector<Word> words;
};
std::vector<LineShown> ShowLineInNormalAndFrame(const std::string& stem, const std::string& bytes, int width) {
  auto ink = [width](const Grey& g) {
    int dark = 0;
    for (int y = 792 - 724; y < 792 - 694; ++y)
      for (int x = 72; x < 72 + width; ++x) dark += g.At(x, y) < 128 ? 1 : 0;
    return dark;
  };
  std::vector<LineShown> shown;
  for (auto [suffix, layout] :
       {std::pair{"-normal", folio::test::Layout::kNormal}, std::pair{"-frame", folio::test::Layout::kFrame}}) {
    LineShown s;
    s.name = stem + suffix;
    const std::string out = ThroughLibreOffice(s.name, bytes, layout);
    EXPECT_FALSE(out.empty()) << s.name;
    if (out.empty()) continue;
    s.sourceInk = ink(Render(out.substr(0, out.rfind('/')) + "/" + s.name + "-source.pdf", 1, false));
    s.ink = ink(Render(out, 1, false));
    s.words = Words(out, 1);
    shown.push_back(s);
  }
  return shown;
}

// A composite font embedded without a ToUnicode map, a character map or glyph names, its codes the
// glyph numbers (as a typesetter of Arabic embeds its subsets): nothing says which characters the
// glyphs are, so they are no text. The page's picture draws them, so that the line shows in Normal
// and Frame as in the source, beside an ordinary line.
TEST(NormalPlacement, GlyphsThatMapToNoCharacterShowInThePagePicture) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is not installed";
  std::string ttf = ReadFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
  if (ttf.size() < 12) GTEST_SKIP() << "Liberation Sans is not installed";
  // The program's character map and glyph names are renamed out of a reader's sight.
  const size_t tables = size_t(uint8_t(ttf[4]) << 8 | uint8_t(ttf[5]));
  for (size_t t = 0; t < tables && 16 + 16 * t <= ttf.size(); ++t) {
    const std::string tag = ttf.substr(12 + 16 * t, 4);
    if (tag == "cmap" || tag == "post") ttf[12 + 16 * t + 3] = 'x';
  }
  const std::string font =
      "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Naskh /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
      "/Subtype /CIDFontType2 /BaseFont /ABCDEF+Naskh /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
      "/Supplement 0 >> /FontDescriptor << /Type /FontDescriptor /FontName /ABCDEF+Naskh /Flags 4 /FontBBox [0 -212 "
      "1000 905] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 40 0 R >> "
      "/CIDToGIDMap /Identity /DW 600 >>] >>";
  // Glyphs 36 to 51 of the face, 24 points tall, from x 72 on the baseline 700.
  std::string codes;
  for (int g = 36; g < 52; ++g) codes += "00" + std::string(1, "0123456789ABCDEF"[g >> 4]) + "0123456789ABCDEF"[g & 15];
  const std::string page =
      kWhiteGround + "BT /F2 24 Tf 72 700 Td <" + codes + "> Tj ET\n" + TextLines("Ordinary", 2, 72, 640, 18);
  const std::string bytes = PagesPdf({page}, "0 0 612 792", "", "", {kHelvetica, font}, {{"", ttf}});
  for (const LineShown& shown : ShowLineInNormalAndFrame("unmapped", bytes, 16 * 12)) {
    ASSERT_GT(shown.sourceInk, 300) << shown.name << ": the source draws no glyphs";
    EXPECT_GT(shown.ink, shown.sourceInk / 2) << shown.name << ": the glyphs do not show";
    EXPECT_TRUE(std::any_of(shown.words.begin(), shown.words.end(), [](const Word& w) { return w.text == "Ordinary"; }))
        << shown.name;
  }
  // Set beside the page, out of sight, the same glyphs give the page no picture.
  const std::string beside = "BT /F2 24 Tf 640 700 Td <" + codes + "> Tj ET\n" + TextLines("Ordinary", 2, 72, 640, 18);
  const std::string pdf = folio::test::WriteTempFile(
      "normal-placement/unmapped-beside.pdf",
      PagesPdf({beside}, "0 0 612 792", "", "", {kHelvetica, font}, {{"", ttf}}));
  for (auto [name, layout] :
       {std::pair{"normal", folio::test::Layout::kNormal}, std::pair{"frame", folio::test::Layout::kFrame}}) {
    const std::string rtf = pdf + "." + name + ".rtf";
    ASSERT_TRUE(folio::test::ConvertTo(pdf, rtf, layout)) << name;
    const std::string written = ReadFile(rtf);
    EXPECT_NE(written.find("Ordinary"), std::string::npos) << name;
    EXPECT_EQ(written.find("\\pict"), std::string::npos) << name << ": a picture of nothing";
  }
}

// A simple TrueType font whose Differences name its glyphs by their numbers in the producer's face
// (/g18 from code 2 on, as a word processor names the glyphs of a subset in the order they were
// used), with no ToUnicode map: the codes are no characters, and read as such they were a line of
// punctuation ("()*+"). The line is no text; the page's picture draws its glyphs in Normal and Frame.
TEST(NormalPlacement, GlyphsNamedByNumberShowInThePagePictureNotAsText) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is not installed";
  if (RunTool("/usr/bin/python3 -c 'import fontTools' 2>/dev/null").status != 0) GTEST_SKIP() << "python3-fonttools missing";
  // Eight glyphs g18 to g25, boxes of different heights, 600 units wide; no character maps to any.
  const std::string ttf = folio::test::MadeTrueType(
      folio::test::WriteTempFile("numbered-glyphs/numbered.ttf", ""), "NumberedGlyphs",
      "names = ['g%d' % n for n in range(18, 26)]\n"
      "fb.setupGlyphOrder(['.notdef'] + names)\n"
      "fb.setupCharacterMap({})\n"
      "def box(h):\n"
      "    p = TTGlyphPen(None); p.moveTo((50, 0)); p.lineTo((50, h)); p.lineTo((550, h)); p.lineTo((550, 0)); p.closePath()\n"
      "    return p.glyph()\n"
      "fb.setupGlyf(dict([('.notdef', TTGlyphPen(None).glyph())] + [(n, box(300 + 50 * i)) for i, n in enumerate(names)]))\n"
      "fb.setupHorizontalMetrics(dict((n, (600, 0)) for n in ['.notdef'] + names))\n"
      "fb.setupHorizontalHeader(ascent=800, descent=-200)\n");
  ASSERT_GT(ttf.size(), 100u);
  std::string widths;
  for (int code = 2; code <= 43; ++code) widths += "600 ";
  const std::string font =
      "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Cambria /FirstChar 2 /LastChar 43 /Widths [" + widths +
      "] /Encoding << /Type /Encoding /BaseEncoding "
      "/WinAnsiEncoding /Differences [2 /g18 /g19 /g20 /g21 40 /g22 /g23 /g24 /g25] >> /FontDescriptor << /Type "
      "/FontDescriptor /FontName /ABCDEF+Cambria /Flags 32 /FontBBox [0 -200 1000 800] /ItalicAngle 0 /Ascent 800 "
      "/Descent -200 /CapHeight 700 /StemV 80 /FontFile2 40 0 R >> >>";
  const std::string page =
      kWhiteGround + "BT /F2 24 Tf 72 700 Td <0203040528292A2B> Tj ET\n" + TextLines("Ordinary", 2, 72, 640, 18);
  const std::string bytes = PagesPdf({page}, "0 0 612 792", "", "", {kHelvetica, font}, {{"", ttf}});
  for (const LineShown& shown : ShowLineInNormalAndFrame("numbered", bytes, 8 * 15)) {
    ASSERT_GT(shown.sourceInk, 800) << shown.name << ": the source draws no glyphs";
    EXPECT_GT(shown.ink, shown.sourceInk / 2) << shown.name << ": the glyphs do not show";
    int ordinary = 0;
    for (const Word& w : shown.words) {
      EXPECT_EQ(w.text.find_first_of("()*+"), std::string::npos) << shown.name << ": the codes read as text: " << w.text;
      ordinary += w.text == "Ordinary" ? 1 : 0;
    }
    EXPECT_EQ(ordinary, 2) << shown.name;
  }
}

// The source's words and the rendering's, each word's box bottom and left compared. A box reaches
// below the baseline by its own font's depth, and the word processor's face is not the source's: a
// quarter of the difference of the two boxes' heights is allowed beyond the tolerance.
void ExpectPlaced(const std::string& what, const std::vector<Word>& source, const std::vector<Word>& rendering,
                  double tolerance, bool horizontal) {
  const auto pairs = Pairs(source, rendering);
  ASSERT_EQ(pairs.size(), source.size()) << what << ": words missing";
  for (const auto& [s, r] : pairs) {
    const double depths = 0.25 * std::abs((r.yMax - r.yMin) - (s.yMax - s.yMin));
    EXPECT_NEAR(r.yMax, s.yMax, tolerance + depths) << what << ": " << s.text;
    // A line's first word stands at its source place; later ones move with the substitute face's widths.
    if (horizontal && s.xMin < 80.0) {
      EXPECT_NEAR(r.xMin, s.xMin, tolerance + 2.0) << what << ": " << s.text;
    }
  }
}

// Two columns of justified lines, as a paper sets them: each line is spread by its word spacing to
// the column's edge, and the next line opens with a short word. The word processor gives a column
// paragraph room for a wider face; refilled, each line took up the next one's first word, and every
// later line of the column stood a line high. Each line keeps its source's end.
TEST(NormalPlacement, JustifiedColumnLinesKeepTheirWords) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is not installed";
  static const char* const kShort[] = {"to", "a", "of", "in", "on", "by"};
  static const char* const kWords[] = {"trace", "loop", "header", "record", "compiled", "inner", "outer",
                                       "branch", "guard", "exit", "type", "value", "machine", "code"};
  std::string content;
  uint32_t state = 7;
  for (int column = 0; column < 2; ++column) {
    const double left = 54 + column * 264, width = 240;  // Courier 10 pt: 6 pt a character, 40 a line
    double y = 700;
    for (int paragraph = 0; paragraph < 3; ++paragraph) {
      for (int line = 0; line < 6; ++line) {
        const bool last = line == 5;
        std::string text = line > 0 ? kShort[(paragraph + line + column) % std::size(kShort)] : "We";
        while (text.size() < (last ? 16u : 30u)) {
          state = state * 1103515245u + 12345u;
          const std::string word = kWords[(state >> 16) % std::size(kWords)];
          if (text.size() + 1 + word.size() > 37) break;
          text += " " + word;
        }
        const size_t blanks = size_t(std::count(text.begin(), text.end(), ' '));
        const double spacing = last || blanks == 0 ? 0.0 : (width - 6.0 * double(text.size())) / double(blanks);
        content += "BT /F1 10 Tf " + std::to_string(spacing) + " Tw " + std::to_string(left) + " " +
                   std::to_string(y) + " Td (" + text + ") Tj ET\n";
        y -= 12;
      }
      y -= 6;
    }
  }
  const std::string courier = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>";
  const std::string out = ThroughLibreOffice("justified-columns", PagesPdf({content}, "0 0 612 792", "", "", {courier}));
  ASSERT_FALSE(out.empty());
  const std::string source = out.substr(0, out.rfind('/')) + "/justified-columns-source.pdf";
  ExpectPlaced("justified columns", Words(source, 1), Words(out, 1), 2.0, false);
}

// A justified paragraph whose lines name things in a typewriter face narrower than the word
// processor's (an oblique Courier with widths of 525 per thousand, where the word processor's sets
// 600), each line spread to the column's edge. Frame keeps each line as its source breaks it; the
// wider face ran the lines past their frame, the word processor wrapped each, and every later line
// stood lower. The names are set as narrow as the source has them: each word keeps its line.
TEST(NormalPlacement, FrameLinesWithNarrowTypewriterNamesKeepTheirLines) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is not installed";
  // Courier at 10 pt sets 6 pt a character, the narrow face 5.25: each line, names and all, is 236
  // to 240 pt wide at its natural spacing, spread to the column's 240.
  struct Line {
    const char *opening, *name, *middle, *second;
  } static const kLines[] = {{"we set the ", "counters", " and the ", "registry"},
                             {"so set the ", "tracevars", " and it ", "loopexit"},
                             {"we set a ", "typemapsx", " and the ", "sideexits"},
                             {"we set ", "guardsetsxy", " and the ", "entrymaps"},
                             {"and a ", "recordersxyz", " and the ", "compilers"}};
  const std::string closing = " at it";
  std::string content;
  double y = 700;
  for (int line = 0; line < 10; ++line) {
    const Line& l = kLines[line % std::size(kLines)];
    const std::string plain = l.opening + std::string(l.middle) + closing;
    const double natural =
        6.0 * double(plain.size()) + 5.25 * double(std::string(l.name).size() + std::string(l.second).size());
    const double spacing = (240.0 - natural) / double(std::count(plain.begin(), plain.end(), ' '));
    content += "BT 72 " + std::to_string(y) + " Td " + std::to_string(spacing) + " Tw /F1 10 Tf (" + l.opening +
               ") Tj /F2 10 Tf (" + l.name + ") Tj /F1 10 Tf (" + l.middle + ") Tj /F2 10 Tf (" + l.second +
               ") Tj /F1 10 Tf (" + closing + ") Tj ET\n";
    y -= 12;
  }
  content += "BT /F1 10 Tf 72 " + std::to_string(y) + " Td (and so on.) Tj ET\n";
  std::string widths;
  for (int c = 32; c <= 126; ++c) widths += "525 ";
  const std::vector<std::string> fonts = {
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Oblique /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 126 "
      "/Widths [" + widths + "] >>"};
  const std::string out = ThroughLibreOffice("typewriter-names", PagesPdf({content}, "0 0 612 792", "", "", fonts),
                                             folio::test::Layout::kFrame);
  ASSERT_FALSE(out.empty());
  const std::string source = out.substr(0, out.rfind('/')) + "/typewriter-names-source.pdf";
  ExpectPlaced("typewriter names", Words(source, 1), Words(out, 1), 2.0, false);
}

// A listing with a column of comments: the comment of its long line starts further right, after a
// short comment that ends a paragraph. In Frame that comment keeps its indent: at the column's edge
// it stood over the long line's code.
TEST(NormalPlacement, FrameCommentAfterALongLineKeepsItsIndent) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is not installed";
  struct Row {
    double codeX;
    const char* code;
    double commentX;
    const char* comment;
  } const rows[] = {{54, "v0 := ld state[748]", 167, "// load primes from the trace activation record"},
                    {82, "st sp[0], v0", 167, "// store primes to interpreter stack"},
                    {54, "v1 := ld state[764]", 167, "// load k from the trace activation record"},
                    {54, "v5 := eq v4, Array", 167, "// test whether primes is an array"},
                    {82, "xf v5", 167, "// side exit if v5 is false"},
                    {54, "v6 := js_Array_set(v0, v2, false)", 219, "// call function to set array element"},
                    {54, "v7 := eq v6, 0", 167, "// test return value from call"},
                    {82, "xt v7", 167, "// side exit if js_Array_set returns false."}};
  std::string content;
  double y = 700;
  for (const Row& r : rows) {
    content += "BT /F1 9 Tf " + std::to_string(r.codeX) + " " + std::to_string(y) + " Td (" + r.code + ") Tj ET\n";
    content += "BT /F1 9 Tf " + std::to_string(r.commentX) + " " + std::to_string(y) + " Td (" + r.comment + ") Tj ET\n";
    y -= 10;
  }
  const std::string out = ThroughLibreOffice("listing-frame", PagesPdf({content}), folio::test::Layout::kFrame);
  ASSERT_FALSE(out.empty());
  const std::vector<Word> words = Words(out, 1);
  ASSERT_GE(words.size(), 60u);
  // The comment's opening "//" (the word before "call") shares its line with no other word's place.
  size_t call = 0;
  while (call < words.size() && words[call].text != "call") ++call;
  ASSERT_TRUE(call > 0 && call < words.size());
  const Word& mark = words[call - 1];
  ASSERT_EQ(mark.text, "//");
  for (size_t i = 0; i < words.size(); ++i) {
    const Word& w = words[i];
    if (i == call - 1 || std::abs(w.yMax - mark.yMax) > 2.0) continue;
    EXPECT_FALSE(w.xMin < mark.xMax && mark.xMin < w.xMax) << "\"" << w.text << "\" under the comment's //";
  }
}

TEST(NormalPlacement, BleedPageWordsStandInTheCropBox) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is not installed";
  const std::string bytes = PagesPdf({TextLines("Bleed", 10, 72, 700, 24)}, "-34 -34 629 876", "0 0 595 842");
  const std::string source = folio::test::WriteTempFile("normal-placement/bleed-cropped.pdf", bytes);
  const std::vector<Word> expected = Words(source, 1, true);
  ASSERT_EQ(expected.size(), 60u);
  for (auto [name, layout] : {std::pair{"bleed-normal", folio::test::Layout::kNormal},
                              std::pair{"bleed-frame", folio::test::Layout::kFrame}}) {
    const std::string out = ThroughLibreOffice(name, bytes, layout);
    ASSERT_FALSE(out.empty()) << name;
    ExpectPlaced(name, expected, Words(out, 1), 2.0, true);
  }
}

TEST(NormalPlacement, PageStartingWithAGapKeepsItsFirstLine) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is not installed";
  // A word processor drops the space before a page's first paragraph, whether the gap is taller
  // than the page's first line (30 pt below where a page's text usually starts) or shorter (a line
  // 18 pt from the top edge, alone or opening a paragraph); on each page.
  struct Case {
    const char* name;
    int lines;
    double baseline;
  } const cases[] = {{"gap", 4, 792 - 72 - 30 - 12}, {"top-paragraph", 4, 792 - 18}, {"top-line", 1, 792 - 18}};
  for (const Case& c : cases) {
    const std::string page = TextLines("Opening", c.lines, 72, c.baseline, 16);
    const std::string out = ThroughLibreOffice(c.name, PagesPdf({page, page}));
    ASSERT_FALSE(out.empty()) << c.name;
    const std::string source = out.substr(0, out.rfind('/')) + "/" + c.name + "-source.pdf";
    for (int p : {1, 2}) {
      const std::vector<Word> expected = Words(source, p);
      ASSERT_EQ(expected.size(), 6u * c.lines) << c.name;
      ExpectPlaced(std::string(c.name) + " page " + std::to_string(p), expected, Words(out, p), 2.0, false);
    }
  }
}

// Pages the layout writes as sections of columns whose first column opens lower than the others:
// a word processor sets every column of a section below the space before the section's first
// paragraph, which put the other columns that much below their places.
// - labels in 12-point type at the left, each 4 pt below the small row beside it;
// - a form's head: a small line, a title in large type 13 pt under it (nearer than its own height)
//   beside a year and a number, then rows of a line name, an entry and a figure.
std::string LabelledRows() {
  std::string page;
  char line[160];
  for (int r = 0; r < 24; ++r) {
    const double y = 700 - 12 * r;
    std::snprintf(line, sizeof line, "BT /F1 8 Tf 200 %g Td (Row%d of the small entries beside) Tj ET\n", y, r + 1);
    page += line;
    if (r % 4 == 1) {
      std::snprintf(line, sizeof line, "BT /F1 12 Tf 54 %g Td (Label%d) Tj ET\n", y - 4, r + 1);
      page += line;
    }
  }
  return page;
}

std::string FormHead() {
  std::string page =
      "BT /F1 6 Tf 200 746 Td (Department of the Treasury Internal Revenue Service) Tj ET\n"
      "BT /F1 24 Tf 40 733 Td (1040) Tj ET BT /F1 12 Tf 200 733 Td (Individual Income Tax Return) Tj ET\n"
      "BT /F1 20 Tf 400 733 Td (2010) Tj ET BT /F1 7 Tf 480 733 Td (OMB No. 1545) Tj ET\n";
  char line[200];
  for (int r = 0; r < 20; ++r) {
    const double y = 720 - 12 * r;
    std::snprintf(line, sizeof line,
                  "BT /F1 8 Tf 40 %g Td (Line%d) Tj ET BT /F1 8 Tf 200 %g Td (Entry %d of the small rows) Tj ET "
                  "BT /F1 8 Tf 520 %g Td (%db) Tj ET\n",
                  y, r + 1, y, r + 1, y, r + 1);
    page += line;
  }
  return page;
}

TEST(NormalPlacement, ColumnsOfASectionEachStandAtTheirPlaces) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is not installed";
  struct Case {
    const char* name;
    std::string page;
    size_t words;
  } const cases[] = {{"labelled-rows", LabelledRows(), 150}, {"form-head", FormHead(), 176}};
  for (const Case& c : cases) {
    const std::string out = ThroughLibreOffice(c.name, PagesPdf({c.page}));
    ASSERT_FALSE(out.empty()) << c.name;
    const std::string folder = out.substr(0, out.rfind('/'));
    ASSERT_NE(ReadFile(folder + "/" + c.name + ".rtf").find("\\cols"), std::string::npos) << c.name;
    const std::vector<Word> expected = Words(folder + "/" + c.name + "-source.pdf", 1);
    ASSERT_EQ(expected.size(), c.words) << c.name;
    ExpectPlaced(c.name, expected, Words(out, 1), 2.0, false);
  }
}

// A form's rows with labels beside them (as in LabelledRows), two of them "Check … was born before
// the year" grouped by a brace 17 points tall set over their text. The brace took a line of its
// own height in its column section: the section ended 7 pt low and every row below it with it.
// The brace stands at its place and the rows below it keep their lines.
TEST(NormalPlacement, BraceOverTwoRowsLeavesTheRowsBelowOnTheirLines) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is not installed";
  std::string page;
  char line[200];
  for (int r = 0; r < 24; ++r) {
    const double y = 700 - 12 * r;
    if (r == 5 || r == 6)
      std::snprintf(line, sizeof line,
                    "BT /F1 8 Tf 200 %g Td (Check) Tj ET "
                    "BT /F1 8 Tf 240 %g Td (Row%d was born before the year) Tj ET\n",
                    y, y, r + 1);
    else
      std::snprintf(line, sizeof line, "BT /F1 8 Tf 200 %g Td (Row%d of the small entries beside) Tj ET\n", y, r + 1);
    page += line;
    if (r % 4 == 1) {
      std::snprintf(line, sizeof line, "BT /F1 12 Tf 54 %g Td (Label%d) Tj ET\n", y - 4, r + 1);
      page += line;
    }
  }
  page += "BT /F1 17 Tf 300 631 Td ({) Tj ET\n";
  const std::string out = ThroughLibreOffice("brace-rows", PagesPdf({page}), folio::test::Layout::kNormal, true);
  ASSERT_FALSE(out.empty());
  const std::string folder = out.substr(0, out.rfind('/'));
  ASSERT_NE(ReadFile(folder + "/brace-rows.rtf").find("\\cols"), std::string::npos);
  // The brace and every word from the second braced row down (the labels stand apart).
  const std::vector<Word> source = Words(folder + "/brace-rows-source.pdf", 1);
  const auto pairs = Pairs(source, Words(out, 1));
  ASSERT_EQ(pairs.size(), source.size()) << "words missing";
  double row7 = 0.0;
  for (const Word& w : source)
    if (w.text == "Row7") row7 = w.yMax;
  int checked = 0;
  for (const auto& [s, r] : pairs) {
    if (s.text != "{" && (s.yMax < row7 - 0.5 || s.text.rfind("Label", 0) == 0)) continue;
    ++checked;
    const double depths = 0.25 * std::abs((r.yMax - r.yMin) - (s.yMax - s.yMin));
    // On its source line (within 4 pt): the row under the brace follows a label that still stands
    // lower than its place, in the section before it.
    EXPECT_NEAR(r.yMax, s.yMax, 4.0 + depths) << s.text;
  }
  EXPECT_EQ(checked, 110);
}

// A browser's print with no margins: the page's address in its head reaches the page's right
// edge. Its frame can reach no further, and LibreOffice wrapped the address onto a second line
// even in a face of the source's widths. In Frame the address stays one line.
TEST(NormalPlacement, FrameLineReachingThePageEdgeStaysOneLine) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is not installed";
  const std::string address = "https://translate.example.com/?sl=ko&tl=en&text=%EC%95%88%EB...";
  const std::string head = "BT /F1 10 Tf 300 780 Td (" + address + ") Tj ET\n" + TextLines("Body", 10, 40, 740, 16);
  // The page ends where the address does.
  const std::vector<std::string> times = {
      "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>"};
  const std::string wide =
      folio::test::WriteTempFile("normal-placement/edge-wide.pdf", PagesPdf({head}, "0 0 612 792", "", "", times));
  const std::vector<Word> measured = Words(wide, 1);
  ASSERT_FALSE(measured.empty());
  const std::string width = std::to_string(measured.front().xMax);
  ASSERT_EQ(measured.front().text, "https://translate.example.com/?sl=ko&amp;tl=en&amp;text=%EC%95%88%EB...");
  const std::string out =
      ThroughLibreOffice("edge-address", PagesPdf({head}, "0 0 " + width + " 792", "", "", times),
                         folio::test::Layout::kFrame, true);
  ASSERT_FALSE(out.empty());
  const std::vector<Word> shown = Words(out, 1);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front().text, measured.front().text);
  EXPECT_NEAR(shown.front().yMax, measured.front().yMax, 2.0);
}

// A form's foot: a signature line, a small footer and two large marks at the page's lower corners
// (a scan's registration squares, which OCR reads as large bullets). The Normal layout sets the
// items at the very foot as frames of their own; a frame as wide as the block would push the
// signature line beside the left mark down, past the foot, onto a page of its own.
TEST(NormalPlacement, LargeMarksAtThePageFootLeaveTheLinesBesideThemOnThePage) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is not installed";
  const std::string page = TextLines("Body", 40, 72, 740, 16) +
                           "BT /F1 9 Tf 157 24 Td (\\(signature\\)) Tj ET BT /F1 9 Tf 314 24 Td (\\(date\\)) Tj ET\n"
                           "BT /F1 7 Tf 28 6 Td (Prepared with the office system) Tj ET\n"
                           "BT /F1 56 Tf 13 1 Td (X) Tj ET BT /F1 56 Tf 560 2 Td (X) Tj ET\n";
  const std::string out = ThroughLibreOffice("foot-marks", PagesPdf({page}));
  ASSERT_FALSE(out.empty());
  std::vector<std::string> shown;
  for (const Word& w : Words(out, 1)) shown.push_back(w.text);
  for (const char* word : {"(signature)", "(date)", "Prepared", "system", "line", "X"})
    EXPECT_NE(std::find(shown.begin(), shown.end(), word), shown.end()) << word << " is not on page 1";
  EXPECT_TRUE(Words(out, 2).empty()) << "a second page";
}

// Two statements side by side, each `rows` rows of a label and two figures in `size`-point type,
// `pitch` apart, a rule under every row; the right one starts `offset` points lower, so that the
// layout finds two columns rather than one table.
std::string RuledStatements(int rows, double size, double pitch, double offset) {
  static const char* const labels[] = {"Revenue", "Cost of sales", "Gross profit", "Other income",
                                       "Distribution costs", "Administrative expenses", "Operating profit",
                                       "Finance income", "Finance costs", "Profit before tax"};
  std::string s;
  char line[200];
  for (int column = 0; column < 2; ++column) {
    const double x = column == 0 ? 54.0 : 330.0;
    for (int r = 0; r < rows; ++r) {
      const double y = 720.0 - r * pitch - column * offset;
      std::snprintf(line, sizeof line, "BT /F1 %g Tf %g %g Td (%s %d) Tj ET\n", size, x, y, labels[r % 10], r + 1);
      s += line;
      // Figures distinct over the page: the rendering's word is found by its text.
      std::snprintf(line, sizeof line, "BT /F1 %g Tf %g %g Td (\\(%d,%03d\\)) Tj ET\n", size, x + 128, y,
                    40 + 30 * column + r, (r * 37) % 1000);
      s += line;
      std::snprintf(line, sizeof line, "BT /F1 %g Tf %g %g Td (%d,%03d) Tj ET\n", size, x + 178, y,
                    100 + 30 * column + r, (r * 53) % 1000);
      s += line;
      // Halfway between the row's descenders and the capitals of the row below.
      const double rule = y - (pitch - 0.51 * size) / 2.0;
      std::snprintf(line, sizeof line, "0.5 w %g %g m %g %g l S\n", x, rule, x + 210, rule);
      s += line;
    }
  }
  return s;
}

// The rows of a ruled table set in two columns stand on their source lines, down to the last one,
// so that the rules drawn at the source's places run between them: rows leaded tighter than their
// type size follow the source's pitch, and ordinary rows keep theirs with the gaps as space before.
TEST(NormalPlacement, RuledRowsInColumnSectionsStayOnTheirSourceLines) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is not installed";
  struct Case {
    const char* name;
    double size, pitch, offset;
  } const cases[] = {
      {"tight-rows", 8.0, 7.0, 3.0},     // 7 pt apart in 8-point type
      {"ordinary-rows", 9.0, 10.0, 5.0},
  };
  for (const Case& c : cases) {
    const std::string bytes = PagesPdf({RuledStatements(30, c.size, c.pitch, c.offset)});
    const std::string out = ThroughLibreOffice(c.name, bytes);
    ASSERT_FALSE(out.empty()) << c.name;
    const std::string folder = out.substr(0, out.rfind('/'));
    // Written as a section of two columns, the case this test is about.
    ASSERT_NE(ReadFile(folder + "/" + c.name + ".rtf").find("\\cols2"), std::string::npos) << c.name;
    std::vector<Word> figures;
    for (const Word& w : Words(folder + "/" + c.name + "-source.pdf", 1))
      if (!w.text.empty() && (std::isdigit(static_cast<unsigned char>(w.text[0])) || w.text[0] == '(') &&
          w.text.find(',') != std::string::npos)
        figures.push_back(w);
    ASSERT_EQ(figures.size(), 120u) << c.name;
    ExpectPlaced(c.name, figures, Words(out, 1), 2.0, false);
  }
}

// A form's running head: a small title at the left and "Page" with a larger page number at the
// right, all on one baseline, above the body and again over a later part of the page. The line is
// as tall as its largest type; its words stay on their baseline.
TEST(NormalPlacement, LineOfSmallAndLargeTypeStandsOnItsSourceLine) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is not installed";
  struct Case {
    const char* name;
    double title, page, number;
  } const cases[] = {{"form-head", 7, 8, 14}, {"large-number", 6, 12, 18}};
  for (const Case& c : cases) {
    char head[320];
    std::string page;
    for (double y : {740.0, 420.0}) {
      std::snprintf(head, sizeof head,
                    "BT /F1 %g Tf 36 %g Td (Schedule B of the return) Tj ET BT /F1 %g Tf 500 %g Td (Page) Tj ET "
                    "BT /F1 %g Tf 540 %g Td (%d) Tj ET\n",
                    c.title, y, c.page, y, c.number, y, int(y) / 100);
      page += head + TextLines("Body", 4, 36, y - 40, 16);
    }
    const std::string out = ThroughLibreOffice(c.name, PagesPdf({page}));
    ASSERT_FALSE(out.empty()) << c.name;
    const std::vector<Word> expected = Words(out.substr(0, out.rfind('/')) + "/" + c.name + "-source.pdf", 1);
    ASSERT_EQ(expected.size(), 2u * (7 + 4 * 6)) << c.name;
    ExpectPlaced(c.name, expected, Words(out, 1), 1.5, false);
  }
}

}  // namespace

// ---- Pages larger than a word processor's largest page ----

namespace {

int PageCount(const std::string& pdf) {
  const std::string info = RunTool("pdfinfo '" + pdf + "'").output;
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

// The words of every page, each with its page number.
std::vector<std::pair<int, Word>> AllWords(const std::string& pdf) {
  std::vector<std::pair<int, Word>> all;
  for (int p = 1, n = PageCount(pdf); p <= n; ++p)
    for (const Word& w : Words(pdf, p)) all.emplace_back(p, w);
  return all;
}

// Two words of one page drawn over each other: their boxes meet across more than a sliver (lines
// set close may touch, or a box reach a point into the line below).
bool OverEachOther(const Word& a, const Word& b) {
  const double across = std::min(a.xMax, b.xMax) - std::max(a.xMin, b.xMin);
  const double down = std::min(a.yMax, b.yMax) - std::max(a.yMin, b.yMin);
  const double lower = std::min(a.yMax - a.yMin, b.yMax - b.yMin);
  return across > 1.0 && down > 0.5 * lower;
}

void ExpectEveryWordInOrderAndApart(const std::string& what, const std::string& source, const std::string& out,
                                    bool inOrder = true) {
  std::vector<std::string> expected, read;
  for (const auto& [page, w] : AllWords(source)) expected.push_back(w.text);
  const auto words = AllWords(out);
  for (const auto& [page, w] : words) read.push_back(w.text);
  if (!inOrder) {
    std::sort(expected.begin(), expected.end());
    std::sort(read.begin(), read.end());
  }
  EXPECT_EQ(read, expected) << what;
  int over = 0;
  for (size_t i = 0; i < words.size(); ++i)
    for (size_t j = i + 1; j < words.size() && words[j].first == words[i].first; ++j)
      if (OverEachOther(words[i].second, words[j].second) && ++over <= 5)
        ADD_FAILURE() << what << ": '" << words[i].second.text << "' and '" << words[j].second.text
                      << "' over each other on page " << words[i].first << " at y " << words[i].second.yMin;
  EXPECT_EQ(over, 0) << what;
}

// Lines of 12-point text from near the top of a page `height` points tall to near its foot.
std::string LinesDownThePage(double height) {
  std::string s;
  const int lines = int((height - 80.0) / 24.0);
  for (int i = 0; i < lines; ++i)
    s += "BT /F1 12 Tf 72 " + std::to_string(height - 40.0 - 24.0 * i) + " Td (Row " + std::to_string(i + 1) +
         " of the poster) Tj ET\n";
  return s;
}

struct LargePage {
  const char* name;
  const char* mediaBox;
  std::string content;
  bool inOrder;  // read in the source's order (the banner's columns may be read one after another)
};

std::vector<LargePage> LargePages() {
  // A chart at the foot of a 40-inch poster: a bar drawn under its last lines of text.
  const std::string chart = "0.8 0.85 0.95 rg 60 60 400 200 re f 0 g\n";
  // Text spread along a page 4000 points wide: its right part lies past the widest page as well.
  std::string wide;
  for (int x : {72, 1500, 2200, 3000, 3700})
    for (int row = 0; row < 6; ++row)
      wide += "BT /F1 12 Tf " + std::to_string(x) + " " + std::to_string(340 - 40 * row) + " Td (Cell " +
              std::to_string(x) + " row " + std::to_string(row + 1) + ") Tj ET\n";
  // A foot line at the page's edge, where the Normal layout sets items as frames of their own.
  const std::string foot = "BT /F1 9 Tf 72 8 Td (Printed by the society) Tj ET BT /F1 9 Tf 500 8 Td (Sheet one) Tj ET\n";
  return {{"poster", "0 0 612 2880", chart + LinesDownThePage(2880) + foot, true},
          {"banner", "0 0 4000 400", wide, false}};
}

TEST(NormalPlacement, LargePageKeepsEveryWordApartInEachLayout) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is not installed";
  for (const LargePage& page : LargePages()) {
    const std::string bytes = PagesPdf({page.content}, page.mediaBox);
    for (auto [suffix, layout] : {std::pair{"normal", folio::test::Layout::kNormal},
                                  std::pair{"frame", folio::test::Layout::kFrame},
                                  std::pair{"simple", folio::test::Layout::kSimple}}) {
      const std::string name = std::string(page.name) + "-" + suffix;
      const std::string out = ThroughLibreOffice(name, bytes, layout);
      ASSERT_FALSE(out.empty()) << name;
      const std::string source = out.substr(0, out.rfind('/')) + "/" + name + "-source.pdf";
      ExpectEveryWordInOrderAndApart(name, source, out, page.inOrder);
    }
  }
}

// In the Frame layout the page keeps its look: it is drawn smaller as a whole, on one page, each
// word where the source has it on the smaller page.
TEST(NormalPlacement, FramePageTallerThanTheLargestIsDrawnSmallerWhole) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is not installed";
  const std::string bytes = PagesPdf({LinesDownThePage(2880)}, "0 0 612 2880");
  const std::string out = ThroughLibreOffice("poster-placed", bytes, folio::test::Layout::kFrame);
  ASSERT_FALSE(out.empty());
  ASSERT_EQ(PageCount(out), 1);
  const double scale = 1584.0 / 2880.0;
  const std::string info = RunTool("pdfinfo '" + out + "'").output;
  EXPECT_NE(info.find("x 1584 pts"), std::string::npos) << info;
  std::vector<Word> expected = Words(out.substr(0, out.rfind('/')) + "/poster-placed-source.pdf", 1);
  ASSERT_EQ(expected.size(), 116u * 5);
  for (Word& w : expected) {
    w.xMin *= scale, w.xMax *= scale, w.yMin *= scale, w.yMax *= scale;
  }
  ExpectPlaced("poster", expected, Words(out, 1), 2.0, true);
}

// A label page 225 by 50 points whose one line of Arial Bold (named, not embedded, its widths the
// default but for the blank) opens with a glyph that the text takes as an item of its own, the rest
// of the word edge to edge after it. No blank may come between the two: a blank is a word break the
// page does not show, set at the first item's large width scale it pushed the line past the page's
// width, and the wrapped line onto a second page.
TEST(NormalPlacement, AWordInTwoItemsStaysOneWordAndTheLabelOnePage) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is not installed";
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 225 50] /Resources << /Font << /F1 5 0 R >> >> "
              "/Contents 4 0 R >>",
              3);
  b.AddStream("", "BT 10 20 TD /F1 20 Tf <00b300240025002600b4000300b500440045004600b6> Tj ET", 4);
  b.AddObject("<< /Type /Font /Subtype /Type0 /BaseFont /Arial,Bold /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
              5);
  b.AddObject("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial,Bold /CIDSystemInfo << /Registry (Adobe) "
              "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /W [3 [277]] >>",
              6);
  b.AddObject("<< /Type /FontDescriptor /FontName /Arial,Bold /Flags 32 /FontBBox [-628 -376 2000 1010] "
              "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 >>",
              7);
  b.SetTrailer("/Root 1 0 R");
  const std::string bytes = b.Build();
  for (auto [name, layout] : {std::pair{"label-normal", folio::test::Layout::kNormal},
                              std::pair{"label-frame", folio::test::Layout::kFrame},
                              std::pair{"label-simple", folio::test::Layout::kSimple}}) {
    const std::string out = ThroughLibreOffice(name, bytes, layout);
    ASSERT_FALSE(out.empty()) << name;
    if (layout != folio::test::Layout::kSimple) EXPECT_EQ(PageCount(out), 1) << name;
    std::vector<std::string> words;
    for (const Word& w : Words(out, 1)) words.push_back(w.text);
    // The glyph taken apart (U+00B3) runs on into the rest of its word.
    ASSERT_FALSE(words.empty()) << name;
    EXPECT_EQ(words.front().rfind("\xC2\xB3$%&", 0), 0u) << name << ": " << words.front();
  }
}

}  // namespace

namespace {

// The numbers written after `word` in `rtf`, in order.
std::vector<long> Numbers(const std::string& rtf, const std::string& word) {
  std::vector<long> numbers;
  for (size_t at = rtf.find(word); at != std::string::npos; at = rtf.find(word, at + 1)) {
    const char* digits = rtf.c_str() + at + word.size();
    if (std::isdigit(static_cast<unsigned char>(*digits)) || *digits == '-') numbers.push_back(std::strtol(digits, nullptr, 10));
  }
  return numbers;
}

// Pages of 200 inches and of no size, in the Frame layout, read as written: the large one written
// smaller, every line at a place of its own within the largest page; the empty one harmless.
TEST(NormalPlacement, FrameWritesHugeAndEmptyPagesWithinTheLargestPage) {
  const struct {
    const char* name;
    const char* mediaBox;
    int lines;
  } cases[] = {{"huge", "0 0 14400 14400", 596}, {"no-size", "0 0 0 0", 0}};
  for (const auto& c : cases) {
    const std::string pdf = folio::test::WriteTempFile(std::string("normal-placement/") + c.name + ".pdf",
                                                       PagesPdf({LinesDownThePage(14400)}, c.mediaBox));
    const std::string rtf = pdf + ".rtf";
    ASSERT_TRUE(folio::test::ConvertTo(pdf, rtf, folio::test::Layout::kFrame)) << c.name;
    const std::string text = ReadFile(rtf);
    ASSERT_FALSE(text.empty()) << c.name;
    for (const char* word : {"\\pgwsxn", "\\pghsxn", "\\posx", "\\posy", "\\shpbottom", "\\shpright"})
      for (long v : Numbers(text, word)) EXPECT_LE(v, 31680) << c.name << " " << word;
    if (c.lines == 0) continue;
    EXPECT_EQ(Numbers(text, "\\pghsxn"), std::vector<long>{31680}) << c.name;
    // The page at 1584/14400 of its size: lines 24 points apart come 52.8 twips apart, in text of
    // 12 points made 1.32 (two half-points), never all on one place.
    int rows = 0;
    for (size_t at = text.find("Row "); at != std::string::npos; at = text.find("Row ", at + 1)) ++rows;
    EXPECT_EQ(rows, 2 * c.lines) << c.name;  // in the text box and in its result for readers of no shapes
    for (long pitch : Numbers(text, "\\sl-")) EXPECT_TRUE(pitch == 52 || pitch == 53) << c.name << " " << pitch;
    EXPECT_FALSE(Numbers(text, "\\sl-").empty()) << c.name;
    for (long size : Numbers(text, "\\fs")) EXPECT_EQ(size, 2) << c.name;
  }
}

}  // namespace

namespace {

// A festival timetable: a title, a row of twelve times, and rows of act names under them, one a
// cell, a rule under each row and between the columns, on a page `width` by `height` points.
std::string Timetable(double width, double height, int rows, double pitch, double size) {
  static const char* const kActs[] = {"Ava Lund", "Ben Oakes", "Cleo Marsh", "Dan Reyes", "Eve Co", "Finn Hall",
                                      "Gus Band", "Hana Sato", "Ivo Kral", "Jo Price", "Kai Sky", "Lena Voss",
                                      "Milo Grant", "Nia Duo", "Oto Novak"};
  const double cell = (width - 40.0) / 12.0, top = height - 50.0;
  auto number = [](double v) { return std::to_string(v); };
  std::string s = "BT /F1 10 Tf 20 " + number(height - 25.0) + " Td (Festival timetable Saturday) Tj ET\n";
  for (int c = 0; c < 12; ++c)
    s += "BT /F1 " + number(size) + " Tf " + number(22.0 + c * cell) + " " + number(top) + " Td (" +
         std::to_string(10 + c / 2) + (c % 2 ? ":30" : ":00") + ") Tj ET\n";
  for (int r = 0; r < rows; ++r) {
    const double y = top - pitch * (r + 1);
    for (int c = 0; c < 12; ++c)
      s += "BT /F1 " + number(size) + " Tf " + number(22.0 + c * cell) + " " + number(y) + " Td (" +
           kActs[(r * 7 + c * 3) % 15] + ") Tj ET\n";
    s += "0.3 w 20 " + number(y - 3.0) + " m " + number(width - 20.0) + " " + number(y - 3.0) + " l S\n";
  }
  for (int c = 0; c <= 12; ++c)
    s += "0.3 w " + number(20.0 + c * cell) + " " + number(top + 10.0) + " m " + number(20.0 + c * cell) + " " +
         number(top - pitch * rows - 3.0) + " l S\n";
  return s;
}

// Two lines of one block far apart (a caption above a bar and a rule, a note far below them): the
// Frame layout's frame for them has the lines that follow each other at their pitch and the far
// one a gap below, each on its source line. Held at their mean distance as one pitch, the first
// line stood that far below the frame's top, past the bar, the rule and the page's head.
TEST(NormalPlacement, FrameLinesFarApartEachStandOnTheirSourceLines) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is not installed";
  const std::string page =
      "BT /F1 10 Tf 40 769 Td (First line is thick and the second one is thin, said the caption.) Tj ET\n"
      "1 0 0 rg 40 740 300 12 re f 0 g 2 w 40 700 m 340 700 l S\n"
      "BT /F1 10 Tf 40 525 Td (Stroked text with zero line width.) Tj ET\n";
  const std::string out = ThroughLibreOffice("far-lines", PagesPdf({page}), folio::test::Layout::kFrame);
  ASSERT_FALSE(out.empty());
  const std::vector<Word> expected = Words(out.substr(0, out.rfind('/')) + "/far-lines-source.pdf", 1);
  ASSERT_EQ(expected.size(), 19u);
  ExpectPlaced("far lines", expected, Words(out, 1), 2.0, true);
}

// A form in the Frame layout: six rows 36 pt apart, each a label at the left and a boxed field (text
// or a comb of letters) right of it. The rows stand on their source lines (set a line apart, they
// ran together), and the labels at their own left, not over the fields' text.
TEST(NormalPlacement, FrameFormRowsStandOnTheirLinesWithTheirLabelsLeftOfTheFields) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is not installed";
  static const char* const kLabels[] = {"Single line, unlimited length", "Single line, length 10",
                                        "Single line, center aligned",   "Single line, right aligned",
                                        "Single line, read-only",        "Single line, combs"};
  const double fieldAt[] = {150, 150, 254, 360, 0, 0};
  std::string page;
  char line[200];
  for (int r = 0; r < 6; ++r) {
    const double y = 767 - 36 * r;
    std::snprintf(line, sizeof line, "BT /F1 9 Tf 20 %g Td (%s) Tj ET 0.5 w 147 %g 443 18 re S\n", y, kLabels[r], y - 6);
    page += line;
    if (fieldAt[r] > 0) {
      std::snprintf(line, sizeof line, "BT /F1 9 Tf %g %g Td (Lorem ipsum dolor sit amet, consectetur adipiscing elit.) Tj ET\n",
                    fieldAt[r], y);
      page += line;
    }
    if (r == 5)
      for (int k = 0; k < 26; ++k) {
        std::snprintf(line, sizeof line, "BT /F1 9 Tf %g %g Td (%c) Tj ET 0.5 w %g %g 17.05 18 re S\n", 153 + 17.05 * k, y,
                      char('a' + k), 147 + 17.05 * k, y - 6);
        page += line;
      }
  }
  const std::string out = ThroughLibreOffice("form-rows", PagesPdf({page}), folio::test::Layout::kFrame);
  ASSERT_FALSE(out.empty());
  const std::vector<Word> expected = Words(out.substr(0, out.rfind('/')) + "/form-rows-source.pdf", 1);
  ASSERT_EQ(expected.size(), 80u);
  const std::vector<Word> read = Words(out, 1);
  // Each row on its line, each label's first word at the label's place.
  ExpectPlaced("form rows", expected, read, 2.0, true);
  for (const Word& w : read)
    for (const Word& other : read)
      if (&w != &other && w.text == "Single" && other.text == "Lorem")
        EXPECT_FALSE(OverEachOther(w, other)) << "a label over a field at y " << w.yMin;
}

// A grid of twelve columns in the Frame layout: every word comes back, and each stands in its
// row and column. The same timetable on a 40-inch page keeps every word apart.
TEST(NormalPlacement, FrameKeepsEveryWordOfATwelveColumnTimetable) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is not installed";
  const std::string bytes = PagesPdf({Timetable(842, 595, 44, 12, 6.5)}, "0 0 842 595");
  const std::string out = ThroughLibreOffice("timetable", bytes, folio::test::Layout::kFrame);
  ASSERT_FALSE(out.empty());
  const std::vector<Word> expected = Words(out.substr(0, out.rfind('/')) + "/timetable-source.pdf", 1);
  ASSERT_GT(expected.size(), 1000u);
  const std::vector<Word> read = Words(out, 1);
  EXPECT_EQ(read.size(), expected.size());
  ExpectPlaced("timetable", expected, read, 2.0, false);
  for (const auto& [s, r] : Pairs(expected, read)) EXPECT_NEAR(r.xMin, s.xMin, 3.0) << s.text;

  const std::string tall = ThroughLibreOffice("timetable-poster", PagesPdf({Timetable(842, 2880, 90, 30, 10)}, "0 0 842 2880"),
                                              folio::test::Layout::kFrame);
  ASSERT_FALSE(tall.empty());
  ExpectEveryWordInOrderAndApart("timetable-poster", tall.substr(0, tall.rfind('/')) + "/timetable-poster-source.pdf",
                                 tall);
}

}  // namespace

namespace {

// Drawings of a poster written as shapes come smaller with its text: the chart at its foot stays
// under the poster's last lines, inside the page.
TEST(NormalPlacement, FrameShapesOfALargePageAreDrawnSmallerWithIt) {
  struct Shapes {
    bool saved = Options.VectorGraphicsToRTF;
    Shapes() { Options.VectorGraphicsToRTF = true; }
    ~Shapes() { Options.VectorGraphicsToRTF = saved; }
  } shapes;
  const std::string pdf = folio::test::WriteTempFile(
      "normal-placement/poster-shapes.pdf",
      PagesPdf({"0.8 0.85 0.95 rg 60 60 400 200 re f 0 g\n" + LinesDownThePage(2880)}, "0 0 612 2880"));
  const std::string rtf = pdf + ".rtf";
  ASSERT_TRUE(folio::test::ConvertTo(pdf, rtf, folio::test::Layout::kFrame));
  const std::string text = ReadFile(rtf);
  for (long v : Numbers(text, "\\shpbottom")) EXPECT_LE(v, 31680);
  // The chart, a polygon, from 60 to 460 points across and 2620 to 2820 down, at 1584/2880 of that.
  const std::regex polygon(R"re(\\shpleft(\d+)\\shptop(\d+)\\shpright(\d+)\\shpbottom(\d+)[^{]*)re"
                           R"re(\{\\sp\{\\sn shapeType\}\{\\sv 0\}\})re");
  std::vector<std::vector<long>> charts;
  for (auto m = std::sregex_iterator(text.begin(), text.end(), polygon); m != std::sregex_iterator(); ++m)
    charts.push_back({std::stol((*m)[1]), std::stol((*m)[2]), std::stol((*m)[3]), std::stol((*m)[4])});
  ASSERT_EQ(charts.size(), 1u);
  const long expected[] = {660, 28820, 5060, 31020};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(charts[0][size_t(i)], expected[i], 10) << "edge " << i;
}

}  // namespace
