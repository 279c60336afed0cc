// Pieces of text set in columns belong to their columns. A three-column body beside a narrow
// sidebar is running text, not a table whose rows run across the columns; and a piece of a line
// set a little apart from the one before it (a justified line's wide blank), a sidebar's row and a
// hanging indent stay in the column that holds them. Fixtures are made here and read back by
// pandoc and LibreOffice.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "rtf_conversion.h"

namespace {

using folio::test::HaveTool;
using folio::test::Layout;
using folio::test::ReadFile;
using folio::test::RunTool;

// A piece of Helvetica text at (x, y), y from the top of the page.
struct Shown {
  double x, y, size;
  std::string text;
};

std::string PagePdf(const std::string& name, double width, double height, const std::vector<Shown>& pieces) {
  std::string content;
  for (const Shown& s : pieces) content += folio::test::ShowText(s.x, height - s.y, s.size, s.text);
  return folio::test::WriteTempFile(
      "column-pieces/" + name + ".pdf",
      folio::test::OneFontPagePdf(content, "Helvetica", "/WinAnsiEncoding",
                                  "0 0 " + std::to_string(width) + " " + std::to_string(height)));
}

// Helvetica's advance of the fixture words (lower-case letters and digits) and the blank, about.
double Advance(const std::string& text, double size) {
  double w = 0.0;
  for (const char c : text) w += c == ' ' ? 0.278 : c == 'i' || c == 'l' || c == 'j' ? 0.222 : 0.556;
  return w * size;
}

// A word of its own for each place: letters for the column, the line and the word.
std::string Word(int column, int line, int word) {
  return std::string{char('a' + column), char('a' + line / 26), char('a' + line % 26), char('a' + word % 26)};
}

std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  for (const char c : text + " ") {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      word += char(std::tolower(static_cast<unsigned char>(c)));
    } else if (!word.empty()) {
      out.push_back(word);
      word.clear();
    }
  }
  return out;
}

