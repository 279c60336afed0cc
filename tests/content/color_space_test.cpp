/*
 * Builds small PDF files in memory and checks how colour spaces in them are parsed and turned into
 * colours. A space's text goes through the parser or the cache, and the resulting object is asked
 * for a fill colour, an initial colour, a component count or an image pixel. Expected fill colours
 * are Windows values laid out 0x00BBGGRR, so pure red is 0x0000FF. The table-driven tests share
 * one generated file, whose object numbers appear literally in their rows; the cache test builds a
 * file of its own.
 */
#include "content/color_space.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/internal_error.h"
#include "fixtures/pdf_text.h"
#include "fixtures/opened_pdf.h"
#include "fixtures/pdf_builder.h"

using folio::test::Opened;
using folio::test::ParseObject;
using folio::test::PdfBuilder;
using folio::test::WriteTempFile;

namespace {

// A 128-byte ICC header naming `space` as its data colour space; `valid` false spoils its signature.
std::string Profile(const char* space, bool valid = true) {
  // The zero-filled string must stay 128 bytes long. Both replacements swap four bytes for four,
  // so `space` needs exactly four characters, which is why callers pad "RGB " with a blank.
  std::string p(128, '\0');
  p.replace(16, 4, space);
  p.replace(36, 4, valid ? "acsp" : "xxxx");
  return p;
}

// Colour spaces that need objects of a file: profiles, function streams, palettes.
std::string ColorFile() {
  // The object numbers are part of the contract with the tests: rows such as "[/ICCBased 12 0 R]"
  // name them, so renumbering an object here means changing those rows too.
  PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [] /Count 0 >>", 2);
  b.AddStream("/N 3", Profile("RGB "), 10);
  b.AddStream("/N 4 /Filter /FlateDecode", folio::test::Deflate(Profile("CMYK")), 11);
  b.AddStream("/N 1 /Alternate /DeviceGray", "not a profile", 12);
  b.AddStream("/N 3", Profile("RGB ", false), 13);
  b.AddStream("/N 3", Profile("XYZ "), 14);
  b.AddStream("/N 1", Profile("GRAY"), 15);
  // The base of this Indexed space is the object itself, so a parser that followed it without a
  // check would recurse without end.
  b.AddObject("[/Indexed 20 0 R 1 <00FF>]", 20);
  // Leaves 0.2t, 0.5t, 0 and t on the stack for a tint t. With a CMYK alternate and t = 0.5 that
  // is (0.1, 0.25, 0, 0.5): red 1 - 0.6 = 0.4, green 0.25, blue 0.5, hence 0x7F3F66. With an RGB
  // alternate the first three outputs are the colour.
  b.AddStream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]",
              "{ dup 0.2 mul exch dup 0.5 mul exch dup 0 mul exch 1 mul }", 21);
  b.AddObject("[/ICCBased 11 0 R]", 22);
  // Takes five inputs and pops the last, so the first four pass through as CMYK.
  b.AddStream("/FunctionType 4 /Domain [0 1 0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ pop }", 23);
  b.AddObject("[/Indexed /DeviceRGB 1 25 0 R]", 24);
  // The length 6 is given explicitly because the palette holds zero bytes, at which a plain C
  // string would end.
  b.AddStream("/Filter /FlateDecode", folio::test::Deflate(std::string("\xFF\x00\x00\x00\xFF\x00", 6)), 25);
  // Objects 26 and 27 form a cycle: the profile is unreadable, so its Alternate is tried, and that
  // is an ICCBased space over this same stream.
  b.AddStream("/N 3 /Alternate 27 0 R", "broken", 26);
  b.AddObject("[/ICCBased 26 0 R]", 27);
  b.AddObject("[/Lab << /WhitePoint [0.9505 1 1.089] >>]", 28);
  b.SetTrailer("/Root 1 0 R");
  return b.Build();
}

