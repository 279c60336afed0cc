// The reader on files written to hurt it and on damaged files: every chain ends, no number
// overflows, work stays in proportion to the file, and damaged files open as last saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "fixtures/hostile_pdfs.h"
#include "fixtures/hostile_reader_pdfs.h"
#include "fixtures/opened_pdf.h"
#include "fixtures/pdf_builder.h"
#include "reader/annotation.h"
#include "reader/decode_stream.h"
#include "reader/document.h"
#include "reader/exception.h"
#include "reader/page_node.h"
#include "reader/xref.h"

using folio::test::Opened;
using folio::test::PdfBuilder;
using folio::test::WriteTempFile;
namespace fx = folio::test;

namespace {

// A byte source over a string with a small window that counts how often it has to load one: a
// scan that reads the file again and again shows as window loads far beyond size / window.
class CountingSource : public C_PDF_ByteSource {
 public:
  static constexpr int32_t kWindow = 4096;
  explicit CountingSource(std::string bytes) : bytes_(std::move(bytes)) { length = int32_t(bytes_.size()); }
  int64_t loads = 0;
  int64_t LoadsForOnePass() const { return length / kWindow + 1; }

 private:
  bool Fetch(uint8_t& out, int32_t position) override {
    if (position < 0 || position >= length) return false;
    ++loads;
    windowStart_ = position / kWindow * kWindow;
    windowEnd_ = std::min(length, windowStart_ + kWindow);
    window_ = reinterpret_cast<const uint8_t*>(bytes_.data()) + windowStart_;
    out = window_[position - windowStart_];
    return true;
  }
  std::string bytes_;
};

// The reader's pieces over a counting source.
struct Counted {
  CountingSource source;
  C_PDF_Lexer lexer{&source};
  std::unique_ptr<C_PDF_Trailer> trailer;
  std::unique_ptr<C_PDF_XRef> xref;
  std::unique_ptr<C_PDF_ObjectStore> store;
  explicit Counted(std::string bytes) : source(std::move(bytes)) {
    trailer = std::make_unique<C_PDF_Trailer>(&lexer);
    xref = std::make_unique<C_PDF_XRef>(trailer.get());
    store = std::make_unique<C_PDF_ObjectStore>(xref.get(), &lexer, nullptr);
  }
  ~Counted() { FreeDecodeScratch(); }
};

// Page 1's joined contents through the whole document, or "<open failed N>".
std::string PageContents(const std::string& name, const std::string& bytes) {
  C_PDF_Document d;
  try {
    d.Open(WriteTempFile(name, bytes).c_str(), nullptr);
  } catch (const C_PDF_Exception& e) {
    FreeDecodeScratch();
    return "<open failed " + std::to_string(e.code) + ">";
  }
  C_PDF_PageNode* page = d.GetPage(1, true);
  std::string out = page && page->contents ? std::string(reinterpret_cast<char*>(page->contents.get()),
                                                         size_t(std::max(page->contentsLength, 0)))
                                           : "<no contents>";
  d.Close();
  FreeDecodeScratch();
  return out;
}

std::string ReplaceStartxref(std::string file, const std::string& value) {
  size_t at = file.rfind("startxref\n") + 10;
  return file.replace(at, file.find('\n', at) - at, value);
}

}  // namespace

TEST(HostileXRef, LongPrevChainsOfBothKindsEndAtTheSectionBound) {
  // 50,000 links: one stack frame per link would overflow the stack.
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {{"classic", fx::ClassicPrevChain(50000)}, {"streams", fx::StreamPrevChain(50000)}};
  for (Case& c : cases) {
    Opened f(WriteTempFile(std::string("chain-") + c.name + ".pdf", c.file));
    ASSERT_EQ(f.code, 0) << c.name;
    EXPECT_LE(f.xref->SectionsRead(), C_PDF_XRef::kMaxSections) << c.name;
    // The document's own table lies past the bound: its objects come from the object scan.
    EXPECT_EQ(f.Decoded(4), "BT (chain) Tj ET") << c.name;
  }
}

