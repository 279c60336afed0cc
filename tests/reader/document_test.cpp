/*
 * Tests a document's life from construction through opening and page fetches to purging and
 * closing. The tests build small PDFs in memory and write them to temporary files; Open then
 * either sets pageCount or throws an exception whose code OpenCode turns into a return value.
 * Pages are fetched by number from 1, with their contents when the second argument is true and
 * with resources through GetPageWithResources. Later tests look at bytes read, the image-based
 * flag, and page boxes compared with pdfinfo.
 */
#include "reader/document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/resource_cache.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "reader/byte_source.h"
#include "reader/exception.h"
#include "reader/page_node.h"
#include "reader/page_tree.h"

using folio::test::PdfBuilder;
using folio::test::WriteTempFile;

namespace {

// A catalog (1), a Pages root (2) with `count` and the given leaves (3, 4, …), each a page with a
// MediaBox and a content stream.
std::string Leaves(int count, int leaves) {
  // The written count is independent of the number of leaves, so a test can make /Count wrong on
  // purpose. Leaves take ids from 3 and their streams ids from 100, so leaves must stay at 97 or
  // fewer: the 98th would get id 100 as well.
  PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  std::string kids;
  for (int i = 0; i < leaves; ++i) kids += std::to_string(3 + i) + " 0 R ";
  b.AddObject("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) +
                  " /Resources << /ExtGState << /G0 << /LW 2 >> >> >> >>",
              2);
  for (int i = 0; i < leaves; ++i)
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents " + std::to_string(100 + i) +
                    " 0 R >>",
                3 + i);
  for (int i = 0; i < leaves; ++i) b.AddStream("", "0 0 m " + std::to_string(i) + " 0 l S", 100 + i);
  b.SetTrailer("/Root 1 0 R");
  return b.Build();
}

// Returns 0 when Open throws nothing, whatever Open itself returns, and otherwise the code of the
// exception. The document is destroyed on the way out, so a failed open is also followed by its
// destructor.
int OpenCode(const std::string& bytes) {
  C_PDF_Document d;
  try {
    d.Open(WriteTempFile("doc_code.pdf", bytes).c_str(), nullptr);
  } catch (const C_PDF_Exception& e) {
    return e.code;
  }
  return 0;
}

}  // namespace

TEST(Document, ConstructionSetsTheTemplateDefaults) {
  C_PDF_Document d;
  EXPECT_EQ(d.pageCount, 0);
  EXPECT_EQ(d.imageBased, 0);
  EXPECT_EQ(d.YHLine1, 12);
  EXPECT_EQ(d.YHLine2, 12);
  EXPECT_EQ(d.KVLines, -1);
  EXPECT_EQ(d.aVLines[149], 0);
  EXPECT_TRUE(d.aVLineTypes[0].empty());
  EXPECT_EQ(d.templateRead, 0);
  EXPECT_EQ(d.dateFormat, 2);
  EXPECT_EQ(d.yearDigits, 0);
  EXPECT_EQ(d.fontList.lastSize, 12.0);
  EXPECT_EQ(d.fontList.lastId, 1);
  EXPECT_EQ(d.fontList.first, nullptr);
  EXPECT_EQ(d.GetPage(1, false), nullptr);  // nothing open: no page, and no count to lower
  EXPECT_FALSE(d.PurgeResources(true));
}

// The file says /Count 5 but has three leaves. Open takes the 5 as it stands, and fetching page 3
// leaves it alone; the request for page 4 finds no leaf and lowers pageCount to 3. The order of
// the calls matters, since the count depends on which pages were asked for before.
TEST(Document, CountThatPromisesMorePagesShrinksAtTheFirstMissingPage) {
  C_PDF_Document d;
  ASSERT_TRUE(d.Open(WriteTempFile("count5.pdf", Leaves(5, 3)).c_str(), nullptr));
  EXPECT_EQ(d.pageCount, 5);
  ASSERT_NE(d.GetPage(3, false), nullptr);
  EXPECT_EQ(d.pageCount, 5);
  EXPECT_EQ(d.GetPage(0, false), nullptr);
  EXPECT_EQ(d.pageCount, 5);  // page 0 is no page number
  EXPECT_EQ(d.GetPageWithResources(4, false), nullptr);
  EXPECT_EQ(d.pageCount, 3);
  EXPECT_EQ(d.GetPage(40, false), nullptr);
  EXPECT_EQ(d.pageCount, 3);  // a later miss never raises the count again
}

