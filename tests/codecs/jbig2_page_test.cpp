// The page: segment headers, page information, composition of regions, striped pages, stored
// regions and their refinement, limits; and a fuzz loop over valid streams.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "codecs/decode_scratch.h"
#include "fixtures/hostile_codec_streams.h"
#include "jbig2_test_support.h"

namespace {
using namespace jbig2test;

const int kAt0[8] = {3, -1, -3, -1, 2, -2, -2, -2};
const int kRat[4] = {-1, -1, -1, -1};

// A model page: the default pixel everywhere, then regions combined as the operators say.
void Place(Bitmap& page, const Bitmap& region, int x0, int y0, int op) {
  for (int y = 0; y < region.h; ++y)
    for (int x = 0; x < region.w; ++x) {
      int px = x0 + x, py = y0 + y;
      if (px < 0 || py < 0 || px >= page.w || py >= page.h) continue;
      int d = page.Get(px, py), s = region.Get(x, y), r = d;
      switch (op) {
        case 0: r = d | s; break;
        case 1: r = d & s; break;
        case 2: r = d ^ s; break;
        case 3: r = !(d ^ s); break;
        case 4: r = s; break;
        default: break;
      }
      page.Set(px, py, r);
    }
}

TEST(Jbig2Page, CombinationOperatorsMatchModelAndLibjbig2decOracle) {
  Bitmap base = RandomBitmap(61, 37, 11), top = RandomBitmap(29, 23, 12);
  const int places[][2] = {{5, 3}, {-7, -2}, {45, 20}, {0, 0}};
  for (int op = 0; op <= 5; ++op)
    for (const auto& at : places) {
      SCOPED_TRACE(testing::Message() << "op " << op << " at " << at[0] << "," << at[1]);
      Bytes s = Segment(0, 48, {}, PageInfo(61, 37));
      Append(s, Segment(1, 38, {}, GenericRegionData(base, 0, 0, 0, 0, false, kAt0)));
      Append(s, Segment(2, 38, {}, GenericRegionData(top, uint32_t(at[0]), uint32_t(at[1]), op, 1, true, kAt0)));
      Bitmap model(61, 37);
      Place(model, base, 0, 0, 0);
      Place(model, top, at[0], at[1], op);
      Bytes ours = OurDecode(s);
      EXPECT_EQ(ours, model.Packed());
      if (op <= 4 && at[0] >= 0) {  // the oracle takes region positions as unsigned
        Decoded oracle = OracleDecode(s);
        ASSERT_TRUE(oracle.ok);
        EXPECT_EQ(MaskPadding(ours, 61), oracle.bytes);
      }
    }
}

TEST(Jbig2Page, DefaultPixelOneWithoutRegionsIsAllBlack) {
  Bytes s = Segment(0, 48, {}, PageInfo(20, 3, 1));
  EXPECT_EQ(OurDecode(s), Bytes(9, 0x00));
  // Default 0: white, and the padding bits past the width are 1 as well.
  EXPECT_EQ(OurDecode(Segment(0, 48, {}, PageInfo(20, 3, 0))), Bytes(9, 0xFF));
}

TEST(Jbig2Page, NoPageInformationGivesNoOutput) {
  Bitmap b = RandomBitmap(10, 10, 1);
  EXPECT_TRUE(OurDecode(Segment(1, 38, {}, GenericRegionData(b, 0, 0, 0, 0, false, kAt0))).empty());
  EXPECT_TRUE(OurDecode({}).empty());
}

TEST(Jbig2Page, StripedPageGrowsToItsRegions) {
  Bitmap a = RandomBitmap(30, 40, 2), b = RandomBitmap(30, 30, 3);
  Bytes s = Segment(0, 48, {}, PageInfo(30, 0xFFFFFFFF, 0, 0x8000 | 64));
  Append(s, Segment(1, 38, {}, GenericRegionData(a, 0, 0, 0, 0, false, kAt0)));
  EXPECT_EQ(OurDecode(s).size(), size_t(4 * 64));  // the first stripe's height
  Append(s, Segment(2, 50, {}, {0, 0, 0, 63}));
  Append(s, Segment(3, 38, {}, GenericRegionData(b, 0, 60, 0, 0, false, kAt0)));
  Bitmap model(30, 90);
  Place(model, a, 0, 0, 0);
  Place(model, b, 0, 60, 0);
  EXPECT_EQ(OurDecode(s), model.Packed());
}

TEST(Jbig2Page, StripedPageWithEmptyStripeSizeGrowsToItsRegions) {
  Bitmap a = RandomBitmap(30, 40, 2), b = RandomBitmap(30, 20, 3);
  Bytes s = Segment(0, 48, {}, PageInfo(30, 0xFFFFFFFF, 0, 0x8000));
  Append(s, Segment(1, 38, {}, GenericRegionData(a, 0, 0, 0, 0, false, kAt0)));
  Append(s, Segment(2, 50, {}, {0, 0, 0, 39}));
  Append(s, Segment(3, 38, {}, GenericRegionData(b, 0, 40, 0, 0, false, kAt0)));
  Append(s, Segment(4, 50, {}, {0, 0, 0, 59}));
  Bitmap model(30, 60);
  Place(model, a, 0, 0, 0);
  Place(model, b, 0, 40, 0);
  EXPECT_EQ(OurDecode(s), model.Packed());
}

TEST(Jbig2Page, StripedGrowthStopsAtTheCapacity) {
  Bitmap b = RandomBitmap(16, 8, 3);
  Bytes s = Segment(0, 48, {}, PageInfo(16, 0xFFFFFFFF, 0, 0x8000 | 4));
  Append(s, Segment(1, 38, {}, GenericRegionData(b, 0, 100000000, 0, 0, false, kAt0)));
  EXPECT_EQ(OurDecode(s, {}, 4096).size(), size_t(4096));
}

TEST(Jbig2Page, PageBeyondTheCapacityIsNotWritten) {
  Bytes s = Segment(0, 48, {}, PageInfo(800, 800));  // 80,000 bytes
  EXPECT_TRUE(OurDecode(s, {}, 79999).empty());
  EXPECT_EQ(OurDecode(s, {}, 80000).size(), size_t(80000));
  EXPECT_TRUE(OurDecode(Segment(0, 48, {}, PageInfo(0xFFFFFFFF, 0xFFFFFFF0))).empty());
}

TEST(Jbig2Page, LongReferredCountSkipsWholeRetentionBytes) {
  for (uint32_t count : {5u, 7u, 8u, 15u, 16u}) {
    SCOPED_TRACE(count);
    Bitmap b = RandomBitmap(24, 9, count);
    Bytes s = Segment(0, 48, {}, PageInfo(24, 9));
    Put32(s, 1);
    s.push_back(38);
    Put32(s, 0xE0000000u | count);
    s.insert(s.end(), (count + 8) / 8, 0);  // retention bits: this segment and each referred-to one
    for (uint32_t i = 0; i < count; ++i) s.push_back(uint8_t(i));
    s.push_back(1);
    Bytes data = GenericRegionData(b, 0, 0, 0, 0, false, kAt0);
    Put32(s, uint32_t(data.size()));
    Append(s, data);
    EXPECT_EQ(OurDecode(s), b.Packed());
  }
}

TEST(Jbig2Page, ReferredNumbersWidenWithTheSegmentNumber) {
  // An intermediate region refined by the next segment: numbers past 256 and 65536 change how wide the
  // referred-to numbers are.
  for (uint32_t first : {3u, 300u, 70000u}) {
    SCOPED_TRACE(first);
    Bitmap ref = RandomBitmap(32, 20, first), target = ref;
    for (int i = 0; i < 40; ++i) target.Set(i % 32, (i * 7) % 20, 1);
    Bytes s = Segment(0, 48, {}, PageInfo(40, 30));
    Append(s, Segment(first, 36, {}, GenericRegionData(ref, 4, 5, 0, 0, false, kAt0)));
    Bytes data = RegionInfo(32, 20, 4, 5, 0);
    data.push_back(0);  // template 0, no typical prediction
    for (int v : kRat) data.push_back(uint8_t(int8_t(v)));
    ArithmeticWriter wr;
    EncodeRefinement(wr, target, ref, 0, false, kRat);
    Append(data, wr.mq.Finish());
    Append(s, Segment(first + 1, 42, {first}, data));
    Bitmap model(40, 30);
    Place(model, target, 4, 5, 0);
    EXPECT_EQ(OurDecode(s), model.Packed());  // (the oracle has no intermediate generic regions)
  }
}

TEST(Jbig2Page, RefinementOfThePageAndConsumedReferences) {
  Bitmap base = RandomBitmap(50, 30, 21), refined = base;
  for (int i = 0; i < 60; ++i) refined.Set((i * 13) % 50, (i * 5) % 30, i & 1);
  for (int templ = 0; templ <= 1; ++templ)
    for (bool tpgron : {false, true}) {
      SCOPED_TRACE(testing::Message() << templ << tpgron);
      Bytes s = Segment(0, 48, {}, PageInfo(50, 30));
      Append(s, Segment(1, 38, {}, GenericRegionData(base, 0, 0, 0, 0, false, kAt0)));
      Bytes data = RegionInfo(50, 30, 0, 0, 4);
      data.push_back(uint8_t(templ | (tpgron ? 2 : 0)));
      if (templ == 0)
        for (int v : kRat) data.push_back(uint8_t(int8_t(v)));
      ArithmeticWriter wr;
      EncodeRefinement(wr, refined, base, templ, tpgron, kRat);
      Append(data, wr.mq.Finish());
      Append(s, Segment(2, 43, {}, data));  // no reference: the page under the region
      Bytes ours = OurDecode(s);
      EXPECT_EQ(ours, refined.Packed());
      // The oracle library codes template 1's typical-prediction bit in the context of the reference
      // pixel right of the refined one, not the one under it, so it cannot judge that case.
      if (templ == 0 || !tpgron) EXPECT_EQ(ours, OracleDecode(s).bytes);
    }
}

TEST(Jbig2Page, RefinedIntermediateRegionIsNoLongerFound) {
  Bitmap ref = RandomBitmap(16, 16, 5);
  Bytes s = Segment(0, 48, {}, PageInfo(16, 16));
  Append(s, Segment(1, 36, {}, GenericRegionData(ref, 0, 0, 0, 0, false, kAt0)));
  auto refinement = [&](uint32_t number) {
    Bytes data = RegionInfo(16, 16, 0, 0, 0);
    data.push_back(0);
    for (int v : kRat) data.push_back(uint8_t(int8_t(v)));
    ArithmeticWriter wr;
    EncodeRefinement(wr, ref, ref, 0, false, kRat);
    Append(data, wr.mq.Finish());
    return Segment(number, 42, {1}, data);
  };
  Append(s, refinement(2));
  Bytes once = OurDecode(s);
  EXPECT_EQ(once, ref.Packed());
  Bytes twice = s;
  Append(twice, Segment(3, 48, {}, PageInfo(16, 16)));  // a fresh page
  Append(twice, refinement(4));                         // its reference is gone: nothing is placed
  EXPECT_EQ(OurDecode(twice), Bitmap(16, 16).Packed());
}

TEST(Jbig2Page, SkippedSegmentsAndEndOfStripePastTheEnd) {
  Bitmap b = RandomBitmap(20, 10, 8);
  Bytes s = Segment(0, 48, {}, PageInfo(20, 10));
  Append(s, Segment(1, 62, {}, {1, 2, 3, 4, 5}));  // extension
  Append(s, Segment(2, 33, {}, {9, 9, 9}));         // a type no one handles
  Append(s, Segment(3, 38, {}, GenericRegionData(b, 0, 0, 0, 0, false, kAt0)));
  Append(s, Segment(4, 49, {}, {}));
  EXPECT_EQ(OurDecode(s), b.Packed());
  // An end of stripe claiming more bytes than there are ends the reading; the page stays.
  Bytes cut = Segment(0, 48, {}, PageInfo(20, 10));
  Append(cut, Segment(1, 50, {}, {0, 0, 0, 9}, 0xFFFFFFF0));
  Append(cut, Segment(2, 38, {}, GenericRegionData(b, 0, 0, 0, 0, false, kAt0)));
  EXPECT_EQ(OurDecode(cut), Bitmap(20, 10).Packed());
}

TEST(Jbig2Page, FuzzedStreamsNeverCrashOrOverrun) {
  // Valid streams of each kind, mutated and truncated.
  std::vector<Bytes> seeds;
  Bitmap b = RandomBitmap(40, 20, 1);
  Bytes s = Segment(0, 48, {}, PageInfo(40, 20));
  Append(s, Segment(1, 38, {}, GenericRegionData(b, 0, 0, 0, 0, true, kAt0)));
  seeds.push_back(s);
  Bytes st = Segment(0, 48, {}, PageInfo(40, 0xFFFFFFFF, 0, 0x8000 | 8));
  Append(st, Segment(1, 36, {}, GenericRegionData(b, 0, 0, 0, 2, false, kAt0)));
  Bytes data = RegionInfo(40, 20, 0, 0, 0);
  data.push_back(2);
  ArithmeticWriter wr;
  EncodeRefinement(wr, b, b, 1, true, kRat);
  Append(data, wr.mq.Finish());
  Append(st, Segment(2, 42, {1}, data));
  seeds.push_back(st);
  std::mt19937 rng(1234);
  for (int i = 0; i < 400; ++i) {
    Bytes f = seeds[size_t(i) % seeds.size()];
    int edits = 1 + int(rng() % 6);
    for (int e = 0; e < edits; ++e) {
      size_t at = rng() % f.size();
      switch (rng() % 4) {
        case 0: f[at] = uint8_t(rng()); break;
        case 1: f[at] ^= uint8_t(1u << (rng() % 8)); break;
        case 2: f[at] = (rng() & 1) ? 0xFF : 0x00; break;
        default: f.resize(at + 1); break;
      }
    }
    Bytes out = OurDecode(f, {}, 1 << 16);
    ASSERT_LE(out.size(), size_t(1) << 16) << i;
  }
}
}  // namespace

