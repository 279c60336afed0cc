#include "codecs/dct_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fixtures/hostile_codec_streams.h"
#include "jpeg_oracle.h"

namespace {

using folio::test::EncodeJpeg;
using folio::test::JpegOptions;
using folio::test::MakePicture;
using folio::test::OracleDecode;

// Our transform and libjpeg's integer transform round differently inside: grey samples differ by
// at most 1, and one level of difference in Y, Cb or Cr becomes up to 1 + 1.772 in a converted
// channel (3 measured, 4 allowed). The mean of those rare differences is a few hundredths; a mean
// above a quarter of a level means a real fault (a shifted row, a wrong constant), not rounding.
constexpr int kMaxSampleDiff = 4;
constexpr double kMaxMeanDiff = 0.25;

std::vector<uint8_t> Decode(const std::string& jpeg, int32_t capacity = 1 << 24) {
  std::vector<uint8_t> out(static_cast<size_t>(capacity));
  int32_t length = -1;
  DecodeDct(out.data(), length, reinterpret_cast<const uint8_t*>(jpeg.data()),
            static_cast<int32_t>(jpeg.size()), capacity);
  EXPECT_GE(length, 0);
  EXPECT_LE(length, capacity);
  out.resize(static_cast<size_t>(std::max(length, 0)));
  return out;
}

struct Diff {
  double mean = 0;
  int max = 0;
};

Diff Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t count) {
  Diff d;
  if (count == 0) return d;
  uint64_t sum = 0;
  for (size_t i = 0; i < count; ++i) {
    const int e = std::abs(int{a[i]} - int{b[i]});
    sum += static_cast<uint64_t>(e);
    d.max = std::max(d.max, e);
  }
  d.mean = static_cast<double>(sum) / static_cast<double>(count);
  return d;
}

void ExpectMatchesOracle(const std::string& jpeg, J_COLOR_SPACE force = JCS_UNKNOWN) {
  const auto oracle = OracleDecode(jpeg, force);
  ASSERT_TRUE(oracle.ok);
  const auto ours = Decode(jpeg);
  ASSERT_EQ(ours.size(), oracle.samples.size());
  const Diff d = Compare(ours, oracle.samples, ours.size());
  EXPECT_LE(d.mean, kMaxMeanDiff);
  EXPECT_LE(d.max, kMaxSampleDiff);
}

struct OracleCase {
  const char* name;
  int w, h, comps;
  JpegOptions options;
};

JpegOptions Grey() {
  JpegOptions o;
  o.inSpace = JCS_GRAYSCALE;
  o.jpegSpace = JCS_GRAYSCALE;
  return o;
}
JpegOptions Sampled(int h, int v, bool progressive = false, int restart = 0) {
  JpegOptions o;
  o.h[0] = h;
  o.v[0] = v;
  o.progressive = progressive;
  o.restartInterval = restart;
  return o;
}
JpegOptions WithProgressive(JpegOptions o) {
  o.progressive = true;
  return o;
}
JpegOptions Cmyk(bool ycck, bool progressive = false) {
  JpegOptions o;
  o.inSpace = JCS_CMYK;
  o.jpegSpace = ycck ? JCS_YCCK : JCS_CMYK;
  o.jfif = false;
  o.adobe = true;
  o.progressive = progressive;
  return o;
}
JpegOptions PerComponentScans(int h, int v) {
  JpegOptions o = Sampled(h, v);
  o.scanPerComponent = true;
  return o;
}

void PrintTo(const OracleCase& c, std::ostream* os) { *os << c.name; }

class DctOracle : public testing::TestWithParam<OracleCase> {};

TEST_P(DctOracle, MatchesLibjpegOracle) {
  const OracleCase& c = GetParam();
  const auto pixels = MakePicture(c.w, c.h, c.comps, static_cast<uint32_t>(c.w * 31 + c.h));
  const std::string jpeg = EncodeJpeg(pixels, c.w, c.h, c.comps, c.options);
  ExpectMatchesOracle(jpeg);
}

