// A browser prints a bulleted list with each bullet drawn as a small filled disc, not shown as
// text. Lists of one-line items of much the same length, in Chinese and in English, each item with
// its disc, then a paragraph of running text: Normal and Simple give each item a paragraph of its
// own, Simple opens each with a bullet of text (it draws no shapes), Normal keeps each item on its
// source line beside its drawn disc and adds no bullet, nor does Frame. Read back through pandoc,
// and through LibreOffice's PDF export and pdftotext -bbox.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "content/operation_cache.h"
#include "content/page_content.h"
#include "fixtures/cid_text_pdf.h"
#include "fixtures/hostile_graphics_pdfs.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "rtf_conversion.h"

namespace {

using folio::test::HaveTool;
using folio::test::Layout;
using folio::test::ReadFile;
using folio::test::RunTool;

using folio::test::Utf8;

// One line of the page: its text, left edge and baseline (PDF space), and whether a disc labels it.
struct Line {
  std::u16string text;
  bool chinese;
  double left, baseline;
  bool disc;
};

const std::vector<Line>& Lines() {
  static const std::vector<Line> lines = [] {
    std::vector<Line> out;
    const std::u16string chinese[] = {u"申报人应为本校在职教师或全日制在读学生，具有良好的学术道德。",
                                      u"项目须具有明确的研究目标、可行的技术路线和预期成果。",
                                      u"每位申报人限报一项，日期以系统提交时间为准。"};
    const std::u16string english[] = {u"Applicants must be members of staff or students of the university.",
                                      u"Each project states its aims, its methods and the results it expects.",
                                      u"Every applicant may submit one project before the closing date."};
    for (int i = 0; i < 3; ++i) out.push_back({chinese[i], true, 90.0, 700.0 - 18.0 * i, true});
    for (int i = 0; i < 3; ++i) out.push_back({english[i], false, 90.0, 634.0 - 18.0 * i, true});
    const std::u16string prose[] = {
        u"The committee reads every application in the order of its arrival and answers within a",
        u"month of the closing date. Projects that were funded before may apply again once their",
        u"report has been accepted; the report goes with the new application as an appendix, and",
        u"the office keeps both until the end of the year."};
    for (int i = 0; i < 4; ++i) out.push_back({prose[i], false, 72.0, 570.0 - 15.0 * i, false});
    return out;
  }();
  return lines;
}

// A filled disc of radius 2.25 centred at (cx, cy), as four curves, the way a browser draws a
// list's bullet.
std::string Disc(double cx, double cy) {
  const double r = 2.25, k = 0.5523 * r;
  char s[512];
  std::snprintf(s, sizeof s,
                "%.3f %.3f m %.3f %.3f %.3f %.3f %.3f %.3f c %.3f %.3f %.3f %.3f %.3f %.3f c "
                "%.3f %.3f %.3f %.3f %.3f %.3f c %.3f %.3f %.3f %.3f %.3f %.3f c f\n",
                cx + r, cy, cx + r, cy + k, cx + k, cy + r, cx, cy + r, cx - k, cy + r, cx - r, cy + k, cx - r, cy,
                cx - r, cy - k, cx - k, cy - r, cx, cy - r, cx + k, cy - r, cx + r, cy - k, cx + r, cy);
  return s;
}

// The page: Chinese lines in a two-byte CID font (one em a character, not embedded), English ones
// in Helvetica, all at 12 points; with `discs`, each list item's disc 12 points left of its text
// and 4.5 above its baseline.
std::string ListPdf(const std::string& name, bool discs) {
  folio::test::CidCodes codes;
  std::string content = "0 g\n";
  for (const Line& line : Lines()) {
    const std::string shown =
        line.chinese ? codes.Shown(line.text) : "(" + std::string(line.text.begin(), line.text.end()) + ")";
    content += std::string("BT ") + (line.chinese ? "/F1" : "/F2") + " 12 Tf " + std::to_string(line.left) + " " +
               std::to_string(line.baseline) + " Td " + shown + " Tj ET\n";
    if (discs && line.disc) content += Disc(line.left - 12.0, line.baseline + 4.5);
  }
  const std::string bytes = folio::test::SimSunPagePdf(
      content, codes, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  return folio::test::WriteTempFile("drawn-bullets/" + name + ".pdf", bytes);
}

std::string LayoutName(Layout layout) {
  return layout == Layout::kNormal ? "normal" : layout == Layout::kFrame ? "frame" : "simple";
}

// The RTF of `pdf` in `layout`, next to it.
std::string Rtf(const std::string& pdf, Layout layout) {
  const std::string rtf = pdf.substr(0, pdf.size() - 4) + "-" + LayoutName(layout) + ".rtf";
  EXPECT_TRUE(folio::test::ConvertTo(pdf, rtf, layout));
  return rtf;
}

// pandoc's paragraphs of an RTF file (lines of its plain text, without the empty ones), each
// without blanks at its ends.
std::vector<std::string> Paragraphs(const std::string& rtf) {
  const std::string text = rtf + ".txt";
  RunTool("rm -f '" + text + "'; timeout 60 pandoc -f rtf -t plain --wrap=none -o '" + text + "' '" + rtf + "'");
  std::vector<std::string> out;
  std::istringstream in(ReadFile(text));
  for (std::string line; std::getline(in, line);) {
    const size_t from = line.find_first_not_of(' '), to = line.find_last_not_of(' ');
    if (from != std::string::npos) out.push_back(line.substr(from, to - from + 1));
  }
  return out;
}

std::string Joined(const std::vector<std::string>& paragraphs) {
  std::string out;
  for (const std::string& p : paragraphs) out += p + "\n";
  return out;
}

bool Has(const std::vector<std::string>& paragraphs, const std::string& paragraph) {
  for (const std::string& p : paragraphs)
    if (p == paragraph) return true;
  return false;
}

// The marks the interpreter keeps for the layout: small filled discs and squares, wherever the
// matrix puts them; no larger fill, bar or stroke; and no more than the page's cap.
TEST(DrawnBullets, TheInterpreterKeepsSmallFilledMarks) {
  std::string many;
  for (size_t i = 0; i < C_PDF_PageContent::kMaxDots + 5; ++i)
    many += std::to_string(10 + i % 500) + " " + std::to_string(10 + i / 500 % 700) + " 0.5 0.5 re f\n";
  struct Case {
    const char* name;
    std::string content;
    size_t kept;
  };
  const Case cases[] = {
      {"disc", Disc(100.0, 700.0), 1},
      {"square", "100 700 3 3 re f\n", 1},
      {"square drawn three times larger", "q 3 0 0 3 0 0 cm 30 230 1 1 re f Q\n", 1},
      {"bar", "100 700 12 3 re f\n", 0},
      {"large square", "100 700 40 40 re f\n", 0},
      {"stroked disc", [] {
         std::string d = Disc(100.0, 700.0);
         d[d.size() - 2] = 'S';
         return d;
       }(),
       0},
      {"a hundred thousand and five", many, C_PDF_PageContent::kMaxDots},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folio::test::RenderedPdf rendered;
    ASSERT_TRUE(rendered.Render(folio::test::WriteTempFile("drawn-bullets/marks.pdf",
                                                           folio::test::GraphicsPagePdf(c.content, ""))));
    C_PDF_OperationList* list = rendered.cache->GetPageOperations(1);
    ASSERT_TRUE(list && list->pageContent);
    EXPECT_EQ(list->pageContent->dots.size(), c.kept);
    rendered.Free();
  }
}

const std::string kBullet = "\xE2\x80\xA2";  // U+2022 in UTF-8

// The running text as one paragraph, its lines joined by `join`.
std::string Prose(const char* join) {
  std::string out;
  for (const Line& line : Lines())
    if (!line.disc) out += (out.empty() ? "" : join) + Utf8(line.text);
  return out;
}

TEST(DrawnBullets, NormalAndSimpleGiveEachListItemAParagraph) {
  if (!HaveTool("pandoc")) GTEST_SKIP() << "pandoc is not installed";
  const std::string pdf = ListPdf("list", true);
  for (const Layout layout : {Layout::kNormal, Layout::kSimple, Layout::kFrame}) {
    SCOPED_TRACE(LayoutName(layout));
    const std::string rtf = Rtf(pdf, layout);
    const std::vector<std::string> paragraphs = Paragraphs(rtf);
    for (const Line& line : Lines()) {
      if (!line.disc) continue;
      // Normal: the item alone; Simple: the item after a bullet of text, its disc's stand-in;
      // Frame keeps every source line as a line of its own.
      const std::string item = Utf8(line.text);
      EXPECT_TRUE(Has(paragraphs, layout == Layout::kSimple ? kBullet + " " + item : item))
          << item << "\n" << Joined(paragraphs);
    }
    // The drawn discs stay drawn: no layout but Simple writes a bullet of text.
    if (layout != Layout::kSimple) {
      EXPECT_EQ(Joined(paragraphs).find(kBullet), std::string::npos) << Joined(paragraphs);
      EXPECT_EQ(ReadFile(rtf).find("\\u8226"), std::string::npos);
    }
    // The running text after the lists is one paragraph, as on a page without discs: Simple joins
    // its lines, Normal keeps their ends as line breaks.
    if (layout != Layout::kFrame) {
      const std::string prose = layout == Layout::kSimple ? Prose(" ") : Prose("\n");
      for (const std::string& read : {rtf, Rtf(ListPdf("no-discs", false), layout)}) {
        Paragraphs(read);
        const std::string text = ReadFile(read + ".txt");
        EXPECT_NE(text.find(prose), std::string::npos) << text;
      }
    }
  }
}

// pdftotext's words of page 1 of a PDF with the middle of their height. (The box runs over the
// face's ascent and descent: the middle of a word in LibreOffice's face for Helvetica stands
// where the source's does, its top does not.)
struct Word {
  std::string text;
  double middle;
};
std::vector<Word> Words(const std::string& pdf) {
  const std::string xml = RunTool("pdftotext -bbox -f 1 -l 1 '" + pdf + "' -").output;
  std::vector<Word> words;
  size_t at = 0;
  while ((at = xml.find("<word ", at)) != std::string::npos) {
    const size_t close = xml.find('>', at), end = xml.find("</word>", close);
    if (close == std::string::npos || end == std::string::npos) break;
    const std::string tag = xml.substr(at, close - at);
    auto number = [&](const char* name) {
      const size_t p = tag.find(std::string(name) + "=\"");
      return p == std::string::npos ? 0.0 : std::stod(tag.substr(p + std::string(name).size() + 2));
    };
    words.push_back({xml.substr(close + 1, end - close - 1), 0.5 * (number("yMin") + number("yMax"))});
    at = end;
  }
  return words;
}

// The first word that starts with `start`, or null.
const Word* Starting(const std::vector<Word>& words, const std::string& start) {
  for (const Word& w : words)
    if (w.text.compare(0, start.size(), start) == 0) return &w;
  return nullptr;
}

// One LibreOffice profile per test process, removed when it ends.
struct Profile {
  const std::string mark = folio::test::WriteTempFile("drawn-bullets-lo/mark", "");
  const std::string folder = mark.substr(0, mark.rfind('/'));
  ~Profile() { RunTool("rm -rf '" + folder + "'"); }
};

TEST(DrawnBullets, NormalItemsStayOnTheirSourceLines) {
  if (!HaveTool("soffice") || !HaveTool("pdftotext")) GTEST_SKIP() << "LibreOffice or poppler is not installed";
  static const Profile profile;
  const std::string pdf = ListPdf("placed", true);
  const std::string rtf = Rtf(pdf, Layout::kNormal);
  const std::string folder = rtf.substr(0, rtf.rfind('/'));
  const std::string name = rtf.substr(folder.size() + 1, rtf.size() - folder.size() - 5);
  RunTool("cd '" + folder + "' && timeout 180 soffice -env:UserInstallation=file://" + profile.folder +
          " --headless --norestore --infilter='Rich Text Format' --convert-to pdf '" + name + ".rtf' >/dev/null 2>&1");
  const std::vector<Word> source = Words(pdf), written = Words(folder + "/" + name + ".pdf");
  ASSERT_FALSE(written.empty()) << "LibreOffice wrote no PDF";
  for (const Line& line : Lines()) {
    // Each item's first word (a Chinese line's first two characters start it), and an English
    // item's last, on the source's line; and the first line of the running text after them.
    if (!line.disc && &line != &Lines()[6]) continue;
    std::vector<std::string> starts = {line.chinese ? Utf8(line.text.substr(0, 2))
                                                    : Utf8(line.text.substr(0, line.text.find(u' ')))};
    if (!line.chinese && line.disc) starts.push_back(Utf8(line.text.substr(line.text.rfind(u' ') + 1)));
    for (const std::string& start : starts) {
      SCOPED_TRACE(start);
      const Word* s = Starting(source, start);
      const Word* w = Starting(written, start);
      ASSERT_NE(s, nullptr);
      ASSERT_NE(w, nullptr);
      EXPECT_NEAR(w->middle, s->middle, 2.0);
    }
  }
}

}  // namespace
