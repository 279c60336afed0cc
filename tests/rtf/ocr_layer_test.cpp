// Searchable scans: a page that is a picture of paper with its recognised words in invisible text,
// converted in each layout and laid out by LibreOffice. The words must all be there and all show
// (drawn where nothing covers them), and a visible text with an invisible copy comes back once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/cid_text_pdf.h"
#include "fixtures/ocr_scan_pdf.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"

namespace {

using folio::test::HaveTool;
using folio::test::OcrScanPage;
using folio::test::OcrWord;
using folio::test::ReadFile;
using folio::test::RunTool;

const char* const kLayouts[] = {"Normal", "Frame", "Simple"};

// A counted multiset of words.
using Words = std::map<std::string, int>;

// Words as the checks count them: lower-case runs of ASCII letters and digits, and every other
// character (a CJK ideograph) a word of its own. Blanks and punctuation part words.
Words WordsOf(const std::string& utf8) {
  Words words;
  std::string run;
  auto flush = [&] {
    if (!run.empty()) ++words[run];
    run.clear();
  };
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      if (std::isalnum(c)) run += char(std::tolower(c));
      else flush();
      ++i;
      continue;
    }
    flush();
    const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    ++words[utf8.substr(i, n)];
    i += n;
  }
  flush();
  return words;
}

using folio::test::Utf8;

Words SourceWords(const std::vector<OcrWord>& words) {
  std::string all;
  for (const OcrWord& w : words) all += Utf8(w.text) + " ";
  return WordsOf(all);
}

// The words of `want` that `have` lacks, with their shortfall.
std::string Missing(const Words& want, const Words& have) {
  std::string missing;
  for (const auto& [word, n] : want) {
    const auto at = have.find(word);
    const int got = at == have.end() ? 0 : at->second;
    if (got < n) missing += word + "(" + std::to_string(n - got) + ") ";
  }
  return missing;
}

// A greyscale page rendering of ghostscript's: `filter` leaves the text out.
using Gray = folio::test::GreyPicture;

Gray Render(const std::string& pdf, bool filterText, int resolution = 72) {
  const std::string out = pdf + (filterText ? ".notext.pgm" : ".all.pgm");
  RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r" + std::to_string(resolution) +
          " -dFirstPage=1 -dLastPage=1 " +
          std::string(filterText ? "-dFILTERTEXT " : "") + "-sOutputFile='" + out + "' '" + pdf + "' >/dev/null 2>&1");
  return folio::test::ReadGreyPicture(out);
}

std::string Attribute(const std::string& tag, const std::string& name) {
  const size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  const size_t from = at + name.size() + 3;
  return tag.substr(from, tag.find('"', from) - from);
}

// The words of page 1 of `pdf` (pdftotext), all and those that show: their box, rendered with
// and without text, differs somewhere.
void ReadWords(const std::string& pdf, Words& all, Words& shown) {
  const std::string xml = RunTool("pdftotext -bbox -f 1 -l 1 '" + pdf + "' -").output;
  const Gray with = Render(pdf, false), without = Render(pdf, true);
  ASSERT_GT(with.width, 0) << pdf;
  ASSERT_EQ(with.width, without.width);
  ASSERT_EQ(with.height, without.height);
  for (size_t at = xml.find("<word "); at != std::string::npos; at = xml.find("<word ", at + 1)) {
    const size_t close = xml.find('>', at), end = xml.find("</word>", at);
    if (close == std::string::npos || end == std::string::npos) break;
    const std::string tag = xml.substr(at, close - at);
    const Words words = WordsOf(xml.substr(close + 1, end - close - 1));
    for (const auto& [w, n] : words) all[w] += n;
    const int x0 = std::max(0, int(std::atof(Attribute(tag, "xMin").c_str())));
    const int y0 = std::max(0, int(std::atof(Attribute(tag, "yMin").c_str())));
    const int x1 = std::min(with.width - 1, int(std::atof(Attribute(tag, "xMax").c_str())));
    const int y1 = std::min(with.height - 1, int(std::atof(Attribute(tag, "yMax").c_str())));
    bool differs = false;
    for (int y = y0; y <= y1 && !differs; ++y)
      for (int x = x0; x <= x1 && !differs; ++x) {
        const size_t k = size_t(y) * size_t(with.width) + size_t(x);
        differs = std::abs(int(static_cast<unsigned char>(with.pixels[k])) -
                           int(static_cast<unsigned char>(without.pixels[k]))) > 40;
      }
    if (differs)
      for (const auto& [w, n] : words) shown[w] += n;
  }
}