struct Fixture {
  // Must be declared before `cache`, which is built from its store. Members are destroyed in
  // reverse order, so the cache also goes before the store.
  Opened opened{WriteTempFile("colors.pdf", ColorFile())};
  C_PDF_ColorSpaceCache cache{opened.store.get()};

  // The colour space an object's text gives ("20 0 R" is loaded first).
  std::unique_ptr<C_PDF_ColorSpace> Parse(const std::string& text) {
    // This object dies when the function returns, so the returned space must not keep pointers
    // into it.
    C_PDF_Object o = ParseObject(text);
    if (o.type == kPdfReference) return cache.ParseColorSpace(opened.Load(o.number).get());
    return cache.ParseColorSpace(&o);
  }
};

// A linear ramp from no ink to full cyan: tint 0.5 gives CMYK (0.5, 0, 0, 0), so red is 0.5 * 255
// cut to 0x7F and the result is 0xFFFF7F.
const char* const kCyanTint =
    "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>]";
// The outer domain ends at 0.5, and the tests expect a tint beyond it, such as 0.8, to give no
// result. Inside it, Encode stretches 0..0.5 to 0..1, so tint 0.2 becomes cyan 0.4.
const char* const kFailingTint =
    "[/Separation /Spot /DeviceCMYK << /FunctionType 3 /Domain [0 0.5] /Encode [0 1] /Functions ["
    "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>] >>]";

}  // namespace

