// The layout of pages real producers typeset, read as `pdfprobe blocks` reads it: paragraphs set
// left, centred, right and justified by LibreOffice and groff, and tables of single-line cells by
// LibreOffice (ruled and unruled) and tbl.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "content/operation_cache.h"
#include "content/page_content.h"
#include "content/page_interpreter.h"
#include "fixtures/layout_probe.h"
#include "fixtures/producers.h"
#include "fixtures/run_tool.h"
#include "reader/document.h"

using folio::test::HaveTool;
using folio::test::LayoutFamily;

namespace {

struct Cell {
  int line, column;
  std::string para, text;
};
struct Block {
  std::string kind;
  std::vector<Cell> cells;
};

// Each page's blocks as the family's layout makes them.
std::vector<std::vector<Block>> LaidOut(const std::string& pdf, LayoutFamily family, int pages) {
  std::vector<std::vector<Block>> out;
  folio::test::SetLayoutSwitches(family);
  C_PDF_Document document;
  EXPECT_TRUE(document.Open(pdf.c_str(), ""));
  {
    C_PDF_OperationCache cache(&document);
    C_PDF_PageInterpreter interpreter(&cache, &document, nullptr, 0);
    for (int page = 1; page <= pages; ++page) {
      std::vector<Block>& blocks = out.emplace_back();
      C_PDF_PageContent* content = folio::test::RenderPageAsDriver(document, cache, interpreter, page);
      EXPECT_NE(content, nullptr) << page;
      if (!content) continue;
      std::istringstream report(folio::test::BlocksReport(*content, family));
      for (std::string line; std::getline(report, line);) {
        std::istringstream in(line);
        std::string what;
        in >> what;
        if (what == "block") {
          blocks.emplace_back();
          in >> blocks.back().kind;
        } else if (what == "cell" && !blocks.empty()) {
          Cell c;
          std::string group;
          double x0, y0, x1, y1;
          in >> c.line >> c.column >> c.para >> group >> x0 >> y0 >> x1 >> y1;
          std::getline(in, c.text);
          if (!c.text.empty() && c.text[0] == ' ') c.text.erase(0, 1);
          while (!c.text.empty() && c.text.back() == ' ') c.text.pop_back();
          blocks.back().cells.push_back(c);
        }
      }
    }
  }
  document.Close();
  return out;
}

const LayoutFamily kFamilies[] = {LayoutFamily::kNormal, LayoutFamily::kFrame, LayoutFamily::kSimple};
const char* const kFamilyNames[] = {"normal", "frame", "simple"};

// Paragraphs of four sentences, each opened by a marker word that names its alignment: the text
// lines after a marker up to the next one are that paragraph's.
const char* const kAlignments[] = {"left", "centre", "right", "justified"};

struct Paragraph {
  std::string marker, align, text;
};

std::vector<Paragraph> Paragraphs() {
  std::vector<Paragraph> paragraphs;
  std::istringstream prose(folio::test::Prose(8, 4));
  int n = 0;
  for (std::string text; std::getline(prose, text); ++n) {
    const std::string align = kAlignments[n % 4];
    const std::string marker = "Marker" + std::to_string(n);
    paragraphs.push_back({marker, align, marker + " " + text});
  }
  return paragraphs;
}

// Each paragraph's lines as laid out: the PARA of each of its lines (a line outside a text block
// counts as "-"). Paragraphs are told apart by their markers.
std::map<std::string, std::vector<std::string>> ParasByParagraph(const std::vector<Block>& blocks,
                                                                 const std::vector<Paragraph>& paragraphs) {
  std::map<std::string, std::vector<std::string>> found;
  std::string current;
  for (const Block& b : blocks)
    for (const Cell& c : b.cells) {
      for (const Paragraph& p : paragraphs)
        if (c.text.rfind(p.marker + " ", 0) == 0) current = p.marker;
      if (!current.empty()) found[current].push_back(b.kind == "text" ? c.para : "-");
    }
  return found;
}

// The lines of paragraphs of three or more lines whose PARA is their paragraph's alignment, per
// family and alignment. The classification's own rules give these exceptions, kept as they are:
// - a justified paragraph whose lines all share their left edge reads as left: the test for a
//   common left edge comes before the one for a common body;
// - a left-set paragraph whose line ends lie within 8 points of each other reads as centre: the
//   test for common centres comes before the one for a common left edge (LibreOffice's paragraph 4);
// - under Normal the line grouping ends a band where a centred or right-set line is much shorter
//   than the line above, and a run of one or two lines reads as left.
// Printed so that a run shows the figures.
void ExpectAlignments(const std::string& pdf) {
  ASSERT_FALSE(pdf.empty()) << "the producer made no PDF";
  const std::vector<Paragraph> paragraphs = Paragraphs();
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(kFamilyNames[f]);
    const auto found = ParasByParagraph(LaidOut(pdf, kFamilies[f], 1)[0], paragraphs);
    EXPECT_EQ(found.size(), paragraphs.size());
    std::map<std::string, std::pair<int, int>> share;  // alignment: (lines read so, lines)
    for (const Paragraph& p : paragraphs) {
      const auto it = found.find(p.marker);
      if (it == found.end() || it->second.size() < 3) continue;
      for (const std::string& para : it->second) {
        share[p.align].first += para == p.align;
        ++share[p.align].second;
      }
    }
    for (const char* align : kAlignments) {
      const auto [right, lines] = share[align];
      std::printf("%s %s: %d of %d lines\n", kFamilyNames[f], align, right, lines);
      const std::string a = align;
      if (a == "justified" || (kFamilies[f] == LayoutFamily::kNormal && a != "left")) continue;
      EXPECT_GE(lines, 3) << align;
      EXPECT_GE(right, (a == "left" ? 0.5 : 0.95) * lines) << align << ": " << right << " of " << lines;
    }
    // The justified paragraphs read as left, as the rule order has it.
    EXPECT_EQ(share["justified"].first, 0);
  }
}