TEST(HostileXRef, NumbersAtTheEdgeOfTheIntRangeDoNotOverflow) {
  const std::string plain = fx::OnePagePdf("BT (edge) Tj ET");
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"startxref INT_MAX", ReplaceStartxref(plain, "2147483647")},
      {"startxref past INT_MAX", ReplaceStartxref(plain, "99999999999")},
      {"startxref INT_MIN", ReplaceStartxref(plain, "-2147483648")},
      {"subsection at INT_MAX", [&] {
         std::string f = plain;
         return f.insert(f.rfind("trailer"), "2147483647 3\n0000000009 00000 n \n0000000009 00000 n \n");
       }()},
      {"Prev INT_MAX", [&] {
         std::string f = plain;
         return f.insert(f.rfind(">>\nstartxref"), " /Prev 2147483647 ");
       }()},
  };
  for (Case& c : cases) EXPECT_EQ(PageContents("edge.pdf", c.file), "BT (edge) Tj ET") << c.name;

  // An xref stream whose Index starts at the largest object number: rows past it name no object.
  Opened f(WriteTempFile("index-max.pdf", fx::HostilePdfs()[10].second));
  ASSERT_EQ(f.code, 0);
  ASSERT_NE(f.xref->Find(2147483647, 0), nullptr);
  EXPECT_EQ(f.xref->Find(2147483647, 0)->objectStream, 0);
}

TEST(HostileStore, LengthChainsAndDeepTreesEndAsBadData) {
  // Each stream's Length names the next stream: loading one follows the chain no deeper than the
  // store's bound and measures the length instead.
  Opened f(WriteTempFile("length-chain.pdf", fx::LengthChain(50000)));
  ASSERT_EQ(f.code, 0);
  // A measured length runs from the data's first byte to "endstream", line end included.
  EXPECT_EQ(f.Decoded(4), "BT (length chain) Tj ET\n");
  EXPECT_EQ(f.Decoded(5), "abc\n");

  // Page-tree and form-field chains as deep: the document opens, the over-deep branch is dropped.
  for (const std::string& file : {fx::KidsChain(50000), fx::NestedFormFields(50000)}) {
    C_PDF_Document d;
    EXPECT_NO_THROW(d.Open(WriteTempFile("deep.pdf", file).c_str(), nullptr));
    d.Close();
    FreeDecodeScratch();
  }
}

// An object stream inflates a few kilobytes into a megabyte of "[": its object holds no more
// arrays than the lexer's nesting bound (it used to hold one for every two brackets), and the page
// around it still reads.
TEST(HostileStore, ObjectsInObjectStreamsEndAtTheNestingBound) {
  Opened f(WriteTempFile("objstm-array.pdf", fx::ObjectStreamArray("[", 1 << 20)));
  ASSERT_EQ(f.code, 0);
  std::unique_ptr<C_PDF_Object> o = f.Load(5);
  int arrays = 0;
  for (const C_PDF_Object* a = o.get(); a && a->type == kPdfArray; a = a->child.get()) {
    ++arrays;
    EXPECT_FALSE(a->next);
  }
  EXPECT_EQ(arrays, C_PDF_Lexer::kMaxNesting);
  EXPECT_EQ(f.Decoded(4), "BT (nested) Tj ET");
}

TEST(HostileFilters, StageCountAndBytesAcrossStagesAreBounded) {
  struct Case {
    int stages;
    int32_t expected;  // decoded length, -1 for failure
  } cases[] = {
      {3, 4 * 64 * 64 * 64},  // "\x81\x81" twice grows 64-fold per stage: a legitimate chain
      {20, -1},               // would rewrite a whole scratch buffer at every stage past the fifth
      {1000, -1},             // more stages than any real file uses
  };
  for (const Case& c : cases) {
    Opened f(WriteTempFile("rl.pdf", fx::RunLengthStages(c.stages)));
    ASSERT_EQ(f.code, 0);
    std::unique_ptr<C_PDF_Object> stream = f.Load(4);
    uint8_t* data = nullptr;
    int32_t n = DecodeStream(&data, stream.get(), f.store.get(), 0);
    std::unique_ptr<uint8_t[]> owned(data);
    EXPECT_EQ(n, c.expected) << c.stages;
    if (n > 0) {
      EXPECT_TRUE(std::all_of(data, data + n, [](uint8_t b) { return b == 0x81; }));
    }
  }
}

