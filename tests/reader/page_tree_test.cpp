/*
 * Builds small PDF files, opens them and checks how the page tree turns Kids into numbered pages.
 * Tree collects the objects, writes the file and opens it in a C_PDF_Document; GetPage then hands
 * out a page node by its number from 1, with contents or resources read when asked for. Covered
 * are inherited boxes and rotation, broken, cyclic and repeating Kids, joined contents, resource
 * records that are copied, shared and released, and randomly damaged files. One test works below
 * the document, through Opened, on the scratch buffers streams are decoded in. Another runs the
 * pdfprobe tool and searches its text output.
 */
#include "reader/page_tree.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/internal_error.h"
#include "content/resources.h"
#include "content/xobject.h"
#include "fixtures/opened_pdf.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "reader/document.h"
#include "reader/exception.h"
#include "content/xobject.h"
#include "reader/page_node.h"

using folio::test::Deflate;
using folio::test::PdfBuilder;
using folio::test::WriteTempFile;

namespace {

// Objects 1 (catalog) and 2 (Pages root: `root` is its inner text) plus the caller's objects.
struct Tree {
  PdfBuilder b;
  // Object numbers are given explicitly, so a body can refer to objects that are added after it.
  explicit Tree(const std::string& root) {
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
    b.AddObject("<< /Type /Pages " + root + " >>", 2);
    b.SetTrailer("/Root 1 0 R");
  }
  Tree& Add(int number, const std::string& body) {
    b.AddObject(body, number);
    return *this;
  }
  Tree& Stream(int number, const std::string& dict, const std::string& data) {
    b.AddStream(dict, data, number);
    return *this;
  }
  // Opens the file in `d`.
  void Open(C_PDF_Document& d, const char* name = "tree.pdf") { d.Open(WriteTempFile(name, b.Build()).c_str(), nullptr); }
};

// An empty result stands for missing, failed and empty contents alike, so the contents test checks
// contentsLength as well.
std::string Text(const C_PDF_PageNode* node) {
  if (!node->contents || node->contentsLength <= 0) return "";
  return std::string(reinterpret_cast<const char*>(node->contents.get()), size_t(node->contentsLength));
}

}  // namespace