TEST(LayoutOfProducers, LibreOfficeParagraphsKeepTheirAlignment) {
  if (!HaveTool("soffice")) GTEST_SKIP() << "LibreOffice missing";
  std::string body;
  const char* styles[] = {"L", "C", "R", "J"};
  int n = 0;
  for (const Paragraph& p : Paragraphs())
    body += std::string("<text:p text:style-name=\"") + styles[n++ % 4] + "\">" + p.text + "</text:p>\n<text:p/>\n";
  ExpectAlignments(folio::test::LibreOffice("aligned", folio::test::FlatOdt(body)));
}

TEST(LayoutOfProducers, GroffParagraphsKeepTheirAlignment) {
  if (!HaveTool("groff") || !HaveTool("ps2pdf")) GTEST_SKIP() << "groff or ghostscript missing";
  std::string source = ".nh\n.kern 0\n";
  const char* modes[] = {"l", "c", "r", "b"};
  int n = 0;
  for (const Paragraph& p : Paragraphs()) source += std::string(".ad ") + modes[n++ % 4] + "\n" + p.text + "\n.sp\n";
  ExpectAlignments(folio::test::Groff("aligned", source, ""));
}

// Tables of single-line cells, one a page after a line naming it: words in the first column,
// numbers in the others.
struct Table {
  bool ruled;
  std::vector<std::vector<std::string>> rows;
};

std::vector<Table> Tables() {
  static const char* const kWords[] = {"harbour", "lantern", "meadow", "copper", "willow", "granite", "falcon",
                                       "orchard", "saddle",  "thistle", "pewter", "juniper", "quarry", "bramble",
                                       "cinder"};
  const int shapes[][2] = {{3, 4}, {4, 7}, {5, 10}, {6, 15}, {3, 12}, {4, 5}, {5, 8}, {6, 6}};
  std::vector<Table> tables;
  unsigned seed = 11;
  for (size_t t = 0; t < sizeof shapes / sizeof shapes[0]; ++t) {
    Table table{t % 2 == 0, {}};
    for (int r = 0; r < shapes[t][1]; ++r) {
      std::vector<std::string>& row = table.rows.emplace_back();
      for (int c = 0; c < shapes[t][0]; ++c) {
        seed = seed * 1103515245u + 12345u;
        row.push_back(c == 0 ? std::string(kWords[(seed >> 8) % 15]) : std::to_string((seed >> 8) % 90000 + 10));
      }
    }
    tables.push_back(table);
  }
  return tables;
}

