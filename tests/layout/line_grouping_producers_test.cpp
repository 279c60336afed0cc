// Line grouping on pages that real producers typeset: prose set by groff -ms (through PostScript
// and ps2pdf) and by LibreOffice from a flat ODT, and tables set by tbl and by LibreOffice. The
// pages are made once and kept in the build folder under the hash of their source, so that a
// test run pays for each producer once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "content/operation_cache.h"
#include "content/page_content.h"
#include "content/page_interpreter.h"
#include "fixtures/layout_probe.h"
#include "fixtures/run_tool.h"
#include "layout/line_grouping.h"
#include "reader/document.h"
#include "producer_pdfs.h"

using folio::test::HaveTool;
using folio::test::ReadFile;
using folio::test::RunTool;
using folio::test::FlatOdt;
using folio::test::Groff;
using folio::test::LibreOffice;
using folio::test::Prose;
using folio::test::SplitWords;
using folio::test::Words;

namespace {

struct LineRecord {
  int32_t baseline;
  std::string kind;
  int32_t band;
  Words words;
};

struct NumberRecord {
  int32_t band;
  std::string align;
  std::string text;
};

struct LaidOutPage {
  std::vector<LineRecord> lines;
  std::vector<NumberRecord> numbers;
};

// Page 1 rendered as the driver renders it and grouped as the Normal writer groups it.
LaidOutPage LayOut(const std::string& pdf) {
  LaidOutPage out;
  folio::test::SetLayoutSwitches(folio::test::LayoutFamily::kNormal);
  C_PDF_Document document;
  EXPECT_TRUE(document.Open(pdf.c_str(), ""));
  {
    C_PDF_OperationCache cache(&document);
    C_PDF_PageInterpreter interpreter(&cache, &document, nullptr, 0);
    C_PDF_PageContent* content = folio::test::RenderPageAsDriver(document, cache, interpreter, 1);
    EXPECT_NE(content, nullptr);
    if (!content) return out;
    ReleasePageLayout(content);
    GroupPageItems(content);
    std::istringstream report(folio::test::LinesReport(*content));
    for (std::string line; std::getline(report, line);) {
      std::istringstream in(line);
      std::string what;
      in >> what;
      if (what == "line") {
        LineRecord r;
        int32_t x0, x1;
        in >> r.baseline >> r.kind >> r.band >> x0 >> x1;
        std::string rest;
        std::getline(in, rest);
        r.words = SplitWords(rest);
        out.lines.push_back(r);
      } else if (what == "num") {
        NumberRecord n;
        double x0, x1;
        in >> n.band >> n.align >> x0 >> x1 >> n.text;
        out.numbers.push_back(n);
      }
    }
  }
  document.Close();
  return out;
}

// pdftotext -layout's lines of page 1 that hold words.
std::vector<Words> PopplerLines(const std::string& pdf) {
  std::vector<Words> lines;
  std::istringstream in(RunTool("pdftotext -layout -enc UTF-8 -f 1 -l 1 '" + pdf + "' -").output);
  for (std::string line; std::getline(in, line);) {
    Words w = SplitWords(line);
    if (!w.empty()) lines.push_back(w);
  }
  return lines;
}

void ExpectProseLines(const std::string& pdf) {
  ASSERT_FALSE(pdf.empty()) << "the producer made no PDF";
  const LaidOutPage page = LayOut(pdf);
  ASSERT_GT(page.lines.size(), 20u);
  for (const LineRecord& l : page.lines) EXPECT_EQ(l.kind, "text") << l.baseline;
  EXPECT_TRUE(page.numbers.empty());
  // Each of poppler's lines found, word for word, among ours (each of ours used once).
  std::map<Words, int> ours;
  for (const LineRecord& l : page.lines) ++ours[l.words];
  const std::vector<Words> theirs = PopplerLines(pdf);
  ASSERT_GT(theirs.size(), 20u);
  size_t equal = 0;
  for (const Words& w : theirs)
    if (ours[w] > 0) --ours[w], ++equal;
  EXPECT_GE(double(equal), 0.99 * double(theirs.size())) << equal << " of " << theirs.size() << " lines";
}

TEST(LineGroupingOfProducers, GroffProseIsAllTextLinesAsPopplerReadsThem) {
  if (!HaveTool("groff") || !HaveTool("ps2pdf") || !HaveTool("pdftotext")) GTEST_SKIP() << "groff, ghostscript or poppler missing";
  // Without hyphenation and kerning: groff kerns a pair at a line start by showing a blank of
  // almost no advance inside the word, which the text builder keeps as a word break.
  std::string source = ".kern 0\n.nr HY 0\n";
  std::istringstream paragraphs(Prose(6, 4));
  for (std::string p; std::getline(paragraphs, p);) source += ".PP\n" + p + "\n";
  ExpectProseLines(Groff("prose", source, "-ms"));
}

TEST(LineGroupingOfProducers, LibreOfficeJustifiedProseIsAllTextLinesAsPopplerReadsThem) {
  if (!HaveTool("soffice") || !HaveTool("pdftotext")) GTEST_SKIP() << "LibreOffice or poppler missing";
  std::string body;
  std::istringstream paragraphs(Prose(8, 4));
  for (std::string p; std::getline(paragraphs, p);) body += "<text:p text:style-name=\"J\">" + p + "</text:p>\n";
  ExpectProseLines(LibreOffice("prose", FlatOdt(body)));
}

// A table whose three columns are set left, centred and right, every cell a number whose first
// digit names its column (1-3 left, 4-6 centre, 7-9 right) and whose width varies by two digits
// from row to row.
struct NumberTable {
  std::vector<std::vector<std::string>> rows;
};

NumberTable MakeNumberTable(int rowCount) {
  static const int kDigits[] = {1, 3, 5, 7, 5, 3, 1, 7};
  NumberTable t;
  for (int r = 0; r < rowCount; ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < 3; ++c) {
      const int digits = kDigits[(r + 2 * c) % 8];
      std::string number(size_t(digits), char('1' + 3 * c + r % 3));
      row.push_back(number);
    }
    t.rows.push_back(row);
  }
  return t;
}

