// Rows of a statement whose Chinese labels a CJK face sets lower than the Latin figures beside them
// (2.3 points below their baseline): each label stays on its figures' row in every layout, as
// LibreOffice and pandoc read the RTF back (Simple: one table of a row per source row; Normal and
// Frame: the label and its figures on one line of the page, the rows in their order).
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/cid_text_pdf.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "rtf_conversion.h"

namespace {

using folio::test::HaveTool;
using folio::test::Layout;
using folio::test::ReadFile;
using folio::test::RunTool;

struct Row {
  std::u16string label;
  std::string figures[2];
};

const std::vector<Row> kRows = {
    {u"一、营业收入", {"8,234,567", "7,456,120"}}, {u"减：营业成本", {"5,120,334", "4,870,215"}},
    {u"税金及附加", {"112,450", "98,307"}},         {u"销售费用", {"640,218", "602,991"}},
    {u"管理费用", {"733,104", "715,622"}},          {u"财务费用", {"58,760", "61,045"}},
    {u"二、营业利润", {"1,569,701", "1,107,940"}},
};

// A page of the rows, 16 points apart: each label in a two-byte CID font (SimSun, not embedded) at
// 9 points, standing `drop` points below the baseline of its figures (Helvetica, 9 points,
// right-aligned at 330 and 430). The figures' baselines lie 0.8 points below a whole point from
// the top, so that the label's baseline truncates three points lower.
std::string StatementPdf(const std::string& name, double drop) {
  folio::test::CidCodes codes;
  std::string content;
  for (size_t r = 0; r < kRows.size(); ++r) {
    const double baseline = 792.0 - (92.8 + 16.0 * double(r));
    content += "BT /F1 9 Tf 72 " + std::to_string(baseline - drop) + " Td " + codes.Shown(kRows[r].label) + " Tj ET\n";
    for (int c = 0; c < 2; ++c) {
      const std::string& figure = kRows[r].figures[c];
      double width = 0.0;
      for (char ch : figure) width += ch == ',' ? 0.278 * 9 : 0.556 * 9;
      content += "BT /F2 9 Tf " + std::to_string(330.0 + 100.0 * c - width) + " " + std::to_string(baseline) +
                 " Td (" + figure + ") Tj ET\n";
    }
  }
  const std::string bytes = folio::test::SimSunPagePdf(
      content, codes, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  return folio::test::WriteTempFile(name + ".pdf", bytes);
}

using folio::test::Utf8;

// The text lines of LibreOffice's PDF of `rtf` as pdftotext -layout reads them.
std::vector<std::string> LibreOfficeLines(const std::string& rtf) {
  const std::string pdf = folio::test::LibreOfficePdf(rtf);
  std::istringstream in(RunTool("pdftotext -layout '" + pdf + "' -").output);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (line.find_first_not_of(" \f") != std::string::npos) lines.push_back(line);
  return lines;
}

// Checks that every row's label and figures stand on one line, and the rows in their order.
void ExpectRowsWhole(const std::vector<std::string>& lines, const std::string& what) {
  size_t from = 0;
  for (const Row& row : kRows) {
    const std::string label = Utf8(row.label);
    size_t at = from;
    while (at < lines.size() && lines[at].find(label) == std::string::npos) ++at;
    ASSERT_LT(at, lines.size()) << what << ": no line holds " << label << " after line " << from;
    for (const std::string& figure : row.figures)
      EXPECT_NE(lines[at].find(figure), std::string::npos) << what << ": " << label << " and " << figure
                                                           << " on different lines:\n" << lines[at];
    from = at + 1;
  }
}

// Checks that the text reads every row's label, then its figures, the rows in their order.
void ExpectRowsInOrder(const std::string& text, const std::string& what) {
  size_t at = 0;
  for (const Row& row : kRows) {
    for (const std::string& piece : {Utf8(row.label), row.figures[0], row.figures[1]}) {
      const size_t found = text.find(piece, at);
      ASSERT_NE(found, std::string::npos) << what << ": " << piece << " out of order in\n" << text;
      at = found + piece.size();
    }
  }
}

std::string Convert(const std::string& pdf, Layout layout, const std::string& name) {
  const std::string rtf = folio::test::WriteTempFile(name + ".rtf", "");
  EXPECT_TRUE(folio::test::ConvertTo(pdf, rtf, layout));
  return rtf;
}

std::string PandocText(const std::string& rtf) {
  return RunTool("timeout 60 pandoc -f rtf -t plain --wrap=none '" + rtf + "'").output;
}

// Simple: one table of as many rows as the source has, each holding its label and its figures.
TEST(MixedScriptRows, SimpleKeepsEachLabelInItsFiguresRow) {
  const std::string pdf = StatementPdf("mixed-rows-simple", 2.3);
  const std::string rtf = Convert(pdf, Layout::kSimple, "mixed-rows-simple");
  const std::string text = ReadFile(rtf);
  size_t rows = 0, tables = 0;
  for (size_t at = text.find("\\row}"); at != std::string::npos; at = text.find("\\row}", at + 1)) ++rows;
  for (size_t at = text.find("\\par\\pard{"); at != std::string::npos; at = text.find("\\par\\pard{", at + 1)) ++tables;
  EXPECT_EQ(rows, kRows.size()) << text;
  EXPECT_EQ(tables, 1u) << text;
  if (HaveTool("pandoc")) ExpectRowsInOrder(PandocText(rtf), "Simple (pandoc)");
  if (!HaveTool("soffice") || !HaveTool("pdftotext")) GTEST_SKIP() << "LibreOffice or poppler missing";
  ExpectRowsWhole(LibreOfficeLines(rtf), "Simple");
}

// Normal and Frame: each label on its figures' line of the page, before them, the rows in their
// order. pandoc reads a Normal line as a paragraph, and the Frame layout's cells in the order
// written; LibreOffice sets each row on one line.
TEST(MixedScriptRows, NormalAndFrameKeepEachLabelOnItsFiguresLine) {
  const std::string pdf = StatementPdf("mixed-rows-lines", 2.3);
  for (const Layout layout : {Layout::kNormal, Layout::kFrame}) {
    const std::string what = layout == Layout::kNormal ? "Normal" : "Frame";
    const std::string rtf = Convert(pdf, layout, "mixed-rows-" + what);
    if (HaveTool("pandoc")) {
      const std::string text = PandocText(rtf);
      ExpectRowsInOrder(text, what + " (pandoc)");
      if (layout == Layout::kNormal) {
        std::istringstream in(text);
        std::vector<std::string> paragraphs;
        for (std::string line; std::getline(in, line);)
          if (!line.empty()) paragraphs.push_back(line);
        ExpectRowsWhole(paragraphs, what + " (pandoc)");
      }
    }
    if (HaveTool("soffice") && HaveTool("pdftotext")) ExpectRowsWhole(LibreOfficeLines(rtf), what);
  }
}

}  // namespace