// The words of page 1 of the laid-out `pdf` (ReadWords), expected to hold those of `source` and,
// when `exact`, no others: none doubled (a copy of the scan's letters read as text) or broken apart.
// The words that show.
Words ExpectSourceWords(const std::string& pdf, const Words& source, bool exact) {
  Words all, shown;
  ReadWords(pdf, all, shown);
  EXPECT_EQ(Missing(source, all), "") << "words lost";
  if (exact) EXPECT_EQ(Missing(all, source), "") << "words added or broken apart";
  return shown;
}

// `pdf` converted in the three layouts by `callexport`, then laid out as PDF by one LibreOffice run:
// the PDF of each layout, in the order of kLayouts ("" where one is missing).
std::vector<std::string> LaidOutInEachLayout(const std::string& pdf) {
  const std::string folder = pdf + ".laidout";
  RunTool("rm -rf '" + folder + "' && mkdir -p '" + folder + "'");
  std::string files;
  for (const char* layout : kLayouts) {
    const std::string rtf = folder + "/" + layout + ".rtf";
    const auto r = RunTool("'" + std::string(FOLIO_BIN_DIR) + "/callexport' PDF_to_RTF" + layout + "_CLR '" + pdf +
                           "' '" + rtf + "'");
    EXPECT_NE(r.output.find("result 1"), std::string::npos) << layout << ": " << r.output;
    files += " '" + rtf + "'";
  }
  RunTool("cd '" + folder + "' && timeout 300 soffice --headless --norestore -env:UserInstallation=file://" + folder +
          "/profile --infilter='Rich Text Format' --convert-to pdf" + files + " >/dev/null 2>&1; rm -rf profile");
  std::vector<std::string> out;
  for (const char* layout : kLayouts) {
    const std::string laid = folder + "/" + layout + ".pdf";
    out.push_back(ReadFile(laid).empty() ? "" : laid);
  }
  return out;
}

bool HaveTools() { return HaveTool("soffice") && HaveTool("pdftotext") && HaveTool("gs"); }

// Two lines of an English licence and a line of a Chinese contract, as OCR boxes them: 14 and 18
// point lines, each word stretched to its own width.
const std::vector<OcrWord> kScanWords = {
    {72, 700, 58, 14, u"Licence"},   {138, 700, 60, 14, u"granted"}, {206, 700, 50, 14, u"hereby"},
    {72, 680, 80, 14, u"Permission"}, {160, 680, 16, 14, u"to"},      {184, 680, 34, 14, u"copy"},
    {72, 640, 36, 18, u"合同"},      {116, 640, 36, 18, u"甲方"},    {160, 640, 54, 18, u"签字页"},
};

// The words of `words` whose scanned letters still show in page 1 of `pdf` rendered without its
// text: the inner part of their mark is not paper-light.
std::string ScanLettersShown(const std::string& pdf, const std::vector<OcrWord>& words) {
  const Gray g = Render(pdf, true);
  if (g.width <= 0) return "no rendering";
  // The mean of the grey levels of a box given in points from the page's lower left corner.
  auto mean = [&](double left, double bottom, double right, double top) {
    double sum = 0;
    int n = 0;
    for (int y = std::max(0, int(g.height - top)); y < std::min(g.height, int(g.height - bottom)); ++y)
      for (int x = std::max(0, int(left)); x < std::min(g.width, int(right)); ++x, ++n)
        sum += static_cast<unsigned char>(g.pixels[size_t(y) * size_t(g.width) + size_t(x)]);
    return n ? sum / n : 0.0;
  };
  std::string shown;
  for (const OcrWord& w : words)
    if (mean(w.left + 3, w.baseline + 3, w.left + w.width - 3, w.baseline + w.height * 0.7 - 3) < 200)
      shown += Utf8(w.text) + " ";
  // The stamp is no word: it stays.
  if (mean(490, 70, 550, 130) > 120) shown += "(the stamp is gone) ";
  return shown;
}