TEST(ColorSpace, EachFamilyConvertsToAWindowsColour) {
  Fixture f;
  struct Case {
    const char* space;
    int32_t kind;
    // One to four components; more would overrun the four-element array they are copied into.
    std::vector<double> c;
    uint32_t want;
  };
  // Components are scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 0x7F. CMYK adds the
  // key to each ink and stops at 1: (0.5, 0, 0, 0.6) has red 1 - 1 = 0 and green and blue 0.4, or
  // 0x66.
  const std::vector<Case> cases = {
      {"/DeviceGray", 22, {0.5}, 0x7F7F7F},
      {"/G", 22, {1}, 0xFFFFFF},
      {"null", 22, {0.5}, 0x7F7F7F},
      {"/DeviceRGB", 20, {1, 0.5, 0}, 0x007FFF},
      {"/RGB", 20, {2, -1, 0.5}, 0x7F00FF},  // clamped per component
      {"/DeviceCMYK", 21, {0.5, 0, 0, 0.6}, 0x666600},
      {"/CMYK", 21, {0, 0, 0, 1}, 0x000000},
      {"[/CalGray << /WhitePoint [0.9505 1 1.089] >>]", 11, {0.5}, 0x7F7F7F},
      {"[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]", 10, {0, 0, 1}, 0xFF0000},
      {"[/CalCMYK << >>]", 21, {1, 0, 0, 0}, 0xFFFF00},
      {"[/DeviceRGB]", 20, {0, 1, 0}, 0x00FF00},
      {"[/Lab << /WhitePoint [0.9505 1 1.089] >>]", 12, {50, 0, 0}, 0x6E364B},
      {"[/Lab << /WhitePoint [0.9505 1 1.089] >>]", 12, {100, 0, 0}, 0xFFFFE0},
      {"[/Lab << /WhitePoint [0.9505 1 1.089] >>]", 12, {50, 200, 0}, 0x6C4E00},  // 200 is the signed byte -56
      {"[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-50 50 -50 50] >>]", 12, {50, 200, 0}, 0x6C4C00},
      {"28 0 R", 12, {75, 20, -30}, 0xFF769E},
      {"/Pattern", 33, {0}, 0xDCDCDC},
      {"[/Pattern /DeviceRGB]", 33, {0}, 0xDCDCDC},
      {"[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", 32, {1}, 0x00FF00},
      {"[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", 32, {0}, 0x0000FF},
      {"[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", 32, {7}, 0x00FF00},  // beyond hival: the last entry
      {"[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", 32, {-3}, 0x0000FF},
      {"[/Indexed /DeviceRGB 3 <FF0000>]", 32, {2}, 0x000000},  // a palette shorter than hival says
      {"[/Indexed /DeviceRGB 300 <FF0000>]", 32, {255}, 0x000000},
      {"[/I /G 1 <00FF>]", 32, {1}, 0xFFFFFF},
      {"[/Indexed /DeviceCMYK 0 <00000000FF>]", 32, {0}, 0xFFFFFF},
      {"24 0 R", 32, {1}, 0x00FF00},  // palette in a compressed stream
      {"[/ICCBased 10 0 R]", 13, {1, 0.5, 0}, 0x007FFF},
      {"[/ICCBased 11 0 R]", 13, {0.5, 0, 0, 0.6}, 0x666600},
      {"[/ICCBased 12 0 R]", 22, {0.5}, 0x7F7F7F},  // unreadable profile: its Alternate
      {"[/ICCBased 14 0 R]", 13, {0.5, 0.5, 0.5}, 0xC283A7},
      {"[/ICCBased 15 0 R]", 13, {0.5}, 0x7F7F7F},
      {"[/Separation /Spot /DeviceCMYK]", 30, {0.25}, 0xBFBFBF},  // no tint transform: grey of 1 - tint
      {kCyanTint, 30, {1}, 0xFFFF00},
      {kCyanTint, 30, {0.5}, 0xFFFF7F},
      {kFailingTint, 30, {0.8}, 0x000000},  // a tint transform that fails gives black
      {"[/Separation /Spot /DeviceRGB 21 0 R]", 30, {1}, 0x007F33},
      {"[/Separation /Spot 22 0 R 21 0 R]", 30, {0.5}, 0x7F3F66},  // ICCBased CMYK alternate by reference
      {"[/Separation /Spot /Other 21 0 R]", 30, {0.25}, 0xBFBFBF},  // alternate of no known family
      {"[/DeviceN [/C /M /Y /K /Spot] /DeviceCMYK 23 0 R]", 31, {1, 0, 0, 0}, 0xFFFF00},  // five inputs
  };
  for (const Case& c : cases) {
    std::unique_ptr<C_PDF_ColorSpace> space = f.Parse(c.space);
    // An assertion rather than an expectation, because the lines below dereference the pointer.
    ASSERT_NE(space, nullptr) << c.space;
    EXPECT_EQ(space->kind, c.kind) << c.space;
    // Components a row does not supply are passed as -1.
    double v[4] = {-1, -1, -1, -1};
    for (size_t i = 0; i < c.c.size(); ++i) v[i] = c.c[i];
    EXPECT_EQ(space->ToColorRef(v[0], v[1], v[2], v[3]), c.want) << c.space << " " << c.c[0];
    EXPECT_EQ(space->kind, c.kind) << c.space << ": the kind is restored after a tint";
  }
}

TEST(ColorSpace, UnknownAndSelfReferringSpacesGiveNone) {
  Fixture f;
  // Failure is reported as a null pointer, both for an unknown family and for a cycle. A bare
  // /CalCMYK is refused although the array form is accepted above.
  const std::vector<const char*> unknown = {
      "/Foo", "/CalCMYK", "[/Foo]", "[]", "[/Indexed /Foo 1 <00>]", "[/ICCBased 13 0 R]",  // no Alternate
      "20 0 R",   // an Indexed space that is its own base
      "27 0 R",   // an ICCBased space that is its own Alternate
      "(DeviceRGB2)",
  };
  for (const char* text : unknown) EXPECT_EQ(f.Parse(text), nullptr) << text;
}

