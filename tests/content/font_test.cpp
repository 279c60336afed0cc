#include "content/font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "content/graphics_state.h"
#include "content/operation.h"
#include "content/operation_cache.h"
#include "content/page_interpreter.h"
#include "content/resource_cache.h"
#include "content/resources.h"
#include "fixtures/pdf_builder.h"
#include "platform/fonts.h"
#include "platform/graphics/graphics.h"
#include "reader/document.h"
#include "reader/page_node.h"

using folio::platform::Graphics;
using folio::platform::Matrix;
using folio::platform::Surface;
using folio::test::Deflate;
using folio::test::PdfBuilder;
using folio::test::WriteTempFile;

namespace {

const char* kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char* kNimbusSansType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
const char* kNimbusSansOtf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const char* kNimbusMonoType1 = "/usr/share/fonts/type1/urw-base35/NimbusMonoPS-Regular.t1";
const char* kDingbatsType1 = "/usr/share/fonts/type1/urw-base35/D050000L.t1";

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Be32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint8_t(s[at + 3]);
}

// The bare CFF program inside an OpenType file (its "CFF " table).
std::string CffTable(const std::string& otf) {
  if (otf.size() < 12) return {};
  const size_t tables = size_t(uint8_t(otf[4]) << 8 | uint8_t(otf[5]));
  for (size_t i = 0; i < tables && 12 + 16 * i + 16 <= otf.size(); ++i) {
    const size_t at = 12 + 16 * i;
    if (otf.compare(at, 4, "CFF ") != 0) continue;
    const size_t offset = Be32(otf, at + 8), length = Be32(otf, at + 12);
    if (offset + length <= otf.size()) return otf.substr(offset, length);
  }
  return {};
}

// A one-page document whose page names the fonts of `fonts` (inner text of the Font dictionary);
// `objects` come after the page (numbers from 10).
struct Doc {
  C_PDF_Document document;
  C_PDF_PageNode* page = nullptr;

  // Pages past the first hold `laterFonts` when given, else `fonts`.
  Doc(const std::string& fonts, const std::vector<std::pair<int, std::string>>& objects,
      const std::vector<std::tuple<int, std::string, std::string>>& streams = {}, int pages = 1,
      const std::string& laterFonts = "") {
    PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(3 + i) + " 0 R ";
    b.AddObject("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " /MediaBox [0 0 200 200] >>",
                2);
    for (int i = 0; i < pages; ++i)
      b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << " +
                      (i > 0 && !laterFonts.empty() ? laterFonts : fonts) + " >> >> >>",
                  3 + i);
    for (const auto& [n, body] : objects) b.AddObject(body, n);
    for (const auto& [n, dict, data] : streams) b.AddStream(dict, data, n);
    b.SetTrailer("/Root 1 0 R");
    document.Open(WriteTempFile("font.pdf", b.Build()).c_str(), nullptr);
    page = document.GetPageWithResources(1, false);
  }
  C_PDF_Font* Font(const char* name, int pageNumber = 1) {
    C_PDF_PageNode* node = document.GetPageWithResources(pageNumber, false);
    if (!node || !node->resources) return nullptr;
    return static_cast<C_PDF_Font*>(node->resources->Lookup(name, 0, 1, 0, C_PDF_ResourceEntry::kFont));
  }
  C_PDF_FreeTypeRecord* FreeType() { return &document.resourceCache->fonts->freeType; }
};