// In these cases code 1 means the catalog was found but led to no Pages object, and code 2 that no
// usable catalog or page tree was found. Code 0 marks damage that Open gets over.
TEST(Document, OpenFailuresCarryTheirCodes) {
  struct Case {
    const char* what;
    std::string bytes;
    int code;
  };
  // An empty pages string leaves object 2 out of the file altogether.
  auto catalogOnly = [](const std::string& catalog, const std::string& pages) {
    PdfBuilder b;
    b.AddObject(catalog, 1);
    if (!pages.empty()) b.AddObject(pages, 2);
    b.SetTrailer("/Root 1 0 R");
    return b.Build();
  };
  PdfBuilder noRoot;
  noRoot.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  noRoot.AddObject("<< /Type /Pages /Count 0 /Kids [] >>", 2);
  PdfBuilder rootMissing;
  // Object 2 is the sole object here, so the trailer's reference to object 7 leads nowhere.
  rootMissing.AddObject("<< /Type /Pages /Count 0 /Kids [] >>", 2);
  rootMissing.SetTrailer("/Root 7 0 R");
  std::vector<Case> cases = {
      {"catalog without Pages", catalogOnly("<< /Type /Catalog >>", ""), 1},
      {"Pages that is not there", catalogOnly("<< /Type /Catalog /Pages 5 0 R >>", ""), 1},
      {"trailer without Root: the scan finds the catalog", noRoot.Build(), 0},
      {"Root the table does not list", rootMissing.Build(), 2},
      {"Root that is no dictionary", catalogOnly("[1 2 3]", ""), 2},
      {"Pages without Count counts its leaves",
       catalogOnly("<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] >>"), 0},
      {"Pages without Count and Kids", catalogOnly("<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages >>"), 2},
      // Left out as a deeper kid would be: the document opens with the pages it has.
      {"top-level kid that is no dictionary",
       catalogOnly("<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [7] /Count 1 >>"), 0},
      {"no trailer at all", "%PDF-1.4\nnothing here\n", 2},
      {"a well-formed file", Leaves(2, 2), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenCode(c.bytes), c.code) << c.what;
}

TEST(Document, DamagedFileWithAPasswordCopyAppendedOpensAsThePlainFile) {
  if (!folio::test::HaveTool("qpdf")) GTEST_SKIP() << "qpdf not installed";
  const std::string plain = Leaves(1, 1);
  const std::string in = WriteTempFile("doc_plain.pdf", plain);
  const std::string out = in + ".enc.pdf";
  // The 128-bit key with AES turned off selects RC4, which newer qpdf releases refuse without
  // --allow-weak-crypto. The lone -- ends the encryption options, and the quotes keep paths with
  // spaces whole in the shell.
  ASSERT_EQ(folio::test::RunTool("qpdf --allow-weak-crypto --encrypt user owner 128 --use-aes=n -- '" + in +
                                 "' '" + out + "'")
                .status,
            0);
  const std::string encrypted = folio::test::ReadFile(out);
  // On its own the copy wants its password.
  EXPECT_EQ(OpenCode(encrypted), 3);
  // Behind the plain file its offsets are all wrong: the file is scanned, and the plain trailer opens it.
  C_PDF_Document d;
  ASSERT_TRUE(d.Open(WriteTempFile("doc_plain_then_encrypted.pdf", plain + encrypted).c_str(), nullptr));
  EXPECT_EQ(d.pageCount, 1);
  EXPECT_NE(d.GetPage(1, true), nullptr);
  // A well-formed encrypted file is still refused without its password, and so is a damaged one
  // that has no plain trailer to fall back on.
  EXPECT_EQ(OpenCode(encrypted.substr(0, encrypted.rfind("startxref")) + "startxref\n1\n%%EOF\n"), 3);
}

// Open throws after creating the file reader and before creating the lexer, so Close has to cope
// with a half-built document and release just what exists.
TEST(Document, MissingFileThrowsAndClosesCleanly) {
  C_PDF_Document d;
  try {
    d.Open("/nonexistent/folder/missing.pdf", nullptr);
    // FAIL returns from the test, so the checks after the catch block run only when the expected
    // exception was caught.
    FAIL() << "Open returned";
  } catch (const C_PDF_Exception& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(d.pageCount, 0);
  EXPECT_NE(d.fileReader, nullptr);  // only the file reader was made
  EXPECT_EQ(d.lexer, nullptr);
  d.Close();
  EXPECT_EQ(d.fileReader, nullptr);
}

TEST(Document, CloseReleasesEverythingAndCanRunTwice) {
  // Leaks show under the leak sanitizer: fetch every kind of thing a page can hold, then close.
  C_PDF_Document d;
  d.Open(WriteTempFile("close.pdf", Leaves(3, 3)).c_str(), nullptr);
  for (int i = 1; i <= 3; ++i) {
    C_PDF_PageNode* page = d.GetPageWithResources(i, true);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->resources, nullptr);
    // The test allocates these and never deletes them: ownership passes to the page, and Close has
    // to release them. For shapes and placements, head and tail point to the same single node,
    // which must be freed once, not through both pointers.
    page->opaqueHead = new C_PDF_ShapeSegment;
    page->shapeHead = page->shapeTail = new C_PDF_ShapeSegment;
    page->placementHead = page->placementTail = new C_PDF_ImagePlacement;
  }
  d.Close();
  EXPECT_EQ(d.pageTree, nullptr);
  EXPECT_EQ(d.store, nullptr);
  EXPECT_TRUE(d.path.empty());
  d.Close();
}

TEST(Document, ForcedPurgeDropsPageResourcesWhichComeBackOnTheNextFetch) {
  C_PDF_Document d;
  d.Open(WriteTempFile("purge.pdf", Leaves(2, 2)).c_str(), nullptr);
  // Leaves puts /Resources on the root and none on the pages, so both pages inherit them. The one
  // entry counted below comes from the single /G0 in /ExtGState.
  C_PDF_PageNode* one = d.GetPageWithResources(1, false);
  C_PDF_PageNode* two = d.GetPageWithResources(2, false);
  ASSERT_NE(one->resources, nullptr);
  EXPECT_EQ(one->resources, two->resources);  // both share the root's resources
  EXPECT_EQ(one->resources->entries.size(), 1u);
  // A forced purge clears the resources pointer of both nodes but keeps the nodes. A page pointer
  // may therefore be held across it, while a resources pointer has to be fetched again.
  EXPECT_TRUE(d.PurgeResources(true));
  EXPECT_EQ(one->resources, nullptr);
  EXPECT_EQ(two->resources, nullptr);
  EXPECT_EQ(d.GetPage(1, false), one);  // nodes stay valid
  EXPECT_EQ(one->resources, nullptr);   // and without resources until fetched with them
  d.GetPageWithResources(1, false);
  d.GetPageWithResources(2, false);
  ASSERT_NE(one->resources, nullptr);
  EXPECT_NE(one->resources, two->resources);  // rebuilt as separate objects
  EXPECT_EQ(one->resources->entries.size(), 1u);
}

// Pages that lie alternately before and after 5 MiB of other data, read in page order with their
// contents: the reader goes back and forth across the file, and still reads less than the file.
TEST(Document, PagesFarApartInTheFileCostTheirOwnBytes) {
  // Page i gets the even id 10 + 2i and its stream the odd id 11 + 2i, which leaves id 3 free for
  // the filler.
  constexpr int kPages = 60;
  PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  std::string kids;
  for (int i = 0; i < kPages; ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
  b.AddObject("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " /MediaBox [0 0 600 800] >>",
              2);
  auto addPage = [&b](int i) {
    b.AddObject("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(11 + 2 * i) + " 0 R >>", 10 + 2 * i);
    b.AddStream("", "0 0 m " + std::to_string(i) + " 0 l S", 11 + 2 * i);
  };
  // Even indexes go before the filler and odd ones after it, so pages 1, 2, 3 lie before, after
  // and before it, and reading in page order crosses the gap at every step.
  for (int i = 0; i < kPages; i += 2) addPage(i);
  b.AddStream("", std::string(size_t(5) << 20, ' '), 3);  // named by nothing
  for (int i = 1; i < kPages; i += 2) addPage(i);
  b.SetTrailer("/Root 1 0 R");
  const std::string bytes = b.Build();

  C_PDF_Document d;
  d.Open(WriteTempFile("far-apart.pdf", bytes).c_str(), nullptr);
  ASSERT_EQ(d.pageCount, kPages);
  for (int page = 1; page <= kPages; ++page) {
    const C_PDF_PageNode* node = d.GetPage(page, true);
    ASSERT_NE(node, nullptr);
    const std::string contents(reinterpret_cast<const char*>(node->contents.get()), size_t(node->contentsLength));
    EXPECT_EQ(contents, "0 0 m " + std::to_string(page - 1) + " 0 l S");
  }
  // The 5 MiB filler is longer than the reader's 4 MiB window, so one window cannot cover pages on
  // both sides. Refilling a whole window at each of the 59 crossings would read about 236 MiB,
  // against a file of little more than 5 MiB.
  EXPECT_LT(d.fileReader->BytesRead(), int64_t(bytes.size()));
}

// The share is the number of text-only pages among the first ten, or among all pages if there are
// fewer, divided by the number of pages looked at. The flag is set below 0.3: 1 / 4 = 0.25 sets
// it, while exactly 3 / 10 does not. With no pages there is no share and the flag stays 0.
TEST(Document, ImageBasedWhenFewerThanThreeInTenPagesHoldOnlyText) {
  struct Case {
    int32_t pages;
    std::vector<int32_t> textPages;
    uint8_t expected;
  };
  std::vector<Case> cases = {
      {20, {1, 5}, 1},         // 2 / 10 = 0.2
      {20, {1, 5, 9}, 0},      // 3 / 10 = 0.3
      {20, {1, 5, 11, 12}, 1},  // pages after the tenth do not count
      {4, {2}, 1},             // 1 / 4
      {4, {2, 3}, 0},          // 2 / 4
      {0, {}, 0},              // nothing to test
  };
  for (const Case& c : cases) {
    C_PDF_Document d;
    // No file is opened; the count is set by hand and the callback stands in for looking at the
    // page, answering 1 for a page with only text and 3 for the others.
    d.pageCount = c.pages;
    d.ReloadPages([&](int32_t page) {
      for (int32_t t : c.textPages)
        if (t == page) return 1;
      return 3;
    });
    EXPECT_EQ(d.imageBased, c.expected) << c.pages << " pages, " << c.textPages.size() << " with text";
    // The flag is never cleared.
    d.imageBased = 1;
    // With text on every page the share gives no reason to set the flag, so a 1 afterwards is the
    // value set by hand just before.
    IsImageBasedDocument(d, [](int32_t) { return 1; });
    EXPECT_EQ(d.imageBased, 1);
  }
}

TEST(Document, PageSizesMatchPdfinfoOracle) {
  PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  // The pages test inheritance. Page 1 takes its box and /Rotate 90 from this root. Page 2 has its
  // own CropBox but takes -90 from object 4, which counts as 270. Page 3 has its own MediaBox and
  // /Rotate 540, which comes down to 180.
  b.AddObject("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 /MediaBox [0 0 612 792] /Rotate 90 >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R >>", 3);
  b.AddObject("<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 /Rotate -90 >>", 4);
  b.AddObject("<< /Type /Page /Parent 4 0 R /CropBox [10.5 20.7 600.9 780.2] >>", 5);
  b.AddObject("<< /Type /Page /Parent 4 0 R /MediaBox [0 0 300.4 400.8] /Rotate 540 >>", 6);
  b.SetTrailer("/Root 1 0 R");
  std::string path = WriteTempFile("oracle.pdf", b.Build());
  std::string command = "pdfinfo -f 1 -l 3 -box '" + path + "' 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, p)) out += buffer;
  // The shell exits with a nonzero status when pdfinfo is missing, which skips the test. The same
  // happens if pdfinfo runs but fails on the file.
  if (pclose(p) != 0 || out.empty()) GTEST_SKIP() << "pdfinfo not available";

  C_PDF_Document d;
  d.Open(path.c_str(), nullptr);
  ASSERT_EQ(d.pageCount, 3);
  for (int page = 1; page <= 3; ++page) {
    // pdfinfo right-aligns the page number in a fixed column, so a one-digit number needs one more
    // space before it than a two-digit one.
    std::string key = "Page" + std::string(page < 10 ? "    " : "   ") + std::to_string(page) + " CropBox:";
    size_t at = out.find(key);
    ASSERT_NE(at, std::string::npos) << out;
    double x0, y0, x1, y1;
    ASSERT_EQ(sscanf(out.c_str() + at + key.size(), "%lf %lf %lf %lf", &x0, &y0, &x1, &y1), 4);
    std::string rotKey = "Page" + std::string(page < 10 ? "    " : "   ") + std::to_string(page) + " rot:";
    at = out.find(rotKey);
    ASSERT_NE(at, std::string::npos);
    int rot = atoi(out.c_str() + at + rotKey.size());
    C_PDF_PageNode* node = d.GetPage(page, false);
    ASSERT_NE(node, nullptr);
    // Each edge is cut to an integer before subtracting. Page 2 is 780 - 20 = 760 high, whereas
    // cutting the difference 780.2 - 20.7 = 759.5 would give 759.
    EXPECT_EQ(node->boxWidth, std::abs(int(x1) - int(x0))) << "page " << page;
    EXPECT_EQ(node->boxHeight, std::abs(int(y1) - int(y0))) << "page " << page;
    // Adding 360 after the first remainder brings negative angles into range: -90 becomes 270, and
    // 540 becomes 180.
    EXPECT_EQ(node->rotation, ((rot % 360) + 360) % 360) << "page " << page;
  }
}