TEST(OcrLayer, EveryWordOfAScanReadsAndShowsInEachLayout) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is missing";
  const Words source = SourceWords(kScanWords);
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "a sheet scanned sideways, shown upright by the page's turn" : "an upright scan");
    OcrScanPage page{kScanWords};
    page.turned = turned;
    const std::string pdf =
        folio::test::WriteTempFile(turned ? "ocr/scan-turned.pdf" : "ocr/scan.pdf", folio::test::OcrScanPdf(page));
    const std::vector<std::string> laid = LaidOutInEachLayout(pdf);
    for (size_t k = 0; k < laid.size(); ++k) {
      SCOPED_TRACE(kLayouts[k]);
      ASSERT_FALSE(laid[k].empty());
      EXPECT_EQ(Missing(source, ExpectSourceWords(laid[k], source, true)), "") << "words that do not show";
      // The layouts that show the scan show it blank where its words are written over it, the
      // rest of it (the stamp) as it is.
      if (std::string(kLayouts[k]) != "Simple")
        EXPECT_EQ(ScanLettersShown(laid[k], kScanWords), "") << "scanned letters under the text";
    }
  }
}

// A scanned form's registration square that OCR read as a bullet, twice as tall as the text: no
// text in any layout, and the square stays in the scan where the layout shows it (no blank box in
// its place), while the words are written and blanked as ever.
TEST(OcrLayer, AMarkOfThePaperReadAsASymbolStaysInTheScan) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is missing";
  std::vector<OcrWord> words = kScanWords;
  words.push_back({40, 40, 36, 56, u"\u2022", 56});
  const std::string pdf = folio::test::WriteTempFile("ocr/mark.pdf", folio::test::OcrScanPdf({words}));
  const Words source = SourceWords(kScanWords);
  const std::vector<std::string> laid = LaidOutInEachLayout(pdf);
  for (size_t k = 0; k < laid.size(); ++k) {
    SCOPED_TRACE(kLayouts[k]);
    ASSERT_FALSE(laid[k].empty());
    ExpectSourceWords(laid[k], source, false);
    EXPECT_EQ(RunTool("pdftotext -f 1 -l 1 '" + laid[k] + "' -").output.find("\u2022"), std::string::npos)
        << "the mark written as text";
    if (std::string(kLayouts[k]) == "Simple") continue;
    EXPECT_EQ(ScanLettersShown(laid[k], kScanWords), "") << "scanned letters under the text";
    const Gray g = Render(laid[k], true);
    ASSERT_GT(g.width, 0);
    double sum = 0;
    int n = 0;
    for (int y = g.height - 75; y < g.height - 45; ++y)
      for (int x = 45; x < 70; ++x, ++n) sum += static_cast<unsigned char>(g.pixels[size_t(y) * size_t(g.width) + size_t(x)]);
    EXPECT_LT(sum / n, 120.0) << "the mark is gone from the scan";
  }
}