// A page-sized image surface with the world transform of a glyph at (x, y) pixels, y upwards,
// size `size` pixels per text unit.
struct Canvas {
  std::unique_ptr<Surface> surface = Surface::CreateImage(200, 200);
  Graphics graphics{*surface};
  Canvas() { surface->PatBltWhiteness(0, 0, 200, 200); }
  void At(float x, float y, float size) { graphics.SetTransform(Matrix(size, 0, 0, -size, x, y)); }
  int InkIn(int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if ((surface->Pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++n;
    return n;
  }
};

int CachedSlots(const C_PDF_Font* font) {
  if (!font->glyphSlots) return 0;
  int n = 0;
  while (n < C_PDF_Font::kGlyphSlots && font->glyphSlots[n].bitmap) ++n;
  return n;
}

const uint8_t* Bytes(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

}  // namespace

TEST(PdfFont, KindsEncodingsAndDifferences) {
  Doc d("/A 10 0 R /B 11 0 R /C 12 0 R /D 13 0 R /E 14 0 R /F 15 0 R",
        {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
         {11, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding >>"},
         {12, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /BaseEncoding /MacRomanEncoding "
              "/Differences [32 /space /a 65 /B 300 /toolarge -5 /negative] >> >>"},
         {13, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Foo >>"},
         {14, "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FontDescriptor 16 0 R >>"},
         {15, "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FontDescriptor 17 0 R >>"},
         {16, "<< /Type /FontDescriptor /FontName /Foo /Flags 32 >>"},
         {17, "<< /Type /FontDescriptor /FontName /Foo /Flags 4 >>"}});
  C_PDF_Font* a = d.Font("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->kind, C_PDF_Font::kType1);
  EXPECT_EQ(a->encoding, C_PDF_Font::kEncodingStandard);  // no Encoding, no descriptor
  EXPECT_STREQ(a->encodingNames[65], "A");
  EXPECT_STREQ(a->encodingNames[0x27], "quoteright");
  EXPECT_EQ(a->baseFontName, "Helvetica");
  EXPECT_NE(a->face, nullptr);  // the installed substitute
  EXPECT_EQ(a->ownsFace, 1);
  EXPECT_EQ(a->matched, 1);

  C_PDF_Font* b = d.Font("B");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->kind, C_PDF_Font::kTrueType);
  EXPECT_EQ(b->encoding, C_PDF_Font::kEncodingWinAnsi);
  for (int code : {127, 129, 141, 143, 144, 157}) EXPECT_STREQ(b->encodingNames[code], "bullet") << code;
  EXPECT_STREQ(b->encodingNames[0x80], "Euro");

  C_PDF_Font* c = d.Font("C");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->encoding, C_PDF_Font::kEncodingMacRoman);
  EXPECT_STREQ(c->differencesNames[32], "space");
  EXPECT_STREQ(c->differencesNames[33], "a");
  EXPECT_STREQ(c->differencesNames[65], "B");
  EXPECT_STREQ(c->GlyphName(66), "B");  // the MacRoman name
  EXPECT_EQ(c->differencesNames[0], nullptr);

  C_PDF_Font* cid = d.Font("D");
  ASSERT_NE(cid, nullptr);
  EXPECT_EQ(cid->kind, -1);

  C_PDF_Font* nonsymbolic = d.Font("E");
  ASSERT_NE(nonsymbolic, nullptr);
  EXPECT_EQ(nonsymbolic->encoding, C_PDF_Font::kEncodingStandard);
  EXPECT_EQ(nonsymbolic->nonsymbolic, 1);
  C_PDF_Font* symbolic = d.Font("F");
  ASSERT_NE(symbolic, nullptr);
  EXPECT_EQ(symbolic->encoding, C_PDF_Font::kEncodingNone);
  EXPECT_EQ(symbolic->symbolic, 1);
  EXPECT_EQ(symbolic->encodingNames[65], nullptr);
}

TEST(PdfFont, WidthsAreClampedToTheCodesTheyCanCover) {
  Doc d("/A 10 0 R /B 11 0 R /C 12 0 R",
        {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 250 "
              "/Widths [1 2 3 4 5 6.5 7 8 9 10] >>"},
         {11, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar -2 /Widths [1 2 300] >>"},
         {12, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.002 0 0 0.002 0 0] /CharProcs << >> "
              "/FirstChar 65 /Widths [500] >>"}});
  C_PDF_Font* a = d.Font("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->widths[249], 0.0);  // outside the array: no MissingWidth, so 0
  EXPECT_EQ(a->widths[250], 1.0);
  EXPECT_EQ(a->widths[255], 6.5);
  EXPECT_DOUBLE_EQ(CodeWidth(a, 255, 1), 0.0065);
  EXPECT_EQ(CodeWidth(a, 10, 0), 0.0);
  EXPECT_EQ(CodeWidth(a, 10, 1), 0.0);
  const uint8_t code = 250;
  EXPECT_DOUBLE_EQ(GlyphWidth(a, &code, 1, 1, 0), 1.0);
  EXPECT_EQ(GlyphWidth(a, &code, 0, 1, 0), 0.0);

  C_PDF_Font* b = d.Font("B");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->widths[0], 300.0);  // FirstChar -2: the first two widths name no code

  C_PDF_Font* t3 = d.Font("C");
  ASSERT_NE(t3, nullptr);
  EXPECT_DOUBLE_EQ(CodeWidth(t3, 65, 1), 1.0);   // 500 x 0.002
  EXPECT_DOUBLE_EQ(CodeWidth(t3, 66, 1), 2.0);   // no width: 1000 x 0.002
  EXPECT_EQ(CodeWidth(t3, 66, 0), -1.0);
  SetCodeWidth(t3, 66, 250);
  EXPECT_DOUBLE_EQ(CodeWidth(t3, 66, 1), 0.5);
}

TEST(PdfFont, CodesOutsideTheWidthsArrayTakeTheMissingWidth) {
  struct Case {
    const char* font;
    const char* descriptor;  // empty: none
    double inside, outside;  // unscaled widths of codes 65 and 66
  };
  const Case cases[] = {
      {"/Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /Widths [500]", "/MissingWidth 333", 500, 333},
      {"/Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /Widths [500]", "/MissingWidth 250.5", 500, 250.5},
      {"/Subtype /TrueType /BaseFont /Arial /FirstChar 65 /Widths [500]", "/Flags 32", 500, 0},
      {"/Subtype /TrueType /BaseFont /Arial /FirstChar 65 /Widths [500]", "", 500, 0},
      // No Widths at all: the face gives every width when the glyph is first drawn.
      {"/Subtype /Type1 /BaseFont /Helvetica", "/MissingWidth 333", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font + std::string(" ") + c.descriptor);
    std::vector<std::pair<int, std::string>> objects = {
        {10, std::string("<< /Type /Font ") + c.font + (*c.descriptor ? " /FontDescriptor 11 0 R" : "") + " >>"}};
    if (*c.descriptor) objects.push_back({11, std::string("<< /Type /FontDescriptor /FontName /X ") + c.descriptor + " >>"});
    Doc d("/F 10 0 R", objects);
    C_PDF_Font* f = d.Font("F");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(CodeWidth(f, 65, 0), c.inside);
    EXPECT_EQ(CodeWidth(f, 66, 0), c.outside);
    EXPECT_EQ(CodeWidth(f, 0, 0), c.outside);
  }
}

TEST(PdfFont, Type0WidthsFromWAndDw) {
  struct Case {
    const char* w;
    const char* dw;
    std::vector<std::pair<int, double>> expected;  // CID, unscaled width
  };
  const std::vector<Case> cases = {
      // Without DW a CID that W does not list is 1000 wide.
      {"[1 [500 600] 10 20 250]", "", {{1, 500}, {2, 600}, {3, 1000}, {10, 250}, {20, 250}, {21, 1000}}},
      {"[1 [500 600] 10 20 250]", "/DW 900", {{0, 900}, {3, 900}, {15, 250}}},
      // A group that starts with a string is skipped; the next group still counts.
      {"[1 (x) 5 [700]]", "", {{1, 1000}, {5, 700}}},
      // Ranges beyond the CIDs are cut to them; a range backwards names nothing.
      {"[65530 70000 111 -5 2 222 9 3 999]", "", {{65535, 111}, {0, 222}, {2, 222}, {3, 1000}}},
      {"[65535 [1 2 3]]", "", {{65535, 1}, {0, 1000}}},
      {"[1.7 [300.9]]", "", {{1, 300}}},
  };
  for (const Case& c : cases) {
    Doc d("/F 10 0 R", {{10, "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H "
                             "/DescendantFonts [11 0 R] >>"},
                        {11, std::string("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /W ") + c.w + " " + c.dw +
                                 " >>"}});
    C_PDF_Font* f = d.Font("F");
    ASSERT_NE(f, nullptr) << c.w;
    EXPECT_EQ(f->kind, C_PDF_Font::kType0);
    ASSERT_NE(f->cidWidths, nullptr) << c.w;
    for (const auto& [cid, width] : c.expected) EXPECT_EQ(CodeWidth(f, uint32_t(cid), 0), width) << c.w << " " << cid;
  }
  // Without W or DW every CID is 1000 wide.
  Doc d("/F 10 0 R", {{10, "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [11 0 R] >>"},
                      {11, "<< /Type /Font /Subtype /CIDFontType0 >>"}});
  C_PDF_Font* f = d.Font("F");
  ASSERT_NE(f, nullptr);
  const uint8_t code[] = {0, 7};
  EXPECT_EQ(GlyphWidth(f, code, 2, 0, 0), 1000.0);
  EXPECT_EQ(GlyphWidth(f, code, 2, 0, 1), 1.0);
  EXPECT_EQ(GlyphWidth(f, code, 1, 0, 0), 0.0);  // half a code: no CID
}

TEST(PdfFont, FontsAreSharedByObjectAndLoadedAgainAfterAPurge) {
  Doc d("/A 10 0 R /B 10 0 R /C << /Type /Font /Subtype /Type1 /BaseFont /Courier >> "
        "/D << /Type /Font /Subtype /Type1 /BaseFont /Courier /FirstChar 0 >>",
        {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}}, {}, 2);
  C_PDF_Font* a = d.Font("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, d.Font("B"));
  EXPECT_EQ(a, d.Font("A", 2));
  EXPECT_EQ(a->number, 10);
  C_PDF_Font* direct = d.Font("C");
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(direct->number, -1);
  const size_t loaded = d.document.resourceCache->fonts->fonts.size();
  EXPECT_EQ(loaded, 3u);  // each direct dictionary once, whatever the page
  EXPECT_EQ(d.Font("C", 2), direct);
  // The two Courier fonts are loaded apart but read the same installed file, held once.
  C_PDF_Font* direct2 = d.Font("D", 2);
  ASSERT_NE(direct2, nullptr);
  EXPECT_NE(direct, direct2);
  ASSERT_NE(direct->programBytes, nullptr);
  EXPECT_EQ(direct->programBytes, direct2->programBytes);
  EXPECT_TRUE(d.document.PurgeResources(true));
  C_PDF_Font* again = d.Font("A");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->baseFontName, "Helvetica");
  EXPECT_NE(again->face, nullptr);
}

uint32_t fakeMemoryLoad = 10;
bool FakeMemoryStatus(folio::platform::MemoryStatus& status) {
  status = {};
  status.memoryLoad = fakeMemoryLoad;
  return true;
}

// The writers purge the fonts before every page. A decoded font (its maps, widths and face) comes
// back from the kept store as it was, found by its object or by the contents of a direct
// dictionary; a purge for want of memory drops it, and the next use decodes it again.
TEST(PdfFont, DecodedFontsOutliveForcedPurges) {
  const auto previous = C_SystemResourceMonitor::SetStatusReader(&FakeMemoryStatus);
  fakeMemoryLoad = 10;
  {
    Doc d("/A 10 0 R /B << /Type /Font /Subtype /Type1 /BaseFont /Courier /ToUnicode 30 0 R >>",
          {{10, "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H "
                "/DescendantFonts [11 0 R] /ToUnicode 30 0 R >>"},
           {11, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica /W [1 [500 600]] >>"}},
          {{30, "", "/CIDInit /ProcSet findresource begin begincmap 1 begincodespacerange <0000> <FFFF> "
                    "endcodespacerange 1 beginbfrange <0001> <0100> <0041> endbfrange endcmap end"}});
    const C_PDF_FontLoadCounts start = FontLoadCounts();
    C_PDF_Font* a = d.Font("A");
    C_PDF_Font* b = d.Font("B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(a->toUnicode && a->cidWidths && a->descendant && a->face);
    const C_PDF_ToUnicodeCMap* map = a->toUnicode.get();
    EXPECT_EQ(FontLoadCounts().toUnicodeParses - start.toUnicodeParses, 0);  // loaded with the page
    for (int page = 0; page < 3; ++page) {
      ASSERT_TRUE(d.document.PurgeResources(true));
      EXPECT_EQ(d.document.resourceCache->fontPrograms.FontCount(), 2u);
      EXPECT_EQ(d.Font("A"), a);
      EXPECT_EQ(d.Font("B"), b);
      EXPECT_EQ(a->toUnicode.get(), map);
      EXPECT_EQ(CodeWidth(a, 2, 0), 600.0);
      EXPECT_NE(a->face, nullptr);
    }
    EXPECT_EQ(FontLoadCounts().toUnicodeParses - start.toUnicodeParses, 0);
    EXPECT_EQ(FontLoadCounts().fontLoads - start.fontLoads, 0);
    EXPECT_EQ(d.document.resourceCache->fontPrograms.FontCount(), 0u);  // both taken back
    fakeMemoryLoad = 90;
    ASSERT_TRUE(d.document.PurgeResources(false));
    fakeMemoryLoad = 10;
    EXPECT_EQ(d.document.resourceCache->fontPrograms.FontCount(), 0u);
    ASSERT_NE(d.Font("A"), nullptr);  // the page's fonts, A and B, decoded again
    EXPECT_EQ(FontLoadCounts().toUnicodeParses - start.toUnicodeParses, 2);
  }
  C_SystemResourceMonitor::SetStatusReader(previous);
}

// A page of many fonts, each holding half a megabyte of CID widths: what the purge keeps stays
// within the store's budget, the fonts used last kept, and the rest decoded again when used again.
TEST(PdfFont, KeptFontsStayWithinTheBudget) {
  const auto previous = C_SystemResourceMonitor::SetStatusReader(&FakeMemoryStatus);
  fakeMemoryLoad = 10;
  {
    constexpr int kFonts = 200;
    std::string names;
    std::vector<std::pair<int, std::string>> objects;
    for (int f = 0; f < kFonts; ++f) {
      names += "/F" + std::to_string(f) + " " + std::to_string(100 + f) + " 0 R ";
      objects.push_back({100 + f, "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H "
                                  "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica "
                                  "/DW " + std::to_string(500 + f) + " >>] >>"});
    }
    Doc d(names, objects);
    for (int f = 0; f < kFonts; ++f) ASSERT_NE(d.Font(("F" + std::to_string(f)).c_str()), nullptr);
    ASSERT_TRUE(d.document.PurgeResources(true));
    const C_PDF_KeptFontPrograms& kept = d.document.resourceCache->fontPrograms;
    EXPECT_LE(kept.bytes, C_PDF_KeptFontPrograms::kMaxBytes);
    EXPECT_GT(kept.FontCount(), 10u);
    EXPECT_LT(kept.FontCount(), size_t(kFonts));
    // Fetching the page again takes the kept fonts back and loads the others (with their
    // descendants).
    const int64_t keptCount = int64_t(kept.FontCount());
    const C_PDF_FontLoadCounts start = FontLoadCounts();
    C_PDF_Font* last = d.Font(("F" + std::to_string(kFonts - 1)).c_str());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(CodeWidth(last, 7, 0), 500.0 + kFonts - 1);
    // (Reading the installed stand-in again, evicted by the fonts, may evict one more font.)
    const int64_t reused = FontLoadCounts().keptFontReuses - start.keptFontReuses;
    EXPECT_GE(reused, keptCount - 1);
    EXPECT_EQ(FontLoadCounts().fontLoads - start.fontLoads, 2 * (kFonts - reused));
  }
  C_SystemResourceMonitor::SetStatusReader(previous);
}

// The writers purge the fonts before every page; a program shared by the pages' fonts is decoded
// once, not once per page.
TEST(PdfFont, EmbeddedProgramOutlivesAPurge) {
  const std::string ttf = ReadFile(kLiberationSans);
  ASSERT_FALSE(ttf.empty());
  Doc d("/T << /Type /Font /Subtype /TrueType /BaseFont /Embedded /FontDescriptor 20 0 R >>",
        {{20, "<< /Type /FontDescriptor /Flags 32 /FontFile2 30 0 R >>"}},
        {{30, "/Filter /FlateDecode", Deflate(ttf)}});
  C_PDF_Font* first = d.Font("T");
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->descriptor && first->descriptor->program);
  const folio::platform::FontBytes* program = first->descriptor->program.get();
  EXPECT_EQ(program->size(), ttf.size());
  EXPECT_TRUE(d.document.PurgeResources(true));
  C_PDF_Font* again = d.Font("T");
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(again->descriptor && again->descriptor->program);
  EXPECT_EQ(again->descriptor->program.get(), program);
  EXPECT_NE(again->face, nullptr);
}

// A font of a page set in a font the file does not embed: every page after a purge (the writers
// purge before each page) finds the installed program read for the first, within the budget the
// kept programs share with the embedded ones.
TEST(PdfFont, InstalledProgramIsReadOnceAcrossPurges) {
  Doc d("/H 10 0 R /Z 11 0 R",
        {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
         {11, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"}});
  C_PDF_Font* first = d.Font("H");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->programBytes, nullptr);
  ASSERT_NE(d.Font("Z"), nullptr);
  const folio::platform::FontBytes* program = first->programBytes.get();
  const int64_t reads = folio::platform::FaceFileReads();
  for (int purge = 0; purge < 3; ++purge) {
    ASSERT_TRUE(d.document.PurgeResources(true));
    C_PDF_Font* again = d.Font("H");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->programBytes.get(), program);
    EXPECT_NE(again->face, nullptr);
    C_PDF_Font* zapf = d.Font("Z");
    ASSERT_NE(zapf, nullptr);
    EXPECT_NE(zapf->face, nullptr);
  }
  EXPECT_EQ(folio::platform::FaceFileReads(), reads);
  const C_PDF_KeptFontPrograms& kept = d.document.resourceCache->fontPrograms;
  EXPECT_EQ(kept.InstalledFileCount(), 2u);  // Helvetica's stand-in and ZAPFDING.TTF
  EXPECT_LE(kept.bytes, C_PDF_KeptFontPrograms::kMaxBytes);
}

// Embedded and installed programs count against one budget: a program that would overrun it
// evicts the least recently used ones, only as many as it needs, and one larger than the whole
// budget is not kept.
TEST(PdfFont, KeptProgramsShareOneBudgetLeastRecentlyUsedFirst) {
  auto program = [](int64_t bytes) {
    return std::make_shared<const folio::platform::FontBytes>(std::vector<uint8_t>(size_t(bytes)));
  };
  constexpr int64_t kMiB = int64_t(1) << 20;
  C_PDF_KeptFontPrograms kept;
  kept.Keep(std::make_pair(5, 0), program(30 * kMiB));
  kept.Keep("/fonts/a.ttf", program(20 * kMiB));
  kept.Keep(std::make_pair(6, 0), program(10 * kMiB));
  EXPECT_EQ(kept.bytes, 60 * kMiB);
  kept.Keep("/fonts/a.ttf", program(20 * kMiB));  // kept already
  EXPECT_EQ(kept.bytes, 60 * kMiB);
  EXPECT_NE(kept.Find(std::make_pair(5, 0)), nullptr);  // now the most recently used
  kept.Keep("/fonts/b.ttf", program(15 * kMiB));       // a.ttf goes, nothing else
  EXPECT_EQ(kept.bytes, 55 * kMiB);
  EXPECT_FALSE(kept.Holds("/fonts/a.ttf"));
  EXPECT_TRUE(kept.Holds("/fonts/b.ttf"));
  EXPECT_NE(kept.Find(std::make_pair(5, 0)), nullptr);
  EXPECT_NE(kept.Find(std::make_pair(6, 0)), nullptr);
  // One program held under two keys counts once.
  const auto shared = program(4 * kMiB);
  kept.Keep(std::make_pair(7, 0), shared);
  kept.Keep("/fonts/c.ttf", shared);
  EXPECT_EQ(kept.bytes, 59 * kMiB);
  kept.Keep(std::make_pair(8, 0), program(C_PDF_KeptFontPrograms::kMaxBytes + 1));
  EXPECT_EQ(kept.Find(std::make_pair(8, 0)), nullptr);
  EXPECT_EQ(kept.bytes, 59 * kMiB);
  EXPECT_EQ(kept.ProgramCount(), 3u);
  kept.Clear();
  EXPECT_EQ(kept.bytes, 0);
}

// Pages that alternate between font programs, as the purge before every page sees them: a program
// found in the store is used, one not found is decoded (counted) and kept. Two programs that fit
// together are decoded once each over ten pages. Two that do not fit cannot both stay within the
// budget: each is decoded on its pages, but eviction takes only what the new program needs, so a
// small program used on every page beside them stays kept and is decoded once (emptying the store,
// as it was once done, decoded it again on every other page).
TEST(PdfFont, AlternatingProgramsEvictOnlyWhatTheNextNeeds) {
  constexpr int64_t kMiB = int64_t(1) << 20;
  auto decodings = [](int64_t bigBytes, std::map<int, int>& count) {
    C_PDF_KeptFontPrograms kept;
    for (int page = 1; page <= 10; ++page) {
      for (const int stream : {page % 2 ? 10 : 11, 12}) {
        if (kept.Find(std::make_pair(stream, 0))) continue;
        ++count[stream];
        kept.Keep(std::make_pair(stream, 0),
                  std::make_shared<const folio::platform::FontBytes>(
                      std::vector<uint8_t>(size_t(stream == 12 ? kMiB : bigBytes))));
      }
      EXPECT_LE(kept.bytes, C_PDF_KeptFontPrograms::kMaxBytes);
    }
  };
  std::map<int, int> under, over;
  decodings(C_PDF_KeptFontPrograms::kMaxBytes / 2 - 2 * kMiB, under);
  decodings(C_PDF_KeptFontPrograms::kMaxBytes / 2 + kMiB, over);
  EXPECT_EQ(under[10], 1);
  EXPECT_EQ(under[11], 1);
  EXPECT_EQ(under[12], 1);
  EXPECT_EQ(over[12], 1);
  EXPECT_EQ(over[10], 5);
  EXPECT_EQ(over[11], 5);
}

// pdfTeX flags its fonts symbolic. A font whose codes spell letters (through ToUnicode, the
// encoding's glyph names or its own program's) gets a text face by its name and descriptor; one
// whose codes spell nothing, and a font of symbols, keep the symbol stand-in.
TEST(PdfFont, SymbolicFontsThatSpellLettersGetTextFaces) {
  const std::string mono = ReadFile(kNimbusMonoType1);
  const std::string dingbats = ReadFile(kDingbatsType1);
  ASSERT_FALSE(mono.empty());
  ASSERT_FALSE(dingbats.empty());
  auto font = [](const std::string& name, const std::string& descriptor, const std::string& extra = "") {
    return "<< /Type /Font /Subtype /Type1 /BaseFont /" + name + " /FontDescriptor " + descriptor + " " + extra +
           " >>";
  };
  Doc d("/A 10 0 R /B 11 0 R /C 12 0 R /D 13 0 R /E 14 0 R /F 15 0 R /G 16 0 R",
        {{10, font("CMBX12", "20 0 R", "/ToUnicode 30 0 R")},
         {11, font("ABCDEF+CMTI10", "21 0 R", "/Encoding << /Differences [65 /A /B /C 97 /a /b] >>")},
         {12, font("ABCDEF+CMTT10", "22 0 R")},
         {13, font("CMSY10", "20 0 R", "/Encoding << /Differences [65 /A /B /C] >>")},
         {14, font("ABCDEF+F7", "23 0 R", "/Encoding << /Differences [1 /bullet /arrowright /summation] >>")},
         {15, font("ABCDEF+F8", "23 0 R", "/Encoding /WinAnsiEncoding")},
         {16, font("ABCDEF+CMR10", "24 0 R")},
         {20, "<< /Type /FontDescriptor /Flags 4 /ItalicAngle 0 >>"},
         {21, "<< /Type /FontDescriptor /Flags 4 /ItalicAngle -14.04 >>"},
         {22, "<< /Type /FontDescriptor /Flags 4 /ItalicAngle 0 /FontFile 31 0 R >>"},
         {23, "<< /Type /FontDescriptor /Flags 6 /ItalicAngle 0 >>"},
         {24, "<< /Type /FontDescriptor /Flags 4 /ItalicAngle 0 /FontFile 32 0 R >>"}},
        {{30, "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <FF> "
                  "endcodespacerange 1 beginbfrange <20> <7E> <0020> endbfrange endcmap end end"},
         {31, "", mono},
         {32, "", dingbats}});
  struct Case {
    const char* resource;
    const char* face;
    uint8_t style;
  } cases[] = {
      {"A", "Times New Roman Bold", kFontStyleBold},       // ToUnicode
      {"B", "Times New Roman Italic", kFontStyleItalic},   // Differences
      {"C", "Courier New", 0},                              // the program's own encoding
      {"F", "Times New Roman", 0},                          // a standard encoding
      {"D", "Arial", 0},                                    // a font of symbols by its name
      {"E", "Arial", 0},                                    // names of no letter
      {"G", "Arial", 0},                                    // a program whose glyphs are dingbats
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resource);
    C_PDF_Font* f = d.Font(c.resource);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->symbolic, 1);
    EXPECT_STREQ(f->faceName, c.face);
    EXPECT_EQ(f->style, c.style);
  }
}

// A BaseFont a producer wrote as a string names the font all the same: after a byte order mark as
// UTF-16, the NULs of a name written two bytes a character left out.
TEST(PdfFont, BaseFontGivenAsAStringNamesTheFont) {
  Doc d("/A 10 0 R /B 11 0 R",
        {{10, "<< /Type /Font /Subtype /TrueType /BaseFont <feff004100410043004100440053002b0000004100000072"
              "00000069000000610000006c0000002d000000420000006f0000006c000000640000004d00000054> "
              "/Encoding /WinAnsiEncoding >>"},
         {11, "<< /Type /Font /Subtype /Type1 /BaseFont (Helvetica-Oblique) >>"}});
  const struct {
    const char* resource;
    const char* name;
    uint8_t style;
  } cases[] = {{"A", "AACADS+Arial-BoldMT", kFontStyleBold}, {"B", "Helvetica-Oblique", kFontStyleItalic}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resource);
    C_PDF_Font* f = d.Font(c.resource);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->baseFontName, c.name);
    EXPECT_EQ(f->style, c.style) << f->faceName;
  }
}