TEST(ColorSpace, ProfilesAreReadWithoutWritingFiles) {
  // Counts the entries of the working directory that are not directories; adding the bool adds 0
  // or 1.
  auto count = [] {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(std::filesystem::current_path())) n += !e.is_directory();
    return n;
  };
  // Taken before the fixture exists, so the comparison at the end also covers the fixture's own
  // file: that file must not add a new entry to the working directory.
  const size_t before = count();
  Fixture f;
  std::unique_ptr<C_PDF_ColorSpace> rgb = f.Parse("[/ICCBased 10 0 R]");
  // Not inspected further; it is parsed so that the path of an unreadable profile is covered by
  // the file count too.
  std::unique_ptr<C_PDF_ColorSpace> fallback = f.Parse("[/ICCBased 12 0 R]");
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(rgb->N, 3);
  // The four signature characters packed with the first in the highest byte: 52 'R', 47 'G', 42
  // 'B', 20 blank.
  EXPECT_EQ(rgb->iccDataColorSpace, 0x52474220u);  // 'RGB '
  EXPECT_EQ(ColorComponentCount(*rgb), 3);
  EXPECT_EQ(count(), before);
}

TEST(ColorSpace, ComponentCountsAndInitialColours) {
  Fixture f;
  struct Case {
    const char* space;
    int32_t components;
    uint32_t initial;
  };
  // The initial CMYK colour is black, not the white that four zero components would give. A
  // DeviceN space counts as one component here even with three colourants named.
  const std::vector<Case> cases = {
      {"/DeviceGray", 1, 0},
      {"/DeviceRGB", 3, 0},
      {"/DeviceCMYK", 4, 0},
      {"[/Lab << /WhitePoint [0.9505 1 1.089] >>]", 3, 0},
      {"[/ICCBased 11 0 R]", 4, 0},
      {"[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", 1, 0x0000FF},  // palette entry 0
      {kCyanTint, 1, 0xFFFF00},                                   // the full tint
      // The full tint (1, -1, -1, -1) through { pop }: CMYK with a key of -1 is white.
      {"[/DeviceN [/C /M /Y] /DeviceCMYK 23 0 R]", 1, 0xFFFFFF},
      {"/Pattern", 1, 0xDCDCDC},
  };
  for (const Case& c : cases) {
    C_PDF_ColorSpaceEntry entry;
    entry.colorSpace = f.Parse(c.space);
    ASSERT_NE(entry.colorSpace, nullptr) << c.space;
    EXPECT_EQ(ColorComponentCount(*entry.colorSpace), c.components) << c.space;
    EXPECT_EQ(entry.InitialColor(), c.initial) << c.space;
  }
  C_PDF_ColorSpace transient;
  // This kind has no component count of its own, so asking for one must throw instead of returning
  // a number.
  transient.kind = kColorSpaceCalCmykTint;
  EXPECT_THROW(ColorComponentCount(transient), C_InternalError);
}