INSTANTIATE_TEST_SUITE_P(
    Images, DctOracle,
    testing::Values(OracleCase{"grey", 40, 24, 1, Grey()},
                    OracleCase{"grey_progressive", 37, 29, 1, WithProgressive(Grey())},
                    OracleCase{"yuv444", 48, 32, 3, Sampled(1, 1)},
                    OracleCase{"yuv422", 50, 30, 3, Sampled(2, 1)},
                    OracleCase{"yuv420", 64, 48, 3, Sampled(2, 2)},
                    OracleCase{"yuv440", 33, 47, 3, Sampled(1, 2)},
                    OracleCase{"yuv411", 70, 20, 3, Sampled(4, 1)},
                    OracleCase{"progressive444", 45, 33, 3, Sampled(1, 1, true)},
                    OracleCase{"progressive420", 61, 43, 3, Sampled(2, 2, true)},
                    OracleCase{"restart1_420", 64, 48, 3, Sampled(2, 2, false, 1)},
                    OracleCase{"restart3_444", 56, 40, 3, Sampled(1, 1, false, 3)},
                    OracleCase{"restart_progressive", 64, 48, 3, Sampled(2, 2, true, 2)},
                    OracleCase{"one_by_one", 1, 1, 3, Sampled(2, 2)},
                    OracleCase{"one_by_one_grey", 1, 1, 1, Grey()},
                    OracleCase{"odd_17x9", 17, 9, 3, Sampled(2, 2)},
                    OracleCase{"odd_17x9_progressive", 17, 9, 3, Sampled(2, 2, true)},
                    OracleCase{"odd_9x17_422", 9, 17, 3, Sampled(2, 1)},
                    OracleCase{"cmyk_adobe0", 30, 20, 4, Cmyk(false)},
                    OracleCase{"ycck_adobe2", 30, 20, 4, Cmyk(true)},
                    OracleCase{"ycck_progressive", 27, 19, 4, Cmyk(true, true)},
                    OracleCase{"scan_per_component", 40, 30, 3, PerComponentScans(1, 1)},
                    OracleCase{"scan_per_component_420", 41, 31, 3, PerComponentScans(2, 2)}),
    [](const testing::TestParamInfo<OracleCase>& info) { return std::string(info.param.name); });

TEST(DctDecoder, LargeImageMatchesLibjpegOracle) {
  const int w = 403, h = 301;
  const auto pixels = MakePicture(w, h, 3, 7);
  for (bool progressive : {false, true}) {
    JpegOptions o = Sampled(2, 2, progressive);
    o.quality = 75;
    ExpectMatchesOracle(EncodeJpeg(pixels, w, h, 3, o));
  }
}

TEST(DctDecoder, FlatGreyBlockIsExact) {
  // A single data unit with DC 0 and no AC coefficients is 64 samples of 128.
  const std::vector<uint8_t> grey(64, 128);
  const auto out = Decode(EncodeJpeg(grey, 8, 8, 1, Grey()));
  EXPECT_EQ(out, grey);
}

TEST(DctDecoder, ProgressiveAgreesWithBaseline) {
  const auto pixels = MakePicture(80, 56, 3, 3);
  const auto base = Decode(EncodeJpeg(pixels, 80, 56, 3, Sampled(2, 2)));
  const auto prog = Decode(EncodeJpeg(pixels, 80, 56, 3, Sampled(2, 2, true)));
  ASSERT_EQ(base.size(), prog.size());
  // Same coefficients, same transform: identical output.
  EXPECT_EQ(base, prog);
}

// ---- colour transform rules ----

