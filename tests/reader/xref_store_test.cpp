// Cross-reference, repair, object store and the stream filter chain on files made here.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/internal_error.h"
#include "fixtures/hostile_reader_pdfs.h"
#include "fixtures/opened_pdf.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "reader/decode_stream.h"
#include "reader/exception.h"
#include "reader/object_store.h"
#include "reader/xref.h"

using folio::test::Deflate;
using folio::test::Opened;
using folio::test::PdfBuilder;
using folio::test::ReadFile;
using folio::test::RunTool;
using folio::test::WriteTempFile;

namespace {

std::string Write(const std::string& name, const std::string& bytes) { return WriteTempFile(name, bytes); }

// A small document with a few streams of different filters.
PdfBuilder Sample() {
  PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R /Extra [5 0 R 6 0 R] >>");
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
  b.AddStream("/Filter /FlateDecode", Deflate("BT /F1 12 Tf (Hello) Tj ET"));
  b.AddStream("/Filter /ASCIIHexDecode", "48 65 6C6C 6F>");
  b.AddStream("", "plain bytes");
  b.SetTrailer("/Root 1 0 R");
  return b;
}

}  // namespace

TEST(XRef, ClassicFileReadsItsSectionWithoutScanning) {
  Opened f(Write("classic.pdf", Sample().Build()));
  EXPECT_FALSE(f.xref->rebuilt);
  ASSERT_NE(f.trailer->Root, nullptr);
  EXPECT_EQ(f.trailer->Root->number, 1);
  EXPECT_EQ(f.Decoded(4), "BT /F1 12 Tf (Hello) Tj ET");
  EXPECT_EQ(f.Decoded(5), "Hello");
  EXPECT_EQ(f.Decoded(6), "plain bytes");
  EXPECT_TRUE(f.Load(1)->IsDictionary());
  EXPECT_EQ(f.Load(1)->number, 1);
  EXPECT_THROW(f.Load(99), C_PDF_Exception);
  EXPECT_EQ(f.code, 0);
}

TEST(XRef, BadStartxrefRepairsByScanningAndTakesRootFromTheLastTrailer) {
  std::string file = Sample().Build();
  // Point startxref into the middle of an object, and add an older trailer earlier in the file.
  size_t at = file.rfind("startxref\n") + 10;
  file.replace(at, file.find('\n', at) - at, "20");
  file.insert(file.find("1 0 obj"), "trailer << /Root 2 0 R >>\n");
  Opened f(Write("repair.pdf", file));
  EXPECT_TRUE(f.xref->rebuilt);
  ASSERT_NE(f.trailer->Root, nullptr);
  EXPECT_EQ(f.trailer->Root->number, 1);  // the last "trailer" of the file wins
  EXPECT_EQ(f.xref->TrailerCount(), 2);
  EXPECT_EQ(f.Decoded(4), "BT /F1 12 Tf (Hello) Tj ET");
}

TEST(XRef, ScanTakesTheLaterOfTwoDefinitions) {
  PdfBuilder b = Sample();
  std::string file = b.Build();
  // Break the section, then define object 6 a second time after the first one: the later
  // definition is the one an update wrote.
  size_t at = file.rfind("startxref\n") + 10;
  file.replace(at, file.find('\n', at) - at, "20");
  file.insert(file.find("xref\n0 "), "6 0 obj\n<< /Length 5 >>\nstream\nnewer\nendstream\nendobj\n");
  Opened f(Write("duplicate.pdf", file));
  EXPECT_TRUE(f.xref->rebuilt);
  EXPECT_EQ(f.Decoded(6), "newer");
}

TEST(XRef, HeaderPrecededByLineEndGivesOffsetOfTheNumber) {
  std::string file = "%PDF-1.4\n12 0 obj\n(twelve)\nendobj\ntrailer << /Root 12 0 R >>\nstartxref\n3\n%%EOF\n";
  Opened f(Write("header.pdf", file));
  const C_PDF_XRefEntry* e = f.xref->Find(12, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->offset, 9);
  EXPECT_EQ(f.Load(12)->text, "twelve");
}