TEST(PageTree, BoxesAndRotationAreInheritedAndNormalised) {
  struct Expect {
    int32_t width, height, originX, originY, rotation;
  };
  // Pages are found through Kids: object 11 has no Parent entry and is still page 8. The root's
  // Count of 11 does not limit them; 13 are expected.
  Tree t("/Kids [3 0 R 4 0 R] /Count 11 /MediaBox [0 0 612 792]");
  t.Add(3, "<< /Type /Page /Parent 2 0 R >>")                                       // root's MediaBox
      .Add(4, "<< /Type /Pages /Parent 2 0 R /Rotate 450 /Kids [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 14 0 R 15 0 R 16 0 R 17 0 R 18 0 R] >>")
      .Add(5, "<< /Type /Page /Parent 4 0 R /CropBox [10.5 20.7 600.9 780.2] >>")   // integer parts, then spans
      .Add(6, "<< /Type /Page /Parent 4 0 R /Rotate -90 /MediaBox [100 200 0 0] >>")  // reversed corners: origin 0 0
      .Add(7, "<< /Type /Page /Parent 4 0 R /Rotate 1000 /MediaBox 12 0 R >>")        // box by reference; 280: 0
      .Add(8, "<< /Type /Page /Parent 4 0 R /CropBox [0 0 50] >>")                    // short CropBox: MediaBox
      .Add(9, "<< /Type /Page /Parent 4 0 R /CropBox [0 0 /a 5] /Rotate /x >>")       // names in a box; bad Rotate
      .Add(10, "<< /Parent 4 0 R /MediaBox [1 2 3 4] >>")  // no Type, no Kids, no Count: a page
      .Add(11, "<< /Type /Page /MediaBox [-5.9 -0.5 5.9 0.5] /Rotate -720 >>")
      .Add(12, "[0 0 200 13 0 R]")
      .Add(13, "300")
      // Crop boxes past the media box: only what the two share, nothing when they share nothing.
      .Add(14, "<< /Type /Page /Parent 4 0 R /CropBox [0 0 1687.41 2386.46] >>")
      .Add(15, "<< /Type /Page /Parent 4 0 R /CropBox [300 900 -50 100] >>")
      .Add(16, "<< /Type /Page /Parent 4 0 R /CropBox [700 900 800 1000] >>")
      // Corners in the other order: the origin is the lower-left corner all the same.
      .Add(17, "<< /Type /Page /Parent 4 0 R /CropBox [600.9 780.2 10.5 20.7] >>")
      .Add(18, "<< /Type /Page /Parent 4 0 R /MediaBox [612 792 100 50] /CropBox [600 20 10 700] >>");
  // Rotation is brought into 0 to 359 and kept if it is a quarter turn: 450, inherited from object
  // 4, gives 90, -90 gives 270, -720 gives 0, and 1000 leaves 280, which becomes 0. An unusable
  // Rotate such as /x also gives 0 and not the inherited 90.
  C_PDF_Document d;
  t.Open(d);
  // Box numbers lose their fraction before sizes are taken: 10.5 to 600.9 is 600 - 10 = 590. A
  // crop box is ordered and then cut to the media box: [300 900 -50 100] becomes -50 100 300 900,
  // shares 0 100 300 792 with the media box and gives 300 by 692 at 0 100. One that shares
  // nothing, is short or holds a name leaves the media box in force.
  std::vector<Expect> want = {
      {612, 792, 0, 0, 0},   {590, 760, 10, 20, 90}, {100, 200, 0, 0, 270},  {200, 300, 0, 0, 0},
      {612, 792, 0, 0, 90},  {612, 792, 0, 0, 0},    {2, 2, 1, 2, 90},       {10, 0, -5, 0, 0},
      {612, 792, 0, 0, 90},  {300, 692, 0, 100, 90}, {612, 792, 0, 0, 90},   {590, 760, 10, 20, 90},
      {500, 650, 100, 50, 90},
  };
  // The media box each page keeps beside its page box, corners ordered.
  const int32_t letter[4] = {0, 0, 612, 792};
  // A pair of pointers selects the range constructor, so {letter, letter + 4} is the four numbers
  // of the array.
  const std::vector<std::vector<int32_t>> media = {
      {letter, letter + 4}, {letter, letter + 4}, {0, 0, 100, 200},    {0, 0, 200, 300},
      {letter, letter + 4}, {letter, letter + 4}, {1, 2, 3, 4},        {-5, 0, 5, 0},
      {letter, letter + 4}, {letter, letter + 4}, {letter, letter + 4}, {letter, letter + 4},
      {100, 50, 612, 792},
  };
  ASSERT_EQ(d.pageTree->leafCounter, int32_t(want.size()));
  for (size_t i = 0; i < want.size(); ++i) {
    C_PDF_PageNode* p = d.GetPage(int32_t(i + 1), false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->boxWidth, want[i].width) << "page " << i + 1;
    EXPECT_EQ(p->boxHeight, want[i].height) << "page " << i + 1;
    EXPECT_EQ(p->boxOriginX, want[i].originX) << "page " << i + 1;
    EXPECT_EQ(p->boxOriginY, want[i].originY) << "page " << i + 1;
    EXPECT_EQ(p->rotation, want[i].rotation) << "page " << i + 1;
    EXPECT_EQ(std::vector<int32_t>(p->mediaBox, p->mediaBox + 4), media[i]) << "page " << i + 1;
    EXPECT_EQ(p->leaf, 1);
  }
}

TEST(PageTree, PageWithNoBoxAnywhereIsLetterSized) {
  Tree t("/Kids [3 0 R] /Count 1");
  t.Add(3, "<< /Type /Page >>");
  C_PDF_Document d;
  t.Open(d);
  C_PDF_PageNode* p = d.GetPage(1, false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->boxWidth, 612);
  EXPECT_EQ(p->boxHeight, 792);
}