TEST(DctDecoder, ColourTransformFollowsMarkersAndIdentifiers) {
  const int w = 24, h = 16;
  const auto pixels = MakePicture(w, h, 3, 5);
  // JFIF, YCbCr: converted to RGB.
  ExpectMatchesOracle(EncodeJpeg(pixels, w, h, 3, Sampled(1, 1)));

  // Components "R", "G", "B" without JFIF or Adobe markers: the samples come out unconverted.
  JpegOptions rgb;
  rgb.jpegSpace = JCS_RGB;
  rgb.jfif = false;
  rgb.adobe = false;
  rgb.setIds = true;
  rgb.ids[0] = 'R';
  rgb.ids[1] = 'G';
  rgb.ids[2] = 'B';
  const std::string rgbJpeg = EncodeJpeg(pixels, w, h, 3, rgb);
  ExpectMatchesOracle(rgbJpeg, JCS_RGB);

  // The same coded samples with other identifiers and no markers are taken as YCbCr.
  JpegOptions other = rgb;
  other.ids[0] = 1;
  other.ids[1] = 2;
  other.ids[2] = 3;
  ExpectMatchesOracle(EncodeJpeg(pixels, w, h, 3, other), JCS_YCbCr);

  // Adobe transform 0 wins over a JFIF marker.
  JpegOptions both = rgb;
  both.jfif = true;
  both.adobe = true;
  ExpectMatchesOracle(EncodeJpeg(pixels, w, h, 3, both), JCS_RGB);
}

// ---- failures ----

std::string BaselineFixture() {
  const auto pixels = MakePicture(32, 24, 3, 9);
  return EncodeJpeg(pixels, 32, 24, 3, Sampled(2, 2));
}

size_t FindMarker(const std::string& j, uint8_t marker, size_t from = 0) {
  for (size_t i = from; i + 1 < j.size(); ++i) {
    if (static_cast<uint8_t>(j[i]) == 0xFF && static_cast<uint8_t>(j[i + 1]) == marker) return i;
  }
  return std::string::npos;
}

std::string InsertAfterSoi(const std::string& j, const std::string& segment) {
  return j.substr(0, 2) + segment + j.substr(2);
}

TEST(DctDecoder, UnsupportedOrBrokenHeadersGiveNothing) {
  const std::string good = BaselineFixture();
  ASSERT_FALSE(Decode(good).empty());
  const size_t sof = FindMarker(good, 0xC0);
  const size_t sos = FindMarker(good, 0xDA);
  const size_t dht = FindMarker(good, 0xC4);
  ASSERT_NE(sof, std::string::npos);
  ASSERT_NE(sos, std::string::npos);
  ASSERT_NE(dht, std::string::npos);

  struct Case {
    const char* name;
    std::string jpeg;
  };
  std::vector<Case> cases;
  auto patched = [&](size_t at, uint8_t value) {
    std::string j = good;
    j[at] = static_cast<char>(value);
    return j;
  };
  cases.push_back({"SOF1 extended sequential", patched(sof + 1, 0xC1)});
  cases.push_back({"SOF9 arithmetic coding", patched(sof + 1, 0xC9)});
  cases.push_back({"precision 12", patched(sof + 4, 12)});
  cases.push_back({"zero components", patched(sof + 9, 0)});
  cases.push_back({"five components", patched(sof + 9, 5)});
  cases.push_back({"zero height", [&] {
                     std::string j = patched(sof + 5, 0);
                     j[sof + 6] = 0;
                     return j;
                   }()});
  cases.push_back({"sampling factor 0", patched(sof + 11, 0x01)});
  cases.push_back({"sampling factor 5", patched(sof + 11, 0x51)});
  cases.push_back({"sampling 3 against 2", patched(sof + 14, 0x32)});
  cases.push_back({"quant table 4", patched(sof + 12, 4)});
  cases.push_back({"scan names an absent component", patched(sos + 5, 0x77)});
  cases.push_back({"scan names DC table 5", patched(sos + 6, 0x50)});
  cases.push_back({"scan length mismatch", patched(sos + 3, 13)});
  cases.push_back({"Huffman class 2", patched(dht + 4, 0x20)});
  cases.push_back({"APP14 not Adobe", InsertAfterSoi(good, std::string("\xFF\xEE\x00\x10NotAdobe\x00\x64\x00\x00\x00\x00\x01", 18))});
  cases.push_back({"APP14 too short", InsertAfterSoi(good, std::string("\xFF\xEE\x00\x08" "Adobe\x00", 10))});
  cases.push_back({"DNL marker", InsertAfterSoi(good, std::string("\xFF\xDC\x00\x04\x00\x10", 6))});
  cases.push_back({"DRI of length 5", InsertAfterSoi(good, std::string("\xFF\xDD\x00\x05\x00\x01\x00", 7))});
  {
    // Code counts adding up to more symbols than a table holds.
    std::string dhtSeg = "\xFF\xC4";
    const int total = 16 * 255;
    const int len = 2 + 1 + 16 + 300;
    dhtSeg += static_cast<char>(len >> 8);
    dhtSeg += static_cast<char>(len & 255);
    dhtSeg += '\x00';
    for (int i = 0; i < 16; ++i) dhtSeg += '\xFF';
    dhtSeg += std::string(300, '\x01');
    (void)total;
    cases.push_back({"DHT with too many symbols", InsertAfterSoi(good, dhtSeg)});
  }
  {
    // More codes of length 1 than one bit can tell apart.
    std::string dhtSeg("\xFF\xC4\x00\x16\x00\x03", 6);
    dhtSeg += std::string(15, '\0');
    dhtSeg += std::string("\x00\x01\x02", 3);
    cases.push_back({"DHT over-subscribed", InsertAfterSoi(good, dhtSeg)});
  }
  cases.push_back({"no scan", good.substr(0, sos)});
  cases.push_back({"empty", std::string()});
  cases.push_back({"not a JPEG", std::string("hello, world")});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Decode(c.jpeg).empty());
  }
}

