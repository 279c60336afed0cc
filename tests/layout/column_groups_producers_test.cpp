// Column groups on pages that real producers typeset: text in column sections (LibreOffice) and
// in groff's two-column mode, tables of wrapped cells (LibreOffice, tbl), and single-column prose
// that must give no group (groff, LibreOffice, pandoc through DOCX). The figures of pdftotext in
// its reading order and in -layout are printed beside ours for the column pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/conversion_options.h"
#include "content/operation_cache.h"
#include "content/page_content.h"
#include "content/page_interpreter.h"
#include "content/text_item.h"
#include "fixtures/layout_probe.h"
#include "fixtures/run_tool.h"
#include "layout/cell_items.h"
#include "layout/column_groups.h"
#include "producer_pdfs.h"
#include "reader/document.h"
#include "reader/page_node.h"

using folio::test::FlatOdt;
using folio::test::Groff;
using folio::test::HaveTool;
using folio::test::LibreOffice;
using folio::test::PandocThroughDocx;
using folio::test::RunTool;
using folio::test::SplitWords;
using folio::test::Words;

namespace {

// A word of the laid-out chain and where it stands.
struct ChainWord {
  std::string word;
  int32_t group = 0;
  int32_t column = 0;
};

struct LaidOutPage {
  std::vector<int32_t> groupColumns;  // per group, its column count
  std::vector<ChainWord> words;       // in chain order
};

// Every page of the file laid out by the Normal layout.
std::vector<LaidOutPage> LayOutPages(const std::string& pdf) {
  std::vector<LaidOutPage> pages;
  folio::test::SetLayoutSwitches(folio::test::LayoutFamily::kNormal);
  C_PDF_Document document;
  EXPECT_TRUE(document.Open(pdf.c_str(), ""));
  const int32_t count = document.pageCount;
  for (int32_t p = 1; p <= count; ++p) {
    C_PDF_OperationCache cache(&document);
    C_PDF_PageInterpreter interpreter(&cache, &document, nullptr, 0);
    C_PDF_PageContent* content = folio::test::RenderPageAsDriver(document, cache, interpreter, p);
    LaidOutPage page;
    if (content) {
      for (C_PDF_TextItem* it = LayoutNormalPage(content, content->pageNode); it; it = it->next) {
        if (it->kind != C_PDF_TextItem::kText) continue;
        const std::string text = folio::test::Utf8(it->text.data(), std::min<int32_t>(it->glyphCount, int32_t(it->text.size())));
        for (const std::string& w : SplitWords(text)) page.words.push_back({w, it->GroupId, it->GroupColumn});
      }
      for (int32_t g = 0; g < content->GroupCount; ++g) page.groupColumns.push_back(content->ColumnGroups[size_t(g)]->columnCount);
    }
    pages.push_back(page);
  }
  document.Close();
  return pages;
}

// Distinct words of letters only, the same for every run: a word's neighbours tell where it was read.
std::string Token(int n) {
  static const char* const kSyllables[] = {"ka", "lo", "mi", "nu", "pe", "ra", "si", "to", "va", "ze",
                                           "bo", "da", "fi", "gu", "he", "ji", "ko", "la", "me", "no"};
  std::string w = kSyllables[n % 20];
  w += kSyllables[(n / 20) % 20];
  w += kSyllables[(n / 400) % 20];
  return w;
}

// The share of the source's adjacent word pairs, among those whose two words the page shows, that
// stand next to each other in `read`.
double PairShare(const Words& source, const Words& read) {
  std::set<std::pair<std::string, std::string>> pairs;
  for (size_t k = 1; k < read.size(); ++k) pairs.insert({read[k - 1], read[k]});
  const std::set<std::string> shown(read.begin(), read.end());
  size_t total = 0, found = 0;
  for (size_t k = 1; k < source.size(); ++k) {
    if (!shown.count(source[k - 1]) || !shown.count(source[k])) continue;
    ++total;
    found += pairs.count({source[k - 1], source[k]});
  }
  return total ? double(found) / double(total) : 0.0;
}

Words Poppler(const std::string& pdf, int32_t page, bool layout) {
  return SplitWords(RunTool(std::string("pdftotext ") + (layout ? "-layout " : "") + "-enc UTF-8 -f " +
                            std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' -")
                        .output);
}

// Each page with the source's words is one group of `columns` columns read in the source's order.
void ExpectColumnText(const std::string& pdf, const Words& source, int32_t columns) {
  ASSERT_FALSE(pdf.empty()) << "the producer made no PDF";
  const std::vector<LaidOutPage> pages = LayOutPages(pdf);
  const std::set<std::string> sourceWords(source.begin(), source.end());
  int32_t checked = 0;
  for (size_t p = 0; p < pages.size(); ++p) {
    Words read;
    size_t ours = 0;
    for (const ChainWord& w : pages[p].words) {
      read.push_back(w.word);
      ours += sourceWords.count(w.word);
    }
    if (ours < 100) continue;  // a page with little of the text
    ++checked;
    EXPECT_EQ(pages[p].groupColumns, std::vector<int32_t>{columns}) << pdf << " page " << p + 1;
    const double share = PairShare(source, read);
    const double plain = PairShare(source, Poppler(pdf, int32_t(p + 1), false));
    const double layout = PairShare(source, Poppler(pdf, int32_t(p + 1), true));
    std::printf("column text %s page %zu: ours %.1f%%, pdftotext %.1f%%, pdftotext -layout %.1f%%\n", pdf.c_str(), p + 1,
                100 * share, 100 * plain, 100 * layout);
    EXPECT_GE(share, 0.97) << pdf << " page " << p + 1;
  }
  EXPECT_GT(checked, 0);
}

// Paragraphs of distinct words, numbered from `first`.
std::vector<Words> Paragraphs(int count, int words, int first = 0) {
  std::vector<Words> out;
  for (int p = 0; p < count; ++p) {
    Words para;
    for (int w = 0; w < words; ++w) para.push_back(Token(first++));
    out.push_back(para);
  }
  return out;
}

std::string Joined(const Words& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

Words Flattened(const std::vector<Words>& paragraphs) {
  Words all;
  for (const Words& p : paragraphs) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::string SectionOdt(const std::vector<Words>& paragraphs, int32_t columns) {
  const std::string style = "  <style:style style:name=\"S\" style:family=\"section\"><style:section-properties>"
                            "<style:columns fo:column-count=\"" + std::to_string(columns) +
                            "\" fo:column-gap=\"0.6cm\"/></style:section-properties></style:style>\n";
  std::string body = "<text:section text:style-name=\"S\" text:name=\"Columns\">\n";
  for (const Words& p : paragraphs) body += "<text:p text:style-name=\"L\">" + Joined(p) + "</text:p>\n";
  body += "</text:section>\n";
  return FlatOdt(body, style, "10pt");
}

TEST(ColumnGroupsOfProducers, LibreOfficeColumnSectionsAreOneGroupReadInOrder) {
  if (!HaveTool("soffice") || !HaveTool("pdftotext")) GTEST_SKIP() << "LibreOffice or poppler missing";
  for (int32_t columns : {2, 3}) {
    const std::vector<Words> paragraphs = Paragraphs(9, 50);
    ExpectColumnText(LibreOffice("columns" + std::to_string(columns), SectionOdt(paragraphs, columns)),
                     Flattened(paragraphs), columns);
  }
}

TEST(ColumnGroupsOfProducers, GroffTwoColumnTextIsOneGroupReadInOrder) {
  if (!HaveTool("groff") || !HaveTool("ps2pdf") || !HaveTool("pdftotext")) GTEST_SKIP() << "groff, ghostscript or poppler missing";
  // More than a column, less than a page: groff fills the left column before the right one.
  const std::vector<Words> paragraphs = Paragraphs(11, 50);
  std::string source = ".kern 0\n.nr HY 0\n.nh\n.2C\n";
  for (const Words& p : paragraphs) source += ".PP\n" + Joined(p) + "\n";
  ExpectColumnText(Groff("twocolumns", source, "-ms"), Flattened(paragraphs), 2);
}

// ---- Tables ----

struct Table {
  std::vector<std::vector<Words>> rows;  // cells of words
};

// Tables of `columns` columns each, rows of 6 to 12 cells of one to four lines (about `perLine`
// words a line), words distinct across all of them.
std::vector<Table> MakeTables(const std::vector<int32_t>& columns, int perLine, int& next) {
  std::vector<Table> tables;
  unsigned seed = 35;
  auto draw = [&](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int32_t c : columns) {
    Table t;
    const int rows = 6 + int(draw(7));
    for (int r = 0; r < rows; ++r) {
      std::vector<Words> row;
      for (int32_t k = 0; k < c; ++k) {
        const int lines = 1 + int(draw(4));
        Words cell;
        for (int w = 0; w < lines * perLine - int(draw(unsigned(perLine))); ++w) cell.push_back(Token(next++));
        row.push_back(cell);
      }
      t.rows.push_back(row);
    }
    tables.push_back(t);
  }
  return tables;
}

// Whether a table is one group of its column count, each cell's words (95% at least) in items of
// that group's column of the cell.
bool TableFound(const std::vector<LaidOutPage>& pages, const Table& table) {
  std::map<std::string, const ChainWord*> where;
  std::map<std::string, const LaidOutPage*> page;
  for (const LaidOutPage& p : pages)
    for (const ChainWord& w : p.words) where[w.word] = &w, page[w.word] = &p;
  // The group that holds most of the table's words.
  std::map<std::pair<const LaidOutPage*, int32_t>, int> votes;
  for (const auto& row : table.rows)
    for (const Words& cell : row)
      for (const std::string& w : cell)
        if (where.count(w)) ++votes[{page[w], where[w]->group}];
  if (votes.empty()) return false;
  const auto best = std::max_element(votes.begin(), votes.end(), [](auto& a, auto& b) { return a.second < b.second; });
  const auto [onPage, group] = best->first;
  if (group == 0 || onPage->groupColumns[size_t(group - 1)] != int32_t(table.rows[0].size())) return false;
  for (const auto& row : table.rows)
    for (size_t c = 0; c < row.size(); ++c) {
      size_t inColumn = 0;
      for (const std::string& w : row[c]) {
        auto at = where.find(w);
        inColumn += at != where.end() && page[w] == onPage && at->second->group == group && at->second->column == int32_t(c + 1);
      }
      if (double(inColumn) < 0.95 * double(row[c].size())) return false;
    }
  return true;
}

double FoundShare(const std::string& pdf, const std::vector<Table>& tables, int32_t minWidth) {
  const int32_t saved = Options.Column_Paragraph_Min_Width;
  Options.Column_Paragraph_Min_Width = minWidth;
  const std::vector<LaidOutPage> pages = LayOutPages(pdf);
  Options.Column_Paragraph_Min_Width = saved;
  int found = 0;
  for (const Table& t : tables) found += TableFound(pages, t);
  return double(found) / double(tables.size());
}

// Tables in a flat ODT, each cell boxed by rules when `ruled`.
std::string TablesOdt(const std::vector<Table>& tables, bool ruled) {
  const std::string styles = std::string("  <style:style style:name=\"B\" style:family=\"table-cell\"><style:table-cell-properties "
                             "fo:padding=\"0.1cm\" fo:border=\"") + (ruled ? "0.5pt solid #000000" : "none") + "\"/></style:style>\n"
                             "  <style:style style:name=\"P\" style:family=\"paragraph\"><style:paragraph-properties "
                             "fo:break-before=\"page\"/></style:style>\n";
  std::string body;
  int n = 0;
  for (const Table& t : tables) {
    // One table a page: a table split by a page break is two regions.
    body += "<text:p text:style-name=\"P\">" + Token(7000 + n) + " " + Token(7100 + n) + "</text:p>\n";
    body += "<table:table table:name=\"T" + std::to_string(++n) + "\"><table:table-column table:number-columns-repeated=\"" +
            std::to_string(t.rows[0].size()) + "\"/>\n";
    for (const auto& row : t.rows) {
      body += "<table:table-row>";
      for (const Words& cell : row)
        body += "<table:table-cell table:style-name=\"B\" office:value-type=\"string\"><text:p text:style-name=\"L\">" +
                Joined(cell) + "</text:p></table:table-cell>";
      body += "</table:table-row>\n";
    }
    body += "</table:table>\n";
  }
  return FlatOdt(body, styles, "10pt");
}

std::string TablesTbl(const std::vector<Table>& tables, const std::string& width) {
  std::string source = ".nh\n.kern 0\n.nr HY 0\n";
  int n = 0;
  for (const Table& t : tables) {
    source += ".bp\n.LP\n" + Token(7000 + n) + " " + Token(7100 + n) + "\n.TS\nallbox tab(:);\n";
    ++n;
    for (size_t c = 0; c < t.rows[0].size(); ++c) source += (c ? " lw(" : "lw(") + width + ")";
    source += ".\n";
    for (const auto& row : t.rows) {
      for (size_t c = 0; c < row.size(); ++c) source += (c ? ":T{\n" : "T{\n") + Joined(row[c]) + "\nT}";
      source += "\n";
    }
    source += ".TE\n";
  }
  return source;
}

TEST(ColumnGroupsOfProducers, WrappedTableCellsStayInTheirColumns) {
  if (!HaveTool("soffice") || !HaveTool("groff") || !HaveTool("ps2pdf")) GTEST_SKIP() << "LibreOffice, groff or ghostscript missing";
  int next = 0;
  const std::vector<Table> wide = MakeTables({3, 4, 3, 4, 3}, 3, next);
  const std::vector<Table> narrow = MakeTables({6, 6, 5}, 1, next);
  const std::string office = LibreOffice("tables", TablesOdt(wide, false));
  const std::string ruled = LibreOffice("ruledtables", TablesOdt(wide, true));
  const std::string tbl = Groff("tables", TablesTbl({wide[0], wide[2], wide[4]}, "1.7i") + TablesTbl({wide[1], wide[3]}, "1.45i"), "-ms -t");
  ASSERT_FALSE(office.empty());
  ASSERT_FALSE(ruled.empty());
  ASSERT_FALSE(tbl.empty());
  const double officeShare = FoundShare(office, wide, 1944);
  const double ruledShare = FoundShare(ruled, wide, 1944);
  const double tblShare = FoundShare(tbl, {wide[0], wide[2], wide[4], wide[1], wide[3]}, 1944);
  std::printf("tables found: LibreOffice %.0f%%, LibreOffice ruled %.0f%%, tbl allbox %.0f%%\n", 100 * officeShare,
              100 * ruledShare, 100 * tblShare);
  EXPECT_GE(officeShare, 0.8);
  EXPECT_GE(tblShare, 0.8);
  // A rule across all the columns between two lines ends the candidate. LibreOffice leaves a gap
  // between a row's border and the text around it, so that every row border of a ruled table ends
  // one: such a table forms no group, or one per tall row. Reported, not required (tbl's allbox
  // rules touch the text's tops and pass).
  EXPECT_LT(ruledShare, 0.8);
  // Narrower tables (columns under the narrow-column width) are reported, not required.
  const std::string officeNarrow = LibreOffice("narrowtables", TablesOdt(narrow, false));
  const std::string tblNarrow = Groff("narrowtables", TablesTbl(narrow, "0.9i"), "-ms -t");
  for (int32_t minWidth : {1944, 720})
    std::printf("narrow tables found with narrow-column width %d: LibreOffice %.0f%%, tbl %.0f%%\n", minWidth,
                100 * FoundShare(officeNarrow, narrow, minWidth), 100 * FoundShare(tblNarrow, narrow, minWidth));
}

// ---- No false groups ----

void ExpectNoGroup(const std::string& pdf) {
  ASSERT_FALSE(pdf.empty()) << "the producer made no PDF";
  const std::vector<LaidOutPage> pages = LayOutPages(pdf);
  ASSERT_FALSE(pages.empty());
  for (size_t p = 0; p < pages.size(); ++p) EXPECT_TRUE(pages[p].groupColumns.empty()) << pdf << " page " << p + 1;
}

TEST(ColumnGroupsOfProducers, SingleColumnProseGivesNoGroup) {
  if (!HaveTool("groff") || !HaveTool("ps2pdf") || !HaveTool("soffice") || !HaveTool("pandoc"))
    GTEST_SKIP() << "groff, ghostscript, LibreOffice or pandoc missing";
  const std::vector<Words> paragraphs = Paragraphs(10, 60, 3000);
  std::string ms = ".nh\n";
  std::string body;
  std::string markdown = "# " + Token(5000) + " " + Token(5001) + "\n\n";
  int n = 0;
  for (const Words& p : paragraphs) {
    ms += ".PP\n" + Joined(p) + "\n";
    body += "<text:p text:style-name=\"J\">" + Joined(p) + "</text:p>\n";
    markdown += Joined(p) + "\n\n";
    if (++n % 3 == 0) {
      markdown += "## " + Token(5100 + n) + "\n\n";
      for (int item = 0; item < 4; ++item) markdown += "- " + Token(5200 + 10 * n + item) + " " + Token(5300 + 10 * n + item) + "\n";
      markdown += "\n1. " + Token(5400 + n) + "\n2. " + Token(5500 + n) + "\n\n";
    }
  }
  ExpectNoGroup(Groff("singlecolumn", ms, "-ms"));
  ExpectNoGroup(LibreOffice("singlecolumn", FlatOdt(body, "", "10pt")));
  ExpectNoGroup(PandocThroughDocx("singlecolumn", markdown));
}

}  // namespace