TEST(PageTree, CountBeyondTheLeavesLeavesLaterPagesMissing) {
  Tree t("/Kids [3 0 R 4 0 R] /Count 3 /MediaBox [0 0 10 10]");
  t.Add(3, "<< /Type /Page >>").Add(4, "<< /Type /Page >>");
  C_PDF_Document d;
  t.Open(d);
  // The tree keeps the root's Count, although two leaves exist. Asking for the third page, or for
  // -1, gives null and not an exception.
  EXPECT_EQ(d.pageTree->pageCount, 3);
  EXPECT_NE(d.pageTree->FindPage(2, false, false), nullptr);
  EXPECT_EQ(d.pageTree->FindPage(3, false, false), nullptr);
  EXPECT_EQ(d.pageTree->FindPage(-1, false, false), nullptr);
}

TEST(PageTree, BrokenKidsAreSkippedAndLaterPagesTakeTheirNumbers) {
  Tree t("/Kids [3 0 R] /Count 6 /MediaBox [0 0 10 10]");
  t.Add(3, "<< /Type /Pages /Kids [4 0 R 5 0 R 99 0 R 6 0 R 7 0 R 8 0 R 9 0 R] >>")
      .Add(4, "<< /Type /Page >>")
      .Add(5, "<< /Type /Page >>")
      .Add(6, "<< >>")        // no entries
      .Add(7, "(a string)")  // no dictionary
      .Add(8, "<< /Type /Page >>")
      .Add(9, "<< /Type /Pages /Kids [10 0 R 11 0 R] >>")
      .Add(10, "<< /Type /Page >>")
      .Add(11, "<< /Type /Pages /Kids [12 0 R] >>")
      .Add(12, "<< /Type /Page /Kids [99 0 R] >>");
  C_PDF_Document d;
  t.Open(d);
  std::vector<int32_t> numbers;
  // GetPage returns null past the last page, which ends the loop.
  for (int32_t i = 1; C_PDF_PageNode* p = d.GetPage(i, false); ++i) numbers.push_back(p->objectNumber);
  // Objects 99, 6 and 7 use up no page number. Object 12 has a Kids entry, but its one reference
  // leads nowhere and its Type is Page, so it counts as a leaf. Count claimed 6 pages; the
  // document's count ends at 5.
  EXPECT_EQ(numbers, (std::vector<int32_t>{4, 5, 8, 10, 12}));
  EXPECT_EQ(d.pageCount, 5);
}

TEST(PageTree, KidsCyclesEnd) {
  // 3 lists itself and its parent; 5 lists 6, which lists 5 again; 7 is a direct dictionary leaf.
  Tree t("/Kids [3 0 R] /Count 4 /MediaBox [0 0 10 10]");
  t.Add(3, "<< /Type /Pages /Kids [4 0 R 3 0 R 2 0 R 5 0 R << /Type /Page /MediaBox [0 0 7 7] >>] >>")
      .Add(4, "<< /Type /Page >>")
      .Add(5, "<< /Type /Pages /Kids [6 0 R] >>")
      .Add(6, "<< /Type /Pages /Kids [5 0 R 8 0 R] >>")
      .Add(8, "<< /Type /Page >>");
  C_PDF_Document d;
  t.Open(d);
  // References back to 2, 3 and 5 add no pages, while 6 is still searched past its repeated entry
  // and yields 8. A leaf written directly in Kids has no object number and reports -1.
  ASSERT_EQ(d.pageTree->leafCounter, 3);
  EXPECT_EQ(d.GetPage(1, false)->objectNumber, 4);
  EXPECT_EQ(d.GetPage(2, false)->objectNumber, 8);
  EXPECT_EQ(d.GetPage(3, false)->objectNumber, -1);
  EXPECT_EQ(d.GetPage(3, false)->boxWidth, 7);
}

TEST(PageTree, TreeThatRepeatsObjectsStopsGrowing) {
  // Every level names the next one twice: 2^40 paths, cut off by the node budget instead.
  Tree t("/Kids [3 0 R] /Count 1 /MediaBox [0 0 10 10]");
  for (int i = 3; i < 43; ++i)
    t.Add(i, "<< /Type /Pages /Kids [" + std::to_string(i + 1) + " 0 R " + std::to_string(i + 1) + " 0 R] >>");
  t.Add(43, "<< /Type /Page >>");
  C_PDF_Document d;
  t.Open(d);
  // A count above 0 shows that some path got down to object 43 before the budget was spent.
  EXPECT_GT(d.pageTree->leafCounter, 0);
  EXPECT_LT(d.pageTree->leafCounter, 2000);
}