// In Simple, each table page holds one table block with the source's rows, columns and cells.
void ExpectTables(const std::string& pdf, const std::vector<Table>& tables) {
  ASSERT_FALSE(pdf.empty()) << "the producer made no PDF";
  const auto pages = LaidOut(pdf, LayoutFamily::kSimple, int(tables.size()));
  int exact = 0;
  std::ostringstream misses;
  for (size_t t = 0; t < tables.size(); ++t) {
    std::vector<const Block*> found;
    for (const Block& b : pages[t])
      if (b.kind == "table") found.push_back(&b);
    const auto& rows = tables[t].rows;
    std::string miss;
    if (found.size() != 1) {
      miss = std::to_string(found.size()) + " table blocks";
    } else {
      std::map<int, std::map<int, std::string>> grid;
      for (const Cell& c : found[0]->cells) grid[c.line][c.column] += c.text;
      std::vector<std::vector<std::string>> read;
      for (const auto& [line, columns] : grid) {
        std::vector<std::string>& row = read.emplace_back();
        for (const auto& [column, text] : columns) {
          if (int(row.size()) + 1 != column) row.resize(size_t(column - 1));
          row.push_back(text);
        }
      }
      if (read != rows) {
        std::ostringstream s;
        s << read.size() << " rows, first row:";
        for (const std::string& cell : read.empty() ? std::vector<std::string>{} : read[0]) s << " [" << cell << "]";
        miss = s.str();
      }
    }
    if (miss.empty()) ++exact;
    else misses << "table " << t + 1 << " (" << rows[0].size() << "x" << rows.size()
                << (tables[t].ruled ? ", ruled" : "") << "): " << miss << "\n";
  }
  EXPECT_GE(exact, 0.9 * double(tables.size())) << exact << " of " << tables.size() << " exact\n" << misses.str();
  if (exact < int(tables.size())) std::printf("tables missed:\n%s", misses.str().c_str());
}

TEST(LayoutOfProducers, LibreOfficeTablesAreOneTableBlockEach) {
  if (!HaveTool("soffice")) GTEST_SKIP() << "LibreOffice missing";
  const std::vector<Table> tables = Tables();
  const std::string styles =
      R"(<style:style style:name="P" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/></style:style>
  <style:style style:name="B" style:family="table-cell"><style:table-cell-properties fo:border="0.5pt solid #000000" fo:padding="0.05cm"/></style:style>
  <style:style style:name="N" style:family="table-cell"><style:table-cell-properties fo:border="none" fo:padding="0.05cm"/></style:style>)";
  std::string body;
  for (size_t t = 0; t < tables.size(); ++t) {
    body += std::string("<text:p text:style-name=\"") + (t ? "P" : "L") + "\">Table " + std::to_string(t + 1) +
            "</text:p>\n<table:table table:name=\"T" + std::to_string(t + 1) + "\"><table:table-column " +
            "table:number-columns-repeated=\"" + std::to_string(tables[t].rows[0].size()) + "\"/>\n";
    for (const auto& row : tables[t].rows) {
      body += "<table:table-row>";
      for (const std::string& cell : row)
        body += std::string("<table:table-cell table:style-name=\"") + (tables[t].ruled ? "B" : "N") +
                "\" office:value-type=\"string\"><text:p text:style-name=\"L\">" + cell + "</text:p></table:table-cell>";
      body += "</table:table-row>\n";
    }
    body += "</table:table>\n";
  }
  ExpectTables(folio::test::LibreOffice("tables", folio::test::FlatOdt(body, styles)), tables);
}

TEST(LayoutOfProducers, TblTablesAreOneTableBlockEach) {
  if (!HaveTool("groff") || !HaveTool("ps2pdf")) GTEST_SKIP() << "groff or ghostscript missing";
  const std::vector<Table> tables = Tables();
  std::string source = ".nh\n";
  for (size_t t = 0; t < tables.size(); ++t) {
    if (t) source += ".bp\n";
    source += ".LP\nTable " + std::to_string(t + 1) + "\n.TS\n" + (tables[t].ruled ? "allbox " : "") + "tab(:);\n";
    for (size_t c = 0; c < tables[t].rows[0].size(); ++c) source += c ? " n" : "l";
    source += ".\n";
    for (const auto& row : tables[t].rows) {
      for (size_t c = 0; c < row.size(); ++c) source += (c ? ":" : "") + row[c];
      source += "\n";
    }
    source += ".TE\n";
  }
  ExpectTables(folio::test::Groff("tables", source, "-ms -t"), tables);
}

}  // namespace
