// Tables typeset by real producers (groff's tbl, and LibreOffice printing an HTML table), converted
// with the Normal layout and read back by LibreOffice: the cells are the truth. Every producer and
// reader runs once per test run; their results are kept in the build folder by the input's hash.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "rtf_conversion.h"

namespace {

using folio::test::HaveTool;
using folio::test::ReadFile;
using folio::test::RunTool;

using Table = std::vector<std::vector<std::string>>;

// Twelve rows of a name, an amount, two words and a code.
Table Cells() {
  const char* names[] = {"Apple", "Banana", "Cherry", "Damson", "Elder", "Fig", "Grape", "Hazel", "Iris", "Juniper",
                         "Kiwi", "Lemon"};
  const char* words[] = {"red", "yellow", "dark", "blue", "white", "green"};
  Table t;
  for (int r = 0; r < 12; ++r)
    t.push_back({names[r], std::to_string(3 + 7 * r) + "." + std::to_string(10 + r), std::string(words[r % 6]) + " fruit",
                 std::string(1, char('A' + r)) + std::to_string(r + 1)});
  return t;
}

std::string Folder(const std::string& key) {
  const std::string folder = std::string(FOLIO_BIN_DIR) + "/../rtf-tables/" + std::to_string(std::hash<std::string>()(key));
  RunTool("mkdir -p '" + folder + "'");
  return folder;
}

// The tbl table as a PDF from groff.
std::string GroffPdf(const Table& t) {
  std::string src = ".TS\ntab(@);\nl r l l.\n";
  for (const auto& row : t) src += row[0] + "@" + row[1] + "@" + row[2] + "@" + row[3] + "\n";
  src += ".TE\n";
  const std::string folder = Folder(src);
  const std::string pdf = folder + "/table.pdf";
  if (ReadFile(pdf).empty()) {
    std::ofstream(folder + "/table.tbl") << src;
    RunTool("groff -t -Tpdf '" + folder + "/table.tbl' > '" + pdf + "'");
  }
  return pdf;
}

// The table as HTML with ruled cells, printed to PDF by LibreOffice.
std::string HtmlPdf(const Table& t) {
  std::string html = "<html><body><table border=\"1\" cellpadding=\"4\">";
  for (const auto& row : t) {
    html += "<tr>";
    for (const auto& cell : row) html += "<td>" + cell + "</td>";
    html += "</tr>";
  }
  html += "</table></body></html>\n";
  const std::string folder = Folder(html);
  const std::string pdf = folder + "/table.pdf";
  if (ReadFile(pdf).empty()) {
    std::ofstream(folder + "/table.html") << html;
    RunTool("cd '" + folder + "' && timeout 300 soffice -env:UserInstallation=file://" + folder +
            "/profile --headless --convert-to pdf:writer_web_pdf_Export table.html >/dev/null 2>&1");
  }
  return pdf;
}

// LibreOffice's plain text of the Normal layout's RTF of `pdf`.
std::string ReadBack(const std::string& pdf) {
  const std::string rtf = pdf + ".rtf";
  folio::test::FlowConversion c;
  EXPECT_TRUE(c.Run(pdf, rtf));
  const std::string folder = Folder(ReadFile(rtf));
  const std::string txt = folder + "/table.txt";
  if (ReadFile(txt).empty())
    RunTool("cp '" + rtf + "' '" + folder + "/table.rtf' && cd '" + folder + "' && timeout 300 soffice -env:UserInstallation=file://" +
            folder + "/profile --headless '--infilter=Rich Text Format' --convert-to txt:Text table.rtf >/dev/null 2>&1");
  std::string text = ReadFile(txt);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);  // LibreOffice starts its text with a byte-order mark
  return text;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \r"), b = s.find_last_not_of(" \r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

struct Figures {
  int cells = 0, wholeCells = 0, rows = 0, tabbedRows = 0;
};

// Cells found whole in the text (between blanks, tabs or line ends), and rows found as one line of
// their cells in order, separated by tabs.
Figures Count(const Table& t, const std::string& text) {
  Figures f;
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  auto boundary = [&](size_t at) { return at >= text.size() || text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'; };
  for (const auto& row : t) {
    for (const auto& cell : row) {
      ++f.cells;
      for (size_t at = text.find(cell); at != std::string::npos; at = text.find(cell, at + 1))
        if ((at == 0 || boundary(at - 1)) && boundary(at + cell.size())) {
          ++f.wholeCells;
          break;
        }
    }
    ++f.rows;
    for (const std::string& line : lines) {
      std::vector<std::string> parts;
      std::istringstream cells(line);
      for (std::string part; std::getline(cells, part, '\t');)
        if (!Trim(part).empty()) parts.push_back(Trim(part));
      if (parts == row) {
        ++f.tabbedRows;
        break;
      }
    }
  }
  return f;
}

TEST(TableFixtures, GroffTblCellsComeBackWholeAndRowsAsTabbedLines) {
  if (!HaveTool("groff") || !HaveTool("soffice")) GTEST_SKIP() << "groff or LibreOffice is not installed";
  const Table t = Cells();
  const std::string text = ReadBack(GroffPdf(t));
  ASSERT_FALSE(text.empty());
  const Figures f = Count(t, text);
  EXPECT_GE(f.wholeCells * 100, f.cells * 98) << f.wholeCells << "/" << f.cells << "\n" << text;
  EXPECT_GE(f.tabbedRows * 100, f.rows * 90) << f.tabbedRows << "/" << f.rows << "\n" << text;
}

TEST(TableFixtures, HtmlTableCellsComeBackWhole) {
  if (!HaveTool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  const Table t = Cells();
  const std::string pdf = HtmlPdf(t);
  ASSERT_FALSE(ReadFile(pdf).empty()) << "LibreOffice printed no PDF";
  const std::string text = ReadBack(pdf);
  ASSERT_FALSE(text.empty());
  const Figures f = Count(t, text);
  EXPECT_GE(f.wholeCells * 100, f.cells * 98) << f.wholeCells << "/" << f.cells << "\n" << text;
  // Ruled cells whose rows the layout keeps as table lines come back as tabbed lines.
  if (ReadFile(pdf + ".rtf").find("\\tab ") != std::string::npos) {
    EXPECT_GE(f.tabbedRows * 100, f.rows * 90) << f.tabbedRows << "/" << f.rows << "\n" << text;
  }
}

}  // namespace