TEST(PageTree, KidsGivenByReferenceBelowTheRootGiveNoChildren) {
  Tree t("/Kids 3 0 R /Count 2 /MediaBox [0 0 10 10]");
  t.Add(3, "[4 0 R 5 0 R]")
      .Add(4, "<< /Type /Page >>")
      .Add(5, "<< /Type /Pages /Kids 6 0 R /Count 1 >>")
      .Add(6, "[7 0 R]")
      .Add(7, "<< /Type /Page >>");
  C_PDF_Document d;
  t.Open(d);
  EXPECT_EQ(d.pageTree->leafCounter, 1);  // the root's Kids is resolved, node 5's is not
  EXPECT_EQ(d.GetPage(1, false)->objectNumber, 4);
  EXPECT_EQ(d.pageTree->topNodes.size(), 2u);
  // Node 5 keeps its place among the top nodes, marked as no leaf, and is not mistaken for a page.
  EXPECT_EQ(d.pageTree->topNodes[1]->leaf, 0);
}

TEST(PageTree, ContentsAreDecodedAndJoinedBySingleSpaces) {
  struct Case {
    const char* what;
    std::string contents;  // the page's Contents value
    std::string expected;
    int32_t length;
    uint8_t pending;
  };
  // Parts are joined with one space between them: q and Q give 3 bytes. An empty stream still
  // counts as a part, so its separator remains and the result is a space and Q, 2 bytes, while
  // missing objects, null and numbers leave none behind. A part that cannot be decoded spoils the
  // whole array: length 0, still pending. The same stream alone gives -1 and is no longer pending.
  std::vector<Case> cases = {
      {"two streams", "[20 0 R 21 0 R]", "q Q", 3, 0},
      {"one stream", "20 0 R", "q", 1, 0},
      {"Flate stream", "22 0 R", "BT ET", 5, 0},
      {"array by reference", "30 0 R", "q BT ET Q", 9, 0},
      {"empty stream in an array", "[23 0 R 21 0 R]", " Q", 2, 0},
      {"missing and stray parts", "[99 0 R 20 0 R null 5 21 0 R]", "q Q", 3, 0},
      {"empty array", "[]", "", -1, 1},
      {"unsupported filter in an array", "[20 0 R 24 0 R]", "", 0, 1},
      {"unsupported filter alone", "24 0 R", "", -1, 0},
      {"not a stream", "25 0 R", "", -1, 0},
      {"missing object", "99 0 R", "", -1, 1},
  };
  for (const Case& c : cases) {
    Tree t("/Kids [3 0 R] /Count 1 /MediaBox [0 0 10 10]");
    t.Add(3, "<< /Type /Page /Contents " + c.contents + " >>")
        .Stream(20, "", "q")
        .Stream(21, "", "Q")
        .Stream(22, "/Filter /FlateDecode", Deflate("BT ET"))
        .Stream(23, "", "")
        .Stream(24, "/Filter /NoSuchDecode", "xyz")
        .Add(25, "<< /Length 0 >>")
        .Add(30, "[20 0 R 22 0 R 21 0 R]");
    C_PDF_Document d;
    t.Open(d);
    C_PDF_PageNode* p = d.GetPage(1, false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->contentsPending, 1) << c.what;  // nothing until asked for
    p = d.GetPage(1, true);
    EXPECT_EQ(Text(p), c.expected) << c.what;
    EXPECT_EQ(p->contentsLength, c.length) << c.what;
    EXPECT_EQ(p->contentsPending, c.pending) << c.what;
  }
}