TEST(PdfFont, EmbeddedProgramsOpenFromMemory) {
  const std::string ttf = ReadFile(kLiberationSans);
  const std::string t1 = ReadFile(kNimbusSansType1);
  const std::string cff = CffTable(ReadFile(kNimbusSansOtf));
  ASSERT_FALSE(ttf.empty());
  ASSERT_FALSE(t1.empty());
  ASSERT_FALSE(cff.empty());
  Doc d("/T 10 0 R /P 11 0 R /C 12 0 R /Bad 13 0 R /Z 14 0 R",
        {{10, "<< /Type /Font /Subtype /TrueType /FirstChar 65 /Widths [600] /FontDescriptor 20 0 R >>"},
         {11, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+NimbusSans /FontDescriptor 21 0 R >>"},
         {12, "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSansCFF /FontDescriptor 22 0 R >>"},
         {13, "<< /Type /Font /Subtype /TrueType /BaseFont /Broken /FontDescriptor 23 0 R >>"},
         {14, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"},
         {20, "<< /Type /FontDescriptor /Flags 32 /FontFile2 30 0 R >>"},
         {21, "<< /Type /FontDescriptor /Flags 4 /FontFile 31 0 R >>"},
         {22, "<< /Type /FontDescriptor /Flags 32 /FontFile3 32 0 R >>"},
         {23, "<< /Type /FontDescriptor /Flags 32 /FontFile2 33 0 R >>"}},
        {{30, "/Filter /FlateDecode", Deflate(ttf)},
         {31, "", t1},
         {32, "/Subtype /Type1C", cff},
         {33, "", "this is no font program at all"}});
  C_PDF_Font* t = d.Font("T");
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->face, nullptr);
  EXPECT_EQ(t->baseFontName, "LiberationSans");  // from the program
  EXPECT_TRUE(t->HasEmbeddedProgram());
  EXPECT_GT(t->face->num_glyphs, 1000);

  C_PDF_Font* p = d.Font("P");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->face, nullptr);
  EXPECT_STREQ(FT_Get_Postscript_Name(p->face), "NimbusSans-Regular");
  EXPECT_EQ(p->encoding, C_PDF_Font::kEncodingNone);

  C_PDF_Font* c = d.Font("C");
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->face, nullptr);
  EXPECT_GT(c->face->num_glyphs, 100);
  EXPECT_NE(GlyphIndexForCode(c, d.FreeType(), 'A'), 0u);

  // A program FreeType cannot open: the installed stand-in draws the font.
  C_PDF_Font* bad = d.Font("Bad");
  ASSERT_NE(bad, nullptr);
  EXPECT_NE(bad->face, nullptr);
  EXPECT_EQ(bad->ownsFace, 1);
  ASSERT_NE(bad->programBytes, nullptr);
  EXPECT_FALSE(bad->programBytes->empty());

  // ZapfDingbats comes from ZAPFDING.TTF beside the executable.
  C_PDF_Font* z = d.Font("Z");
  ASSERT_NE(z, nullptr);
  ASSERT_NE(z->face, nullptr);
  EXPECT_EQ(z->encoding, C_PDF_Font::kEncodingZapfDingbats);
  EXPECT_EQ(z->symbolic, 1);
  EXPECT_STREQ(z->encodingNames[0x21], "a1");
  EXPECT_TRUE(std::strcmp(z->faceName, "Arial") == 0 || std::strcmp(z->faceName, "Arial Unicode MS") == 0);
}