namespace {
using namespace jbig2test;

// Random bytes behind a valid header: arithmetic decoders read them as whatever they decode to.
Bytes Junk(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& c : b) c = uint8_t(rng());
  return b;
}

TEST(Jbig2Hostile, HugeCountsAndSizesEndEarly) {
  std::vector<Bytes> cases;
  {  // a text region announcing 2^32 - 1 instances of a one-symbol dictionary
    std::vector<uint8_t> d;
    Put16(d, 0);
    for (int v : {3, -1, -3, -1, 2, -2, -2, -2}) d.push_back(uint8_t(int8_t(v)));
    Put32(d, 1);
    Put32(d, 1);
    ArithmeticWriter wr;
    wr.Int(ArithmeticWriter::IADH, 2);
    wr.Int(ArithmeticWriter::IADW, 2);
    Bitmap one(2, 2);
    const int at[8] = {3, -1, -3, -1, 2, -2, -2, -2};
    EncodeGeneric(wr, one, 0, false, at);
    wr.Int(ArithmeticWriter::IADW, 0, true);
    wr.Int(ArithmeticWriter::IAEX, 0);
    wr.Int(ArithmeticWriter::IAEX, 1);
    Append(d, wr.mq.Finish());
    Bytes s = Segment(1, 0, {}, d);
    Append(s, Segment(2, 48, {}, PageInfo(64, 64)));
    Bytes t = RegionInfo(64, 64, 0, 0, 0);
    Put16(t, 1 << 4);
    Put32(t, 0xFFFFFFFF);
    Append(t, Junk(64, 1));
    Append(s, Segment(3, 6, {1}, t));
    cases.push_back(s);
  }
  {  // a dictionary announcing 2^32 - 1 new symbols
    Bytes d;
    Put16(d, 0);
    for (int i = 0; i < 8; ++i) d.push_back(0);
    Put32(d, 0xFFFFFFFF);
    Put32(d, 0xFFFFFFFF);
    Append(d, Junk(40, 2));
    Bytes s = Segment(0, 48, {}, PageInfo(8, 8));
    Append(s, Segment(1, 0, {}, d));
    cases.push_back(s);
  }
  {  // a pattern dictionary of 2^32 one-pixel patterns and a halftone grid of 2^30 cells
    Bytes p;
    p.push_back(0);
    p.push_back(1);
    p.push_back(1);
    Put32(p, 0xFFFFFFFF);
    Append(p, Junk(30, 3));
    Bytes s = Segment(0, 16, {}, p);
    Bytes q;
    q.push_back(0);
    q.push_back(4);
    q.push_back(4);
    Put32(q, 3);
    Append(q, Junk(30, 4));
    Append(s, Segment(1, 16, {}, q));
    Append(s, Segment(2, 48, {}, PageInfo(100, 100)));
    Bytes h = RegionInfo(100, 100, 0, 0, 0);
    h.push_back(0);
    Put32(h, 1 << 15);
    Put32(h, 1 << 15);
    Put32(h, 0);
    Put32(h, 0);
    Put16(h, 256);
    Put16(h, 0);
    Append(h, Junk(30, 5));
    Append(s, Segment(3, 22, {1}, h));
    cases.push_back(s);
  }
  {  // regions far larger than the page and the capacity, and a second huge page
    Bytes s = Segment(0, 48, {}, PageInfo(100, 100));
    Bytes g = RegionInfo(0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 0);
    g.push_back(0);
    for (int i = 0; i < 8; ++i) g.push_back(0);
    Append(g, Junk(30, 6));
    Append(s, Segment(1, 38, {}, g));
    Bytes m = RegionInfo(1 << 20, 1 << 20, 0, 0, 0);
    m.push_back(1);
    Append(m, Junk(30, 7));
    Append(s, Segment(2, 38, {}, m, 0xFFFFFFFF));
    cases.push_back(s);
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    Bytes out = OurDecode(cases[i], {}, 1 << 16);
    EXPECT_LE(out.size(), size_t(1) << 16) << i;
  }
}