TEST(DecodeStreamTaken, LargeResultsKeepTheirBytesWhileLaterStreamsAreDecoded) {
  // From `takeFrom` bytes on, the scratch buffer a stream was decoded in is handed over: the streams
  // decoded after it (in either scratch buffer, or copied) must get buffers of their own.
  const int32_t takeFrom = 4096;
  // These three sizes are multiples of takeFrom, so length alone would qualify them. The plain one
  // is still not taken, because its stream has no filter and is copied.
  const std::string large1(3 * takeFrom, 'a'), large2(2 * takeFrom, 'b'), plain(2 * takeFrom, 'd');
  PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [] /Count 0 >>", 2);
  b.AddStream("/Filter /FlateDecode", Deflate(large1), 3);
  b.AddStream("/Filter [/FlateDecode /ASCIIHexDecode]", Deflate(folio::test::Hex(reinterpret_cast<const uint8_t*>(large2.data()), large2.size())), 4);  // ends in the second buffer
  b.AddStream("", plain, 5);
  b.AddStream("/Filter /FlateDecode", Deflate("BT ET"), 6);
  b.AddStream("/Filter /NoSuchDecode", "xyz", 7);
  b.SetTrailer("/Root 1 0 R");
  folio::test::Opened f(WriteTempFile("taken.pdf", b.Build()));
  ASSERT_EQ(f.code, 0);
  struct Case {
    int number;
    std::string expected;  // the decoded bytes; "-" for a failure
    bool taken;            // whether the scratch buffer it was decoded in went with it
  } cases[] = {{3, large1, true}, {4, large2, true}, {5, plain, false}, {6, "BT ET", false}, {7, "-", false},
               {3, large1, true}};
  // Results stay here until the loop is over, so a buffer used again by a later stream would show
  // up as changed bytes. The last case decodes object 3 once more, after buffers have been handed
  // over.
  std::vector<C_PDF_DecodedBytes> kept;
  for (const Case& c : cases) {
    std::unique_ptr<C_PDF_Object> stream = f.Load(c.number);
    // Both buffers must exist before their addresses are noted, since one taken in an earlier
    // round has to be replaced.
    EnsureDecodeScratch(DecodeScratch1);
    EnsureDecodeScratch(DecodeScratch2);
    const uint8_t* scratch[2] = {DecodeScratch1, DecodeScratch2};
    C_PDF_DecodedBytes out;
    const int32_t n = DecodeStreamTaken(out, stream.get(), f.store.get(), takeFrom);
    if (c.expected == "-") {
      EXPECT_EQ(n, -1);
      EXPECT_FALSE(out);
      continue;
    }
    ASSERT_EQ(n, int32_t(c.expected.size())) << c.number;
    // A changed address means the old buffer went with the result.
    const bool taken = DecodeScratch1 != scratch[0] || DecodeScratch2 != scratch[1];
    EXPECT_EQ(taken, c.taken) << c.number;
    kept.push_back(std::move(out));
  }
  size_t k = 0;
  for (const Case& c : cases)
    if (c.expected != "-") {
      EXPECT_TRUE(std::string(reinterpret_cast<const char*>(kept[k].get()), c.expected.size()) == c.expected)
          << c.number;
      // Failed cases put nothing in kept, so k moves on for successful ones alone.
      ++k;
    }
}

