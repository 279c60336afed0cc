// The RTF of the three layouts as a strict reader tokenizes it, and the words pandoc reads back
// from it: pages whose paragraphs start with digits, with a word right after a paragraph reset,
// with a hyphen or a blank, and a line whose text ends in "\line".
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "rtf_conversion.h"
#include "rtf_strict.h"

namespace {

using folio::test::ReadFile;
using folio::test::StrictRtfFaults;

TEST(StrictRtfCheck, FindsWhatAStrictReaderGetsWrong) {
  struct Case {
    const char* rtf;
    bool clean;
  };
  const Case cases[] = {
      {"{\\rtf1\\par\\pard When}", true},
      {"{\\rtf1\\par\\pardWhen}", false},  // the word run into the control word
      {"{\\rtf1\\par\\pard1.2. x}", false},  // its digits taken for a parameter
      {"{\\rtf1\\fs24-x}", false},           // a hyphen right behind a parameter
      {"{\\rtf1\\fs x}", false},             // a word without its parameter
      {"{\\rtf1 C:\\\\tex\\\\line\\par}", true},
      {"{\\rtf1 caf\\u233\\'e9 x\\{\\}}", true},
      {"{\\rtf1 \\'e}", false},
      {"{\\rtf1 x}}", false},
      {"{\\rtf1 {x}", false},
      {"{\\rtf1 caf\xe9}", false},
      {"{\\rtf1\\foo x}", false},
      {"{\\rtf1\\charscalex5292 x}", false},
      {"{\\rtf1\\charscalex600 x}", true},
      {"{\\rtf1\\colw-6 x}", false},
      {"{\\rtf1\\posx-20 x}", false},
      {"{\\rtf1\\posnegx-20 x}", true},
  };
  for (const Case& c : cases) EXPECT_EQ(StrictRtfFaults(c.rtf).empty(), c.clean) << c.rtf;
}

// A one-page PDF of `content` with Helvetica as /F1.
std::string OnePagePdf(const std::string& content) { return folio::test::OneFontPagePdf(content, "Helvetica", ""); }

std::string ShowAt(double x, double y, const std::string& text) {
  std::ostringstream s;
  s << "BT /F1 12 Tf " << x << " " << y << " Td (" << text << ") Tj ET\n";
  return s.str();
}

struct FixturePage {
  const char* name;
  std::string pdf;
  std::vector<std::string> lines;  // the page's text, as the PDF shows it
};

// A line of words and then words spread over the page four to a line, far apart: the layout takes
// them for spread text. The first words of their lines start with a capital, digits and a hyphen.
FixturePage SpreadPage() {
  const std::vector<std::vector<std::string>> rows = {
      {"When", "quick", "brown", "foxes"}, {"1.2.", "jumps", "over", "lazy"}, {"-dogs", "and", "cats", "run"},
      {"more", "words", "here", "too"},    {"and", "then", "some", "more"},   {"42", "lines", "go", "on"},
      {"with", "lower", "case", "words"},  {"all", "the", "way", "down"}};
  FixturePage page{"spread", "", {"Opening words of the page"}};
  std::string content = ShowAt(72, 720, page.lines.front());
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string line;
    for (size_t w = 0; w < rows[r].size(); ++w) {
      content += ShowAt(72 + 120 * double(w), 690 - 16 * double(r), rows[r][w]);
      line += (w ? " " : "") + rows[r][w];
    }
    page.lines.push_back(line);
  }
  page.pdf = OnePagePdf(content);
  return page;
}

// Paragraphs of one line each, far apart, and a note at the page's left edge.
FixturePage LinesPage() {
  FixturePage page{"lines", "",
                   {"Opening line of the page in plain words.", "1.2. The first clause starts with digits.",
                    "When a paragraph starts with a word.", "-5 degrees leads this line.", "42 is the answer.",
                    "See C:\\tex\\line", "Closing line of the page."}};
  std::string content;
  for (size_t l = 0; l < page.lines.size(); ++l) {
    std::string escaped;
    for (const char c : page.lines[l]) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    content += ShowAt(72, 720 - 40 * double(l), escaped);
  }
  page.lines.push_back("margin note");
  content += ShowAt(2, 400, "margin note");
  page.pdf = OnePagePdf(content);
  return page;
}

using folio::test::Layout;
const Layout kLayouts[] = {Layout::kNormal, Layout::kFrame, Layout::kSimple};
const char* Name(Layout l) { return l == Layout::kNormal ? "Normal" : l == Layout::kFrame ? "Frame" : "Simple"; }

// The RTF file the layout writes of the page (converted in this process, saved as a host saves it).
std::string Convert(const FixturePage& page, Layout layout) {
  const std::string stem = std::string("strict-") + page.name + "-" + Name(layout);
  const std::string pdf = folio::test::WriteTempFile(stem + ".pdf", page.pdf);
  const std::string rtf = folio::test::WriteTempFile(stem + ".rtf", "");
  EXPECT_TRUE(folio::test::ConvertTo(pdf, rtf, layout));
  return rtf;
}

std::vector<std::string> SortedWords(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  std::sort(words.begin(), words.end());
  return words;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += w + " ";
  return s;
}

TEST(StrictRtf, EveryLayoutOfTheFixturePagesReadsStrictly) {
  for (const FixturePage& page : {SpreadPage(), LinesPage()}) {
    for (Layout layout : kLayouts) {
      const std::string rtf = ReadFile(Convert(page, layout));
      ASSERT_FALSE(rtf.empty()) << page.name << " " << Name(layout);
      const std::vector<std::string> faults = StrictRtfFaults(rtf);
      std::string shown;
      for (size_t f = 0; f < faults.size() && f < 6; ++f) shown += "\n  " + faults[f];
      EXPECT_TRUE(faults.empty()) << page.name << " " << Name(layout) << ": " << faults.size() << " faults" << shown;
    }
  }
}

// pandoc reads back every word and digit of the page in every layout (the order is the layout's
// business; what is counted is that nothing is lost, joined or added).
TEST(StrictRtf, PandocReadsBackEveryWordOfThePage) {
  if (!folio::test::HaveTool("pandoc")) GTEST_SKIP() << "pandoc is not installed";
  for (const FixturePage& page : {SpreadPage(), LinesPage()}) {
    std::string all;
    for (const std::string& line : page.lines) all += line + "\n";
    const std::vector<std::string> expected = SortedWords(all);
    for (Layout layout : kLayouts) {
      const std::string rtf = Convert(page, layout);
      int status = 0;
      const std::string text = folio::test::RunTool("timeout 60 pandoc -f rtf -t plain '" + rtf + "'", status);
      ASSERT_EQ(status, 0) << page.name << " " << Name(layout);
      EXPECT_EQ(Joined(SortedWords(text)), Joined(expected)) << page.name << " " << Name(layout) << "\n" << text;
    }
  }
}

// The Simple page loop over spread text: the run after a paragraph reset starts with its word.
TEST(SimplePageLoop, SpreadTextAfterAParagraphResetKeepsItsFirstWord) {
  const std::string rtf = ReadFile(Convert(SpreadPage(), Layout::kSimple));
  EXPECT_EQ(rtf.find("\\pardWhen"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\pard When"), std::string::npos) << rtf;
}

}  // namespace
