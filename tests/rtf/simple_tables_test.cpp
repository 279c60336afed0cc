// Tables that real producers typeset (groff's tbl straight to PDF, LibreOffice from HTML), written
// in the Simple layout and read back by LibreOffice and pandoc: one RTF table per source table,
// with its rows and each cell's text in its column. Each producer runs once per source (its PDF is
// kept in the build folder); LibreOffice reads back every RTF file in one run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/run_tool.h"
#include "rtf_conversion.h"

namespace {

using folio::test::HaveTool;
using folio::test::ReadFile;
using folio::test::RunTool;
using Table = std::vector<std::vector<std::string>>;

const std::string kFolder = std::string(FOLIO_BIN_DIR) + "/../producer-fixtures";

// A source table: its rows of cell texts ("" for an empty cell) and, for groff, the tbl options and
// a title spanning every column above the rows. A title is set as a paragraph of its own in the
// Simple layout, so it stands outside the rows compared.
struct Source {
  Table rows;
  std::string tblOptions, title;
};

// Tables of words and numbers of differing widths: one with a cell of two words, one boxed, one
// with empty cells and (in groff) a spanned title, one of numbers only.
const std::vector<Source>& SourceTables() {
  static const std::vector<Source> tables = {
      {{{"Name", "Colour", "Count"}, {"Apple", "Red", "12"}, {"Melon", "Green", "7"}, {"Cherry", "Purple", "40"},
        {"Date", "Brown", "3"}, {"Kiwi", "Olive green", "15"}},
       "tab(:)", ""},
      {{{"Code", "Town", "Region", "Score"}, {"A1", "Lyon", "Rhone", "5.5"}, {"B22", "Porto", "Norte", "17.25"},
        {"C3", "Graz", "Styria", "8.0"}, {"D44", "Bergen", "Vestland", "120.5"}, {"E5", "Turku", "Southwest", "9.75"}},
       "allbox tab(:)", ""},
      {{{"Task", "Mon", "Tue", "Wed", "Thu"}, {"Sweep", "yes", "", "yes", ""}, {"Cook", "", "yes", "", "yes"},
        {"Shop", "yes", "yes", "", ""}, {"Garden", "", "", "yes", "yes"}},
       "tab(:)", "Weekly chores"},
      {{{"Year", "Sales", "Costs", "Profit"}, {"2019", "1200", "800", "400"}, {"2020", "950", "900", "50"},
        {"2021", "14300", "9100", "5200"}, {"2022", "16050", "10020", "6030"}},
       "tab(:)", ""},
  };
  return tables;
}

const char* const kBetween = "A paragraph of running text before the next table.";

std::string TblSource() {
  std::string source = ".nh\n";
  for (const Source& t : SourceTables()) {
    const size_t columns = t.rows[0].size();
    source += ".LP\n" + std::string(kBetween) + "\n.TS\n" + t.tblOptions + ";\n";
    if (!t.title.empty()) source += "c" + std::string(columns - 1, 's') + "\n";
    for (size_t c = 0; c < columns; ++c) source += c ? " l" : "l";
    source += ".\n";
    if (!t.title.empty()) source += t.title + "\n";
    for (const auto& row : t.rows) {
      for (size_t c = 0; c < row.size(); ++c) source += (c ? ":" : "") + row[c];
      source += "\n";
    }
    source += ".TE\n";
  }
  return source + ".LP\nThe end of the document.\n";
}

std::string HtmlSource() {
  std::string html = "<html><body>";
  for (const Source& t : SourceTables()) {
    html += "<p>" + std::string(kBetween) + "</p><table border=\"1\" width=\"100%\">";
    for (const auto& row : t.rows) {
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

// Every PDF written in the Simple layout, then read back: LibreOffice reads all of the RTF files in
// one run, which costs far less than a run per file.
std::vector<ReadBack> Convert(const std::vector<std::string>& pdfs) {
  std::vector<ReadBack> out(pdfs.size());
  std::string files;
  for (size_t k = 0; k < pdfs.size(); ++k) {
    const std::string path = pdfs[k] + ".simple.rtf";
    folio::test::FrameConversion c;
    EXPECT_TRUE(c.Run(pdfs[k], path, true));
    out[k].rtf = c.writer.out.Text();  // line feeds as written (the file has CR LF)
    out[k].native = RunTool("iconv -f CP1252 -t UTF-8 '" + path + "' | timeout 60 pandoc -f rtf -t native").output;
    RunTool("rm -f '" + pdfs[k] + ".simple.fodt'");
    files += " '" + path + "'";
  }
  RunTool("cd '" + kFolder + "' && timeout 300 soffice --headless --norestore -env:UserInstallation=file://" + kFolder +
          "/readback-profile --convert-to fodt --outdir '" + kFolder + "'" + files + " >/dev/null 2>&1");
  for (size_t k = 0; k < pdfs.size(); ++k) out[k].odt = ReadFile(pdfs[k] + ".simple.fodt");
  return out;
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

// Each element `tag` in `xml` (not nested in itself), in order: its opening tag and its contents.
std::vector<std::pair<std::string, std::string>> Elements(const std::string& xml, const std::string& tag) {
  std::vector<std::pair<std::string, std::string>> out;
  const std::string open = "<" + tag, close = "</" + tag + ">";
  for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
    const char after = at + open.size() < xml.size() ? xml[at + open.size()] : '>';
    if (after != ' ' && after != '>' && after != '/') continue;  // a longer tag name
    const size_t end = xml.find('>', at);
    if (end == std::string::npos) break;
    std::string opening = xml.substr(at, end + 1 - at);
    if (xml[end - 1] == '/') {
      out.emplace_back(opening, "");
      continue;
    }
    const size_t stop = xml.find(close, end);
    if (stop == std::string::npos) break;
    out.emplace_back(opening, xml.substr(end + 1, stop - end - 1));
    at = stop;
  }
  return out;
}

// The tables of a flat ODT as rows of cell texts (repeated cells as often as they repeat).
std::vector<Table> OdtTables(const std::string& odt) {
  std::vector<Table> tables;
  for (const auto& table : Elements(odt, "table:table")) {
    tables.emplace_back();
    for (const auto& row : Elements(table.second, "table:table-row")) {
      tables.back().emplace_back();
      for (const auto& [opening, cell] : Elements(row.second, "table:table-cell")) {
        const std::string repeat = "table:number-columns-repeated=\"";
        const size_t at = opening.find(repeat);
        const int times = at == std::string::npos ? 1 : std::clamp(std::atoi(opening.c_str() + at + repeat.size()), 1, 100);
        for (int k = 0; k < times; ++k) tables.back().back().push_back(PlainText(cell));
      }
    }
  }
  return tables;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// How one source table came back: the read table that holds most of its cells in their places,
// with its row count and those cells.
struct Match {
  size_t rows = 0, cellsRight = 0;
};

Match BestMatch(const Table& source, const std::vector<Table>& read) {
  Match best;
  for (const Table& t : read) {
    Match m{t.size(), 0};
    for (size_t r = 0; r < source.size() && r < t.size(); ++r)
      for (size_t c = 0; c < source[r].size() && c < t[r].size(); ++c) m.cellsRight += t[r][c] == source[r][c];
    if (m.cellsRight > best.cellsRight) best = m;
  }
  return best;
}

// What the readers make of the Simple RTF of one producer's PDF: one RTF table per source table,
// which LibreOffice and pandoc both find, LibreOffice with every row; and per source table, whether
// it comes back with its row count and every cell's text in its column, and how many cells do.
void ExpectTables(const std::string& producer, const ReadBack& r, size_t& wholeTables, size_t& cellsRight,
                  size_t& cells) {
  SCOPED_TRACE(producer);
  const size_t written = Count(r.rtf, "\\par\\pard{\n\n\\trowd");
  EXPECT_EQ(written, SourceTables().size());
  EXPECT_EQ(Count(r.native, "Table\n") + Count(r.native, "Table "), written) << r.native;
  const std::vector<Table> read = OdtTables(r.odt);
  ASSERT_EQ(read.size(), written) << r.odt;
  size_t rows = 0;
  for (const Table& t : read) rows += t.size();
  EXPECT_EQ(rows, Count(r.rtf, "\\row}"));
  for (const Source& source : SourceTables()) {
    size_t all = 0;
    for (const auto& row : source.rows) all += row.size();
    const Match m = BestMatch(source.rows, read);
    const bool whole = m.rows == source.rows.size() && m.cellsRight == all;
    if (!whole)
      std::printf("%s: table headed %s: %zu of %zu rows, %zu of %zu cells in their column\n", producer.c_str(),
                  source.rows[0][0].c_str(), m.rows, source.rows.size(), m.cellsRight, all);
    wholeTables += whole;
    cellsRight += m.cellsRight;
    cells += all;
  }
}

TEST(SimpleTablesOfProducers, EveryTableComesBackWithItsRowsAndColumns) {
  if (!HaveTool("groff") || !HaveTool("soffice") || !HaveTool("pandoc")) GTEST_SKIP() << "groff, LibreOffice or pandoc missing";
  const std::vector<std::pair<std::string, std::string>> producers = {{"groff tbl", TblPdf()},
                                                                      {"LibreOffice HTML", HtmlPdf()}};
  std::vector<std::string> pdfs;
  for (const auto& [name, pdf] : producers) {
    ASSERT_FALSE(pdf.empty()) << name << " failed";
    pdfs.push_back(pdf);
  }
  const std::vector<ReadBack> read = Convert(pdfs);
  size_t wholeTables = 0, cellsRight = 0, cells = 0;
  for (size_t k = 0; k < producers.size(); ++k) ExpectTables(producers[k].first, read[k], wholeTables, cellsRight, cells);
  const size_t tables = producers.size() * SourceTables().size();
  std::printf("source tables whole: %zu of %zu; cells in their column: %zu of %zu\n", wholeTables, tables, cellsRight,
              cells);
  EXPECT_GE(wholeTables * 100, tables * 90) << wholeTables << " of " << tables;
  EXPECT_GE(cellsRight * 100, cells * 95) << cellsRight << " of " << cells;
}

}  // namespace