TEST(PageTree, ResourcesAreCopiedFromTheNearestAncestorOrShared) {
  Tree t("/Kids [3 0 R 4 0 R] /Count 4 /MediaBox [0 0 10 10] /Resources << /ExtGState << /R 9 0 R >> >>");
  t.Add(3, "<< /Type /Page >>")
      .Add(4, "<< /Type /Pages /Kids [5 0 R 6 0 R 7 0 R] /Resources << /ExtGState << /M 9 0 R >> >> >>")
      .Add(5, "<< /Type /Page >>")
      .Add(6, "<< /Type /Page /Resources 8 0 R >>")
      .Add(7, "<< /Type /Page /Resources << >> >>")
      .Add(8, "<< /ExtGState << /Own << /LW 1 >> /Bad 98 0 R >> >>")
      .Add(9, "<< /Type /ExtGState /LW 3 >>");
  C_PDF_Document d;
  t.Open(d);
  C_PDF_PageTree* tree = d.pageTree.get();
  ASSERT_NE(tree->rootResources, nullptr);
  C_PDF_PageNode* p1 = d.GetPage(1, false);
  // Two fields are in play: Resources is the dictionary still to be read, resources the loaded
  // record. Page 1 inherits directly from the root and points at the root's record from the start,
  // so it needs no dictionary of its own.
  EXPECT_EQ(p1->resources, tree->rootResources.get());  // shared from the start
  EXPECT_EQ(p1->Resources, nullptr);
  C_PDF_PageNode* p2 = d.GetPage(2, false);
  EXPECT_EQ(p2->resources, nullptr);  // a copy of the parent's, built when asked for
  ASSERT_NE(p2->Resources, nullptr);

  d.GetPageWithResources(2, false);
  ASSERT_NE(p2->resources, nullptr);
  ASSERT_EQ(p2->resources->entries.size(), 1u);
  EXPECT_EQ(p2->resources->entries[0].name, "M");
  C_PDF_PageNode* p3 = d.GetPageWithResources(3, false);
  ASSERT_EQ(p3->resources->entries.size(), 1u);  // the entry that cannot be read has none
  EXPECT_EQ(p3->resources->entries[0].name, "Own");
  C_PDF_PageNode* p4 = d.GetPageWithResources(4, false);
  // An empty Resources dictionary is still an entry: page 4 gets an empty record and not its
  // parent's M.
  EXPECT_TRUE(p4->resources->entries.empty());
  // One ExtGState object, one record, whoever names it.
  EXPECT_EQ(p2->resources->entries[0].value, tree->rootResources->entries[0].value);

  // Releasing clears the pointers in the page nodes as well, the shared one included; otherwise
  // page 1 would be left pointing at the root's released record.
  tree->ReleaseResources();
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(d.GetPage(i, false)->resources, nullptr);
  EXPECT_EQ(tree->rootResources, nullptr);
  d.GetPageWithResources(1, false);
  ASSERT_NE(p1->resources, nullptr);  // rebuilt from the root's Resources
  EXPECT_EQ(p1->resources->entries[0].name, "R");
  // Every later release frees what was fetched since the one before, and pages fetched again
  // get theirs back.
  for (int round = 0; round < 2; ++round) {
    d.GetPageWithResources(3, false);
    ASSERT_NE(p3->resources, nullptr);
    tree->ReleaseResources();
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(d.GetPage(i, false)->resources, nullptr) << round << " " << i;
  }
}

// A Resources entry that leads nowhere (null, a reference to a missing object or to null) is no
// entry: the node inherits, whether it is a page or a Pages node between the root and its pages.
TEST(PageTree, ResourcesThatLeadNowhereInheritFromTheParent) {
  const char* nowhere[] = {"null", "99 0 R", "8 0 R"};
  for (const char* value : nowhere) {
    SCOPED_TRACE(value);
    Tree t("/Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 10 10] /Resources << /ExtGState << /R 9 0 R >> >>");
    t.Add(3, std::string("<< /Type /Page /Resources ") + value + " >>")
        .Add(4, std::string("<< /Type /Pages /Kids [5 0 R] /Resources ") + value + " >>")
        .Add(5, "<< /Type /Page >>")
        .Add(8, "null")
        .Add(9, "<< /Type /ExtGState /LW 3 >>");
    C_PDF_Document d;
    t.Open(d);
    // Page 1 carries the value itself. Page 2 is object 5, which has no Resources and inherits
    // through object 4, where the value stands. Both must end up with R from the root.
    for (int page : {1, 2}) {
      C_PDF_PageNode* node = d.GetPageWithResources(page, false);
      ASSERT_NE(node, nullptr);
      ASSERT_NE(node->resources, nullptr);
      ASSERT_EQ(node->resources->entries.size(), 1u) << page;
      EXPECT_EQ(node->resources->entries[0].name, "R") << page;
    }
  }
}

// The same seen as text: the page's font is defined by the Pages root only.
TEST(PageTree, TextInAFontOfTheParentSurvivesResourcesThatLeadNowhere) {
  const std::string probe = std::string(FOLIO_BIN_DIR) + "/pdfprobe";
  // The test needs the pdfprobe program in the binary directory and stops here without it.
  ASSERT_TRUE(folio::test::HaveTool(probe));
  Tree t("/Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 100] "
         "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
  t.Add(3, "<< /Type /Page /Resources null /Contents 6 0 R >>")
      .Add(4, "<< /Type /Page /Resources 99 0 R /Contents 6 0 R >>")
      .Stream(6, "", "BT /F1 24 Tf 20 40 Td (Inherited) Tj ET");
  const std::string path = WriteTempFile("nowhere-text.pdf", t.b.Build());
  for (int page : {1, 2}) {
    // Both pages share content stream 6 and differ in their Resources entry alone, so text lost on
    // one page points at that form of the entry.
    const folio::test::ToolResult r = folio::test::RunTool(probe + " text '" + path + "' " + std::to_string(page));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("Inherited"), std::string::npos) << page << ": " << r.output;
  }
}