const char* ExpectedAlign(const std::string& number) {
  const int first = number[0] - '0';
  return first <= 3 ? "left" : first <= 6 ? "centre" : "right";
}

void ExpectNumberTable(const std::string& pdf, const NumberTable& table) {
  ASSERT_FALSE(pdf.empty()) << "the producer made no PDF";
  const LaidOutPage page = LayOut(pdf);
  int band = -1;
  for (const std::vector<std::string>& row : table.rows) {
    const LineRecord* found = nullptr;
    for (const LineRecord& l : page.lines)
      if (l.words == row) found = &l;
    ASSERT_NE(found, nullptr) << "no line reads " << row[0] << " " << row[1] << " " << row[2];
    EXPECT_EQ(found->kind, "table") << row[0];
    if (band < 0) band = found->band;
    EXPECT_EQ(found->band, band) << row[0];
  }
  // Every table line of the page is a row of the table, in one band.
  size_t tableLines = 0;
  for (const LineRecord& l : page.lines) tableLines += l.kind == "text" ? 0 : 1;
  EXPECT_EQ(tableLines, table.rows.size());
  ASSERT_EQ(page.numbers.size(), table.rows.size() * 3);
  for (const NumberRecord& n : page.numbers) {
    EXPECT_EQ(n.align, ExpectedAlign(n.text)) << n.text;
    EXPECT_EQ(n.band, band);
  }
}

TEST(LineGroupingOfProducers, TblTableRowsAreOneBandWithTheirColumnsAlignment) {
  if (!HaveTool("groff") || !HaveTool("ps2pdf")) GTEST_SKIP() << "groff or ghostscript missing";
  const NumberTable table = MakeNumberTable(7);
  std::string source = ".nh\n.LP\nA paragraph before the table, set as running text of one line.\n.TS\ntab(:);\nl7 c7 r.\n";
  for (const auto& row : table.rows) source += row[0] + ":" + row[1] + ":" + row[2] + "\n";
  source += ".TE\n.LP\nA paragraph after the table, set as running text of one line.\n";
  ExpectNumberTable(Groff("numbers", source, "-ms -t"), table);
}

TEST(LineGroupingOfProducers, LibreOfficeTableRowsAreOneBandWithTheirColumnsAlignment) {
  if (!HaveTool("soffice")) GTEST_SKIP() << "LibreOffice missing";
  const NumberTable table = MakeNumberTable(8);
  std::string body = "<text:p text:style-name=\"L\">A paragraph before the table.</text:p>\n"
                     "<table:table table:name=\"Numbers\"><table:table-column table:number-columns-repeated=\"3\"/>\n";
  for (const auto& row : table.rows) {
    body += "<table:table-row>";
    const char* styles[] = {"L", "C", "R"};
    for (int c = 0; c < 3; ++c)
      body += std::string("<table:table-cell office:value-type=\"string\"><text:p text:style-name=\"") + styles[c] +
              "\">" + row[size_t(c)] + "</text:p></table:table-cell>";
    body += "</table:table-row>\n";
  }
  body += "</table:table>\n<text:p text:style-name=\"L\">A paragraph after the table.</text:p>";
  ExpectNumberTable(LibreOffice("numbers", FlatOdt(body)), table);
}

}  // namespace