struct CostedDecode {
  int32_t length = -1;
  int64_t allocated = 0;
  uint64_t work = 0, markerScan = 0;
};

// Decodes with the reader's output capacity into a buffer the test never fills, and keeps the
// decoder's cost counters.
CostedDecode DecodeWithCounters(const std::string& stream) {
  const int32_t capacity = kDecodeScratchCapacity;
  std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(capacity)]);
  C_PDF_Jbig2Decoder decoder;
  CostedDecode r;
  decoder.Decode(out.get(), r.length, reinterpret_cast<const uint8_t*>(stream.data()), uint32_t(stream.size()),
                 nullptr, 0, capacity);
  r.allocated = decoder.AllocatedBytes();
  r.work = decoder.WorkSpent();
  r.markerScan = decoder.MarkerScanBytes();
  return r;
}

TEST(Jbig2Hostile, EndMarkerSearchReadsTheInputOnceForAllUnknownLengthRegions) {
  // 4,000 regions of unknown length and no marker: a search per region would read 300 MB.
  const std::string s = folio::test::Jbig2UnknownLengthRegions(4000);
  const CostedDecode r = DecodeWithCounters(s);
  EXPECT_EQ(r.length, 8);  // the page, with every region read
  EXPECT_LE(r.markerScan, s.size());
  EXPECT_GT(r.markerScan, s.size() / 2);
}