TEST(PdfFont, Type0FontTakesOverItsDescendantsFace) {
  const std::string ttf = ReadFile(kLiberationSans);
  ASSERT_FALSE(ttf.empty());
  Doc d("/F 10 0 R",
        {{10, "<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding /Identity-H "
              "/DescendantFonts [11 0 R] >>"},
         {11, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDToGIDMap /Identity "
              "/FontDescriptor 12 0 R /W [36 [667]] >>"},
         {12, "<< /Type /FontDescriptor /Flags 32 /FontFile2 13 0 R >>"}},
        {{13, "", ttf}});
  C_PDF_Font* f = d.Font("F");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->descendant, nullptr);
  EXPECT_EQ(f->face, f->descendant->face);
  EXPECT_EQ(f->ownsFace, 1);
  EXPECT_EQ(f->descendant->ownsFace, 0);
  ASSERT_NE(f->cidCMap, nullptr);
  const uint8_t code[] = {0, 36};
  EXPECT_EQ(GlyphWidth(f, code, 2, 0, 0), 667.0);
  EXPECT_EQ(CMapCodeLength(f->cidCMap.get(), code, 2), 2);

  // Drawn through the identity map: CID 36 is the glyph 'A' of the face.
  Canvas canvas;
  SetGlyphRendering(f, d.FreeType(), 0xFF000000u, 24.0, 72);
  canvas.At(50, 150, 24.0f);
  const uint8_t b[] = {0, 36};
  DrawGlyph(nullptr, d.FreeType(), b, 2, 2, &canvas.graphics, f, 0, 24.0);
  EXPECT_GT(canvas.InkIn(45, 120, 80, 152), 30);
  EXPECT_EQ(CachedSlots(f), 1);
  EXPECT_EQ(f->glyphSlots[0].code, 36u);
  // A CID that W leaves out is 1000 wide (there is no DW), not as wide as the face's glyph.
  const uint8_t other[] = {0, 37};
  EXPECT_EQ(CodeWidth(f, 37, 0), 1000.0);
  DrawGlyph(nullptr, d.FreeType(), other, 2, 2, &canvas.graphics, f, 3, 24.0);
  EXPECT_EQ(CodeWidth(f, 37, 0), 1000.0);
  d.document.Close();  // closing releases the Type 0 face once (the sanitizer build checks)
}