TEST(PageTree, StandaloneNodeAndXObjectLoading) {
  C_PDF_PageNode node;
  node.InitStandalone();
  EXPECT_EQ(node.pageNumber, -1);
  EXPECT_EQ(node.contentsPending, 1);
  EXPECT_EQ(node.contentsLength, -1);
  EXPECT_EQ(node.objectNumber, -1);
  EXPECT_EQ(node.resources, nullptr);
  // A standalone node was given no document to load from, so the result is null.
  EXPECT_EQ(node.LoadXObject(5, 0), nullptr);

  Tree t("/Kids [3 0 R] /Count 1 /MediaBox [0 0 10 10]");
  t.Add(3, "<< /Type /Page /Resources << /XObject << /X 4 0 R >> >> >>")
      .Stream(4, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "");
  C_PDF_Document d;
  t.Open(d);
  C_PDF_PageNode* p = d.GetPageWithResources(1, false);
  // Read through the document's XObject list: the form the page's resources already loaded.
  C_PDF_ImageRecord* form = p->LoadXObject(4, 0);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->isForm, 1);
  EXPECT_EQ(form->bbox[2], 1.0);
  // A second load returns the same record and not a copy.
  EXPECT_EQ(p->LoadXObject(4, 0), form);
}

TEST(PageTree, MutatedFilesNeverBreakTheReader) {
  // The undamaged file is awkward already: object 4 lists itself and names page 3 a second time,
  // so the edits start from a tree with a cycle and a repeat.
  Tree t("/Kids [3 0 R 4 0 R] /Count 3 /MediaBox [0 0 612 792] /Resources << /ExtGState << /G 9 0 R >> >>");
  t.Add(3, "<< /Type /Page /Contents [5 0 R 6 0 R] /Rotate 90 /CropBox [1 2 300 400] >>")
      .Add(4, "<< /Type /Pages /Kids [7 0 R 3 0 R 4 0 R] /Resources << /ExtGState << /H << /LW 1 >> >> >> >>")
      .Add(7, "<< /Type /Page /Contents 5 0 R /MediaBox [0 0 100 100] >>")
      .Stream(5, "/Filter /FlateDecode", Deflate("q 1 0 0 1 0 0 cm Q"))
      .Stream(6, "", "BT (x) Tj ET")
      .Add(9, "<< /LW 2 /CA 0.5 >>");
  const std::string valid = t.b.Build();
  std::mt19937 random(20261214);
  for (int iteration = 0; iteration < 300; ++iteration) {
    std::string bytes = valid;
    int edits = 1 + int(random() % 6);
    for (int e = 0; e < edits; ++e) {
      size_t at = random() % bytes.size();
      switch (random() % 4) {
        case 0: bytes[at] = char(random()); break;
        case 1: bytes.erase(at, 1 + random() % 8); break;
        case 2: bytes.insert(at, 1, "[]<>/R 0123"[random() % 11]); break;
        // Cuts the file after position at, so one byte or more remains.
        default: bytes.resize(at + 1); break;
      }
      // An erase can take the last bytes; the single % keeps the next remainder from dividing by
      // 0.
      if (bytes.empty()) bytes = "%";
    }
    C_PDF_Document d;
    // Both exception types are accepted for damaged files. What must hold is that pages which do
    // load have a rotation from 0 to 359 and sizes that are not negative.
    try {
      d.Open(WriteTempFile("mutated.pdf", bytes).c_str(), nullptr);
      // At most nine pages are read, which bounds the work if an edit makes the page count large.
      for (int32_t i = 1; i <= d.pageCount && i < 10; ++i) {
        C_PDF_PageNode* p = d.GetPageWithResources(i, true);
        if (!p) break;
        EXPECT_GE(p->rotation, 0);
        EXPECT_LT(p->rotation, 360);
        EXPECT_GE(p->boxWidth, 0);
        EXPECT_GE(p->boxHeight, 0);
      }
      // Purging after resources were loaded exercises their release on damaged trees as well.
      d.PurgeResources(true);
    } catch (const C_PDF_Exception&) {
    } catch (const C_InternalError&) {
    }
  }
}