TEST(Jbig2Hostile, HalftoneGridIsPaidForBeforeItIsAllocated) {
  // A grid of 64 cells is placed (and its gray row counted); 2^28 one-pattern cells in a 106-byte
  // stream end at the work budget before anything is allocated: the gray row alone would take 1 GB.
  const CostedDecode small = DecodeWithCounters(folio::test::Jbig2OnePatternHalftone(64, 64));
  EXPECT_EQ(small.length, 64 * 8);
  EXPECT_GE(small.work, 64u * 17);
  EXPECT_GE(small.allocated, 64 * 8 + 64 * 4);
  const CostedDecode huge = DecodeWithCounters(folio::test::Jbig2OnePatternHalftone(64, 1u << 28));
  EXPECT_EQ(huge.length, 64 * 8);  // the page as it stood
  EXPECT_LT(huge.allocated, 4 << 10);
  EXPECT_LT(huge.work, small.work);
  EXPECT_LT(folio::test::Jbig2OnePatternHalftone(64, 1u << 28).size(), 120u);
}

TEST(Jbig2Hostile, StandaloneFileHeaderInFrontIsSkipped) {
  Bitmap b = RandomBitmap(24, 10, 4);
  Bytes segments = Segment(0, 48, {}, PageInfo(24, 10));
  Append(segments, Segment(1, 38, {}, GenericRegionData(b, 0, 0, 0, 0, false, kAt0)));
  for (bool knownPages : {true, false}) {
    Bytes s = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A, uint8_t(knownPages ? 1 : 3)};
    if (knownPages) Put32(s, 1);
    Append(s, segments);
    EXPECT_EQ(OurDecode(s), b.Packed());
  }
}
}  // namespace