TEST(GlyphRendering, BitmapsAreCachedPerSizeAndColour) {
  const std::string ttf = ReadFile(kLiberationSans);
  Doc d("/T 10 0 R",
        {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /Encoding /WinAnsiEncoding "
              "/FontDescriptor 20 0 R >>"},
         {20, "<< /Type /FontDescriptor /Flags 32 /FontFile2 30 0 R >>"}},
        {{30, "", ttf}});
  C_PDF_Font* f = d.Font("T");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->face, nullptr);
  Canvas canvas;
  SetGlyphRendering(f, d.FreeType(), 0xFF000000u, 20.0, 72);
  canvas.At(20, 100, 20.0f);
  DrawGlyph(nullptr, d.FreeType(), Bytes("H"), 1, 1, &canvas.graphics, f, 0, 20.0);
  ASSERT_EQ(CachedSlots(f), 1);
  const folio::platform::Bitmap* first = f->glyphSlots[0].bitmap.get();
  canvas.At(60, 100, 20.0f);
  DrawGlyph(nullptr, d.FreeType(), Bytes("H"), 1, 1, &canvas.graphics, f, 0, 20.0);
  EXPECT_EQ(CachedSlots(f), 1);
  EXPECT_EQ(f->glyphSlots[0].bitmap.get(), first);  // rendered once
  EXPECT_GT(canvas.InkIn(20, 80, 40, 101), 30);
  EXPECT_GT(canvas.InkIn(60, 80, 80, 101), 30);
  // The glyph stands on the baseline: nothing below it.
  EXPECT_EQ(canvas.InkIn(20, 102, 40, 120), 0);
  // The width came from the face (the file gave none): 'H' of LiberationSans is 722 units.
  EXPECT_NEAR(CodeWidth(f, 'H', 0), 722.0, 1.0);

  // The same values keep the cache; another colour empties it.
  SetGlyphRendering(f, d.FreeType(), 0x00000000u, 20.0, 72);
  EXPECT_EQ(CachedSlots(f), 1);
  SetGlyphRendering(f, d.FreeType(), 0xFFFF0000u, 20.0, 72);
  EXPECT_EQ(CachedSlots(f), 0);
  canvas.At(100, 100, 20.0f);
  DrawGlyph(nullptr, d.FreeType(), Bytes("H"), 1, 1, &canvas.graphics, f, 0, 20.0);
  bool red = false;
  for (int y = 80; y < 101; ++y)
    for (int x = 100; x < 120; ++x)
      if (canvas.surface->Pixel(x, y) == 0xFFFF0000u) red = true;
  EXPECT_TRUE(red);

  // Invisible text fills widths and draws nothing.
  Canvas blank;
  blank.At(20, 100, 20.0f);
  EXPECT_EQ(CodeWidth(f, 'W', 0), -1.0);
  DrawGlyph(nullptr, d.FreeType(), Bytes("W"), 1, 1, &blank.graphics, f, 3, 20.0);
  EXPECT_GT(CodeWidth(f, 'W', 0), 800.0);
  EXPECT_EQ(blank.InkIn(0, 0, 200, 200), 0);

  // Sizes no bitmap could hold are not rendered.
  SetGlyphRendering(f, d.FreeType(), 0xFF000000u, 1e9, 72);
  DrawGlyph(nullptr, d.FreeType(), Bytes("H"), 1, 1, &blank.graphics, f, 0, 1e9);
  EXPECT_EQ(CachedSlots(f), 0);
}

// Fonts that one installed face stands in for (a document whose every page has its own copy of a
// font it does not embed) share that face, opened once per conversion, purges or not; each keeps its
// own size and character map on it.
TEST(GlyphRendering, FontsStandingInByOneInstalledFaceShareIt) {
  std::string names;
  std::vector<std::pair<int, std::string>> objects;
  for (int f = 0; f < 40; ++f) {
    names += "/F" + std::to_string(f) + " " + std::to_string(100 + f) + " 0 R ";
    // Every other one symbolic, without an encoding: another character map of the face.
    objects.push_back({100 + f, f % 2 ? "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FontDescriptor << "
                                        "/Type /FontDescriptor /FontName /Arial /Flags 4 >> >>"
                                      : "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding "
                                        "/WinAnsiEncoding >>"});
  }
  Doc d(names, objects);
  C_PDF_Font* small = d.Font("F0");
  C_PDF_Font* large = d.Font("F1");
  ASSERT_TRUE(small && large && small->face);
  for (int f = 2; f < 20; ++f) EXPECT_EQ(d.Font(("F" + std::to_string(f)).c_str())->face, small->face);
  EXPECT_EQ(large->face, small->face);
  EXPECT_NE(large->charMap, small->charMap);

  // Each draws at its own size, set before the other's and used after it.
  Canvas canvas;
  SetGlyphRendering(small, d.FreeType(), 0xFF000000u, 20.0, 72);
  SetGlyphRendering(large, d.FreeType(), 0xFF000000u, 60.0, 72);
  canvas.At(20, 100, 20.0f);
  DrawGlyph(nullptr, d.FreeType(), Bytes("H"), 1, 1, &canvas.graphics, small, 0, 20.0);
  canvas.At(100, 100, 60.0f);
  DrawGlyph(nullptr, d.FreeType(), Bytes("H"), 1, 1, &canvas.graphics, large, 0, 60.0);
  EXPECT_GT(canvas.InkIn(20, 80, 40, 101), 30);
  EXPECT_EQ(canvas.InkIn(0, 0, 60, 80), 0);  // no taller than 20 points
  EXPECT_GT(canvas.InkIn(100, 50, 160, 80), 100);
  // Drawn again after the large one, the small font takes back its own size and character map.
  canvas.At(170, 100, 20.0f);
  DrawGlyph(nullptr, d.FreeType(), Bytes("H"), 1, 1, &canvas.graphics, small, 0, 20.0);
  EXPECT_GT(canvas.InkIn(170, 80, 190, 101), 30);
  EXPECT_EQ(canvas.InkIn(160, 0, 200, 79), 0);
  EXPECT_EQ(small->face->charmap, small->charMap);

  // Fonts loaded after a purge take the same face from the kept store.
  FT_FaceRec_* face = small->face;
  ASSERT_TRUE(d.document.PurgeResources(true));
  for (int f = 20; f < 40; ++f) EXPECT_EQ(d.Font(("F" + std::to_string(f)).c_str())->face, face);
}

// Where a glyph is rendered at all, and how: a surface without pixels and a glyph outside the clip
// render nothing; glyphs above the bitmap limit are filled as outlines and never kept; a bitmap
// past the cache's byte budget is drawn and not kept; a rendering whose glyph pixels are spent
// draws nothing more. Widths are filled in every case.
TEST(GlyphRendering, BitmapsOnlyWhereTheyShowAndWithinBudgets) {
  const std::string ttf = ReadFile(kLiberationSans);
  Doc d("/T 10 0 R",
        {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /Encoding /WinAnsiEncoding "
              "/FontDescriptor 20 0 R >>"},
         {20, "<< /Type /FontDescriptor /Flags 32 /FontFile2 30 0 R >>"}},
        {{30, "", ttf}});
  C_PDF_Font* f = d.Font("T");
  ASSERT_NE(f, nullptr);
  C_PDF_OperationCache operations(&d.document);
  C_PDF_PageInterpreter interpreter(&operations, &d.document, nullptr, 0);
  const double huge = kMaxGlyphBitmapPixelsPerEm + 100;
  const struct {
    const char* what;
    bool pixels;
    float x, y;
    double size;               // pixels per em (72 dpi)
    int64_t cachedBytes;       // the cache's bytes before the glyph
    int64_t pixelsLeft;        // the rendering's glyph pixels left
    bool ink, kept;
  } cases[] = {
      {"on the page", true, 20, 100, 20, 0, 1 << 20, true, true},
      {"no pixels", false, 20, 100, 20, 0, 1 << 20, false, false},
      {"off the page", true, -500, 100, 20, 0, 1 << 20, false, false},
      {"above the bitmap limit", true, -100, 150, huge, 0, int64_t(1) << 40, true, false},
      {"at the byte budget", true, 20, 100, 20, kMaxCachedGlyphBytes - 100, 1 << 20, true, false},
      {"pixels spent", true, 20, 100, 20, 0, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetGlyphRendering(f, d.FreeType(), 0xFF000000u, 1.0, 72);  // empties the cache
    SetGlyphRendering(f, d.FreeType(), 0xFF000000u, c.size, 72);
    d.FreeType()->glyphBitmapBytes = c.cachedBytes;
    interpreter.glyphPixelsLeft = c.pixelsLeft;
    std::unique_ptr<Surface> surface = c.pixels ? Surface::CreateImage(200, 200) : Surface::CreateGeometryOnly();
    if (c.pixels) surface->PatBltWhiteness(0, 0, 200, 200);
    Graphics graphics(*surface);
    graphics.SetClip(folio::platform::RectF{0, 0, 200, 200});  // the page, as the interpreter sets it
    graphics.SetTransform(Matrix(float(c.size), 0, 0, float(-c.size), c.x, c.y));
    SetCodeWidth(f, 'H', -1.0);
    DrawGlyph(&interpreter, d.FreeType(), Bytes("H"), 1, 1, &graphics, f, 0, c.size);
    EXPECT_NEAR(CodeWidth(f, 'H', 0), 722.0, 1.0);
    EXPECT_EQ(CachedSlots(f), c.kept ? 1 : 0);
    if (c.pixels) {
      int ink = 0;
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) ink += (surface->Pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
      EXPECT_EQ(ink > 0, c.ink);
    }
    EXPECT_EQ(d.FreeType()->glyphBitmapBytes > c.cachedBytes, c.kept);
  }
}