TEST(DctDecoder, SkippedSegmentsAndZeroRestartIntervalChangeNothing) {
  const std::string good = BaselineFixture();
  const auto expected = Decode(good);
  const std::string comment("\xFF\xFE\x00\x07hello", 9);
  const std::string app5("\xFF\xE5\x00\x04\xAB\xCD", 6);
  const std::string dri0("\xFF\xDD\x00\x04\x00\x00", 6);
  const size_t dqt = FindMarker(good, 0xDB);
  const std::string betweenTables = good.substr(0, dqt) + comment + good.substr(dqt);
  EXPECT_EQ(Decode(betweenTables), expected);
  EXPECT_EQ(Decode(InsertAfterSoi(good, app5)), expected);
  EXPECT_EQ(Decode(InsertAfterSoi(good, dri0)), expected);
}

TEST(DctDecoder, SizeBeyondCapacityGivesNothing) {
  const std::string good = BaselineFixture();
  EXPECT_EQ(Decode(good, 32 * 24 * 3).size(), 32u * 24 * 3);
  EXPECT_TRUE(Decode(good, 32 * 24 * 3 - 1).empty());
  // Frame dimensions of 65535 x 65535 are refused before anything is allocated.
  std::string huge = good;
  const size_t sof = FindMarker(huge, 0xC0);
  for (int i = 5; i <= 8; ++i) huge[sof + i] = '\xFF';
  EXPECT_TRUE(Decode(huge).empty());
}

TEST(DctDecoder, TruncatedBaselineKeepsCompleteMcuRows) {
  const int w = 64, h = 64;
  const auto pixels = MakePicture(w, h, 3, 11);
  const std::string jpeg = EncodeJpeg(pixels, w, h, 3, Sampled(2, 2));
  const auto full = Decode(jpeg);
  ASSERT_EQ(full.size(), size_t{w} * h * 3);
  const size_t mcuRowBytes = size_t{w} * 16 * 3;
  size_t previous = 0;
  for (double fraction : {0.3, 0.55, 0.8, 0.97}) {
    SCOPED_TRACE(fraction);
    const std::string cut = jpeg.substr(0, static_cast<size_t>(jpeg.size() * fraction));
    const auto part = Decode(cut);
    EXPECT_EQ(part.size() % mcuRowBytes, 0u);
    EXPECT_LT(part.size(), full.size());
    EXPECT_GE(part.size(), previous);
    previous = part.size();
    EXPECT_TRUE(std::equal(part.begin(), part.end(), full.begin()));
  }
  EXPECT_GT(previous, 0u);
}