namespace {
// Combining images byte-wise against a pixel-by-pixel model: every operator, narrow and wide
// sources, at offsets on and off byte boundaries, partly outside the destination.
TEST(Jbig2BilevelImage, CombineMatchesPixelModel) {
  std::mt19937 rng(31);
  auto random = [&](int w, int h, int fill) {
    C_PDF_BilevelImage im(0, w, h);
    im.Clear(fill);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) im.SetPixel(x, y, int(rng() & 1));
    return im;
  };
  for (int trial = 0; trial < 300; ++trial) {
    int dw = 1 + int(rng() % 70), dh = 1 + int(rng() % 12), sw = 1 + int(rng() % 40), sh = 1 + int(rng() % 12);
    C_PDF_BilevelImage dst = random(dw, dh, int(rng() & 1));
    // The source's spare bits are set: they must never reach the destination.
    C_PDF_BilevelImage src = random(sw, sh, 1);
    int x = int(rng() % uint32_t(dw + sw + 16)) - sw - 8, y = int(rng() % uint32_t(dh + sh)) - sh, op = int(rng() % 6);
    std::vector<uint8_t> before = dst.data;
    C_PDF_BilevelImage model = dst;
    for (int py = 0; py < dh; ++py)
      for (int px = 0; px < dw; ++px) {
        int sx = px - x, sy = py - y;
        if (sx < 0 || sy < 0 || sx >= sw || sy >= sh) continue;
        int d = dst.GetPixel(px, py), s = src.GetPixel(sx, sy);
        int r = op == 0 ? (d | s) : op == 1 ? (d & s) : op == 2 ? (d ^ s) : op == 3 ? !(d ^ s) : op == 4 ? s : d;
        model.SetPixel(px, py, r);
      }
    dst.Combine(src, x, y, op);
    ASSERT_EQ(dst.data, model.data) << trial << " " << sw << "x" << sh << " at " << x << "," << y << " op " << op;
  }
}
}  // namespace