TEST(GlyphRendering, The513thGlyphIsDrawnButNotCached) {
  const std::string ttf = ReadFile(kLiberationSans);
  Doc d("/F 10 0 R",
        {{10, "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [11 0 R] >>"},
         {11, "<< /Type /Font /Subtype /CIDFontType2 /FontDescriptor 12 0 R >>"},
         {12, "<< /Type /FontDescriptor /Flags 32 /FontFile2 13 0 R >>"}},
        {{13, "", ttf}});
  C_PDF_Font* f = d.Font("F");
  ASSERT_NE(f, nullptr);
  SetGlyphRendering(f, d.FreeType(), 0xFF000000u, 8.0, 72);
  Canvas canvas;
  canvas.At(100, 100, 8.0f);
  for (int cid = 3; cid < 3 + 512; ++cid) {
    const uint8_t b[] = {uint8_t(cid >> 8), uint8_t(cid)};
    DrawGlyph(nullptr, d.FreeType(), b, 2, 2, &canvas.graphics, f, 0, 8.0);
  }
  EXPECT_EQ(CachedSlots(f), 512);
  Canvas fresh;
  fresh.At(100, 100, 8.0f);
  const uint8_t extra[] = {3, 0};  // CID 768, the 513th distinct glyph
  DrawGlyph(nullptr, d.FreeType(), extra, 2, 2, &fresh.graphics, f, 0, 8.0);
  EXPECT_GT(fresh.InkIn(90, 80, 120, 105), 0);
  for (int i = 0; i < C_PDF_Font::kGlyphSlots; ++i) EXPECT_NE(f->glyphSlots[i].code, 0x300u);
}

TEST(GlyphRendering, Type1CodesLearnTheFacesGlyphNames) {
  const std::string t1 = ReadFile(kNimbusSansType1);
  Doc d("/P 10 0 R /Q 11 0 R",
        {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans /FontDescriptor 20 0 R >>"},
         {11, "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans /FontDescriptor 20 0 R "
              "/Encoding << /Differences [65 /.notdef 66 /eacute] >> >>"},
         {20, "<< /Type /FontDescriptor /Flags 4 /FontFile 30 0 R >>"}},
        {{30, "", t1}});
  C_PDF_Font* p = d.Font("P");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->face, nullptr);
  EXPECT_EQ(p->differencesNames['A'], nullptr);
  const uint32_t index = GlyphIndexForCode(p, d.FreeType(), 'A');
  EXPECT_NE(index, 0u);
  ASSERT_NE(p->differencesNames['A'], nullptr);
  EXPECT_STREQ(p->differencesNames['A'], "A");

  C_PDF_Font* q = d.Font("Q");
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(GlyphIndexForCode(q, d.FreeType(), 'A'), 0u);  // .notdef draws nothing
  EXPECT_EQ(GlyphIndexForCode(q, d.FreeType(), 'B'), FT_Get_Name_Index(q->face, "eacute"));
}

TEST(GlyphRendering, TrueTypeGlyphNamesAndCidMapsChooseTheGlyph) {
  const std::string ttf = ReadFile(kLiberationSans);
  uint32_t glyphB = 0;
  {
    Doc plain("/P 10 0 R", {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /Sans /FontDescriptor 20 0 R >>"},
                            {20, "<< /Type /FontDescriptor /Flags 32 /FontFile2 30 0 R >>"}},
              {{30, "", ttf}});
    C_PDF_Font* p = plain.Font("P");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->face, nullptr);
    glyphB = FT_Get_Char_Index(p->face, 'B');
    ASSERT_NE(glyphB, 0u);
  }
  // CID 1 maps to B's glyph; the map covers CIDs 0 and 1 only.
  const std::string cidToGid = {0, 0, char(glyphB >> 8), char(glyphB & 0xFF)};
  Doc d("/P 10 0 R /N 11 0 R /C 12 0 R",
        {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /Sans /FontDescriptor 20 0 R >>"},
         {11, "<< /Type /Font /Subtype /TrueType /BaseFont /Sans /FontDescriptor 20 0 R "
              "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /B] >> >>"},
         {12, "<< /Type /Font /Subtype /Type0 /BaseFont /Sans /Encoding /Identity-H /DescendantFonts [13 0 R] >>"},
         {13, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sans /FontDescriptor 20 0 R /CIDToGIDMap 31 0 R "
              "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>"},
         {20, "<< /Type /FontDescriptor /Flags 32 /FontFile2 30 0 R >>"}},
        {{30, "", ttf}, {31, "", cidToGid}});
  // The ink a code leaves, drawn alone at 20 pixels.
  auto ink = [&](const char* font, const std::string& code) {
    C_PDF_Font* f = d.Font(font);
    if (!f || !f->face) return -1;
    SetGlyphRendering(f, d.FreeType(), 0xFF000000u, 20.0, 72);
    Canvas canvas;
    canvas.At(20, 100, 20.0f);
    DrawGlyph(nullptr, d.FreeType(), Bytes(code.data()), int32_t(code.size()), int32_t(code.size()),
              &canvas.graphics, f, 0, 20.0);
    return canvas.InkIn(0, 0, 200, 200);
  };
  const int a = ink("P", "A"), b = ink("P", "B");
  ASSERT_GT(b, 0);
  ASSERT_NE(a, b);
  EXPECT_EQ(ink("N", "A"), b);  // the code's glyph name, through the face's (3, 1) map
  EXPECT_EQ(ink("C", std::string("\0\1", 2)), b);
  EXPECT_EQ(ink("C", std::string("\0\2", 2)), 0);  // past the map: no glyph
}

// A map longer than the CIDs: only the part a CID can reach is decoded and kept, whether Flate
// alone or another filter decodes it; the last CID still finds its glyph.
TEST(GlyphRendering, CidMapsAreKeptOnlyAsFarAsACidReaches) {
  const std::string ttf = ReadFile(kLiberationSans);
  std::string map(size_t(24) << 20, '\0');
  uint32_t glyphB = 0;
  {
    Doc plain("/P 10 0 R", {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /Sans /FontDescriptor 20 0 R >>"},
                            {20, "<< /Type /FontDescriptor /Flags 32 /FontFile2 30 0 R >>"}},
              {{30, "", ttf}});
    ASSERT_NE(plain.Font("P"), nullptr);
    glyphB = FT_Get_Char_Index(plain.Font("P")->face, 'B');
    ASSERT_NE(glyphB, 0u);
  }
  map[2 * 65535] = char(glyphB >> 8);
  map[2 * 65535 + 1] = char(glyphB & 0xFF);
  const std::string flate = Deflate(map);
  for (const std::string& filters : {std::string("/Filter /FlateDecode"), std::string("/Filter [/FlateDecode]")}) {
    SCOPED_TRACE(filters);
    Doc d("/C 12 0 R",
          {{12, "<< /Type /Font /Subtype /Type0 /BaseFont /Sans /Encoding /Identity-H /DescendantFonts [13 0 R] >>"},
           {13, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sans /FontDescriptor 20 0 R /CIDToGIDMap 31 0 R "
                "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>"},
           {20, "<< /Type /FontDescriptor /Flags 32 /FontFile2 30 0 R >>"}},
          {{30, "", ttf}, {31, filters, flate}});
    C_PDF_Font* f = d.Font("C");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->face, nullptr);
    EXPECT_EQ(f->cidToGidData.size(), size_t(2 * 65536));
    EXPECT_LT(FontMemoryBytes(*f), int64_t(4) << 20);
    SetGlyphRendering(f, d.FreeType(), 0xFF000000u, 20.0, 72);
    Canvas canvas;
    canvas.At(20, 100, 20.0f);
    DrawGlyph(nullptr, d.FreeType(), Bytes("\xFF\xFF"), 2, 2, &canvas.graphics, f, 0, 20.0);
    EXPECT_GT(canvas.InkIn(0, 0, 200, 200), 0);
  }
}

// A vertical font's W2 metrics and the characters read from its program count toward the kept
// store's budget, as its widths do.
TEST(PdfFont, MemoryCountsEveryTableAFontHolds) {
  const std::string descendant = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /DW 1000 /W [1 [500]] ";
  Doc d("/H 10 0 R /V 12 0 R",
        {{10, "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [11 0 R] >>"},
         {11, descendant + ">>"},
         {12, "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-V /DescendantFonts [13 0 R] >>"},
         {13, descendant + "/W2 [1 [-1000 250 880]] >>"}});
  C_PDF_Font* h = d.Font("H");
  C_PDF_Font* v = d.Font("V");
  ASSERT_NE(h, nullptr);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->verticalMetrics, nullptr);
  EXPECT_GE(FontMemoryBytes(*v) - FontMemoryBytes(*h), int64_t(65536) * 3 * int64_t(sizeof(float)));
  // The cache counts what its fonts hold, each once however often it is asked.
  C_PDF_FontCache& cache = *d.document.resourceCache->fonts;
  const int64_t counted = cache.MemoryBytes();
  EXPECT_GE(counted, FontMemoryBytes(*v) + FontMemoryBytes(*h));
  EXPECT_EQ(cache.MemoryBytes(), counted);
}