// Three lines of a scan tilted by about two degrees, as OCR boxes them: each word 1.5 points below
// the one before, the words as wide as 14-point Helvetica sets them, the layer's text size the
// line's height (20).
const std::vector<OcrWord> kTiltedWords = {
    {72, 700.0, 48, 14, u"Licence", 20},     {125, 698.5, 47, 14, u"granted", 20}, {177, 697.0, 43, 14, u"hereby", 20},
    {224, 695.5, 12, 14, u"to", 20},         {240, 694.0, 30, 14, u"copy", 20},    {274, 692.5, 19, 14, u"the", 20},
    {298, 691.0, 30, 14, u"work", 20},       {72, 660.0, 69, 14, u"Permission", 20}, {146, 658.5, 33, 14, u"given", 20},
    {183, 657.0, 16, 14, u"for", 20},        {204, 655.5, 23, 14, u"use", 20},     {231, 654.0, 23, 14, u"and", 20},
    {259, 652.5, 46, 14, u"sharing", 20},    {309, 651.0, 34, 14, u"freely", 20},  {72, 620.0, 39, 14, u"These", 20},
    {115, 618.5, 35, 14, u"terms", 20},      {155, 617.0, 34, 14, u"stand", 20},   {193, 615.5, 15, 14, u"as", 20},
    {213, 614.0, 41, 14, u"written", 20},    {258, 612.5, 38, 14, u"above", 20},   {301, 611.0, 28, 14, u"here", 20},
};

TEST(OcrLayer, ATiltedScansLinesReadWholeAndLevelInEachLayout) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is missing";
  OcrScanPage page{kTiltedWords};
  page.trailingBlank = true;
  const std::string pdf = folio::test::WriteTempFile("ocr/tilted.pdf", folio::test::OcrScanPdf(page));
  const Words source = SourceWords(kTiltedWords);
  const std::vector<std::string> laid = LaidOutInEachLayout(pdf);
  for (size_t k = 0; k < laid.size(); ++k) {
    SCOPED_TRACE(kLayouts[k]);
    ASSERT_FALSE(laid[k].empty());
    ExpectSourceWords(laid[k], source, true);
    // Each line's words in order; in Frame, which keeps the source's lines, on one line.
    std::string text = RunTool("pdftotext -f 1 -l 1 '" + laid[k] + "' -").output;
    if (std::string(kLayouts[k]) != "Frame") std::replace(text.begin(), text.end(), '\n', ' ');
    for (const char* line : {"Licence granted hereby to copy the work", "Permission given for use and sharing freely",
                             "These terms stand as written above here"})
      EXPECT_NE(text.find(line), std::string::npos) << "\"" << line << "\" not in: " << text;
    // No letters raised or lowered: the words of a line of the laid-out page stand on one baseline.
    const std::string xml = RunTool("pdftotext -bbox -f 1 -l 1 '" + laid[k] + "' -").output;
    double before = -1e9;
    for (size_t at = xml.find("<word "); at != std::string::npos; at = xml.find("<word ", at + 1)) {
      const std::string tag = xml.substr(at, xml.find('>', at) - at);
      const double foot = std::atof(Attribute(tag, "yMax").c_str());
      const double step = std::fabs(foot - before);
      EXPECT_TRUE(step < 0.5 || step > 10.0) << "a word " << step << " points off the one before: " << tag;
      before = foot;
    }
  }
}

TEST(OcrLayer, VisibleTextWithAnInvisibleCopyIsKeptOnce) {
  if (!HaveTools()) GTEST_SKIP() << "LibreOffice, poppler or ghostscript is missing";
  const std::vector<OcrWord> latin(kScanWords.begin(), kScanWords.begin() + 6);
  const Words source = SourceWords(latin);
  for (const bool picture : {true, false}) {
    SCOPED_TRACE(picture ? "over a picture of the page" : "on a page without a picture");
    OcrScanPage page{latin, picture, true};
    const std::string pdf = folio::test::WriteTempFile(picture ? "ocr/copy-scan.pdf" : "ocr/copy-plain.pdf",
                                                       folio::test::OcrScanPdf(page));
    const std::vector<std::string> laid = LaidOutInEachLayout(pdf);
    for (size_t k = 0; k < laid.size(); ++k) {
      SCOPED_TRACE(kLayouts[k]);
      ASSERT_FALSE(laid[k].empty());
      Words all, shown;
      ReadWords(laid[k], all, shown);
      EXPECT_EQ(all, source);
    }
  }
}

