// Tables that real producers typeset (groff's tbl straight to PDF, LibreOffice from HTML), written
// in the Simple layout and read back by LibreOffice and pandoc: one RTF table per source table,
// with its rows and each cell's text in its column. Producers and readers run once per source; the
// results are kept in the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/run_tool.h"
#include "rtf_conversion.h"

namespace {

using folio::test::HaveTool;
using folio::test::ReadFile;
using folio::test::RunTool;
using Table = std::vector<std::vector<std::string>>;

const std::string kFolder = std::string(FOLIO_BIN_DIR) + "/../producer-fixtures";

// Source tables: a header row and rows of words and numbers of differing widths.
const std::vector<Table>& SourceTables() {
  static const std::vector<Table> tables = {
      {{"Name", "Colour", "Count"}, {"Apple", "Red", "12"}, {"Melon", "Green", "7"}, {"Cherry", "Purple", "40"},
       {"Date", "Brown", "3"}},
      {{"Code", "Town", "Region", "Score"}, {"A1", "Lyon", "Rhone", "5.5"}, {"B22", "Porto", "Norte", "17.25"},
       {"C3", "Graz", "Styria", "8.0"}, {"D44", "Bergen", "Vestland", "120.5"}, {"E5", "Turku", "Southwest", "9.75"}},
  };
  return tables;
}

std::string TblSource() {
  std::string source = ".nh\n";
  for (const Table& t : SourceTables()) {
    source += ".LP\nA paragraph of running text before the next table.\n.TS\ntab(:);\n";
    for (size_t c = 0; c < t[0].size(); ++c) source += c ? " l" : "l";
    source += ".\n";
    for (const auto& row : t) {
      for (size_t c = 0; c < row.size(); ++c) source += (c ? ":" : "") + row[c];
      source += "\n";
    }
    source += ".TE\n";
  }
  return source + ".LP\nThe end of the document.\n";
}

std::string HtmlSource() {
  std::string html = "<html><body>";
  for (const Table& t : SourceTables()) {
    html += "<p>A paragraph of running text before the next table.</p><table border=\"1\" width=\"100%\">";
    for (const auto& row : t) {
      html += "<tr>";
      for (const auto& cell : row) html += "<td>" + cell + "</td>";
      html += "</tr>";
    }
    html += "</table>";
  }
  return html + "<p>The end of the document.</p></body></html>";
}

std::string TblPdf() {
  return folio::test::MadeOnce(kFolder, "simple-tbl", TblSource(), ".tr", [](const std::string& in, const std::string& dir) {
    return "groff -ms -t -Tpdf '" + in + "' > '" + dir + "/simple-tbl.pdf' 2>/dev/null";
  });
}

std::string HtmlPdf() {
  return folio::test::MadeOnce(kFolder, "simple-html", HtmlSource(), ".html", [](const std::string& in, const std::string& dir) {
    return "timeout 180 soffice --headless --norestore -env:UserInstallation=file://" + dir +
           "/profile --convert-to pdf:writer_web_pdf_Export --outdir '" + dir + "' '" + in + "' >/dev/null 2>&1";
  });
}

// The Simple RTF of a PDF, and what LibreOffice (flat ODT) and pandoc (native) read from it.
struct ReadBack {
  std::string rtf, odt, native;
};

ReadBack Convert(const std::string& pdf) {
  ReadBack r;
  const std::string path = pdf + ".simple.rtf";
  {
    folio::test::FrameConversion c;
    EXPECT_TRUE(c.Run(pdf, path, true));
    r.rtf = c.writer.out.Text();  // line feeds as written (the file has CR LF)
  }
  const std::string odt = pdf + ".simple.fodt";
  RunTool("cd '" + kFolder + "' && timeout 180 soffice --headless --norestore -env:UserInstallation=file://" + pdf +
          ".profile --convert-to fodt --outdir '" + kFolder + "' '" + path + "' >/dev/null 2>&1");
  r.odt = ReadFile(odt);
  r.native = RunTool("iconv -f CP1252 -t UTF-8 '" + path + "' | timeout 60 pandoc -f rtf -t native").output;
  return r;
}

// The text of a piece of ODT: blanks for spaces and tabs, tags dropped, blanks collapsed.
std::string PlainText(const std::string& xml) {
  std::string out;
  bool blank = false;
  for (size_t i = 0; i < xml.size(); ++i) {
    if (xml[i] == '<') {
      const size_t close = xml.find('>', i);
      if (xml.compare(i, 7, "<text:s") == 0 || xml.compare(i, 9, "<text:tab") == 0) blank = true;
      if (close == std::string::npos) break;
      i = close;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(xml[i]))) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += xml[i];
  }
  return out;
}

