// Generic regions: arithmetic coding with each template, typical prediction and moved adaptive
// pixels; MMR coding from libtiff's Group 4 encoder, with a known length and with an end-of-block code.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdio>
#include <unistd.h>

#include "jbig2_test_support.h"

namespace {
using namespace jbig2test;

// Builds small JBIG2 pages around generic regions and compares the decoded page with the bitmap it
// was made from, in several tests also with libjbig2dec's result. A Bitmap is coded either
// arithmetically by GenericRegionData or as MMR by G4, then Segment wraps it behind a page
// information segment, and OurDecode gets the joined bytes. Truncated and garbage streams have no
// expected pixels, so there only the output size is checked. GenericCase is one parameter set of
// the template tests; its templ also picks the row of kNominal or kMoved.
struct GenericCase {
  int templ;
  bool tpgdon;
  bool nominalAt;
  int w, h;
};

// Each row is a list of x, y offsets from the pixel being decoded. Template 0 has four such
// pixels, the others one, and the unused tail of a short row is zero.
const int kNominal[4][8] = {{3, -1, -3, -1, 2, -2, -2, -2}, {3, -1}, {2, -1}, {2, -1}};
// An offset may only reach pixels that are already decoded: a row above, or the same row to the
// left, as in -5, 0.
const int kMoved[4][8] = {{-4, -1, 2, -2, -1, -3, -5, 0}, {-2, -2}, {1, -3}, {3, -1}};

// The region covers the whole page at 0, 0, so with the default white page and OR the decoded page
// equals b.
Bytes OneRegionPage(const Bitmap& b, int templ, bool tpgdon, const int* at, int defaultPixel = 0, int op = 0) {
  Bytes s = Segment(0, 48, {}, PageInfo(uint32_t(b.w), uint32_t(b.h), defaultPixel));
  Append(s, Segment(1, 38, {}, GenericRegionData(b, 0, 0, op, templ, tpgdon, at)));
  Append(s, Segment(2, 49, {}, {}));
  return s;
}

class Jbig2Generic : public testing::TestWithParam<GenericCase> {};

TEST_P(Jbig2Generic, DecodesEncodedBitmapAndMatchesLibjbig2decOracle) {
  const GenericCase c = GetParam();
  const int* at = c.nominalAt ? kNominal[c.templ] : kMoved[c.templ];
  // The seed differs for each case, so a failure repeats with the same picture: template 1 at
  // width 45 gives 145.
  Bitmap b = RandomBitmap(c.w, c.h, uint32_t(c.templ * 100 + c.w));
  Bytes stream = OneRegionPage(b, c.templ, c.tpgdon, at);
  Bytes ours = OurDecode(stream);
  EXPECT_EQ(ours, b.Packed());
  Decoded oracle = OracleDecode(stream);
  ASSERT_TRUE(oracle.ok);
  // Our bytes are compared unmasked with Packed() above, but the oracle's only after MaskPadding,
  // since the bits past the width are no part of the picture. Width 67 takes 9 bytes a row and
  // leaves 5 such bits.
  EXPECT_EQ(MaskPadding(ours, b.w), oracle.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    TemplatesPredictionAndAdaptivePixels, Jbig2Generic,
    testing::Values(GenericCase{0, false, true, 67, 41}, GenericCase{0, true, true, 64, 40},
                    GenericCase{0, false, false, 33, 29}, GenericCase{0, true, false, 130, 17},
                    GenericCase{1, false, true, 45, 30}, GenericCase{1, true, true, 8, 50},
                    GenericCase{1, true, false, 51, 22}, GenericCase{2, false, true, 9, 9},
                    GenericCase{2, true, true, 100, 31}, GenericCase{2, false, false, 17, 40},
                    GenericCase{3, false, true, 77, 12}, GenericCase{3, true, true, 31, 31},
                    GenericCase{3, true, false, 1, 20}));

TEST(Jbig2GenericEdges, FirstTypicalRowStaysWhite) {
  // A first row identical to the (white) row above is predicted, not coded.
  Bitmap b = RandomBitmap(40, 12, 3);
  // Row 0 has no row above it in the bitmap, so prediction compares it with an imaginary white
  // one; only an all-white row takes that path.
  for (int x = 0; x < 40; ++x) b.Set(x, 0, 0);
  EXPECT_EQ(OurDecode(OneRegionPage(b, 0, true, kNominal[0])), b.Packed());
}

TEST(Jbig2GenericEdges, TruncatedArithmeticDataStillFillsTheRegion) {
  Bitmap b = RandomBitmap(50, 30, 9);
  Bytes page = Segment(0, 48, {}, PageInfo(50, 30));
  Bytes region = GenericRegionData(b, 0, 0, 0, 0, false, kNominal[0]);
  // The cut comes before Segment wraps the data, so the segment length agrees with the shortened
  // region and only the arithmetic data runs out.
  region.resize(region.size() / 2);
  Append(page, Segment(1, 38, {}, region));
  Bytes ours = OurDecode(page);
  // A row of 50 pixels takes (50 + 7) / 8 = 7 bytes. The pixels after the cut are left unchecked.
  EXPECT_EQ(ours.size(), size_t(7 * 30));
}

// ---- MMR ----

// libtiff's Group 4 coding of the bitmap (with its end-of-block code).
Bytes G4(const Bitmap& b) {
  // Must be a writable array: mkstemp replaces the X characters in place, and the resulting name
  // is used again below.
  char path[] = "/tmp/jbig2_g4_XXXXXX";
  int fd = mkstemp(path);
  close(fd);
  TIFF* t = TIFFOpen(path, "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, b.w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, b.h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  // With zero meaning white, a set bit in the row is black, as in the Bitmap, and no inversion is
  // needed.
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  // One strip holds the whole image, so strip 0 read back below contains every row in a single
  // Group 4 run of data.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, b.h);
  std::vector<uint8_t> row(size_t((b.w + 7) / 8));
  for (int y = 0; y < b.h; ++y) {
    std::fill(row.begin(), row.end(), 0);
    // The leftmost pixel is the top bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
    for (int x = 0; x < b.w; ++x)
      if (b.Get(x, y)) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
  }
  // Closing writes out the strip and the directory; only then can the file be reopened to fetch
  // the strip's size and its still coded bytes.
  TIFFClose(t);
  t = TIFFOpen(path, "r");
  Bytes raw(size_t(TIFFRawStripSize(t, 0)));
  TIFFReadRawStrip(t, 0, raw.data(), tmsize_t(raw.size()));
  TIFFClose(t);
  unlink(path);
  return raw;
}

// Takes only the size from b; the rows come from coded. No adaptive pixel offsets follow the flag
// byte, because MMR coding has none, so the coded rows start at byte 18.
Bytes MmrRegionData(const Bitmap& b, const Bytes& coded) {
  Bytes d = RegionInfo(uint32_t(b.w), uint32_t(b.h), 0, 0, 0);
  d.push_back(1);  // MMR
  Append(d, coded);
  return d;
}

// Row y alternates runs of 1 + y * 37 pixels at the small heights used here: single pixels in row
// 0, 186 in row 5. Runs over 63 need make-up codes when coded horizontally. The x % 2900 test adds
// short white gaps at 0 and 2900.
Bitmap LongRuns(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Set(x, y, ((x / (1 + y * 37 % 3000)) + y) % 2 == 0 && x % 2900 > y);
  return b;
}

TEST(Jbig2Mmr, KnownLengthRegionsMatchLibjbig2decOracle) {
  const Bitmap cases[] = {RandomBitmap(67, 41, 1, false), RandomBitmap(200, 60, 2), LongRuns(5200, 6),
                          Bitmap(13, 3)};
  for (const Bitmap& b : cases) {
    SCOPED_TRACE(b.w);
    Bytes s = Segment(0, 48, {}, PageInfo(uint32_t(b.w), uint32_t(b.h)));
    Append(s, Segment(1, 38, {}, MmrRegionData(b, G4(b))));
    Append(s, Segment(2, 49, {}, {}));
    Bytes ours = OurDecode(s);
    EXPECT_EQ(ours, b.Packed());
    Decoded oracle = OracleDecode(s);
    ASSERT_TRUE(oracle.ok);
    EXPECT_EQ(MaskPadding(ours, b.w), oracle.bytes);
  }
}

TEST(Jbig2Mmr, NextHeaderIsReadAtTheEndOfTheRegionData) {
  // Extra bytes after the coded rows belong to the region: the second region must still be found.
  Bitmap a = RandomBitmap(40, 20, 5), b = RandomBitmap(40, 20, 6);
  Bytes coded = G4(a);
  coded.insert(coded.end(), {0x12, 0x34, 0x56});
  Bytes s = Segment(0, 48, {}, PageInfo(40, 40));
  Append(s, Segment(1, 38, {}, MmrRegionData(a, coded)));
  // Placed directly below the first region, so losing it would leave the lower half white.
  Bytes second = RegionInfo(40, 20, 0, 20, 0);
  second.push_back(1);
  Append(second, G4(b));
  Append(s, Segment(2, 38, {}, second));
  Bitmap both(40, 40);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) both.Set(x, y, a.Get(x, y)), both.Set(x, y + 20, b.Get(x, y));
  EXPECT_EQ(OurDecode(s), both.Packed());
}

TEST(Jbig2Mmr, UnknownLengthConsumesTheEndOfBlockCodeAndRowCount) {
  // A region of unknown length: its MMR rows, the end-of-block code, 0x00 0x00 and its row count.
  // It announces 30 rows but holds 25; the next region follows at once.
  Bitmap a = RandomBitmap(45, 25, 8), b = RandomBitmap(45, 5, 9);
  Bytes s = Segment(0, 48, {}, PageInfo(45, 30, 1));
  // Only the size of this bitmap reaches the stream, as the announced height of 30; the coded rows
  // come from a.
  Bitmap tall(45, 30);
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 45; ++x) tall.Set(x, y, a.Get(x, y));
  Bytes first = MmrRegionData(tall, G4(a));
  // Width, height, x and y take four bytes each, so the operator sits at byte 16.
  first[16] = 4;  // REPLACE: rows past the count must not reach the page
  first.insert(first.end(), {0, 0});
  Put32(first, 25);
  Append(s, Segment(1, 38, {}, first, 0xFFFFFFFF));
  // Operator 4 here too: the page starts black, and OR could never bring out the white pixels of
  // b.
  Bytes second = RegionInfo(45, 5, 0, 25, 4);
  second.push_back(1);
  Append(second, G4(b));
  Append(s, Segment(2, 38, {}, second));
  Bitmap both(45, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 45; ++x) both.Set(x, y, y < 25 ? a.Get(x, y) : b.Get(x, y - 25));
  // The black default also fills the 3 padding bits of each 45-pixel row, so they are masked
  // before comparing.
  EXPECT_EQ(MaskPadding(OurDecode(s), 45), both.Packed());
}

TEST(Jbig2GenericEdges, UnknownLengthArithmeticRegionEndsAtItsRowCount) {
  // 0xFF 0xAC and the row count end the region; its height becomes the count, and the next segment
  // is read after it.
  const int at[8] = {3, -1, -3, -1, 2, -2, -2, -2};
  Bitmap a = RandomBitmap(33, 12, 4), b = RandomBitmap(33, 6, 5);
  Bytes s = Segment(0, 48, {}, PageInfo(33, 18, 1));
  Bytes first = GenericRegionData(a, 0, 0, 4, 0, true, at);
  // Bytes 4 to 7 are the height, after the four bytes of width.
  first[4] = 0x7F, first[5] = first[6] = first[7] = 0xFF;  // height unknown
  // Only the count is added, since the arithmetic data already ends in its marker; the MMR test
  // has to append its two zero bytes itself.
  Put32(first, 12);
  Append(s, Segment(1, 38, {}, first, 0xFFFFFFFF));
  Append(s, Segment(2, 38, {}, GenericRegionData(b, 0, 12, 4, 1, false, at)));
  Bitmap both(33, 18);
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 33; ++x) both.Set(x, y, y < 12 ? a.Get(x, y) : b.Get(x, y - 12));
  Bytes ours = MaskPadding(OurDecode(s), 33);
  EXPECT_EQ(ours, both.Packed());
  Decoded oracle = OracleDecode(s);
  EXPECT_EQ(ours, oracle.bytes) << oracle.w << "x" << oracle.h;
}

// Even rounds state the true length, odd ones leave it unknown. The 18 is 17 bytes of region
// information plus the flag byte. Junk may be empty. With a known length the page size stays fixed
// whatever the codes decode to.
TEST(Jbig2Mmr, GarbageCodesNeitherHangNorOverrun) {
  std::mt19937 rng(4);
  for (int i = 0; i < 200; ++i) {
    Bytes junk(size_t(rng() % 64));
    for (auto& c : junk) c = uint8_t(rng());
    Bitmap shape(int(1 + rng() % 90), int(1 + rng() % 40));
    Bytes s = Segment(0, 48, {}, PageInfo(uint32_t(shape.w), uint32_t(shape.h)));
    Append(s, Segment(1, 38, {}, MmrRegionData(shape, junk), (i & 1) ? 0xFFFFFFFF : uint32_t(18 + junk.size())));
    Bytes out = OurDecode(s);
    // With an unknown length whatever follows the end-of-block code is read as further segments.
    if (i & 1) EXPECT_LE(out.size(), size_t(1) << 20);
    else EXPECT_EQ(out.size(), size_t((shape.w + 7) / 8 * shape.h));
  }
}
}  // namespace
