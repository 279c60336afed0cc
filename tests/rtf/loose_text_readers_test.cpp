// Running text whose word gaps are wide (a ragged paragraph set with word spacing, justified lines
// of narrow columns) written in each of the three layouts through the exported entry points and
// read back by LibreOffice: every line's words come back together and in their order, never cut
// into cells of a table or moved into another column.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fixtures/pdf_builder.h"
#include "fixtures/producers.h"
#include "fixtures/run_tool.h"

namespace {

using folio::test::HaveTool;
using folio::test::ReadFile;
using folio::test::RunTool;

using Words = std::vector<std::string>;

const char* const kLayouts[] = {"Normal", "Frame", "Simple"};

// Lower-case runs of letters and digits.
Words WordsOf(const std::string& text) {
  Words words;
  std::string word;
  for (char ch : text + " ") {
    const unsigned char u = static_cast<unsigned char>(ch);
    if (std::isalnum(u)) {
      word += char(std::tolower(u));
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// A one-page letter-size PDF of `content`, whose font F1 is the standard face `baseFont`.
std::string OnePagePdf(const std::string& name, const std::string& baseFont, const std::string& content) {
  return folio::test::WriteTempFile(name, folio::test::OneFontPagePdf(content, baseFont));
}

// Words run together: compared without blanks, a word broken at a line end may come back whole.
std::string Letters(const Words& words) {
  std::string all;
  for (const std::string& w : words) all += w;
  return all;
}

std::string Attribute(const std::string& tag, const std::string& name) {
  const size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  const size_t from = at + name.size() + 3;
  return tag.substr(from, tag.find('"', from) - from);
}

// A length of the flat ODT ("1.25in"), in any one unit: only compared with others of its file.
double Length(const std::string& text) { return std::atof(text.c_str()); }

// The words of a flat ODT's body as a reader sees them: its text in document order, and the text
// frames anchored in one paragraph by their place on the page, top to bottom, left to right (the
// reader anchors them in an order of its own). An end of paragraph, a space element, a tab or a
// line break parts words.
Words OdtWords(const std::string& fodt) {
  struct Frame {
    double y, x;
    std::string text;
  };
  std::vector<Frame> frames;  // those of the paragraph being read
  std::string text;
  int depth = 0;  // of draw:frame elements
  const size_t body = fodt.find("<office:body>");
  for (size_t at = body; at != std::string::npos && at < fodt.size();) {
    const size_t tag = fodt.find('<', at);
    std::string& into = depth > 0 ? frames.back().text : text;
    into += fodt.substr(at, tag == std::string::npos ? std::string::npos : tag - at);
    if (tag == std::string::npos) break;
    const size_t end = fodt.find('>', tag);
    const std::string element = fodt.substr(tag, end == std::string::npos ? std::string::npos : end + 1 - tag);
    for (const char* parting : {"</text:p>", "</text:h>", "<text:s ", "<text:s/", "<text:tab", "<text:line-break"})
      if (element.starts_with(parting)) into += ' ';
    if (element.starts_with("<draw:frame ")) {
      if (depth++ == 0) frames.push_back({Length(Attribute(element, "svg:y")), Length(Attribute(element, "svg:x")), ""});
    } else if (element.starts_with("</draw:frame>")) {
      --depth;
    } else if (depth == 0 && element.starts_with("</text:p>")) {
      std::stable_sort(frames.begin(), frames.end(),
                       [](const Frame& a, const Frame& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
      for (const Frame& f : frames) text += " " + f.text + " ";
      frames.clear();
    }
    at = end == std::string::npos ? end : end + 1;
  }
  return WordsOf(text);
}

// `pdf` converted in the three layouts by `callexport` (as a host calls the library), then read
// back by one LibreOffice run: the words of each reading, in the order of kLayouts.
std::vector<Words> ReadBackInEachLayout(const std::string& pdf) {
  const std::string folder = pdf + ".readback";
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
          "/profile --infilter='Rich Text Format' --convert-to fodt" + files + " >/dev/null 2>&1; rm -rf profile");
  std::vector<Words> read;
  for (const char* layout : kLayouts) read.push_back(OdtWords(ReadFile(folder + "/" + layout + ".fodt")));
  return read;
}

// How many of `lines` (each of two words or more) come back whole: their letters, blanks and line
// breaks left out, one unbroken run of those of `read`. A line a reader breaks inside a word still
// counts; one whose words are parted, reordered or moved does not.
size_t LinesFoundWhole(const std::vector<Words>& lines, const Words& read, size_t& counted) {
  std::string letters;
  for (const std::string& word : read) letters += word;
  size_t found = 0;
  counted = 0;
  for (const Words& line : lines) {
    if (line.size() < 2) continue;
    ++counted;
    std::string run;
    for (const std::string& word : line) run += word;
    found += letters.find(run) != std::string::npos;
  }
  return found;
}

// A ragged paragraph in 10 point Helvetica with 11.5 points of word spacing: every gap between
// words is over 1.4 ems, as wide as the gap between two cells of a table.
TEST(LooseTextReaders, RaggedParagraphWithWideWordGapsReadsInOrderInEachLayout) {
  if (!HaveTool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  const std::vector<std::string> lines = {
      "The quick brown fox jumps over the lazy dog",
      "far into the dark forest and away",
      "from every hunter of the valley below the hills",
      "where the river runs",
      "slowly past old mills and quiet farms under",
      "a pale morning sky."};
  std::string content = "BT /F1 10 Tf 11.5 Tw 14 TL 72 700 Td";
  for (size_t k = 0; k < lines.size(); ++k) content += std::string(k ? " T*" : "") + " (" + lines[k] + ") Tj";
  content += " ET";
  const std::string pdf = OnePagePdf("loose-ragged.pdf", "Helvetica", content);
  std::string all;
  for (const std::string& line : lines) all += line + " ";
  const Words source = WordsOf(all);
  const std::vector<Words> read = ReadBackInEachLayout(pdf);
  for (size_t k = 0; k < read.size(); ++k) EXPECT_EQ(read[k], source) << kLayouts[k];
}

// poppler's lines of one page of `pdf`, each as its words: in a page of columns it keeps every
// line within its column.
std::vector<Words> PopplerLines(const std::string& pdf, int page) {
  const std::string p = std::to_string(page);
  const std::string xml = RunTool("pdftotext -bbox-layout -f " + p + " -l " + p + " '" + pdf + "' -").output;
  std::vector<Words> lines;
  for (size_t at = xml.find("<line "); at != std::string::npos; at = xml.find("<line ", at + 1)) {
    const size_t end = xml.find("</line>", at);
    if (end == std::string::npos) break;
    std::string text;
    for (size_t w = xml.find("<word ", at); w != std::string::npos && w < end; w = xml.find("<word ", w + 1)) {
      const size_t from = xml.find('>', w) + 1;
      text += xml.substr(from, xml.find("</word>", from) - from) + " ";
    }
    lines.push_back(WordsOf(text));
  }
  return lines;
}

// groff's two-column mode, justified, without hyphenation, in columns narrow enough that a long
// word left over for the next line spreads the words of a line well over an em apart. Some of those
// lines are a single item with wide gaps: cut into cells, their words would be pulled apart by the
// page's columns.
TEST(LooseTextReaders, GroffTwoColumnJustifiedLinesStayInTheirColumnInEachLayout) {
  if (!HaveTool("soffice") || !HaveTool("groff") || !HaveTool("pdftotext")) GTEST_SKIP() << "a tool is missing";
  static const char* const shortWords[] = {"the", "of", "and", "to", "in", "is", "was", "for", "on", "that",
                                           "with", "as", "by", "at", "from", "this", "are", "be", "or", "an",
                                           "which", "have", "it", "not", "has", "were", "but", "all", "their",
                                           "can", "more", "one", "been", "other", "its", "into", "two", "also"};
  static const char* const longWords[] = {"internationalization",   "telecommunications", "characteristically",
                                          "responsibilities",       "incomprehensibilities",
                                          "counterrevolutionaries", "02110-1301",         "Massachusetts"};
  std::string source = ".nr HY 0\n.nh\n.nr LL 4i\n.ll 4i\n.2C\n";
  uint32_t state = 2;
  for (int p = 0; p < 30; ++p) {
    source += ".PP\n";
    for (int w = 0; w < 55; ++w) {
      state = state * 1103515245u + 12345u;
      const uint32_t r = state >> 16;
      std::string word = r % 7 == 0 ? longWords[r % std::size(longWords)] : shortWords[r % std::size(shortWords)];
      if (w == 0) word[0] = char(std::toupper(static_cast<unsigned char>(word[0])));
      source += (w ? " " : "") + word;
    }
    source += ".\n";
  }
  const std::string pdf = folio::test::GroffPdf("loose-two-columns", source, "-ms");
  ASSERT_FALSE(pdf.empty()) << "groff made no PDF";
  std::vector<Words> lines;
  for (int page = 1; page <= 2; ++page)
    for (Words& line : PopplerLines(pdf, page)) lines.push_back(std::move(line));
  const std::vector<Words> read = ReadBackInEachLayout(pdf);
  for (size_t k = 0; k < read.size(); ++k) {
    size_t counted = 0;
    const size_t found = LinesFoundWhole(lines, read[k], counted);
    std::printf("%s: %zu of %zu lines read back whole\n", kLayouts[k], found, counted);
    EXPECT_GT(counted, 100u);
    EXPECT_EQ(found, counted) << kLayouts[k];
    // No word is broken apart either: each of the page's words is one of the words read back.
    std::multiset<std::string> wordsRead(read[k].begin(), read[k].end());
    std::vector<std::string> broken;
    for (const Words& line : lines)
      for (const std::string& word : line) {
        const auto at = wordsRead.find(word);
        if (at == wordsRead.end()) broken.push_back(word);
        else wordsRead.erase(at);
      }
    EXPECT_EQ(broken, std::vector<std::string>{}) << kLayouts[k] << ": words not read back whole";
  }
}

// Two columns of running text where one line of the left column is two items: a short one at the
// column's left edge and a wide one that reaches the gutter, whose centre lies nearer the right
// column's left edge than the left column's. The one line of the right column beside it is a short
// item far right. The wide item belongs to the left column, which comes back as one run of its words.
TEST(LooseTextReaders, WideItemByTheGutterStaysInItsColumnInEachLayout) {
  if (!HaveTool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  const std::vector<std::string> left = {
      "Copyright (C) 1991, 1999 Free Software", "Foundation, Inc. 51 Franklin Street, Fifth", "",
      "mitted to copy and distribute verbatim copies", "of this license document, but changing it is",
      "not allowed. This is the first released version", "of the Lesser GPL. It also counts as the suc-",
      "cessor of the GNU Library Public License,", "version 2, hence the version number 2.1.",
      "The licenses for most software are designed", "to take away your freedom to share and change",
      "it. By contrast, the GNU General Public Li-"};
  const std::vector<std::string> right = {
      "For example, if you distribute copies of the", "library, whether gratis or for a fee, you must", "page 2",
      "you. You must make sure that they, too, receive", "or can get the source code. If you link other",
      "code with the library, you must provide com-", "plete object files to the recipients, so that",
      "they can relink them with the library after", "making changes to the library and recompiling",
      "it. And you must show them these terms so", "they know their rights. We protect your rights",
      "with a two-step method: we copyright the library"};
  // Each line set to 218 points by horizontal scaling (Times at 10 points runs about 4.4 points a
  // character): the wide item from 180 to 292, the right column from 316.
  auto scaled = [](const std::string& text, double width) {
    return " " + std::to_string(100.0 * width / (4.4 * double(text.size()))) + " Tz";
  };
  const std::string wide = "02110-1301 USA Everyone is per-";
  std::string content = "BT /F1 10 Tf";
  for (size_t k = 0; k < left.size(); ++k) {
    const std::string y = std::to_string(700 - 12 * int(k));
    if (left[k].empty())
      content += " 100 Tz 1 0 0 1 72 " + y + " Tm (Boston, MA) Tj" + scaled(wide, 112.0) + " 1 0 0 1 180 " + y +
                 " Tm (" + wide + ") Tj";
    else
      content += scaled(left[k], 218.0) + " 1 0 0 1 72 " + y + " Tm (" + left[k] + ") Tj";
    if (right[k] == "page 2") content += " 100 Tz 1 0 0 1 505 " + y + " Tm (page 2) Tj";
    else content += scaled(right[k], 218.0) + " 1 0 0 1 316 " + y + " Tm (" + right[k] + ") Tj";
  }
  content += " ET";
  const std::string pdf = OnePagePdf("loose-gutter.pdf", "Times-Roman", content);
  std::string leftText;
  for (const std::string& line : left) leftText += (line.empty() ? "Boston, MA " + wide : line) + " ";
  const std::string column = Letters(WordsOf(leftText));
  const std::vector<Words> read = ReadBackInEachLayout(pdf);
  for (size_t k = 0; k < read.size(); ++k)
    EXPECT_NE(Letters(read[k]).find(column), std::string::npos)
        << kLayouts[k] << ": the left column is not read back as one run\n" << Letters(read[k]);
}


// A left column whose lines start at more than one edge: a numbered heading (the number, then its
// words after a gap), running text, and a list of references whose turned-over lines hang at an
// indent, some of them in pieces (a year, a dash, an address). Beside it a right column of running
// text. Each column comes back as one run of its words in the source's order.
TEST(LooseTextReaders, HeadingsAndHangingIndentsKeepTheirOrderInEachLayout) {
  if (!HaveTool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  struct Piece {
    double x, width;  // points; width by horizontal scaling (Times at 10 points: 4.4 a character)
    std::string text;
  };
  const std::vector<std::vector<Piece>> left = {
      {{72, 218, "The trace monitor records a path through the loop"}},
      {{72, 218, "and compiles it to native code when it is hot."}},
      {{72, 14, "3.1"}, {90, 30, "Traces"}},
      {{72, 218, "A trace is simply a program path, which may cross"}},
      {{72, 218, "function calls and loops of the program it runs."}},
      {{72, 60, "References"}},
      {{76, 78, "[1] LuaJIT roadmap"}, {166, 18, "2008"}, {192, 4, "-"}, {202, 88, "http://lua-users.org/l-"}},
      {{90, 80, "ists/msg00051.html."}},
      {{76, 214, "[2] Mozilla Firefox web browser and email client"}},
      {{90, 96, "http://www.mozilla.com."}},
      {{76, 60, "[3] SpiderMonkey"}, {150, 60, "(JavaScript-C)"}, {230, 30, "Engine"}, {280, 4, "-"}},
      {{90, 150, "http://www.mozilla.org/js/spidermonkey/."}}};
  const std::vector<std::string> right = {
      "For example, if you distribute copies of the", "library, whether gratis or for a fee, you must",
      "give the recipients all the rights that we gave", "you. You must make sure that they, too, receive",
      "or can get the source code. If you link other", "code with the library, you must provide com-",
      "plete object files to the recipients, so that", "they can relink them with the library after",
      "making changes to the library and recompiling", "it. And you must show them these terms so",
      "they know their rights. We protect your rights", "with a two-step method: we copyright the library"};
  auto shown = [](double x, int y, double width, const std::string& text) {
    return " " + std::to_string(100.0 * width / (4.4 * double(text.size()))) + " Tz 1 0 0 1 " + std::to_string(x) +
           " " + std::to_string(y) + " Tm (" + text + ") Tj";
  };
  std::string content = "BT /F1 10 Tf";
  std::string leftText, rightText;
  for (size_t k = 0; k < left.size(); ++k) {
    const int y = 700 - 12 * int(k);
    for (const Piece& piece : left[k]) {
      content += shown(piece.x, y, piece.width, piece.text);
      leftText += piece.text + " ";
    }
    content += shown(316, y, 218, right[k]);
    rightText += right[k] + " ";
  }
  content += " ET";
  const std::string pdf = OnePagePdf("loose-indents.pdf", "Times-Roman", content);
  const std::vector<Words> read = ReadBackInEachLayout(pdf);
  for (size_t k = 0; k < read.size(); ++k)
    for (const std::string* column : {&leftText, &rightText})
      EXPECT_NE(Letters(read[k]).find(Letters(WordsOf(*column))), std::string::npos)
          << kLayouts[k] << ": a column is not read back as one run\n" << Letters(read[k]);
}

}  // namespace
