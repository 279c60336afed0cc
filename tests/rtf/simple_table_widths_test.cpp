// The cell widths of the Simple layout's tables as a reader that does not fit a table to its
// contents sets them: every column as wide as it stands on the page, never narrower than its text,
// the table within the text width. Read back by LibreOffice (which ignores auto-fit) through its
// PDF export.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "rtf_conversion.h"

namespace {

using folio::test::HaveTool;
using folio::test::ReadFile;
using folio::test::RunTool;

// A page of `rows` lines of `columns` right-aligned figures of seven digits with thousands commas,
// in 8 point Helvetica, `pitch` points apart; the figure of row r and column c is Figure(r, c).
std::string Figure(int r, int c) {
  const int n = 1000000 * (1 + (r + c) % 9) + 1000 * (100 + 37 * c % 900) + (101 + 53 * r) % 1000;
  const std::string digits = std::to_string(n);
  return digits.substr(0, 1) + "," + digits.substr(1, 3) + "," + digits.substr(4, 3);
}

std::string FiguresPdf(const std::string& name, int rows, int columns, double pitch, double firstRight) {
  std::string content = "BT /F1 8 Tf";
  const double figureWidth = 8.0 * (7 * 0.556 + 2 * 0.278);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const double x = firstRight + c * pitch - figureWidth;
      content += " 1 0 0 1 " + std::to_string(x) + " " + std::to_string(700 - 14 * r) + " Tm (" + Figure(r, c) + ") Tj";
    }
  content += " ET";
  return folio::test::WriteTempFile(name + ".pdf", folio::test::OneFontPagePdf(content));
}

// The Simple RTF of `pdf` (saved beside it) and its cell boundaries, in the order written.
std::string SimpleRtf(const std::string& pdf, std::vector<int>& bounds) {
  folio::test::FrameConversion c;
  EXPECT_TRUE(c.Run(pdf, pdf + ".rtf", true));
  const std::string rtf(c.writer.out.Text());
  static const std::regex cellx("\\\\cellx(-?[0-9]+)");
  for (std::sregex_iterator it(rtf.begin(), rtf.end(), cellx), end; it != end; ++it)
    bounds.push_back(std::stoi((*it)[1].str()));
  return rtf;
}

// The figures LibreOffice sets whole on one line in its PDF of `rtf`: poppler's words that are a
// whole figure (a broken one reads as two or three words, none of them whole).
std::vector<std::string> FiguresSetWhole(const std::string& rtf) {
  const std::string folder = rtf + ".lo";
  RunTool("rm -rf '" + folder + "' && mkdir -p '" + folder + "'");
  RunTool("cd '" + folder + "' && timeout 180 soffice --headless --norestore -env:UserInstallation=file://" + folder +
          "/profile --infilter='Rich Text Format' --convert-to pdf '" + rtf + "' >/dev/null 2>&1; rm -rf profile");
  const std::string base = rtf.substr(rtf.rfind('/') + 1);
  const std::string pdf = folder + "/" + base.substr(0, base.rfind('.')) + ".pdf";
  const std::string text = RunTool("pdftotext -layout '" + pdf + "' -").output;
  std::vector<std::string> whole;
  static const std::regex figure("[0-9],[0-9]{3},[0-9]{3}");
  for (std::sregex_iterator it(text.begin(), text.end(), figure), end; it != end; ++it) whole.push_back(it->str());
  return whole;
}

TEST(SimpleTableWidths, TwelveColumnsOfSevenDigitFiguresKeepEachFigureOnOneLine) {
  if (!HaveTool("soffice") || !HaveTool("pdftotext")) GTEST_SKIP() << "LibreOffice or poppler missing";
  const int rows = 8, columns = 12;
  const std::string pdf = FiguresPdf("simple-figures-12", rows, columns, 45.0, 72.0);
  std::vector<int> bounds;
  const std::string rtf = SimpleRtf(pdf, bounds);
  // One table: a row definition of twelve cells per row.
  ASSERT_EQ(bounds.size(), size_t(rows * columns)) << rtf;
  for (size_t k = 1; k < size_t(columns); ++k) EXPECT_GT(bounds[k], bounds[k - 1]);
  // Within six inches: the reader's page keeps every column.
  EXPECT_LE(bounds[size_t(columns) - 1], 8640);
  std::vector<std::string> expected;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) expected.push_back(Figure(r, c));
  EXPECT_EQ(FiguresSetWhole(pdf + ".rtf"), expected);
}

// Columns as they stand on the page: a narrow table keeps its proportions and its width, where a
// share of six inches each would spread it over the page.
TEST(SimpleTableWidths, NarrowTableKeepsItsSourceWidths) {
  const int rows = 4, columns = 3;
  const std::string pdf = FiguresPdf("simple-figures-3", rows, columns, 60.0, 200.0);
  std::vector<int> bounds;
  SimpleRtf(pdf, bounds);
  ASSERT_EQ(bounds.size(), size_t(rows * columns));
  // Each column reaches from its left edge to the next one's: 60 points, 1200 twips.
  EXPECT_NEAR(bounds[0], 1200, 60);
  EXPECT_NEAR(bounds[1] - bounds[0], 1200, 60);
  EXPECT_LT(bounds[2], 8640 / 2);
}

}  // namespace