TEST(XRef, XRefStreamIndexPairsNumberItsSubsections) {
  // Eight rows, all type 2 (object stream 30, index = row); Index [0 5 20 3] numbers them 0..4 and
  // 20..22.
  std::string rows;
  for (int i = 0; i < 8; ++i) rows += std::string{char(2), char(0), char(30), char(i)};
  std::string file = "%PDF-1.5\n";
  size_t xrefAt = file.size();
  file += "40 0 obj\n<< /Type /XRef /Size 41 /W [1 2 1] /Index [0 5 20 3] /Root 1 0 R /Length 32 >>\nstream\n" +
          rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
  Opened f(Write("xrefstream.pdf", file));
  ASSERT_NE(f.trailer->Root, nullptr);
  const int numbers[8] = {0, 1, 2, 3, 4, 20, 21, 22};
  for (int row = 0; row < 8; ++row) {
    const C_PDF_XRefEntry* e = f.xref->Find(numbers[row], 0);
    ASSERT_NE(e, nullptr) << numbers[row];
    EXPECT_EQ(e->objectStream, 30);
    EXPECT_EQ(e->offset, row);
  }
  EXPECT_EQ(f.xref->Find(5, 0), nullptr);
}

TEST(XRef, HostileXRefStreamsEnd) {
  struct Case {
    const char* name;
    std::string dict;
    std::string rows;
  } cases[] = {
      {"widths sum to zero", "/W [0 0 0]", "abcdef"},
      {"short W", "/W [1]", std::string("\x02\x02\x02", 3)},
      {"no W", "", "xx"},
      {"wide fields", "/W [9 9 9]", std::string(27, '\xFF')},
      {"negative widths", "/W [-1 -5 2]", "abcd"},
      {"Prev to itself", "/W [1 1 1] /Prev 9", "\x02\x01\x01"},
  };
  for (const Case& c : cases) {
    std::string file = "%PDF-1.5\n";
    size_t at = file.size();
    file += "5 0 obj\n<< /Type /XRef /Root 1 0 R " + c.dict + " /Length " + std::to_string(c.rows.size()) +
            " >>\nstream\n" + c.rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    Opened f(Write("hostile-xref.pdf", file));
    EXPECT_NE(f.trailer->Root, nullptr) << c.name;
  }
}

TEST(XRef, PrevCycleOfClassicSectionsEnds) {
  std::string file = Sample().Build();
  size_t xref = file.rfind("xref\n0 ");
  size_t trailer = file.rfind("trailer\n<<");
  file.insert(trailer + 10, " /Prev " + std::to_string(xref) + " ");
  Opened f(Write("prevcycle.pdf", file));
  EXPECT_EQ(f.Decoded(5), "Hello");
}

TEST(XRef, TrailersBeyondTheSlotsAreDropped) {
  std::string file = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  for (int i = 0; i < 3000; ++i) file += " trailer << /Root 1 0 R /N " + std::to_string(i) + " >>\n";
  file += "startxref\n999999\n%%EOF\n";
  file.replace(file.rfind("999999"), 6, "000020");  // garbage inside the file: repaired
  Opened f(Write("many-trailers.pdf", file));
  EXPECT_EQ(f.xref->TrailerCount(), C_PDF_XRef::kTrailerSlots);
  EXPECT_EQ(f.trailer->Root->number, 1);
}

TEST(XRef, NoTrailerAndNoStartxrefFailsWithCode2) {
  EXPECT_EQ(Opened(Write("none.pdf", "%PDF-1.4\n1 0 obj << >> endobj\n")).code, 2);
  std::string file = Sample().Build();
  file.replace(file.rfind("startxref\n") + 10, 1, "99999999");
  Opened beyond(Write("beyond.pdf", file));  // a section offset beyond the end of the file is repaired
  EXPECT_EQ(beyond.code, 0);
  EXPECT_TRUE(beyond.xref->rebuilt);
  EXPECT_EQ(beyond.Decoded(5), "Hello");
}

TEST(ObjectStore, StreamLengthIsCheckedAgainstEndstream) {
  struct Case {
    const char* name;
    std::string declared;
    std::string afterKeyword;  // line end after "stream"
    std::string expected;
  } cases[] = {
      {"right length, LF", "10", "\n", "0123456789"},
      {"right length, CR LF", "10", "\r\n", "0123456789"},
      {"right length, lone CR", "10", "\r", "0123456789"},
      {"length 0 is measured", "0", "\n", "0123456789\n"},
      {"missing length is measured", "", "\n", "0123456789\n"},
      {"4 short of the distance stands", "9", "\n", "012345678"},
      {"2 over stands", "11", "\n", "0123456789\n"},
      {"huge length is measured", "99999999", "\n", "0123456789\n"},
      {"negative length is measured", "-5", "\n", "0123456789\n"},
  };
  for (const Case& c : cases) {
    PdfBuilder b;
    b.AddObject("<< /Type /Catalog >>");
    std::string length = c.declared.empty() ? "" : "/Length " + c.declared;
    b.AddObject("<< " + length + " >>\nstream" + c.afterKeyword + "0123456789\nendstream");
    b.SetTrailer("/Root 1 0 R");
    Opened f(Write("length.pdf", b.Build()));
    EXPECT_EQ(f.Decoded(2), c.expected) << c.name;
  }
}