// A scan of Chinese set solid (16-point characters, each its own OCR word or a short run, the text
// size the line's 22 points), letter-spaced Chinese (a word a character at the layer's 17 points, or
// the line one string with blanks), and English words, every word ending with a blank as OCR tools
// write them; on one line each word with its blank reaches the next word's start, or a point and a
// half past it. Lines 50 points apart; English words without descenders, so that their letters
// stand on the baseline.
struct ScanLine {
  double baseline;
  std::string text;  // as it must read: no blank between Chinese characters
  bool chinese;
  // Its characters stand apart: a reading of the laid-out page sees blanks in the gaps whatever
  // the text is, so its text is read from the RTF by pandoc.
  bool spaced = false;
};

const std::vector<ScanLine> kMixedLines = {
    {700, "检测器的安装说明", true},
    {650, "Licence states the terms", false},
    {600, "合同甲方", true, true},
    {550, "Permission to use it", false},
    {500, "检测器", true, true},
    {450, "Words set to the next", false},
};

std::vector<OcrWord> MixedScanWords() {
  std::vector<OcrWord> words;
  // Solid: a character every 16 points, its box the letter's 15 (OCR boxes the ink).
  const char16_t* solid[] = {u"检", u"测", u"器", u"的", u"安", u"装", u"说明"};
  double x = 72;
  for (const char16_t* t : solid) {
    const std::u16string text(t);
    const double wide = 16.0 * double(text.size()) - 1.0;
    words.push_back({x, 700, wide, 16, text, 22});
    x += wide + 1.0;
  }
  // The first stretched over the whole line, as some tools do.
  words[0].drawnWidth = x - 1.0 - words[0].left;
  // Letter-spaced: 16-point characters 12 points apart, the layer's size 17 (a spaced-out line's
  // width does not tell its size).
  x = 72;
  for (const char16_t* t : {u"合", u"同", u"甲", u"方"}) words.push_back({x, 600, 15, 16, t, 17}), x += 28;
  // A line written as one string, a blank between its characters.
  words.push_back({72, 500, 80, 16, u"检 测 器"});
  // English at 14 points, each word as wide as Helvetica sets it, a blank apart.
  words.insert(words.end(), {{72, 650, 50, 14, u"Licence"},
                             {126, 650, 38, 14, u"states"},
                             {168, 650, 20, 14, u"the"},
                             {192, 650, 35, 14, u"terms"},
                             {72, 550, 75, 14, u"Permission"},
                             {151, 550, 14, 14, u"to"},
                             {169, 550, 22, 14, u"use"},
                             {195, 550, 7, 14, u"it"}});
  // Each word with its blank set up to the next word (the "to" a point and a half past it).
  const std::vector<OcrWord> reaching = {{72, 450, 42, 14, u"Words"}, {118, 450, 21, 14, u"set"},
                                         {143, 450, 13, 14, u"to"},     {160, 450, 21, 14, u"the"},
                                         {185, 450, 26, 14, u"next"}};
  for (size_t i = 0; i < reaching.size(); ++i) {
    words.push_back(reaching[i]);
    if (i + 1 < reaching.size())
      words.back().drawnWidth = reaching[i + 1].left - reaching[i].left + (reaching[i].text == u"to" ? 1.5 : 0.0);
  }
  return words;
}

// The text of page 1 of `pdf` with its line ends taken out (a line broken in a frame parts no
// words), blanks kept.
std::string PageText(const std::string& pdf) {
  std::string text = RunTool("pdftotext -f 1 -l 1 '" + pdf + "' -").output, out;
  for (const char c : text)
    if (c != '\n' && c != '\f') out += c;
  return out;
}