TEST(HostileRepair, ScanReadsTheFileAFewTimesWhateverHeadersItHolds) {
  // 20,000 false headers right after "(": a header read that opened a string would read to the
  // end of the file once per header.
  Counted c(fx::RepairScanStrings(20000));
  EXPECT_TRUE(c.xref->rebuilt);
  EXPECT_LE(c.source.loads, 12 * c.source.LoadsForOnePass());
  std::unique_ptr<C_PDF_Object> root = c.store->ResolveOwned(c.trailer->Root);
  EXPECT_TRUE(root->IsDictionary());
}

TEST(HostileStore, StreamsWithoutEndstreamSearchEachByteOnce) {
  const std::string file = fx::StreamsWithoutEnd(3000);
  Opened f(WriteTempFile("unended.pdf", file));
  ASSERT_EQ(f.code, 0);
  for (int n = 100; n < 3100; ++n) EXPECT_EQ(f.Load(n)->type, kPdfStream) << n;
  EXPECT_LE(f.store->EndstreamSearchBytes(), 2 * int64_t(file.size()));
}

TEST(HostileAnnotations, DirectLinksAreReadWithoutCopyingTheirSiblings) {
  C_PDF_Document d;
  d.Open(WriteTempFile("links.pdf", fx::DirectLinks(2000)).c_str(), nullptr);
  C_PDF_PageNode* page = d.GetPageWithResources(1, false);
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->annotations, nullptr);
  ASSERT_EQ(page->annotations->linkCount, 2000);
  EXPECT_EQ(page->annotations->GetLinkUri(1999), "http://example.com/page/1999");
  // Each record holds its own dictionary only: a copy that took the elements after it along would
  // make the list cost the square of its length.
  for (const auto& [key, link] : page->annotations->links) ASSERT_EQ(link->dictionary->next, nullptr) << key;
  d.Close();
  FreeDecodeScratch();
}

TEST(DamagedFiles, OpenAsLastSaved) {
  struct Case {
    const char* name;
    std::string file;
    std::string contents;
  } cases[] = {
      {"classic update over a stream-indexed file", fx::UpdateOverXRefStream(), "BT (after the update) Tj ET"},
      {"stream update over a classic file", fx::StreamUpdateOverClassic(), "BT (after the update) Tj ET"},
      {"page listed only by XRefStm", fx::HybridFile(), "BT (hybrid) Tj ET"},
  };
  for (Case& c : cases) EXPECT_EQ(PageContents("saved.pdf", c.file), c.contents) << c.name;
}

TEST(DamagedFiles, DamageGoesToTheRepairScanInsteadOfRefusing) {
  const std::string plain = fx::OnePagePdf("BT (intact) Tj ET");
  // Every table offset moved 5 bytes off its object.
  std::string shifted = plain;
  for (size_t at = shifted.find(" 00000 n"); at != std::string::npos; at = shifted.find(" 00000 n", at + 1)) {
    int offset = std::stoi(shifted.substr(at - 10, 10));
    char row[16];
    std::snprintf(row, sizeof row, "%010d", offset + 5);
    shifted.replace(at - 10, 10, row);
  }
  // The root names a page rather than a page tree; a page tree without Count.
  std::string pageRoot = plain;
  pageRoot.replace(pageRoot.find("/Pages 2 0 R"), 12, "/Pages 3 0 R");
  std::string noCount = plain;
  noCount.replace(noCount.find(" /Count 1"), 9, "");
  // The form dictionary has a key that is not a name: the form is unreadable, the page is not.
  PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>");
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
  b.AddStream("", "BT (intact) Tj ET");
  b.AddObject("<< /Fields [] 1 2 >>");
  b.SetTrailer("/Root 1 0 R");
  const std::string badKey = b.Build();
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"startxref past the end", ReplaceStartxref(plain, "999999")},
      {"entries point at the wrong objects", shifted},
      {"no section at startxref and no trailer keyword", [&] {
         std::string f = ReplaceStartxref(plain, "9");
         return f.replace(f.rfind("trailer"), 7, "       ");
       }()},
      {"root is a page", pageRoot},
      {"page tree without Count", noCount},
      {"dictionary key that is not a name", badKey},
  };
  for (Case& c : cases) EXPECT_EQ(PageContents("damaged.pdf", c.file), "BT (intact) Tj ET") << c.name;
}
