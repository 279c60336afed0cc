/*
 * Small files with known contents go through CountPdfPages, and its count is compared first with a
 * hand-made table and then with qpdf's own page count. The table is read with many block sizes,
 * because a pattern may be split between two reads. Paths that are not regular files must count 0.
 */
#include "page_counter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <cstdlib>

#include "app_test_support.h"

using folio::CountPdfPages;
using namespace folio::testing;

TEST(PageCounter, CountsThePatternAsTheByteScanSeesIt) {
  struct Case {
    std::string bytes;
    int32_t pages;
  } cases[] = {
      {"", 0},
      {"/Type /Catalog /Type /Pages /Type /Page\n/Type /Page\n/Type /Page\n", 3},
      {"x/Type/Page", 0},                // its last byte ends the file
      {"x/Type/Page\n", 1},
      {"/Type/Pages\n", 0},
      {"/Type/Page s\n", 1},             // no blank skipped before the s test
      {"/Type/PageS\n", 1},
      {"/ Type / Page\n", 1},
      {"/Type/Type/Page\n", 0},          // the scan resumes at the mismatch
      {"/type/page\n", 0},
      {"/Type\t/Page\n", 0},             // only blanks are skipped
      {"/Type/Page/Type/Page/Type/Page>>", 3},
      {"/Type/Page    ", 1},
      {"/Type/Pa    ", 0},               // blanks to the end
      {"//Type/Page\n", 1},
      {"/", 0},
      {"/T", 0},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    WriteText(dir.Path("f"), c.bytes);
    // Blocks of 1 to 7 bytes split "/Type/Page", which is 10 bytes long, while 1 << 20 holds each
    // whole file in one block.
    for (const size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{7}, size_t{1} << 20}) {
      EXPECT_EQ(CountPdfPages(dir.QPath("f"), block), c.pages) << c.bytes << " block " << block;
    }
    // The same bytes again where the blocks part them at every place.
    const std::string padded = std::string(13, 'z') + c.bytes;
    WriteText(dir.Path("g"), padded);
    // The emptiness test comes first because front() on an empty string is undefined.
    if (!c.bytes.empty() && c.bytes.front() == '/') {
      for (size_t block = 1; block <= padded.size(); ++block) {
        EXPECT_EQ(CountPdfPages(dir.QPath("g"), block), c.pages) << c.bytes << " block " << block;
      }
    }
  }
  EXPECT_EQ(CountPdfPages(dir.QPath("missing")), 0);
  EXPECT_EQ(CountPdfPages(dir.QPath()), 0);
  // Nobody writes to this pipe, so a plain blocking open for reading would hang the test instead
  // of failing it.
  ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0644), 0);
  EXPECT_EQ(CountPdfPages(dir.QPath("fifo")), 0);
  EXPECT_EQ(CountPdfPages(QStringLiteral("/dev/zero")), 0);
}

namespace {

// Gives the trimmed output, or "failed" on a non-zero exit; a command that prints nothing gives
// "", which still counts as success.
std::string Shell(const std::string& command) {
  QProcess p;
  p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromStdString(command)});
  p.waitForFinished(120000);
  return p.exitCode() == 0 ? p.readAllStandardOutput().trimmed().toStdString() : std::string("failed");
}

}  // namespace

TEST(PageCounter, AgreesWithQpdfOnUncompressedObjects) {
  if (std::system("command -v groff >/dev/null && command -v ps2pdf >/dev/null && command -v qpdf >/dev/null") != 0) {
    GTEST_SKIP() << "groff, ghostscript or qpdf missing";
  }
  TempFolder dir;
  std::string doc;
  for (int page = 0; page < 7; ++page) doc += ".PP\nPage text " + std::to_string(page) + ".\n.bp\n";
  WriteText(dir.Path("doc.ms"), doc);
  // The quote opened here is closed after the file name at each use, as in d + "doc.ms'".
  const std::string d = "'" + dir.Path() + "/";
  ASSERT_NE(Shell("groff -ms -Tps " + d + "doc.ms' > " + d + "doc.ps' && ps2pdf " + d + "doc.ps' " + d + "doc.pdf'"),
            "failed");
  ASSERT_NE(Shell("qpdf --qdf --object-streams=disable " + d + "doc.pdf' " + d + "plain.pdf'"), "failed");
  // Object streams are compressed, so the page objects no longer appear as plain bytes and the
  // scan finds 0.
  ASSERT_NE(Shell("qpdf --object-streams=generate " + d + "doc.pdf' " + d + "packed.pdf'"), "failed");
  const std::string pages = Shell("qpdf --show-npages " + d + "plain.pdf'");
  ASSERT_NE(pages, "failed");
  // The source breaks the page seven times; qpdf's figure, not 7, is the reference for the exact
  // count.
  EXPECT_GE(std::stoi(pages), 7);
  EXPECT_EQ(CountPdfPages(dir.QPath("plain.pdf")), std::stoi(pages));
  EXPECT_EQ(CountPdfPages(dir.QPath("plain.pdf"), 64), std::stoi(pages));
  EXPECT_EQ(CountPdfPages(dir.QPath("packed.pdf")), 0);
}