TEST(ColorSpace, ImageSamplesScaleByDepthAndConvert) {
  Fixture f;
  struct Case {
    const char* space;
    std::vector<uint8_t> c;
    int32_t bits;
    uint8_t red, green, blue;
  };
  // Samples are divided by the largest value of their depth: 2 at two bits is 2/3 of 255, or 170,
  // and 15 at four bits is 255. The expected colours are listed red first, unlike the packed fill
  // colours.
  const std::vector<Case> cases = {
      {"/DeviceGray", {1}, 1, 255, 255, 255},
      {"/DeviceGray", {2}, 2, 170, 170, 170},
      {"/DeviceGray", {15}, 4, 255, 255, 255},
      {"/DeviceGray", {77}, 8, 77, 77, 77},
      {"/DeviceRGB", {10, 20, 30}, 8, 10, 20, 30},
      {"/DeviceRGB", {1, 0, 1}, 1, 255, 0, 255},
      {"/DeviceCMYK", {255, 0, 0, 0}, 8, 0, 255, 255},
      {"[/Lab << /WhitePoint [0.9505 1 1.089] >>]", {10, 20, 30}, 8, 10, 20, 30},  // copied as they are
      {"[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", {1}, 1, 0, 255, 0},  // an index is not scaled
      {"[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", {7}, 8, 0, 255, 0},  // past hival: the last entry, as a fill
      {"[/Indexed /DeviceRGB 3 <FF0000>]", {2}, 8, 0, 0, 0},          // a palette shorter than hival says
      {"[/Indexed /DeviceGray 1 <0080>]", {1}, 8, 128, 128, 128},
      {"[/ICCBased 14 0 R]", {128, 128, 128}, 8, 167, 132, 195},
      {"[/ICCBased 15 0 R]", {90}, 8, 90, 90, 90},
      {"/Pattern", {0}, 8, 220, 220, 220},
      {"[/Separation /Spot /DeviceCMYK]", {255}, 8, 205, 205, 205},
      {kCyanTint, {255}, 8, 0, 255, 255},
  };
  for (const Case& c : cases) {
    C_PDF_ColorSpaceEntry entry;
    entry.colorSpace = f.Parse(c.space);
    ASSERT_NE(entry.colorSpace, nullptr) << c.space;
    // Unused samples are filled with 255, the byte counterpart of the -1 used for fills.
    uint8_t v[4] = {255, 255, 255, 255};
    for (size_t i = 0; i < c.c.size(); ++i) v[i] = c.c[i];
    // Starting at 1 shows whether a call really wrote its output: an untouched variable would not
    // pass for an expected 0.
    uint8_t b = 1, g = 1, r = 1;
    // The output references come in the order blue, green, red.
    entry.SampleToPixel(v[0], v[1], v[2], v[3], c.bits, b, g, r);
    EXPECT_EQ(r, c.red) << c.space;
    EXPECT_EQ(g, c.green) << c.space;
    EXPECT_EQ(b, c.blue) << c.space;
  }

  // A tint transform that gives nothing keeps the previous sample's colour; the first is black.
  C_PDF_ColorSpaceEntry failing;
  // The three calls below share this entry and depend on their order, since a failed conversion
  // repeats the last colour that entry produced.
  failing.colorSpace = f.Parse(kFailingTint);
  uint8_t b, g, r;
  failing.SampleToPixel(255, 255, 255, 255, 8, b, g, r);
  // The OR is zero just when all three channels are zero.
  EXPECT_EQ(r | g | b, 0);
  failing.SampleToPixel(51, 255, 255, 255, 8, b, g, r);  // tint 0.2: cyan 0.4
  // Cyan 0.4 leaves red at 0.6 * 255 = 153.
  EXPECT_EQ(r, 153);
  // Fails like the first call, but now there is an earlier colour to keep, so red stays 153
  // instead of dropping to black.
  failing.SampleToPixel(255, 255, 255, 255, 8, b, g, r);
  EXPECT_EQ(r, 153);
  EXPECT_EQ(g, 255);

  // The memo is keyed by the bit depth too.
  C_PDF_ColorSpaceEntry gray;
  gray.colorSpace = f.Parse("/DeviceGray");
  // The same sample value is read at two depths on one entry: 1 of 255 is nearly black, 1 of 1 is
  // white. A memo that ignored the depth would answer 1 both times.
  gray.SampleToPixel(1, 255, 255, 255, 8, b, g, r);
  EXPECT_EQ(r, 1);
  gray.SampleToPixel(1, 255, 255, 255, 1, b, g, r);
  EXPECT_EQ(r, 255);
}