TEST(ObjectStore, LengthThatCannotBeLoadedIsMeasured) {
  // A Length that refers to its own stream, or to no object at all, is measured to "endstream".
  for (const char* length : {"2 0 R", "9 0 R"}) {
    PdfBuilder b;
    b.AddObject("<< /Type /Catalog >>");
    b.AddObject(std::string("<< /Length ") + length + " >>\nstream\nabc\nendstream");
    b.SetTrailer("/Root 1 0 R");
    Opened f(Write("selflength.pdf", b.Build()));
    EXPECT_EQ(f.Decoded(2), "abc\n") << length;
  }
}

TEST(ObjectStore, GenerationMismatchFailsWithCode1) {
  std::string file = Sample().Build();
  file.replace(file.find("3 0 obj"), 7, "3 1 obj");
  Opened f(Write("generation.pdf", file));
  try {
    f.Load(3);
    ADD_FAILURE();
  } catch (const C_PDF_Exception& e) {
    EXPECT_EQ(e.code, 1);
  }
}

// Object stream 10 holds 7 (a), 8 (b) and 9 (c); the cross-reference stream (W [1 1 1]) states an
// index for each object. A pair that holds another object than the one asked for is not taken: the
// object is looked up by its number in the stream's table, and one the stream does not hold is
// missing.
TEST(ObjectStore, ObjectStreamPairsAreCheckedAgainstTheNumberAskedFor) {
  const std::string table = "7 0 8 4 9 8 ";
  const std::string packed = table + "(a) (b) (c)";
  std::string file = "%PDF-1.5\n";
  const size_t catalogAt = file.size();
  file += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  const size_t streamAt = file.size();
  file += "10 0 obj\n<< /Type /ObjStm /N 3 /First " + std::to_string(table.size()) + " /Length " +
          std::to_string(packed.size()) + " >>\nstream\n" + packed + "\nendstream\nendobj\n";
  // Stated indexes: 7 right (0), 8 the slot of 9 (2), 9 past the table (200), 6 and 5 slots of
  // objects the stream holds though it holds neither 6 nor 5.
  const int stated[12] = {-1, -1, -1, -1, -1, 1, 0, 0, 2, 200, -1, -1};
  std::string rows;
  for (int n = 0; n < 12; ++n) {
    if (n == 1) rows += std::string{char(1), char(catalogAt), char(0)};
    else if (n == 10) rows += std::string{char(1), char(streamAt), char(0)};
    else if (stated[n] >= 0) rows += std::string{char(2), char(10), char(stated[n])};
    else rows += std::string(3, '\0');
  }
  const size_t xrefAt = file.size();
  rows[11 * 3] = char(1), rows[11 * 3 + 1] = char(xrefAt);
  file += "11 0 obj\n<< /Type /XRef /Size 12 /W [1 1 1] /Root 1 0 R /Length " + std::to_string(rows.size()) +
          " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
  ASSERT_LT(xrefAt, 256u);
  Opened f(Write("objstm-pairs.pdf", file));
  ASSERT_EQ(f.code, 0);
  const std::pair<int, const char*> found[] = {{7, "a"}, {8, "b"}, {9, "c"}, {7, "a"}};
  for (const auto& [number, text] : found) {
    std::unique_ptr<C_PDF_Object> o = f.Load(number);
    EXPECT_EQ(o->type, kPdfString) << number;
    EXPECT_STREQ(o->Text(), text) << number;
    EXPECT_EQ(o->number, number);
  }
  for (int number : {5, 6}) {
    try {
      f.Load(number);
      ADD_FAILURE() << number << " loaded";
    } catch (const C_PDF_Exception& e) {
      EXPECT_EQ(e.code, 1) << number;
    }
  }
}