TEST(DctDecoder, TruncatedProgressiveStillGivesWholeImage) {
  const auto pixels = MakePicture(48, 40, 3, 13);
  const std::string jpeg = EncodeJpeg(pixels, 48, 40, 3, Sampled(2, 2, true));
  const auto part = Decode(jpeg.substr(0, jpeg.size() / 2));
  EXPECT_EQ(part.size(), size_t{48} * 40 * 3);
}

TEST(DctDecoder, WrongRestartMarkerEndsBaselineImage) {
  // Grey 64 x 16: two MCU rows of eight MCUs, a restart marker every two MCUs.
  const auto pixels = MakePicture(64, 16, 1, 17);
  JpegOptions o = Grey();
  o.restartInterval = 2;
  const std::string jpeg = EncodeJpeg(pixels, 64, 16, 1, o);
  const auto full = Decode(jpeg);
  ASSERT_EQ(full.size(), 64u * 16);
  std::vector<size_t> rst;
  for (size_t i = FindMarker(jpeg, 0xDA); i + 1 < jpeg.size(); ++i) {
    const auto m = static_cast<uint8_t>(jpeg[i + 1]);
    if (static_cast<uint8_t>(jpeg[i]) == 0xFF && m >= 0xD0 && m <= 0xD7) rst.push_back(i);
  }
  ASSERT_EQ(rst.size(), 7u);
  // The marker after the second MCU is wrong: the first MCU row is not complete, nothing remains.
  std::string early = jpeg;
  early[rst[0] + 1] = '\xD3';
  EXPECT_TRUE(Decode(early).empty());
  // The marker before the second MCU row is wrong: the first row is kept.
  std::string late = jpeg;
  late[rst[3] + 1] = '\xD5';
  const auto part = Decode(late);
  ASSERT_EQ(part.size(), 64u * 8);
  EXPECT_TRUE(std::equal(part.begin(), part.end(), full.begin()));
}

TEST(DctDecoder, OutputNeverPassesCapacityAndIsZeroTerminated) {
  const std::string good = BaselineFixture();
  const int32_t n = 32 * 24 * 3;
  std::vector<uint8_t> out(n + 1, 0xAA);
  int32_t length = 0;
  DecodeDct(out.data(), length, reinterpret_cast<const uint8_t*>(good.data()), static_cast<int32_t>(good.size()),
            n + 1);
  EXPECT_EQ(length, n);
  EXPECT_EQ(out[n], 0);
}

TEST(DctDecoder, ClipTableClampsAfterLevelShift) {
  EXPECT_EQ(DctClipTable[0], 0);
  EXPECT_EQ(DctClipTable[255], 0);
  EXPECT_EQ(DctClipTable[256], 0);
  EXPECT_EQ(DctClipTable[256 + 100], 100);
  EXPECT_EQ(DctClipTable[511], 255);
  EXPECT_EQ(DctClipTable[767], 255);
}

// ---- cost ----

struct CostRun {
  int32_t written = 0;
  int64_t storeBytes = 0;
  int64_t scanWork = 0;
};

// Decodes into a buffer of `capacity` bytes that is allocated but never filled by the test, so a
// refused huge frame costs nothing here either.
CostRun DecodeCounted(const std::string& jpeg, int32_t capacity) {
  std::unique_ptr<uint8_t[]> out(new uint8_t[static_cast<size_t>(capacity)]);
  C_PDF_DctDecoder decoder(reinterpret_cast<const uint8_t*>(jpeg.data()), static_cast<int32_t>(jpeg.size()));
  CostRun run;
  run.written = decoder.Decode(out.get(), capacity);
  run.storeBytes = decoder.StoreBytes();
  run.scanWork = decoder.ScanWork();
  return run;
}

