// Pages converted by the Normal (and Frame) writer and laid out again by LibreOffice as PDF: each
// word of the source must show and stand where the source has it. Drawn shapes behind the text of a
// later page, a page box smaller than the media box (a bleed) and a page that starts with a gap are
// the cases a reader meets where words went missing or moved.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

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

// A PDF of one page per content stream, in Helvetica, with the given boxes.
std::string PagesPdf(const std::vector<std::string>& pages, const std::string& mediaBox = "0 0 612 792",
                     const std::string& cropBox = "") {
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  std::string kids;
  for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
  b.AddObject("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>", 2);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", 3);
  for (size_t i = 0; i < pages.size(); ++i) {
    const int page = int(10 + 2 * i);
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "]" +
                    (cropBox.empty() ? "" : " /CropBox [" + cropBox + "]") +
                    " /Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(page + 1) + " 0 R >>",
                page);
    b.AddStream("", pages[i], page + 1);
  }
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

// The RTF of `pdf` in `layout`, laid out by LibreOffice as PDF; "" when a step failed.
std::string ThroughLibreOffice(const std::string& name, const std::string& pdfBytes,
                               folio::test::Layout layout = folio::test::Layout::kNormal) {
  const std::string pdf = folio::test::WriteTempFile("normal-placement/" + name + "-source.pdf", pdfBytes);
  const std::string folder = pdf.substr(0, pdf.rfind('/'));
  const std::string rtf = folder + "/" + name + ".rtf";
  if (!folio::test::ConvertTo(pdf, rtf, layout)) return "";
  RunTool("cd '" + folder + "' && timeout 180 soffice -env:UserInstallation=file://" + ProfileFolder() +
          " --headless --norestore --infilter='Rich Text Format' --convert-to pdf '" + name + ".rtf' >/dev/null 2>&1");
  const std::string out = folder + "/" + name + ".pdf";
  return ReadFile(out).empty() ? "" : out;
}

// A greyscale picture of one page at 72 dpi (text left out when `withoutText`).
struct Grey {
  int width = 0, height = 0;
  std::string pixels;
  int At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 255;
    return static_cast<unsigned char>(pixels[size_t(y) * size_t(width) + size_t(x)]);
  }
};

Grey Render(const std::string& pdf, int page, bool withoutText) {
  const std::string pgm = pdf + (withoutText ? ".notext" : ".all") + std::to_string(page) + ".pgm";
  RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r72 " + std::string(withoutText ? "-dFILTERTEXT " : "") +
          "-dFirstPage=" + std::to_string(page) + " -dLastPage=" + std::to_string(page) + " -sOutputFile='" + pgm +
          "' '" + pdf + "' >/dev/null 2>&1");
  const std::string data = ReadFile(pgm);
  Grey g;
  // The header's fields, past the comment lines ghostscript writes among them.
  size_t at = 0;
  auto field = [&]() -> std::string {
    while (at < data.size()) {
      if (data[at] == '#') {
        at = data.find('\n', at);
        if (at == std::string::npos) return "";
      } else if (std::isspace(static_cast<unsigned char>(data[at]))) {
        ++at;
      } else {
        break;
      }
    }
    const size_t from = at;
    while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at]))) ++at;
    return data.substr(from, at - from);
  };
  if (field() != "P5") return {};
  g.width = std::atoi(field().c_str());
  g.height = std::atoi(field().c_str());
  if (std::atoi(field().c_str()) != 255 || g.width <= 0 || g.height <= 0) return {};
  const size_t start = at + 1;
  if (data.size() < start + size_t(g.width) * size_t(g.height)) return {};
  g.pixels = data.substr(start, size_t(g.width) * size_t(g.height));
  return g;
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
  // The first line stands 30 pt below where a page's text usually starts, on both pages.
  const std::string page = TextLines("Opening", 4, 72, 792 - 72 - 30 - 12, 16);
  const std::string bytes = PagesPdf({page, page});
  const std::string out = ThroughLibreOffice("gap", bytes);
  ASSERT_FALSE(out.empty());
  const std::string source = out.substr(0, out.rfind('/')) + "/gap-source.pdf";
  for (int p : {1, 2}) {
    const std::vector<Word> expected = Words(source, p);
    ASSERT_EQ(expected.size(), 24u);
    ExpectPlaced("page " + std::to_string(p), expected, Words(out, p), 2.0, false);
  }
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

}  // namespace