// More objects in one object stream than a two-byte index counts: every stated index past 65,535
// has wrapped, and the objects are still the ones asked for.
TEST(ObjectStore, WrappedObjectStreamIndexesFindTheirObjects) {
  Opened f(Write("objstm-wrapped.pdf", folio::test::WrappedObjectStreamIndex("words", 65536 + 12)));
  ASSERT_EQ(f.code, 0);
  C_PDF_Object* value = nullptr;
  std::unique_ptr<C_PDF_Object> catalog = f.Load(1);
  ASSERT_TRUE(catalog->Lookup("Type", value) && value);
  EXPECT_TRUE(value->IsName("Catalog"));
  std::unique_ptr<C_PDF_Object> page = f.Load(3);
  ASSERT_TRUE(page->Lookup("Type", value) && value);
  EXPECT_TRUE(value->IsName("Page"));
  // The filler whose pair the catalog's wrapped index names, and the last filler, are themselves.
  EXPECT_EQ(f.Load(8 + 12)->ToInteger(), 0);
  EXPECT_EQ(f.Load(8 + 65536 + 11)->type, kPdfNumber);
}

TEST(ObjectStore, ResolvingADirectElementCopiesItAndItsFollowers) {
  Opened f(Write("direct.pdf", Sample().Build()));
  auto kids = f.Load(2);
  C_PDF_Object* array;
  ASSERT_TRUE(kids->Lookup("Kids", array));
  std::unique_ptr<C_PDF_Object> copy(f.store->Resolve(array));
  EXPECT_NE(copy.get(), array);
  EXPECT_EQ(copy->type, kPdfArray);
  EXPECT_EQ(copy->child->type, kPdfReference);
}

TEST(DecodeStream, FilterNamesArraysAndParameters) {
  const std::string text = "BT /F1 12 Tf 72 712 Td (A filter chain) Tj ET";
  // Predictor 12, Colors 1, Columns 4: rows of a tag byte and 4 bytes.
  const std::string png = std::string("\x02", 1) + "abcd" + std::string("\x00", 1) + "efgh" + "zz";
  struct Case {
    const char* name;
    std::string dict;
    std::string data;
    std::string expected;
  } cases[] = {
      {"no filter", "", "raw", "raw"},
      {"empty filter array", "/Filter []", "raw", "raw"},
      {"abbreviation", "/Filter /Fl", Deflate(text), text},
      {"other letter case", "/Filter /flatedecode", Deflate(text), "<failed>"},
      {"unknown sole filter", "/Filter /Nope", "raw", "<failed>"},
      {"unknown in array", "/Filter [/AHx /Nope]", "41>", "<failed>"},
      {"filter that is a number", "/Filter 5", "raw", "<failed>"},
      {"damaged flate", "/Filter /FlateDecode", "not zlib", "<failed>"},
      {"predictor on the flate stage of an array", "/Filter [/AHx /Fl] /DecodeParms [null << /Predictor 12 /Columns 4 >>]",
       "", "abcdefgh"},
      {"parameter dictionary with an array of filters gives no predictor",
       "/Filter [/AHx /Fl] /DecodeParms << /Predictor 12 /Columns 4 >>", "", png},
      {"indirect sole parameters are followed", "/Filter /Fl /DecodeParms 3 0 R", Deflate(png), "abcdefgh"},
      {"indirect parameters in an array are followed", "/Filter [/Fl] /DecodeParms [3 0 R]", Deflate(png), "abcdefgh"},
      {"five stages", "/Filter [/AHx /AHx /AHx /AHx /RL]", "", "xyz"},
  };
  auto hex = [](const std::string& s) {
    static const char* d = "0123456789ABCDEF";
    std::string h;
    for (unsigned char c : s) h += {d[c >> 4], d[c & 15]};
    return h + ">";
  };
  // Fill the data of the chained cases.
  cases[8].data = hex(Deflate(png));
  cases[9].data = hex(Deflate(png));
  cases[12].data = hex(hex(hex(hex(std::string("\x02xyz\x80", 5)))));
  // Predictor 12 rows: "abcd" with Up from zeros stays, "efgh" with None stays.
  for (const Case& c : cases) {
    PdfBuilder b;
    b.AddObject("<< /Type /Catalog >>");
    b.AddStream(c.dict, c.data);
    b.AddObject("<< /Predictor 12 /Columns 4 >>");
    b.SetTrailer("/Root 1 0 R");
    Opened f(Write("filters.pdf", b.Build()));
    EXPECT_EQ(f.Decoded(2), c.expected) << c.name;
  }
}

TEST(DecodeStream, NullStreamIsInternalError17) {
  try {
    uint8_t* out = nullptr;
    DecodeStream(&out, nullptr, nullptr, 0);
    ADD_FAILURE();
  } catch (const C_InternalError& e) {
    EXPECT_EQ(e.number, 17);
  }
}