TEST(DctDecoder, ProgressiveFrameLargerThanItsDataCanFillAllocatesNothing) {
  struct Case {
    int side, dcBytes;
    bool decodes;
  };
  // One bit codes one block's DC difference: the scan data and the end marker can fill 8 bits per byte.
  for (const Case& c : {Case{12288, 100, false}, Case{64, 5, false}, Case{64, 8, true}, Case{1024, 2048, true}}) {
    SCOPED_TRACE(c.side);
    const std::string jpeg = folio::test::ProgressiveGreyJpeg(c.side, c.side, c.dcBytes, 0);
    const int32_t samples = c.side * c.side;
    const CostRun run = DecodeCounted(jpeg, samples);
    if (c.decodes) {
      EXPECT_EQ(run.written, samples);
      EXPECT_EQ(run.storeBytes, int64_t{samples} * 2);
    } else {
      EXPECT_EQ(run.written, 0);
      EXPECT_EQ(run.storeBytes, 0);
    }
  }
  EXPECT_LT(folio::test::ProgressiveGreyJpeg(12288, 12288, 100, 0).size(), 250u);
}

TEST(DctDecoder, ScansThatWalkTheStoreOverAndOverStopAtTheWorkBound) {
  // 65,536 blocks; 255 refinement scans of a few bytes each would walk all 4M positions every time.
  const int side = 2048;
  const std::string jpeg = folio::test::ProgressiveGreyJpeg(side, side, side * side / 64 / 8, 255);
  const CostRun run = DecodeCounted(jpeg, side * side);
  EXPECT_EQ(run.written, side * side);
  const int64_t positions = int64_t{side} * side;
  EXPECT_LE(run.scanWork, 17 * positions);
  EXPECT_GE(run.scanWork, 4 * positions);
}

// ---- fuzz ----

TEST(DctDecoder, FuzzedInputNeverCrashes) {
  std::vector<std::string> seeds;
  seeds.push_back(BaselineFixture());
  seeds.push_back(EncodeJpeg(MakePicture(33, 17, 3, 2), 33, 17, 3, Sampled(2, 2, true)));
  seeds.push_back(EncodeJpeg(MakePicture(40, 24, 3, 4), 40, 24, 3, Sampled(2, 1, false, 1)));
  seeds.push_back(EncodeJpeg(MakePicture(20, 12, 4, 6), 20, 12, 4, Cmyk(true, true)));
  seeds.push_back(EncodeJpeg(MakePicture(24, 24, 1, 8), 24, 24, 1, WithProgressive(Grey())));
  seeds.push_back(EncodeJpeg(MakePicture(24, 16, 3, 10), 24, 16, 3, PerComponentScans(2, 2)));
  std::mt19937 rng(12345);
  for (int iter = 0; iter < 600; ++iter) {
    std::string j = seeds[static_cast<size_t>(iter) % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      const size_t at = rng() % j.size();
      switch (rng() % 4) {
        case 0: j[at] = static_cast<char>(rng()); break;
        case 1: j[at] = static_cast<char>(j[at] ^ (1 << (rng() % 8))); break;
        case 2: j[at] = '\xFF'; break;
        default: j.resize(std::max<size_t>(at, 1)); break;
      }
    }
    // Header bytes are where the sizes live: hit them more often.
    if (iter % 3 == 0 && j.size() > 200) j[rng() % 200] = static_cast<char>(rng());
    const int32_t capacity = 1 + static_cast<int32_t>(rng() % 20000);
    std::vector<uint8_t> out(static_cast<size_t>(capacity));
    int32_t length = -1;
    DecodeDct(out.data(), length, reinterpret_cast<const uint8_t*>(j.data()), static_cast<int32_t>(j.size()),
              capacity);
    ASSERT_GE(length, 0);
    ASSERT_LE(length, capacity);
  }
}

}  // namespace