// pandoc's reading of the RTF files of LaidOutInEachLayout(pdf), in the order of kLayouts, with
// line ends taken out.
std::vector<std::string> TextOfEachLayout(const std::string& pdf) {
  std::vector<std::string> out;
  for (const char* layout : kLayouts) {
    std::string text;
    for (const char c : RunTool("timeout 60 pandoc -f rtf -t plain --wrap=none '" + pdf + ".laidout/" + layout +
                                ".rtf'")
                            .output)
      if (c != '\n' && c != '\r') text += c;
    out.push_back(text);
  }
  return out;
}

// The extent of the ink that text adds to a rendering (with and without text) within a band of
// the page, in points from the top left.
struct Ink {
  double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  bool Empty() const { return right < left; }
};

Ink TextInk(const Gray& with, const Gray& without, double perPoint, double bandTop, double bandBottom) {
  Ink ink;
  const int y0 = std::max(0, int(bandTop * perPoint)), y1 = std::min(with.height, int(bandBottom * perPoint));
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < with.width; ++x) {
      const size_t k = size_t(y) * size_t(with.width) + size_t(x);
      if (std::abs(int(static_cast<unsigned char>(with.pixels[k])) -
                   int(static_cast<unsigned char>(without.pixels[k]))) <= 80)
        continue;
      ink.left = std::min(ink.left, x / perPoint), ink.right = std::max(ink.right, (x + 1) / perPoint);
      ink.top = std::min(ink.top, y / perPoint), ink.bottom = std::max(ink.bottom, (y + 1) / perPoint);
    }
  return ink;
}

TEST(OcrLayer, ChineseSingleCharacterWordsReadWithoutBlanksAndStandOnTheirScanLines) {
  if (!HaveTools() || !HaveTool("pandoc")) GTEST_SKIP() << "LibreOffice, poppler, ghostscript or pandoc is missing";
  OcrScanPage page{MixedScanWords()};
  page.trailingBlank = true;
  const std::string pdf = folio::test::WriteTempFile("ocr/chinese-words.pdf", folio::test::OcrScanPdf(page));
  const std::vector<std::string> laid = LaidOutInEachLayout(pdf);
  const std::vector<std::string> written = TextOfEachLayout(pdf);
  for (size_t k = 0; k < laid.size(); ++k) {
    SCOPED_TRACE(kLayouts[k]);
    ASSERT_FALSE(laid[k].empty());
    const std::string text = PageText(laid[k]);
    for (const ScanLine& line : kMixedLines) {
      const std::string& read = line.spaced ? written[k] : text;
      EXPECT_NE(read.find(line.text), std::string::npos) << "\"" << line.text << "\" not in: " << read;
    }
    if (std::string(kLayouts[k]) != "Frame") continue;
    // In Frame each line stands where the scan's stood, as wide: its letters on the baseline and
    // no taller than the scan's (the Chinese characters 16 points, not the OCR layer's 22).
    constexpr int kResolution = 144;
    const double perPoint = kResolution / 72.0;
    const Gray with = Render(laid[k], false, kResolution), without = Render(laid[k], true, kResolution);
    ASSERT_GT(with.width, 0);
    ASSERT_EQ(with.pixels.size(), without.pixels.size());
    for (const ScanLine& line : kMixedLines) {
      SCOPED_TRACE(line.text);
      double left = 1e9, right = -1e9;
      for (const OcrWord& w : page.words)
        if (w.baseline == line.baseline) left = std::min(left, w.left), right = std::max(right, w.left + w.width);
      const double baseline = 792.0 - line.baseline;
      const Ink ink = TextInk(with, without, perPoint, baseline - 25.0, baseline + 25.0);
      ASSERT_FALSE(ink.Empty());
      EXPECT_NEAR(ink.bottom, baseline, 2.0) << "the line's foot";
      EXPECT_NEAR(ink.left, left, 2.0) << "the line's start";
      EXPECT_NEAR(ink.right - ink.left, right - left, 0.1 * (right - left)) << "the line's width";
      // Capitals of 14 points reach 10; Chinese characters of 16 points about 15.
      EXPECT_LE(ink.bottom - ink.top, line.chinese ? 16.0 : 12.0) << "the letters' height";
    }
  }
}

}  // namespace