// The tokens of `text` that are words of `wanted`, in the order the text has them.
std::string Kept(const std::string& text, const std::vector<std::string>& wanted) {
  std::string out;
  for (const std::string& t : Tokens(text))
    if (std::find(wanted.begin(), wanted.end(), t) != wanted.end()) out += (out.empty() ? "" : " ") + t;
  return out;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

std::string Converted(const std::string& pdf, Layout layout, const std::string& name) {
  const std::string rtf = folio::test::WriteTempFile("column-pieces/" + name + ".rtf", "");
  EXPECT_TRUE(folio::test::ConvertTo(pdf, rtf, layout));
  return rtf;
}

// pandoc's plain text of an RTF file.
std::string PandocText(const std::string& rtf) {
  const std::string text = rtf + ".txt";
  RunTool("rm -f '" + text + "'; timeout 60 pandoc -f rtf -t plain --wrap=none -o '" + text + "' '" + rtf + "'");
  return ReadFile(text);
}

// One LibreOffice profile for the process, removed when it ends.
struct ProcessProfile {
  const std::string folder = folio::test::WriteTempFile("column-pieces/profile-" + std::to_string(getpid()) + "/x", "");
  ~ProcessProfile() { RunTool("rm -rf '" + folder.substr(0, folder.rfind('/')) + "'"); }
};

// LibreOffice's PDF of an RTF file (next to it).
std::string LibreOfficePdf(const std::string& rtf) {
  static const ProcessProfile profile;
  const std::string folder = rtf.substr(0, rtf.rfind('/'));
  const std::string pdf = rtf.substr(0, rtf.rfind('.')) + ".pdf";
  RunTool("rm -f '" + pdf + "'; cd '" + folder + "' && timeout 180 soffice -env:UserInstallation=file://" +
          profile.folder.substr(0, profile.folder.rfind('/')) + " --headless --convert-to pdf '" + rtf +
          "' >/dev/null 2>&1");
  return pdf;
}

int PageCount(const std::string& pdf) {
  const std::string info = RunTool("pdfinfo '" + pdf + "'").output;
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

// The left edge of every word of a PDF's first page (pdftotext -bbox), by its lower-case text.
std::map<std::string, double> WordLefts(const std::string& pdf) {
  const std::string html = RunTool("pdftotext -f 1 -l 1 -bbox '" + pdf + "' -").output;
  static const std::regex word(R"re(<word xMin="([-\d.]+)"[^>]*>([^<]*)</word>)re");
  std::map<std::string, double> out;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
    for (const std::string& t : Tokens((*it)[2].str())) out.emplace(t, std::stod((*it)[1].str()));
  return out;
}

// The lines of a column, `pitch` apart from `top`, set justified between `left` and `right`
// word by word (each word a piece of its own, as justifying producers set them); the last line of
// each paragraph of five is ragged. `words` collects them in reading order.
std::vector<Shown> JustifiedColumn(int column, double left, double right, double top, double pitch, int lines,
                                   double size, std::vector<std::string>& words) {
  std::vector<Shown> out;
  for (int l = 0; l < lines; ++l) {
    std::vector<std::string> line;
    double width = 0.0;
    for (int w = 0;; ++w) {
      const std::string word = Word(column, l, w);
      if (width + Advance(" " + word, size) > right - left) break;
      width += Advance((w ? " " : "") + word, size);
      line.push_back(word);
    }
    const bool last = l % 5 == 4;
    if (last) line.resize(line.size() / 2);
    double text = 0.0;
    for (const std::string& w : line) text += Advance(w, size);
    const double gap = last || line.size() < 2 ? Advance(" ", size) : (right - left - text) / double(line.size() - 1);
    double x = left;
    for (const std::string& w : line) {
      out.push_back({x, top + pitch * l, size, w});
      words.push_back(w);
      x += Advance(w, size) + gap;
    }
  }
  return out;
}

bool HaveReaders() { return HaveTool("pandoc") && HaveTool("soffice") && HaveTool("pdftotext") && HaveTool("pdfinfo"); }

// A slide-sized research note: a body in three justified columns and, right of it, a narrow
// sidebar of running text on the body's baselines. The Normal layout must write four columns of
// text: no table row pairs lines of different columns, each column reads whole and in order, and
// the page stays one page.
TEST(ColumnPieces, ThreeColumnsBesideSidebarAreNoTable) {
  if (!HaveReaders()) GTEST_SKIP() << "pandoc, LibreOffice or poppler is not installed";
  std::vector<std::vector<std::string>> columns(4);
  std::vector<Shown> pieces;
  pieces.push_back({30.0, 40.0, 16.0, "Notes"});
  for (int k = 0; k < 3; ++k)
    for (const Shown& s : JustifiedColumn(k, 30.0 + 145.0 * k, 160.0 + 145.0 * k, 80.0, 11.0, 38, 9.0, columns[size_t(k)]))
      pieces.push_back(s);
  for (int l = 0; l < 30; ++l) {
    std::string text;
    for (int w = 0; w < 2; ++w) {
      columns[3].push_back(Word(3, l, w));
      text += (w ? " " : "") + columns[3].back();
    }
    pieces.push_back({475.0, 80.0 + 11.0 * l, 8.0, text});
  }
  const std::string pdf = PagePdf("three-columns-sidebar", 720.0, 540.0, pieces);
  const std::string rtf = Converted(pdf, Layout::kNormal, "three-columns-sidebar-normal");
  const std::string written = ReadFile(rtf);
  EXPECT_EQ(written.find("\\trowd"), std::string::npos) << "a table row pairs lines of different columns";
  const std::string text = PandocText(rtf);
  std::vector<std::string> all;
  for (const auto& c : columns) all.insert(all.end(), c.begin(), c.end());
  EXPECT_EQ(Kept(text, all), Joined(all)) << text;
  const std::string rendered = LibreOfficePdf(rtf);
  EXPECT_EQ(PageCount(rendered), 1);
  // Each column's words stand in one column of the rendering, left of the next column's.
  const std::map<std::string, double> lefts = WordLefts(rendered);
  double previousRight = -1.0;
  for (size_t k = 0; k < columns.size(); ++k) {
    double lo = 1e9, hi = -1e9;
    size_t found = 0;
    for (const std::string& w : columns[k])
      if (const auto at = lefts.find(w); at != lefts.end()) {
        lo = std::min(lo, at->second);
        hi = std::max(hi, at->second);
        ++found;
      }
    EXPECT_EQ(found, columns[k].size()) << "column " << k;
    EXPECT_GT(lo, previousRight) << "column " << k << " reaches into the one before it";
    previousRight = hi;
  }
}

// Pages of two columns whose pieces must each stay in the column that holds them:
//   - a body and a sidebar of label and value rows at a pitch of their own, one row alone on its line;
//   - numbered paragraphs with hanging indents beside running text.
// Frame: each word stands in its column in LibreOffice's rendering. Simple and Normal: each column's
// words read whole and in order.
TEST(ColumnPieces, PiecesStayInTheColumnThatHoldsThem) {
  if (!HaveReaders()) GTEST_SKIP() << "pandoc, LibreOffice or poppler is not installed";
  struct Column {
    double left, right;
    std::vector<std::string> words;
  };
  struct Case {
    std::string name;
    std::vector<Column> columns;
    std::vector<Shown> pieces;
  };
  std::vector<Case> cases;
  const double size = 10.0;
  {
    Case c{"sidebar-rows", {{60.0, 380.0, {}}, {400.0, 560.0, {}}}, {}};
    for (int l = 0; l < 40; ++l) {
      std::string text;
      for (int w = 0; Advance(text + " " + Word(0, l, w), size) < 320.0; ++w) text += (text.empty() ? "" : " ") + Word(0, l, w);
      c.pieces.push_back({60.0, 90.0 + 13.0 * l, size, text});
      for (const std::string& t : Tokens(text)) c.columns[0].words.push_back(t);
    }
    // Label and value rows at a pitch of 16.5: some share a line with the body, some stand alone.
    for (int r = 0; r < 12; ++r) {
      const std::string label = Word(1, r, 0), value = Word(1, r, 1) + "." + Word(1, r, 2);
      c.pieces.push_back({400.0, 97.0 + 16.5 * r, 8.0, label});
      c.pieces.push_back({480.0, 97.0 + 16.5 * r, 8.0, value});
      c.columns[1].words.insert(c.columns[1].words.end(), {label, Word(1, r, 1), Word(1, r, 2)});
    }
    cases.push_back(c);
  }
  {
    Case c{"hanging-indents", {{72.0, 280.0, {}}, {310.0, 540.0, {}}}, {}};
    for (int k = 0; k < 2; ++k) {
      const double left = c.columns[size_t(k)].left, right = c.columns[size_t(k)].right;
      for (int l = 0; l < 36; ++l) {
        const double y = 80.0 + 12.0 * l;
        // The left column: numbered paragraphs of three lines, the number hanging left of the text.
        const bool numbered = k == 0;
        const double x = numbered ? left + 18.0 : left;
        std::string text;
        for (int w = 0; Advance(text + " " + Word(k, l, w), size) < right - x - (l % 3 == 2 ? 60.0 : 0.0); ++w)
          text += (text.empty() ? "" : " ") + Word(k, l, w);
        if (numbered && l % 3 == 0) {
          const std::string number = std::to_string(l / 3 + 1) + ".";
          c.pieces.push_back({left, y, size, number});
          c.columns[0].words.push_back(std::to_string(l / 3 + 1));
        }
        c.pieces.push_back({x, y, size, text});
        for (const std::string& t : Tokens(text)) c.columns[size_t(k)].words.push_back(t);
      }
    }
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = PagePdf(c.name, 612.0, 792.0, c.pieces);
    for (const Layout layout : {Layout::kNormal, Layout::kSimple}) {
      SCOPED_TRACE(layout == Layout::kNormal ? "Normal" : "Simple");
      const std::string text =
          PandocText(Converted(pdf, layout, c.name + (layout == Layout::kNormal ? "-normal" : "-simple")));
      for (const Column& column : c.columns) {
        // Numbers are words of every column; only the column's own words are compared.
        EXPECT_EQ(Kept(text, column.words), Joined(column.words)) << text;
      }
    }
    const std::map<std::string, double> lefts = WordLefts(LibreOfficePdf(Converted(pdf, Layout::kFrame, c.name + "-frame")));
    for (const Column& column : c.columns)
      for (const std::string& w : column.words) {
        if (std::isdigit(static_cast<unsigned char>(w[0]))) continue;
        const auto at = lefts.find(w);
        ASSERT_NE(at, lefts.end()) << w << " is missing in Frame";
        EXPECT_TRUE(at->second >= column.left - 6.0 && at->second < column.right) << w << " stands at " << at->second;
      }
  }
}

// The words of a PDF's first page by side of the page's middle: (word, left side) with its count.
std::map<std::pair<std::string, bool>, int> WordSides(const std::string& pdf) {
  const std::string html = RunTool("pdftotext -f 1 -l 1 -bbox '" + pdf + "' -").output;
  static const std::regex page(R"re(<page width="([\d.]+)")re");
  static const std::regex word(R"re(<word xMin="([-\d.]+)"[^>]*>([^<]*)</word>)re");
  std::smatch m;
  const double middle = std::regex_search(html, m, page) ? std::stod(m[1].str()) / 2.0 : 306.0;
  std::map<std::pair<std::string, bool>, int> out;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
    for (const std::string& t : Tokens((*it)[2].str())) ++out[{t, std::stod((*it)[1].str()) < middle}];
  return out;
}

// groff's two-column mode justifies its lines and sets a line's wide blank as a gap between two
// pieces: "51 Franklin Street," stands a few points after "Software Foundation, Inc.," and ends at
// the left column's edge, its centre nearer the right column's position than the left one's. In
// Frame every word must stand in LibreOffice's rendering on the side of the page it has in the source.
TEST(ColumnPieces, GroffPieceSetApartStaysInItsColumn) {
  if (!HaveReaders() || !HaveTool("groff")) GTEST_SKIP() << "groff, LibreOffice or poppler is not installed";
  const std::string paragraphs =
      ".PP\nGNU GENERAL PUBLIC LICENSE Version 2, June 1991 Copyright (C) 1989, 1991 Free Software Foundation, "
      "Inc., 51 Franklin Street, Fifth Floor, Boston, MA 02110-1301 USA Everyone is permitted to copy and "
      "distribute verbatim copies of this license document, but changing it is not allowed.\n"
      ".PP\nPreamble The licenses for most software are designed to take away your freedom to share and change "
      "it. By contrast, the GNU General Public License is intended to guarantee your freedom to share and change "
      "free software to make sure the software is free for all its users. This General Public License applies to "
      "most of the Free Software Foundation's software and to any other program whose authors commit to using it.\n"
      ".PP\nWhen we speak of free software, we are referring to freedom, not price. Our General Public Licenses "
      "are designed to make sure that you have the freedom to distribute copies of free software (and charge for "
      "this service if you wish), that you receive source code or can get it if you want it, that you can change "
      "the software or use pieces of it in new free programs; and that you know you can do these things.\n";
  std::string source = ".nh\n.2C\n";
  for (int k = 0; k < 6; ++k) source += paragraphs;
  const std::string ms = folio::test::WriteTempFile("column-pieces/groff.ms", source);
  const std::string pdf = ms.substr(0, ms.rfind('.')) + ".pdf";
  RunTool("groff -ms -Tpdf '" + ms + "' > '" + pdf + "' 2>/dev/null");
  ASSERT_GT(PageCount(pdf), 0) << "groff made no PDF";
  const auto before = WordSides(pdf);
  const auto after = WordSides(LibreOfficePdf(Converted(pdf, Layout::kFrame, "groff-frame")));
  int words = 0, moved = 0;
  for (const auto& [key, count] : before) {
    words += count;
    const auto at = after.find(key);
    moved += std::max(0, count - (at == after.end() ? 0 : at->second));
  }
  EXPECT_GT(words, 500);
  EXPECT_EQ(moved, 0) << "words of the source that stand on the other side of the page";
  EXPECT_GT(before.count({"franklin", true}), 0u);
}

}  // namespace