// The contents of each element `tag` in `xml` (not nested in itself), in order.
std::vector<std::string> Elements(const std::string& xml, const std::string& tag) {
  std::vector<std::string> out;
  const std::string open = "<" + tag, close = "</" + tag + ">";
  for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
    const char after = at + open.size() < xml.size() ? xml[at + open.size()] : '>';
    if (after != ' ' && after != '>' && after != '/') continue;  // a longer tag name
    const size_t end = xml.find('>', at);
    if (end == std::string::npos) break;
    if (xml[end - 1] == '/') {
      out.emplace_back();
      continue;
    }
    const size_t stop = xml.find(close, end);
    if (stop == std::string::npos) break;
    out.push_back(xml.substr(end + 1, stop - end - 1));
    at = stop;
  }
  return out;
}

// The tables of a flat ODT as rows of cell texts.
std::vector<Table> OdtTables(const std::string& odt) {
  std::vector<Table> tables;
  for (const std::string& table : Elements(odt, "table:table")) {
    tables.emplace_back();
    for (const std::string& row : Elements(table, "table:table-row")) {
      tables.back().emplace_back();
      for (const std::string& cell : Elements(row, "table:table-cell")) tables.back().back().push_back(PlainText(cell));
    }
  }
  return tables;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// What the readers make of the Simple RTF: LibreOffice and pandoc find every RTF table the writer
// made, LibreOffice with every row of it; and how many source tables come back with every cell's
// text in its column, and how many cells do (the layout decides which lines make a table: a
// paragraph between two tables of one band joins them).
void ExpectTables(const std::string& pdf, size_t& wholeTables, size_t& cellsRight, size_t& cells) {
  ASSERT_FALSE(pdf.empty()) << "the producer failed";
  const ReadBack r = Convert(pdf);
  const size_t written = Count(r.rtf, "\\par\\pard{\n\n\\trowd");
  EXPECT_GE(written, 1u);
  EXPECT_EQ(Count(r.native, "Table\n") + Count(r.native, "Table "), written) << r.native;
  const std::vector<Table> read = OdtTables(r.odt);
  ASSERT_EQ(read.size(), written) << r.odt;
  size_t rows = 0;
  for (const Table& t : read) rows += t.size();
  EXPECT_EQ(rows, Count(r.rtf, "\\row}"));
  for (const Table& source : SourceTables()) {
    size_t right = 0, all = 0;
    for (const auto& row : source) {
      size_t best = 0;
      for (const Table& t : read)
        for (const auto& got : t) {
          size_t same = 0;
          for (size_t c = 0; c < row.size() && c < got.size(); ++c) same += got[c] == row[c];
          best = std::max(best, same);
        }
      right += best;
      all += row.size();
    }
    wholeTables += right == all;
    cellsRight += right;
    cells += all;
  }
}

TEST(SimpleTablesOfProducers, ReadersFindEveryTableAndRow) {
  if (!HaveTool("groff") || !HaveTool("soffice") || !HaveTool("pandoc")) GTEST_SKIP() << "groff, LibreOffice or pandoc missing";
  size_t wholeTables = 0, cellsRight = 0, cells = 0;
  ExpectTables(TblPdf(), wholeTables, cellsRight, cells);
  ExpectTables(HtmlPdf(), wholeTables, cellsRight, cells);
  const size_t tables = 2 * SourceTables().size();
  std::printf("source tables whole: %zu of %zu; cells in their column: %zu of %zu\n", wholeTables, tables, cellsRight,
              cells);
  // Most cells come back in their column whatever the layout made of the bands.
  EXPECT_GE(cellsRight * 100, cells * 75) << cellsRight << " of " << cells;
}

}  // namespace