TEST(DecodeStream, DecompressionBombFailsWithinTheScratchCapacity) {
  // 200 MiB of zeros inflate past the 150 MiB scratch buffer: the stage fails as a Flate failure.
  std::string zeros(size_t(200) << 20, '\0');
  std::string bomb = Deflate(zeros);
  zeros.clear();
  zeros.shrink_to_fit();
  PdfBuilder b;
  b.AddObject("<< /Type /Catalog >>");
  b.AddStream("/Filter /FlateDecode", bomb);
  b.SetTrailer("/Root 1 0 R");
  Opened f(Write("bomb.pdf", b.Build()));
  EXPECT_EQ(f.Decoded(2), "<failed>");
}

TEST(DecodeStream, InlineImageUsesTheSameChain) {
  Opened f(Write("inline.pdf", Sample().Build()));
  auto filter = std::make_unique<C_PDF_Object>();
  filter->type = kPdfName;
  filter->SetText("AHx");
  const char hex[] = "414243>";
  uint8_t* data = new uint8_t[sizeof hex - 1];
  std::copy(hex, hex + sizeof hex - 1, data);
  uint8_t* out = nullptr;
  int32_t n = DecodeInlineImage(f.store.get(), &out, data, int32_t(sizeof hex - 1), filter.release(), nullptr);
  std::unique_ptr<uint8_t[]> owned(out);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "ABC");
}

// qpdf rewrites the sample with object streams, a cross-reference stream, as QDF and linearized;
// every stream must decode to what qpdf itself decodes.
TEST(XRefOracle, QpdfVariantsDecodeLikeQpdf) {
  if (!folio::test::HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  std::string source = Write("oracle-source.pdf", Sample().Build());
  const char* variants[] = {"--object-streams=generate", "--qdf", "--linearize",
                            "--object-streams=generate --compress-streams=y --linearize"};
  for (const char* v : variants) {
    std::string out = source + ".variant.pdf";
    ASSERT_EQ(RunTool(std::string("qpdf ") + v + " '" + source + "' '" + out + "'").status, 0) << v;
    Opened f(out);
    int streams = 0;
    for (const C_PDF_XRefEntry& e : std::vector<C_PDF_XRefEntry>(f.xref->Entries())) {
      std::unique_ptr<C_PDF_Object> obj;
      try {
        obj = f.Load(e.number, e.generation);
      } catch (const C_PDF_Exception&) {
        continue;  // an entry the scan made from bytes that are no object header
      }
      if (obj->type != kPdfStream) continue;
      C_PDF_Object* type;
      if (obj->Lookup("Type", type) && type && (type->IsName("XRef") || type->IsName("ObjStm"))) continue;
      auto want = RunTool("qpdf --show-object=" + std::to_string(e.number) + "," + std::to_string(e.generation) +
                          " --filtered-stream-data '" + out + "' 2>/dev/null");
      EXPECT_EQ(f.Decoded(e.number), want.output) << v << " object " << e.number;
      ++streams;
    }
    EXPECT_GE(streams, 3) << v;
    // The catalog, which qpdf may put in an object stream, resolves too.
    ASSERT_NE(f.trailer->Root, nullptr) << v;
    EXPECT_TRUE(f.store->ResolveOwned(f.trailer->Root)->IsDictionary()) << v;
  }
}

TEST(XRef, RandomDamageNeverCrashes) {
  std::string base = Sample().Build();
  uint32_t seed = 99;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int iter = 0; iter < 300; ++iter) {
    std::string s = base;
    int edits = 1 + int(next() % 6);
    for (int k = 0; k < edits; ++k) {
      size_t at = next() % s.size();
      switch (next() % 3) {
        case 0: s[at] = "0123456789 <>[]/()RobjxreftrailerstartxrefPrevW\n"[next() % 49]; break;
        case 1: s.erase(at, 1 + next() % 20); break;
        default: s.insert(at, std::string(1 + next() % 3, char(next() % 256))); break;
      }
      if (s.empty()) s = "x";
    }
    {
      Opened f(Write("damaged.pdf", s));
      if (f.code) continue;
      for (const C_PDF_XRefEntry& e : std::vector<C_PDF_XRefEntry>(f.xref->Entries())) {
        try {
          f.Decoded(e.number);
        } catch (const C_PDF_Exception&) {
        } catch (const C_InternalError&) {
        }
      }
    }
  }
}