TEST(ColorSpaceCache, SharesIndirectSpacesAndKeepsUnknownOnes) {
  PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [] /Count 0 >>", 2);
  b.AddObject("[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", 5);
  b.AddObject("[/Strange]", 6);
  b.SetTrailer("/Root 1 0 R");
  Opened opened(WriteTempFile("cache.pdf", b.Build()));
  C_PDF_ColorSpaceCache cache(opened.store.get());

  // Mimics one line of a page's /ColorSpace resources: a name as key and a reference or direct
  // object as value.
  auto resource = [](const char* key, const char* value) {
    C_PDF_DictEntry e;
    e.key = std::make_unique<C_PDF_Object>(ParseObject(std::string("/") + key));
    e.value = std::make_unique<C_PDF_Object>(ParseObject(value));
    return e;
  };
  // Two resource names for one object: sharing goes by object number, not by name.
  C_PDF_DictEntry a = resource("A", "5 0 R"), a2 = resource("B", "5 0 R");
  C_PDF_ColorSpaceEntry* first = cache.GetEntry(nullptr, &a, nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(cache.GetEntry(nullptr, &a2, nullptr, nullptr), first);
  EXPECT_EQ(first->number, 5);
  ASSERT_NE(first->object, nullptr);
  EXPECT_EQ(first->ToColorRef(1, -1, -1, -1), 0x00FF00u);

  C_PDF_DictEntry direct = resource("C", "[/DeviceRGB]");
  C_PDF_ColorSpaceEntry* d1 = cache.GetEntry(nullptr, &direct, nullptr, nullptr);
  C_PDF_ColorSpaceEntry* d2 = cache.GetEntry(nullptr, &direct, nullptr, nullptr);
  // A direct value has no object number to be found by, so two lookups give two entries, both
  // numbered -1 as the next check shows for the first.
  EXPECT_NE(d1, d2);
  EXPECT_EQ(d1->number, -1);

  // A family we do not know keeps its entry, without a colour space: it converts to black.
  C_PDF_DictEntry strange = resource("D", "6 0 R");
  C_PDF_ColorSpaceEntry* s = cache.GetEntry(nullptr, &strange, nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->colorSpace, nullptr);
  EXPECT_EQ(s->InitialColor(), 0u);

  // A missing object gives no entry.
  C_PDF_DictEntry missing = resource("E", "99 0 R");
  // Differs from the unknown family above, which does get an entry: here there is no object to
  // describe.
  EXPECT_EQ(cache.GetEntry(nullptr, &missing, nullptr, nullptr), nullptr);

  // An array where a name stands (inline images): parsed, no object kept.
  C_PDF_Object array = ParseObject("[/Indexed /DeviceGray 0 <80>]");
  C_PDF_ColorSpaceEntry* inline_ = cache.GetEntry(nullptr, nullptr, nullptr, &array);
  ASSERT_NE(inline_, nullptr);
  EXPECT_EQ(inline_->object, nullptr);
  EXPECT_EQ(inline_->colorSpace->kind, kColorSpaceIndexed);

  // An object source always makes a new entry.
  C_PDF_Object ref = ParseObject("5 0 R");
  // Names the same object 5 that is already cached, yet passing it as the third argument bypasses
  // the sharing.
  C_PDF_ColorSpaceEntry* o1 = cache.GetEntry(nullptr, nullptr, &ref, nullptr);
  EXPECT_NE(o1, first);
  EXPECT_EQ(o1->colorSpace->kind, kColorSpaceIndexed);
  // With no source at all there is nothing to parse, and the result is null.
  EXPECT_EQ(cache.GetEntry(nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST(ColorConversion, CmykAndRgbFormulas) {
  EXPECT_EQ(CmykToColorRef(0, 0, 0, 1), 0u);
  EXPECT_EQ(CmykToColorRef(0.5, 0, 0, 0.6), 0x666600u);
  EXPECT_EQ(RgbToColorRef(0.5, 0.5, 0.5), 0x7F7F7Fu);
  // NaN becomes 0 and the huge values stop at 255 and 0. The limits must apply before the
  // conversion to an integer, because C++ leaves converting an out-of-range double undefined.
  EXPECT_EQ(RgbToColorRef(NAN, 1e300, -1e300), 0x00FF00u);  // what a function computes stays in range
}
