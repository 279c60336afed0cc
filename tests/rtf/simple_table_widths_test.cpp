// The cell widths of the Simple layout's tables as a reader that does not fit a table to its
// contents sets them: every column as wide as it stands on the page, never narrower than its text,
// the table within the text width. Read back by LibreOffice (which ignores auto-fit) through its
// PDF export.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <regex>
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
  const std::string pdf = folio::test::LibreOfficePdf(rtf);
  const std::string text = RunTool("pdftotext -layout '" + pdf + "' -").output;
  std::vector<std::string> whole;
  static const std::regex figure("[0-9],[0-9]{3},[0-9]{3}");
  for (std::sregex_iterator it(text.begin(), text.end(), figure), end; it != end; ++it) whole.push_back(it->str());
  return whole;
}

// The sizes the RTF sets its text at, in points.
std::vector<double> SetSizes(const std::string& rtf) {
  static const std::regex fs("\\\\fs([0-9]+)");
  std::vector<double> sizes;
  for (std::sregex_iterator it(rtf.begin(), rtf.end(), fs), end; it != end; ++it)
    sizes.push_back(std::stoi((*it)[1].str()) / 2.0);
  return sizes;
}

// The words of LibreOffice's PDF of `rtf` (pdftotext's reading, one per blank-parted run) and
// whether each lies on the page (within its width).
struct ShownWords {
  std::vector<std::string> words;
  bool onPage = true;
};

ShownWords WordsShown(const std::string& rtf) {
  const std::string base = rtf.substr(rtf.rfind('/') + 1);
  const std::string pdf = rtf + ".lo/" + base.substr(0, base.rfind('.')) + ".pdf";
  ShownWords shown;
  std::istringstream in(RunTool("pdftotext '" + pdf + "' -").output);
  for (std::string word; in >> word;) shown.words.push_back(word);
  const std::string width = RunTool("pdfinfo '" + pdf + "' | sed -n 's/^Page size: *\\([0-9.]*\\) x.*/\\1/p'").output;
  const std::string boxes = RunTool("pdftotext -bbox '" + pdf + "' -").output;
  static const std::regex word("<word xMin=\"(-?[0-9.]+)\" yMin=\"[-0-9.]+\" xMax=\"(-?[0-9.]+)\"");
  const double pageWidth = width.empty() ? 0.0 : std::stod(width);
  for (std::sregex_iterator it(boxes.begin(), boxes.end(), word), end; it != end; ++it)
    if (std::stod((*it)[1].str()) < 0.0 || std::stod((*it)[2].str()) > pageWidth) shown.onPage = false;
  return shown;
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
  // Set smaller to fit, but at 6 points or more.
  const std::vector<double> sizes = SetSizes(rtf);
  ASSERT_FALSE(sizes.empty());
  for (double size : sizes) EXPECT_GE(size, 6.0);
  std::vector<std::string> expected;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) expected.push_back(Figure(r, c));
  EXPECT_EQ(FiguresSetWhole(pdf + ".rtf"), expected);
  EXPECT_TRUE(WordsShown(pdf + ".rtf").onPage);
}

// A form's table of 7 point text (a landscape page): a column of long notes beside twelve columns
// of seven-digit figures, more than six inches of text even at 6 points. No text is set below 6
// points: the table reaches into the page's margins and the notes wrap between their words, while
// every figure and every word of the notes stays whole, on the page.
const char* const kNotes[] = {
    "Wages salaries tips and other compensation from every employer",
    "Taxable interest from banks savings institutions and bonds",
    "Ordinary dividends including qualified dividends from abroad",
    "Capital gain or loss with the schedule attached when required",
};

std::string NotesPdf(const std::string& name, int columns) {
  std::string content = "BT /F1 7 Tf";
  const double figureWidth = 7.0 * (7 * 0.556 + 2 * 0.278);
  for (int r = 0; r < int(std::size(kNotes)); ++r) {
    const double y = 540 - 12 * r;
    content += " 1 0 0 1 36 " + std::to_string(y) + " Tm (" + kNotes[r] + ") Tj";
    for (int c = 0; c < columns; ++c)
      content += " 1 0 0 1 " + std::to_string(330 + c * 40.0 - figureWidth) + " " + std::to_string(y) + " Tm (" +
                 Figure(r, c) + ") Tj";
  }
  content += " ET";
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 792 612] >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>", 3);
  b.AddStream("", content, 4);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", 5);
  b.SetTrailer("/Root 1 0 R");
  return folio::test::WriteTempFile(name + ".pdf", b.Build());
}

TEST(SimpleTableWidths, NotesBesideTwelveFigureColumnsWrapAtSixPointsOrMore) {
  if (!HaveTool("soffice") || !HaveTool("pdftotext")) GTEST_SKIP() << "LibreOffice or poppler missing";
  const int rows = int(std::size(kNotes)), columns = 12;
  const std::string pdf = NotesPdf("simple-figures-notes", columns);
  std::vector<int> bounds;
  const std::string rtf = SimpleRtf(pdf, bounds);
  ASSERT_EQ(bounds.size(), size_t(rows * (columns + 1))) << rtf;
  const std::vector<double> sizes = SetSizes(rtf);
  ASSERT_FALSE(sizes.empty());
  for (double size : sizes) EXPECT_GE(size, 6.0);
  // Wider than six inches, reaching into the left margin as far as the right.
  EXPECT_GT(bounds[size_t(columns)] - std::min(bounds[0], 0), 8640);
  EXPECT_NE(rtf.find("\\trleft-"), std::string::npos);
  std::vector<std::string> expected;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) expected.push_back(Figure(r, c));
  EXPECT_EQ(FiguresSetWhole(pdf + ".rtf"), expected);
  const ShownWords shown = WordsShown(pdf + ".rtf");
  EXPECT_TRUE(shown.onPage);
  for (const char* note : kNotes) {
    std::istringstream in(note);
    for (std::string word; in >> word;)
      EXPECT_NE(std::find(shown.words.begin(), shown.words.end(), word), shown.words.end()) << word << " broken";
  }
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