TEST(GlyphRendering, Type3GlyphsRunTheirProceduresWithinBounds) {
  Doc d("/F 10 0 R",
        {{10, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
              "/CharProcs << /square 11 0 R /other 12 0 R >> /Encoding << /Differences [65 /square /other] >> "
              "/FirstChar 65 /LastChar 66 /Widths [1000 1000] /Resources << /Font << /G 10 0 R >> >> >>"}},
        {{11, "", "1000 0 d0 5 w 0 0 1000 1000 re f"}, {12, "", "q q 2 0 0 2 0 0 cm"}});
  C_PDF_Font* f = d.Font("F");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kind, C_PDF_Font::kType3);
  ASSERT_NE(f->type3Glyphs, nullptr);
  ASSERT_EQ(f->type3Glyphs->glyphs.size(), 2u);
  EXPECT_EQ(f->type3Glyphs->Find('A')->name, "square");
  EXPECT_EQ(f->type3Glyphs->Find('C'), nullptr);
  ASSERT_NE(f->type3Resources, nullptr);  // naming the font itself loads nothing twice
  EXPECT_EQ(f->type3Resources->Lookup("G", 0, 1, 0), nullptr);

  C_PDF_OperationCache operations(&d.document);
  C_PDF_PageInterpreter interpreter(&operations, &d.document, nullptr, 0);
  auto surface = Surface::CreateImage(100, 100);
  interpreter.graphics = std::make_unique<Graphics>(*surface);
  interpreter.pageNode = d.page;
  interpreter.currentState = std::make_unique<C_PDF_GraphicsState>(1.0, 100, 100, 1.0, d.page);
  const Matrix start = interpreter.currentState->WorldTransform();
  interpreter.graphics->SetTransform(start);
  const float before = interpreter.currentState->matrix[0];

  DrawGlyph(&interpreter, d.FreeType(), Bytes("A"), 1, 1, interpreter.graphics.get(), f, 0, 24.0);
  EXPECT_EQ(interpreter.glyphWork, 4);  // d0, w, re and f
  EXPECT_EQ(interpreter.inGlyphProcedure, 0);
  EXPECT_EQ(interpreter.currentState->lineWidth, 1.0);
  EXPECT_EQ(interpreter.currentState->matrix[0], before);
  EXPECT_EQ(interpreter.graphics->GetTransform(), start);

  // A procedure's unbalanced q and cm do not outlive it.
  DrawGlyph(&interpreter, d.FreeType(), Bytes("B"), 1, 1, interpreter.graphics.get(), f, 0, 24.0);
  EXPECT_TRUE(interpreter.savedStates.empty());
  EXPECT_EQ(interpreter.graphics->GetTransform(), start);

  // Nesting and the page's work are bounded.
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  interpreter.glyphDepth = C_PDF_PageInterpreter::kMaxGlyphDepth;
  EXPECT_FALSE(interpreter.RunGlyphProcedure(f->type3Glyphs->glyphs[0].operations, identity));
  interpreter.glyphDepth = 0;
  interpreter.glyphWork = C_PDF_PageInterpreter::kMaxGlyphWorkPerPage;
  EXPECT_FALSE(interpreter.RunGlyphProcedure(f->type3Glyphs->glyphs[0].operations, identity));
  interpreter.glyphWork = C_PDF_PageInterpreter::kMaxGlyphWorkPerPage - 1;
  EXPECT_TRUE(interpreter.RunGlyphProcedure(f->type3Glyphs->glyphs[0].operations, identity));
  EXPECT_EQ(interpreter.glyphWork, C_PDF_PageInterpreter::kMaxGlyphWorkPerPage + 1);  // stopped at once
  EXPECT_TRUE(interpreter.savedStates.empty());
}

// A glyph-procedure stream named by several glyphs and fonts is parsed once; the cache parses no
// more than its budget of procedure bytes, and the glyphs past it keep their names and widths but
// draw nothing.
TEST(GlyphRendering, Type3ProceduresAreSharedAndBudgeted) {
  const int64_t half = C_PDF_FontCache::kMaxGlyphProcedureBytes / 2;
  const std::string big = "%" + std::string(size_t(half), 'x') + "\n0 0 10 10 re f";
  const std::string font = "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
                           "/Encoding << /Differences [65 /a /b /c] >> /FirstChar 65 /LastChar 67 "
                           "/Widths [500 600 700] /CharProcs ";
  Doc d("/F 10 0 R /G 11 0 R",
        {{10, font + "<< /a 20 0 R /b 20 0 R /c 21 0 R >> >>"}, {11, font + "<< /a 20 0 R /b 22 0 R /c 21 0 R >> >>"}},
        {{20, "", "0 0 1000 1000 re f"}, {21, "/Filter /FlateDecode", Deflate(big)},
         {22, "/Filter /FlateDecode", Deflate(big)}});
  C_PDF_Font* f = d.Font("F");
  C_PDF_Font* g = d.Font("G");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(g, nullptr);
  const struct {
    C_PDF_Font* font;
    uint8_t code;
    const C_PDF_Operation* sameAs;  // null: its own records
    bool parsed;
  } cases[] = {
      {f, 'A', nullptr, true},
      {f, 'B', f->type3Glyphs->Find('A')->operations, true},  // the same stream, one parse
      {f, 'C', nullptr, true},                                // half the budget
      {g, 'A', f->type3Glyphs->Find('A')->operations, true},  // another font, the same streams
      {g, 'C', f->type3Glyphs->Find('C')->operations, true},
      {g, 'B', nullptr, false},                               // a second half does not fit
  };
  for (const auto& c : cases) {
    const C_PDF_Type3Glyph* glyph = c.font->type3Glyphs->Find(c.code);
    ASSERT_NE(glyph, nullptr) << c.code;
    EXPECT_EQ(glyph->operations != nullptr, c.parsed) << c.code;
    if (c.sameAs) EXPECT_EQ(glyph->operations, c.sameAs) << c.code;
    EXPECT_EQ(CodeWidth(c.font, c.code, 0), 500.0 + 100 * (c.code - 'A')) << c.code;
  }
  EXPECT_NE(f->type3Glyphs->Find('A')->operations, f->type3Glyphs->Find('C')->operations);
}

// A glyph shown again takes the paths its procedure built once instead of building them again: the
// pixels, the glyph work and the state left behind are those of executing the procedure, at every
// sub-pixel offset, in the colour current at each showing (an uncoloured glyph), with a path left
// pending by an earlier glyph (the run then executes) and with the page's glyph work ending inside
// a run (likewise).
TEST(GlyphRendering, Type3BuiltPathsDrawAsTheProcedureDoes) {
  Doc d("/F 10 0 R",
        {{10, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
              "/CharProcs << /a 20 0 R /b 21 0 R /c 22 0 R >> /Encoding << /Differences [65 /a /b /c] >> "
              "/FirstChar 65 /LastChar 67 /Widths [1000 1000 1000] /Resources << /Font << /G 11 0 R >> >> >>"},
         {11, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
              "/CharProcs << /a 20 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
              "/Widths [1000] >>"}},
        {// Uncoloured: the fill colour is the shower's.
         {20, "", "1000 0 0 0 900 900 d1 100 0 m 800 300 l 200 850 l h 500 500 m 900 100 850 900 300 700 c f "
                  "2 w 50 50 m 600 80 l S"},
         // Coloured, with its own state, and a path it leaves pending.
         {21, "", "1000 0 d0 0 0 1 rg q 0.5 0 0 0.5 100 100 cm 0 0 700 700 re f Q 10 10 m 500 20 l"},
         // A glyph of another Type 3 font, shown from inside this one.
         {22, "", "1000 0 d0 BT /G 1000 Tf 0 0 Td (a) Tj ET"}});
  C_PDF_Font* f = d.Font("F");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->type3Glyphs, nullptr);
  ASSERT_NE(f->type3Glyphs->Find('A'), nullptr);
  ASSERT_EQ(f->type3Glyphs->Find('A')->procedure->pathRuns.size(), 2u);  // the fill's and the stroke's
  ASSERT_EQ(f->type3Glyphs->Find('B')->procedure->pathRuns.size(), 2u);

  struct Run {
    C_PDF_OperationCache operations;
    C_PDF_PageInterpreter interpreter;
    std::unique_ptr<Surface> surface = Surface::CreateImage(240, 60);
    Run(C_PDF_Document* document, C_PDF_PageNode* page) : operations(document), interpreter(&operations, document, nullptr, 0) {
      surface->PatBltWhiteness(0, 0, 240, 60);
      interpreter.graphics = std::make_unique<Graphics>(*surface);
      interpreter.graphics->SetSmoothingMode(folio::platform::SmoothingMode::kHighQuality);
      interpreter.pageNode = page;
      interpreter.currentState = std::make_unique<C_PDF_GraphicsState>(1.0, 60, 240, 1.0, page);
    }
  };
  Run built(&d.document, d.page), executed(&d.document, d.page);
  const struct {
    char code;
    float x;
    uint32_t colour;
    int64_t workLeft;  // the page's glyph work left before the showing; 0: plenty
  } showings[] = {
      {'A', 2.0f, 0xFF000000u, 0},   {'A', 30.37f, 0xFFFF0000u, 0}, {'B', 58.5f, 0xFF00FF00u, 0},
      {'A', 86.21f, 0xFF00FF00u, 0},  // after B's pending path: executed
      {'C', 114.6f, 0xFF0000FFu, 0},  {'A', 142.9f, 0xFFFF0000u, 0},
      {'A', 170.45f, 0xFF000000u, 4},  // the work ends inside the fill's run
  };
  const double* fontMatrix = f->type3Glyphs->fontMatrix;
  for (const auto& s : showings) {
    for (Run* r : {&built, &executed}) {
      C_PDF_PageInterpreter& in = r->interpreter;
      if (s.workLeft) in.glyphWork = C_PDF_PageInterpreter::kMaxGlyphWorkPerPage - s.workLeft;
      in.currentState->fillColor = s.colour;
      in.graphics->SetTransform(Matrix(40.0f, 0.0f, 0.0f, -40.0f, s.x, 50.0f));
      const C_PDF_Type3Glyph* glyph = f->type3Glyphs->Find(uint8_t(s.code));
      in.RunGlyphProcedure(glyph->operations, fontMatrix, r == &built ? &glyph->procedure->pathRuns : nullptr);
      if (s.workLeft) in.glyphWork = 0;
    }
    EXPECT_EQ(built.interpreter.glyphWork, executed.interpreter.glyphWork) << s.code << s.x;
    EXPECT_EQ(built.interpreter.operationIndex, executed.interpreter.operationIndex) << s.code << s.x;
    EXPECT_EQ(built.interpreter.currentPath.path.Points(), executed.interpreter.currentPath.path.Points());
  }
  int differing = 0, red = 0, nested = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 240; ++x) {
      const uint32_t p = built.surface->Pixel(x, y) & 0xFFFFFFu;
      differing += p != (executed.surface->Pixel(x, y) & 0xFFFFFFu);
      red += x >= 31 && x < 57 && p == 0xFF0000u;
      nested += x >= 115 && x < 142 && p != 0xFFFFFFu;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(red, 100);     // the uncoloured glyph in the colour of its showing
  EXPECT_GT(nested, 100);  // the nested font's glyph drawn
}

// Built paths are kept for runs that begin a path (m or re), up to a number of points per run and
// a byte budget per document; a procedure past them keeps none and executes its runs.
TEST(GlyphRendering, Type3BuiltPathsAreBounded) {
  std::string huge = "0 0 m";
  for (int i = 0; i <= C_PDF_FontCache::kMaxGlyphPathRunPoints; ++i) huge += " " + std::to_string(i % 1000) + " 5 l";
  const std::string font = "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
                           "/Encoding << /Differences [65 /a /b /c /d] >> /FirstChar 65 /LastChar 68 "
                           "/Widths [1 1 1 1] /CharProcs ";
  const std::string procedures = "<< /a 20 0 R /b 21 0 R /c 22 0 R /d 23 0 R >> >>";
  Doc d("/F 10 0 R", {{10, font + procedures}, {11, font + "<< /a 24 0 R >> >>"}},
        {{20, "", "0 0 m 10 10 l f 0 0 5 5 re 1 1 2 2 re f"},
         {21, "", "10 10 l 20 0 l f 0 0 m 3 w 5 5 l f"},  // a run without m, and one cut by w
         {22, "/Filter /FlateDecode", Deflate(huge + " f")},
         {23, "", "1 0 0 1 5 5 cm h f"},
         {24, "", "0 0 m 10 10 l f"}},
        2, "/G 11 0 R");
  C_PDF_Font* f = d.Font("F");
  ASSERT_NE(f, nullptr);
  // The second page's font loads with the document's budget all but spent.
  C_PDF_FontCache& cache = *d.document.resourceCache->fonts;
  const int64_t before = cache.glyphPathBytes;
  EXPECT_GT(before, 0);
  cache.glyphPathBytes = C_PDF_FontCache::kMaxGlyphPathBytes - int64_t(sizeof(C_PDF_GlyphPathRun));
  C_PDF_Font* g = d.Font("G", 2);
  ASSERT_NE(g, nullptr);
  const struct {
    C_PDF_Font* font;
    char code;
    size_t runs;
  } cases[] = {{f, 'A', 2}, {f, 'B', 1}, {f, 'C', 0}, {f, 'D', 0}, {g, 'A', 0}};
  for (const auto& c : cases) {
    const C_PDF_Type3Glyph* glyph = c.font->type3Glyphs->Find(uint8_t(c.code));
    ASSERT_NE(glyph, nullptr) << c.code;
    ASSERT_NE(glyph->procedure, nullptr) << c.code;
    EXPECT_EQ(glyph->procedure->pathRuns.size(), c.runs) << c.code;
  }
  const C_PDF_GlyphPathRun& rects = f->type3Glyphs->Find('A')->procedure->pathRuns[1];
  EXPECT_EQ(rects.count, 2);
  EXPECT_EQ(rects.built.path.PointCount(), 8);
}

// A font given as a direct dictionary is loaded once for every page that holds the same dictionary;
// a dictionary that differs is a font of its own.
TEST(PdfFont, DirectFontDictionariesAreLoadedOnce) {
  const std::string ttf = ReadFile(kLiberationSans);
  const std::string direct = "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FontDescriptor 20 0 R >>";
  Doc d("/T " + direct + " /U << /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 65 "
                         "/Widths [1] /FontDescriptor 20 0 R >>",
        {{20, "<< /Type /FontDescriptor /Flags 32 /FontFile2 30 0 R >>"}}, {{30, "", ttf}}, 3);
  C_PDF_Font* first = d.Font("T", 1);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->face, nullptr);
  for (int page : {2, 3}) EXPECT_EQ(d.Font("T", page), first) << page;
  C_PDF_Font* other = d.Font("U", 2);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, first);
  EXPECT_EQ(d.Font("U", 3), other);
  EXPECT_EQ(d.document.resourceCache->fonts->fonts.size(), 2u);
}

TEST(GlyphRendering, SymbolicTrueTypeCodesUseTheSymbolMapOrTheBullet) {
  // LiberationSans with its (3, 1) map relabelled (3, 0): a symbolic face whose map holds the
  // Unicode values themselves.
  std::string ttf = ReadFile(kLiberationSans);
  ASSERT_GT(ttf.size(), 12u);
  const size_t tables = size_t(uint8_t(ttf[4]) << 8 | uint8_t(ttf[5]));
  bool relabelled = false;
  for (size_t i = 0; i < tables; ++i) {
    const size_t at = 12 + 16 * i;
    if (ttf.compare(at, 4, "cmap") != 0) continue;
    const size_t cmap = Be32(ttf, at + 8);
    const size_t records = size_t(uint8_t(ttf[cmap + 2]) << 8 | uint8_t(ttf[cmap + 3]));
    for (size_t r = 0; r < records; ++r) {
      const size_t e = cmap + 4 + 8 * r;
      if (ttf[e] == 0 && ttf[e + 1] == 3 && ttf[e + 2] == 0 && ttf[e + 3] == 1) {
        ttf[e + 3] = 0;
        relabelled = true;
      }
    }
  }
  ASSERT_TRUE(relabelled);
  // The table checksums no longer match; FreeType does not check them.
  Doc d("/S 10 0 R",
        {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /SymbolFace /FontDescriptor 20 0 R >>"},
         {20, "<< /Type /FontDescriptor /Flags 4 /FontFile2 30 0 R >>"}},
        {{30, "", ttf}});
  C_PDF_Font* f = d.Font("S");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->face, nullptr);
  ASSERT_NE(f->face->charmap, nullptr);
  EXPECT_EQ(f->face->charmap->platform_id, 3);
  EXPECT_EQ(f->face->charmap->encoding_id, 0);
  EXPECT_EQ(f->symbolic, 1);
  SetGlyphRendering(f, d.FreeType(), 0xFF000000u, 20.0, 72);
  Canvas canvas;
  canvas.At(20, 100, 20.0f);
  DrawGlyph(nullptr, d.FreeType(), Bytes("A"), 1, 1, &canvas.graphics, f, 0, 20.0);
  ASSERT_EQ(CachedSlots(f), 1);
  EXPECT_GT(canvas.InkIn(20, 80, 40, 101), 30);
  EXPECT_STREQ(f->encodingNames['A'], "A");  // learnt from MacRoman once the glyph was found
  // A code the map lacks (also in the rows F0 to F2) draws the bullet: a small dot.
  const uint8_t missing = 0x81;
  canvas.At(100, 100, 20.0f);
  DrawGlyph(nullptr, d.FreeType(), &missing, 1, 1, &canvas.graphics, f, 0, 20.0);
  ASSERT_EQ(CachedSlots(f), 2);
  EXPECT_EQ(f->glyphSlots[1].code, 0x81u);
  EXPECT_LT(f->glyphSlots[1].width, 6);
  EXPECT_GT(canvas.InkIn(100, 80, 120, 101), 0);

  // The same face as a Wingdings font without an encoding: its codes are its own, so it learns no
  // MacRoman name (which would turn its pictographs into letters).
  Doc w("/W 10 0 R",
        {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /Wingdings-Regular /FontDescriptor 20 0 R >>"},
         {20, "<< /Type /FontDescriptor /Flags 4 /FontFile2 30 0 R >>"}},
        {{30, "", ttf}});
  C_PDF_Font* wingdings = w.Font("W");
  ASSERT_NE(wingdings, nullptr);
  ASSERT_NE(wingdings->face, nullptr);
  EXPECT_EQ(wingdings->encoding, C_PDF_Font::kEncodingWingdings) << wingdings->faceName;
  SetGlyphRendering(wingdings, w.FreeType(), 0xFF000000u, 20.0, 72);
  canvas.At(150, 100, 20.0f);
  DrawGlyph(nullptr, w.FreeType(), Bytes("A"), 1, 1, &canvas.graphics, wingdings, 0, 20.0);
  ASSERT_EQ(CachedSlots(wingdings), 1);
  EXPECT_GT(canvas.InkIn(150, 80, 170, 101), 30);
  EXPECT_EQ(wingdings->encodingNames['A'], nullptr);
}
