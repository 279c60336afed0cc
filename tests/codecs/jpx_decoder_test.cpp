/*
 * Tests the JPEG 2000 decoder by comparing its packed output with known samples, with the
 * opj_decompress tool, or with an empty result where a stream must be refused. Most streams start
 * in MakeImage, pass through Compress, which runs opj_compress on temporary files, and end in
 * Decode; Expected computes the bytes a lossless stream must give. Other streams are built byte by
 * byte, or are good ones with header fields edited, tails cut off or random damage added. Every
 * test is skipped when the OpenJPEG tools are not installed.
 */
#include "codecs/jpx_decoder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/hostile_codec_streams.h"

namespace {

// ---- Fixtures: images made here, compressed with opj_compress, decoded back. ----

struct Image {
  // The size of the full image grid; component c has one sample per dx[c] by dy[c] grid positions.
  // The vectors run in parallel, with one entry per component.
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> dx, dy;     // per component separation
  std::vector<int> precision;
  std::vector<bool> isSigned;
  std::vector<std::vector<int32_t>> planes;  // each at its own (sub-sampled) size
  // Rounds up, so a partly covered last column still has a sample: width 5 with separation 2 gives
  // 3.
  uint32_t PlaneWidth(size_t c) const { return (width + dx[c] - 1) / dx[c]; }
  uint32_t PlaneHeight(size_t c) const { return (height + dy[c] - 1) / dy[c]; }
};

// A picture with smooth areas, edges and noise, so every pass and context gets used.
Image MakeImage(uint32_t w, uint32_t h, int components, int precision = 8, bool isSigned = false,
                std::vector<uint32_t> dx = {}, std::vector<uint32_t> dy = {}, uint32_t seed = 1) {
  // When dx or dy is not empty it needs an entry for every component. Equal arguments give the
  // same picture, because the generator is seeded from the call.
  Image img;
  img.width = w;
  img.height = h;
  std::mt19937 rng(seed);
  for (int c = 0; c < components; ++c) {
    img.dx.push_back(dx.empty() ? 1 : dx[c]);
    img.dy.push_back(dy.empty() ? 1 : dy[c]);
    img.precision.push_back(precision);
    img.isSigned.push_back(isSigned);
    const uint32_t pw = img.PlaneWidth(c), ph = img.PlaneHeight(c);
    const int64_t range = int64_t(1) << precision;
    std::vector<int32_t> plane(size_t(pw) * ph);
    for (uint32_t y = 0; y < ph; ++y) {
      for (uint32_t x = 0; x < pw; ++x) {
        // The wave stays between 0.15 and 0.85 of the range, which leaves room for the noise added
        // below.
        double v = 0.5 + 0.35 * std::sin((x + 3.0 * c) / 7.0) * std::cos((y + c) / 5.0);
        // Flattens every third diagonal run of 9x13 cells, which puts sharp edges next to the
        // smooth wave.
        if ((x / 9 + y / 13) % 3 == 0) v = 0.15 + 0.05 * c;
        v += (int(rng() % 17) - 8) / 256.0;
        int64_t s = int64_t(v * double(range));
        // Needed where noise or a low precision pushes a value out of range; the later shift then
        // maps 8-bit 0..255 to -128..127 for signed components.
        s = std::clamp<int64_t>(s, 0, range - 1);
        if (isSigned) s -= range / 2;
        plane[size_t(y) * pw + x] = int32_t(s);
      }
    }
    img.planes.push_back(std::move(plane));
  }
  return img;
}

// The process id keeps test processes running in parallel apart, and the serial number keeps calls
// within one process apart. The file itself is not created here.
std::string TempPath(const std::string& name) {
  static int serial = 0;
  return testing::TempDir() + "jpx_" + std::to_string(::getpid()) + "_" + std::to_string(serial++) + "_" + name;
}

// A file that cannot be opened reads as an empty string, which callers treat as a failed tool run.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The stream is closed on return, so the bytes are written out before a command is started on the
// file.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

// Raw planar input for opj_compress -F: big-endian samples for precisions above 8.
std::string RawPlanes(const Image& img) {
  // Component 0 is written completely before component 1. Negative samples keep their low bits in
  // two's complement, so -1 at 8 bits is the byte FF.
  std::string out;
  for (size_t c = 0; c < img.planes.size(); ++c) {
    for (int32_t v : img.planes[c]) {
      if (img.precision[c] > 8) {
        out.push_back(char((uint32_t(v) >> 8) & 0xFF));
        out.push_back(char(uint32_t(v) & 0xFF));
      } else {
        out.push_back(char(uint32_t(v) & 0xFF));
      }
    }
  }
  return out;
}

// Builds the -F argument, for example "64,48,3,8,u@1x1:2x2:2x2" for a 4:2:0 image. Precision and
// signedness are taken from component 0 and stand for all components, which holds for images from
// MakeImage.
std::string RawFormat(const Image& img) {
  std::string f = std::to_string(img.width) + "," + std::to_string(img.height) + "," +
                  std::to_string(img.planes.size()) + "," + std::to_string(img.precision[0]) + "," +
                  (img.isSigned[0] ? "s" : "u");
  bool sub = false;
  for (size_t c = 0; c < img.planes.size(); ++c) sub = sub || img.dx[c] != 1 || img.dy[c] != 1;
  if (sub) {
    for (size_t c = 0; c < img.planes.size(); ++c)
      f += std::string(c == 0 ? "@" : ":") + std::to_string(img.dx[c]) + "x" + std::to_string(img.dy[c]);
  }
  return f;
}

// The shell lookup runs once per process and its result is kept.
bool HaveOpenJpegTools() {
  static const bool have = std::system("command -v opj_compress >/dev/null 2>&1 && "
                                       "command -v opj_decompress >/dev/null 2>&1") == 0;
  return have;
}

// Compresses img with opj_compress and the given options; ext is "j2k" or "jp2".
std::string Compress(const Image& img, const std::string& options, const std::string& ext = "j2k") {
  const std::string in = TempPath("in.raw");
  const std::string out = TempPath("out." + ext);
  WriteFile(in, RawPlanes(img));
  const std::string cmd = "opj_compress -i " + in + " -F " + RawFormat(img) + " -o " + out + " " + options +
                          " >/dev/null 2>&1";
  // An empty result marks failure, and callers assert on it before using the stream.
  if (std::system(cmd.c_str()) != 0) return {};
  std::string bytes = ReadFile(out);
  std::remove(in.c_str());
  std::remove(out.c_str());
  return bytes;
}

// length starts at -1 so that a decoder which never sets it fails the first check. These checks
// don't stop the function, so the resize guards against a negative length itself. An empty vector
// is how the tests recognise a refused stream.
std::vector<uint8_t> Decode(const std::string& bytes, int32_t capacity = 1 << 26) {
  std::vector<uint8_t> out(static_cast<size_t>(capacity));
  int32_t length = -1;
  C_PDF_JpxDecoder decoder;
  decoder.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()), out.data(), length, capacity);
  EXPECT_GE(length, 0);
  EXPECT_LE(length, capacity);
  out.resize(size_t(std::max(length, 0)));
  return out;
}

// The expected output: every component read at each image position, bit-packed.
std::vector<uint8_t> Expected(const Image& img) {
  std::vector<uint8_t> out;
  uint64_t acc = 0;
  int bits = 0;
  for (uint32_t y = 0; y < img.height; ++y) {
    for (uint32_t x = 0; x < img.width; ++x) {
      for (size_t c = 0; c < img.planes.size(); ++c) {
        // Rounds the position up to the next sample and caps it at the last one. With separation
        // 2, x = 0, 1, 2, 3 read samples 0, 1, 1, 2, and x = 63 of a 64-pixel row would read 32
        // but is held at 31.
        uint32_t cx = std::min((x + img.dx[c] - 1) / img.dx[c], img.PlaneWidth(c) - 1);
        uint32_t cy = std::min((y + img.dy[c] - 1) / img.dy[c], img.PlaneHeight(c) - 1);
        uint32_t v = uint32_t(img.planes[c][size_t(cy) * img.PlaneWidth(c) + cx]);
        int p = img.precision[c];
        // The mask drops the sign extension of negative samples. Bits already written out stay in
        // the upper part of acc and do no harm, as only the lowest `bits` bits are still used.
        acc = (acc << p) | (v & ((1u << p) - 1));
        bits += p;
        // A 12-bit sample writes one byte and leaves 4 bits; the next brings the count to 16 and
        // writes two.
        while (bits >= 8) {
          bits -= 8;
          out.push_back(uint8_t(acc >> bits));
        }
      }
    }
  }
  // Rows are not padded; only the end of the whole image is. The 10x6 one-bit case has 60 bits and
  // so gives 8 bytes, the last with 4 zero bits, where padded rows would give 12.
  if (bits) out.push_back(uint8_t(acc << (8 - bits)));
  return out;
}

// SIZE_MAX means the vectors are equal. When one is the beginning of the other, the result is the
// shorter length.
size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return i;
  return a.size() == b.size() ? SIZE_MAX : n;
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave the helper and the test would run on.
#define REQUIRE_OPJ()                                                     \
  do {                                                                    \
    if (!HaveOpenJpegTools()) GTEST_SKIP() << "opj_compress not installed"; \
  } while (0)

// ---- Lossless streams decode to exactly the samples that were compressed. ----

struct LosslessCase {
  // Also becomes the last part of the test name, so it must be unique in its list and made of
  // letters, digits or underscores.
  const char* name;
  uint32_t width, height;
  int components, precision;
  bool isSigned;
  std::vector<uint32_t> dx, dy;
  std::string options;
  std::string ext = "j2k";
};

// googletest finds this overload by argument type and prints the name instead of the raw bytes of
// the struct.
void PrintTo(const LosslessCase& c, std::ostream* os) { *os << c.name; }

class JpxLossless : public testing::TestWithParam<LosslessCase> {};

// Comparing the sizes first and then the index of the first difference keeps a failure message
// short; comparing the vectors directly would print their contents.
TEST_P(JpxLossless, MatchesSourceExactly) {
  REQUIRE_OPJ();
  const LosslessCase& k = GetParam();
  Image img = MakeImage(k.width, k.height, k.components, k.precision, k.isSigned, k.dx, k.dy);
  std::string stream = Compress(img, k.options, k.ext);
  ASSERT_FALSE(stream.empty()) << "opj_compress failed for " << k.options;
  std::vector<uint8_t> got = Decode(stream);
  std::vector<uint8_t> want = Expected(img);
  ASSERT_EQ(got.size(), want.size());
  EXPECT_EQ(FirstDifference(got, want), SIZE_MAX);
}

// -n counts resolutions, one more than the decomposition levels, so "-n 1" means no wavelet step.
// A list of -r ratios must end in 1, because that last layer is what makes the stream lossless. -M
// adds up code-block style bits, and 63 sets all six. The colour transform needs components of
// equal size, hence "-mct 0" with three sub-sampled ones. Expected counts positions from 0, so the
// sub-sampled offset 4,6 is a multiple of the separation 2; an odd offset would shift which sample
// a pixel reads.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, JpxLossless,
    testing::Values(
        LosslessCase{"Grey", 64, 48, 1, 8, false, {}, {}, ""},
        LosslessCase{"Rgb", 97, 61, 3, 8, false, {}, {}, ""},
        LosslessCase{"RgbNoTransform", 40, 33, 3, 8, false, {}, {}, "-mct 0"},
        LosslessCase{"Jp2Rgb", 50, 40, 3, 8, false, {}, {}, "", "jp2"},
        LosslessCase{"Jp2Grey", 33, 50, 1, 8, false, {}, {}, "", "jp2"},
        LosslessCase{"Levels0", 37, 29, 1, 8, false, {}, {}, "-n 1"},
        LosslessCase{"Levels1", 37, 29, 3, 8, false, {}, {}, "-n 2"},
        LosslessCase{"Levels3", 37, 29, 1, 8, false, {}, {}, "-n 4"},
        LosslessCase{"Levels5", 70, 66, 3, 8, false, {}, {}, "-n 6"},
        LosslessCase{"Tiles", 100, 70, 3, 8, false, {}, {}, "-t 32,24 -n 4"},
        LosslessCase{"EmptyResolutionLevels", 70, 50, 1, 8, false, {}, {}, "-t 32,32 -n 6 -d 1,1"},
        LosslessCase{"ImageOffset", 60, 50, 3, 8, false, {}, {}, "-d 5,3"},
        LosslessCase{"ImageAndTileOffset", 80, 60, 1, 8, false, {}, {}, "-d 13,7 -T 5,3 -t 24,20 -n 3"},
        LosslessCase{"Layers", 64, 64, 3, 8, false, {}, {}, "-r 40,10,1"},
        LosslessCase{"LRCP", 64, 40, 3, 8, false, {}, {}, "-p LRCP -r 20,1"},
        LosslessCase{"RLCP", 64, 40, 3, 8, false, {}, {}, "-p RLCP -r 20,1"},
        LosslessCase{"RPCL", 64, 40, 3, 8, false, {}, {}, "-p RPCL -r 20,1"},
        LosslessCase{"PCRL", 64, 40, 3, 8, false, {}, {}, "-p PCRL -r 20,1"},
        LosslessCase{"CPRL", 64, 40, 3, 8, false, {}, {}, "-p CPRL -r 20,1"},
        LosslessCase{"Precincts", 90, 70, 3, 8, false, {}, {}, "-c [32,32],[16,16] -b 8,8"},
        LosslessCase{"PrecinctsRPCL", 90, 70, 3, 8, false, {}, {}, "-c [32,32],[16,16] -b 8,8 -p RPCL -r 10,1"},
        LosslessCase{"SmallCodeBlocks", 50, 40, 1, 8, false, {}, {}, "-b 4,16"},
        LosslessCase{"SopEph", 60, 40, 3, 8, false, {}, {}, "-SOP -EPH -r 10,1"},
        LosslessCase{"TileParts", 64, 64, 3, 8, false, {}, {}, "-t 32,32 -TP R -r 10,1"},
        LosslessCase{"PltTlm", 64, 64, 1, 8, false, {}, {}, "-t 32,32 -PLT -TLM"},
        LosslessCase{"Bypass", 64, 64, 1, 8, false, {}, {}, "-M 1"},
        LosslessCase{"ResetContexts", 64, 64, 1, 8, false, {}, {}, "-M 2"},
        LosslessCase{"TerminateAll", 64, 64, 1, 8, false, {}, {}, "-M 4 -r 10,1"},
        LosslessCase{"VerticallyCausal", 64, 64, 1, 8, false, {}, {}, "-M 8"},
        LosslessCase{"SegmentationSymbols", 64, 64, 1, 8, false, {}, {}, "-M 32"},
        LosslessCase{"AllStyles", 64, 64, 3, 8, false, {}, {}, "-M 63 -r 10,1"},
        LosslessCase{"Combined", 64, 64, 3, 8, false, {}, {}, "-n 3 -c [32,32],[16,16] -b 8,8 -p PCRL -M 5 -r 10,1 -t 32,32 -TP R", "jp2"},
        LosslessCase{"Grey16", 40, 30, 1, 16, false, {}, {}, "-n 5"},
        LosslessCase{"Grey12", 40, 30, 1, 12, false, {}, {}, "-n 5"},
        LosslessCase{"Signed8", 40, 30, 1, 8, true, {}, {}, "-n 5"},
        LosslessCase{"OneBitWidth10", 10, 6, 1, 1, false, {}, {}, "-n 2"},
        LosslessCase{"Subsampled420", 64, 48, 3, 8, false, {1, 2, 2}, {1, 2, 2}, "-mct 0"},
        LosslessCase{"SubsampledOddTiles", 78, 44, 3, 8, false, {1, 2, 3}, {1, 2, 1}, "-mct 0 -t 32,16 -n 3"},
        LosslessCase{"SubsampledOffset", 76, 44, 2, 8, false, {1, 2}, {1, 2}, "-d 4,6 -t 20,20 -n 3"}),
    [](const testing::TestParamInfo<LosslessCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// opj_decompress's samples as PNM (one or three 8-bit components).
std::vector<uint8_t> OpjDecompress(const std::string& stream, uint32_t width, uint32_t height, int components,
                                   const std::string& ext = "j2k") {
  // The output extension selects the PNM variant. The result is empty if the tool fails or writes
  // fewer than width * height * components bytes.
  const std::string in = TempPath("oracle." + ext);
  const std::string out = TempPath(components == 1 ? "oracle.pgm" : "oracle.ppm");
  WriteFile(in, stream);
  const std::string cmd = "opj_decompress -i " + in + " -o " + out + " >/dev/null 2>&1";
  std::vector<uint8_t> samples;
  if (std::system(cmd.c_str()) == 0) {
    std::string pnm = ReadFile(out);
    // 8-bit samples end the file; the header before them is of no interest.
    const size_t n = size_t(width) * height * components;
    if (pnm.size() >= n) samples.assign(pnm.end() - std::ptrdiff_t(n), pnm.end());
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  return samples;
}

// Has no precision, sign or separation fields, because the PNM reference is read as plain 8-bit
// samples at full size.
struct LossyCase {
  const char* name;
  uint32_t width, height;
  int components;
  std::string options;
};
void PrintTo(const LossyCase& c, std::ostream* os) { *os << c.name; }

class JpxLossy : public testing::TestWithParam<LossyCase> {};

// The irreversible path runs in single-precision floating point like the oracle, but the order
// of operations differs, so a sample may land one step off after rounding; no more than that.
TEST_P(JpxLossy, MatchesOpjDecompressOracleWithinOneStep) {
  REQUIRE_OPJ();
  const LossyCase& k = GetParam();
  Image img = MakeImage(k.width, k.height, k.components);
  // -I selects the irreversible transform. Its loss makes the source picture useless as a
  // reference, so the other decoder's output takes that role.
  std::string stream = Compress(img, "-I " + k.options);
  ASSERT_FALSE(stream.empty());
  std::vector<uint8_t> want = OpjDecompress(stream, k.width, k.height, k.components);
  ASSERT_EQ(want.size(), size_t(k.width) * k.height * k.components);
  std::vector<uint8_t> got = Decode(stream);
  ASSERT_EQ(got.size(), want.size());
  int worst = 0;
  size_t off = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    int d = std::abs(int(got[i]) - int(want[i]));
    worst = std::max(worst, d);
    off += d != 0;
  }
  EXPECT_LE(worst, 1);
  // At most one sample in a hundred may differ: 30 of the 3072 in the 64x48 grey case. A
  // systematic rounding error would stay within one step but exceed this share.
  EXPECT_LE(off, got.size() / 100) << "samples off by one: " << off;
  RecordProperty("samples_off_by_one", int(off));
  RecordProperty("samples", int(got.size()));
}

// GreyLevels0 has no wavelet step, so a failure there alone points at quantisation or rounding
// rather than the transform.
INSTANTIATE_TEST_SUITE_P(Fixtures, JpxLossy,
                         testing::Values(LossyCase{"Grey", 64, 48, 1, "-r 10"},
                                         LossyCase{"Rgb", 97, 61, 3, "-r 20"},
                                         LossyCase{"RgbLayers", 80, 64, 3, "-r 40,20,5"},
                                         LossyCase{"RgbTilesOffset", 90, 70, 3, "-r 8 -t 32,32 -d 3,5 -n 4"},
                                         LossyCase{"GreyLevels0", 40, 30, 1, "-r 5 -n 1"},
                                         LossyCase{"GreyHighQuality", 64, 64, 1, "-q 50"},
                                         LossyCase{"RgbNoTransform", 50, 50, 3, "-r 10 -mct 0"}),
                         [](const testing::TestParamInfo<LossyCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Building from a character list keeps zero bytes, which a string made from a plain C literal
// would end at.
std::string Be32(uint32_t v) {
  return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string Be16(uint32_t v) { return std::string{char(v >> 8), char(v)}; }
// The length counts its own four bytes and the type's four, so 7 bytes of data give 15. The type
// must have exactly four characters.
std::string Box(const char* type, const std::string& data) { return Be32(uint32_t(data.size() + 8)) + type + data; }

// A JP2 file around a code-stream, with the given colour box data (none when empty) and extra
// header boxes.
std::string Jp2(const std::string& codestream, uint32_t w, uint32_t h, uint16_t components,
                const std::string& colr, const std::string& extra = "", uint8_t compression = 7) {
  // Height comes before width here. The 7 after the component count is the bit depth less one, so
  // 8 bits; compression 7 is the value for JPEG 2000, and a caller passes another to provoke a
  // refusal.
  std::string ihdr = Be32(h) + Be32(w) + Be16(components) + char(7) + char(compression) + char(0) + char(0);
  std::string header = Box("ihdr", ihdr) + (colr.empty() ? "" : Box("colr", colr)) + extra;
  return Box("jP  ", std::string("\x0D\x0A\x87\x0A", 4)) + Box("ftyp", "jp2 " + Be32(0) + "jp2 ") +
         Box("jp2h", header) + Box("jp2c", codestream);
}

// Method 1, then a zero precedence and a zero approximation byte, then the colour space number: 7
// bytes in all.
std::string Enumerated(uint32_t space) { return std::string{1, 0, 0} + Be32(space); }

// Gives each test a fresh lossless 48x40 stream of three components and its 5760 expected bytes. A
// skip in SetUp keeps the test body from running, so the bodies can rely on stream_ being usable.
class JpxStreams : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveOpenJpegTools()) GTEST_SKIP() << "opj_compress not installed";
    img_ = MakeImage(48, 40, 3);
    stream_ = Compress(img_, "-n 3");
    ASSERT_FALSE(stream_.empty());
    want_ = Expected(img_);
  }
  Image img_;
  std::string stream_;
  std::vector<uint8_t> want_;
};

// The code-stream is the same good one throughout, so the colour box alone decides between full
// output and none. Greyscale is accepted although the stream has three components, and CIELab
// takes either no parameters or 28 bytes of them.
TEST_F(JpxStreams, ColourSpecificationGate) {
  struct Case {
    const char* name;
    std::string colr;
    bool decodes;
  } cases[] = {
      {"sRGB", Enumerated(16), true},
      {"greyscale", Enumerated(17), true},
      {"unsupported space 19", Enumerated(19), false},
      {"CIELab with parameters", Enumerated(14) + std::string(28, '\0'), true},
      {"CIELab defaults", Enumerated(14), true},
      {"CIELab odd length", Enumerated(14) + std::string(5, '\0'), false},
      {"ICC profile only", std::string{2, 0, 0} + std::string(132, 'p'), true},
      {"no colour box", "", false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> got = Decode(Jp2(stream_, img_.width, img_.height, 3, c.colr));
    if (c.decodes) EXPECT_EQ(got, want_) << c.name;
    else EXPECT_TRUE(got.empty()) << c.name;
  }
}

TEST_F(JpxStreams, Jp2HeaderMismatchesGiveNoOutput) {
  // The code-stream is intact in both calls; what is wrong is first the compression type and then
  // a count of 4 components against the 3 coded.
  EXPECT_TRUE(Decode(Jp2(stream_, img_.width, img_.height, 3, Enumerated(16), "", 6)).empty());
  EXPECT_TRUE(Decode(Jp2(stream_, img_.width, img_.height, 4, Enumerated(16))).empty());
  // A palette box is read but not applied: the samples come out as they were coded.
  std::string pclr = Be16(2) + char(1) + char(7) + char(10) + char(200);
  // The palette has two entries in one 8-bit column, 10 and 200.
  EXPECT_EQ(Decode(Jp2(stream_, img_.width, img_.height, 3, Enumerated(16), Box("pclr", pclr))), want_);
}

// Offsets in a code-stream that starts SOC, SIZ (one component per three bytes), COD.
constexpr size_t kXsiz = 8, kYsiz = 12, kXTsiz = 24, kCsiz = 40, kSsiz = 42, kXRsiz = 43;

TEST_F(JpxStreams, HeaderSizesAreCheckedBeforeUse) {
  ASSERT_EQ(uint8_t(stream_[2]), 0xFF);
  ASSERT_EQ(uint8_t(stream_[3]), 0x51);
  // The SIZ length sits at offset 4 and counts itself but not its marker, so the next marker
  // follows at 4 plus that length. Three components give a length of 47 and put COD at 51. The
  // checks around this line make sure the edits below hit the fields they name.
  const size_t cod = 4 + ((uint8_t(stream_[4]) << 8) | uint8_t(stream_[5]));
  ASSERT_EQ(uint8_t(stream_[cod]), 0xFF);
  ASSERT_EQ(uint8_t(stream_[cod + 1]), 0x52);
  // Each edit overwrites bytes in place, so later offsets stay valid. Some fields are stored with
  // a bias: precision 38 is written as 37, and code-block exponent 11 as 9. The million tiles come
  // from a 1000x1000 image with 1x1 tiles, which replaces six 32-bit fields in a row.
  struct Edit {
    const char* name;
    size_t offset;
    std::string bytes;
  } edits[] = {
      {"huge width", kXsiz, Be32(0xFFFFFFF0)},
      {"huge height", kYsiz, Be32(0x7FFFFFFF)},
      {"tile width 0", kXTsiz, Be32(0)},
      {"a million tiles", kXsiz, Be32(1000) + Be32(1000) + Be32(0) + Be32(0) + Be32(1) + Be32(1)},
      {"no components", kCsiz, Be16(0)},
      {"precision 38", kSsiz, std::string(1, char(37))},
      {"separation 0", kXRsiz, std::string(1, '\0')},
      {"33 decomposition levels", cod + 9, std::string(1, char(33))},
      {"code-block exponent 11", cod + 10, std::string(1, char(9))},
      {"code-block area 2^13", cod + 10, std::string{6, 5}},
      {"progression order 5", cod + 5, std::string(1, char(5))},
      {"no layers", cod + 6, Be16(0)},
  };
  for (const Edit& e : edits) {
    std::string bad = stream_;
    bad.replace(e.offset, e.bytes.size(), e.bytes);
    EXPECT_TRUE(Decode(bad).empty()) << e.name;
  }
}

TEST_F(JpxStreams, MarkerOrderRules) {
  // COC (component 0, 3 levels, 64x64 blocks, 5-3) ahead of COD; QCC ahead of QCD.
  const size_t cod = 4 + ((uint8_t(stream_[4]) << 8) | uint8_t(stream_[5]));
  // The length 9 counts its own two bytes and the seven that follow; the block exponents are
  // stored less two, so 4 means 64.
  std::string coc = std::string("\xFF\x53", 2) + Be16(9) + std::string{0, 0, 3, 4, 4, 0, 1};
  std::string qcc = std::string("\xFF\x5D", 2) + Be16(5) + std::string{0, 0x40, 0x48};
  std::string withCoc = stream_;
  withCoc.insert(cod, coc);
  EXPECT_TRUE(Decode(withCoc).empty());
  std::string withQcc = stream_;
  // COD comes before QCD, so inserting at the COD position puts the QCC ahead of both.
  withQcc.insert(cod, qcc);
  EXPECT_TRUE(Decode(withQcc).empty());
}

// One byte too little must give no output at all, not a shortened image, and must leave the buffer
// untouched. The exact size must then succeed without touching the 64 guard bytes behind it. One
// decoder object serves all three calls, which also shows that a failed call does not spoil the
// next.
TEST_F(JpxStreams, OutputNeverExceedsCapacity) {
  const int32_t need = int32_t(want_.size());
  std::vector<uint8_t> out(size_t(need) + 64, 0xAB);
  int32_t length = -1;
  C_PDF_JpxDecoder decoder;
  decoder.Decode(reinterpret_cast<const uint8_t*>(stream_.data()), uint32_t(stream_.size()), out.data(), length,
                 need - 1);
  EXPECT_EQ(length, 0);
  for (uint8_t b : out) ASSERT_EQ(b, 0xAB);
  decoder.Decode(reinterpret_cast<const uint8_t*>(stream_.data()), uint32_t(stream_.size()), out.data(), length, need);
  EXPECT_EQ(length, need);
  EXPECT_EQ(out[size_t(need)], 0xAB);
  EXPECT_EQ(decoder.ComponentCount(), 3u);
  EXPECT_EQ(decoder.Precision(0), 8u);
  EXPECT_EQ(decoder.Width(), img_.width);
  // The same object then meets a damaged stream: nothing of the good image carries over.
  std::string bad = stream_;
  // A tile width of zero makes the header invalid.
  bad[kXTsiz] = bad[kXTsiz + 1] = bad[kXTsiz + 2] = bad[kXTsiz + 3] = 0;
  decoder.Decode(reinterpret_cast<const uint8_t*>(bad.data()), uint32_t(bad.size()), out.data(), length, need);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(decoder.ComponentCount(), 0u);
}

// A tile whose packets carry no coefficient decodes to its mid-level without sample buffers, so a
// header that declares a huge image over a hundred bytes costs the output and nothing more; a tile
// with data is decoded into buffers as before.
TEST_F(JpxStreams, TilesWithoutDataAreReadOutFlatWithoutBuffers) {
  // The larger side declares 16,777,216 samples, one output byte each.
  for (uint32_t side : {64u, 4096u}) {
    SCOPED_TRACE(side);
    const std::string empty = folio::test::EmptyJpxCodeStream(side, side);
    EXPECT_LT(empty.size(), 120u);
    // Filled with 0 so that the 128s checked below, half of the 8-bit range, must have been
    // written by the decoder.
    std::vector<uint8_t> out(size_t(side) * side + 1, 0);
    int32_t length = -1;
    C_PDF_JpxDecoder decoder;
    decoder.Decode(reinterpret_cast<const uint8_t*>(empty.data()), uint32_t(empty.size()), out.data(), length,
                   int32_t(out.size()));
    ASSERT_EQ(length, int32_t(side * side));
    EXPECT_EQ(decoder.BufferedSamples(), 0u);
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + length, [](uint8_t v) { return v == 128; }));
  }
  const int32_t need = int32_t(want_.size());
  std::vector<uint8_t> out(static_cast<size_t>(need));
  int32_t length = -1;
  C_PDF_JpxDecoder decoder;
  decoder.Decode(reinterpret_cast<const uint8_t*>(stream_.data()), uint32_t(stream_.size()), out.data(), length, need);
  EXPECT_EQ(length, need);
  // At 8 bits one output byte is one sample, so the count is 48 * 40 * 3 = 5760.
  EXPECT_EQ(decoder.BufferedSamples(), uint64_t(need));
}

// Bad data ends the image early: a stream cut inside its tile data still yields the whole image
// area, holding what was decoded; a stream cut inside its main header yields nothing.
TEST_F(JpxStreams, TruncatedStreamsYieldWhatTheyHold) {
  // The last two bytes are the end marker, and losing them costs no image data. The 30-byte cut
  // falls inside SIZ, which runs to offset 51.
  std::string noEoc = stream_.substr(0, stream_.size() - 2);
  EXPECT_EQ(Decode(noEoc), want_);
  EXPECT_TRUE(Decode(stream_.substr(0, 30)).empty());

  Image big = MakeImage(64, 64, 3, 8, false, {}, {}, 7);
  // With several quality layers the early bytes already describe the picture coarsely, so a cut
  // stream can still be held to an error limit.
  std::string layered = Compress(big, "-r 80,20,5,1");
  ASSERT_FALSE(layered.empty());
  std::vector<uint8_t> full = Expected(big);
  for (double fraction : {0.9, 0.6, 0.3}) {
    std::string cut = layered.substr(0, size_t(double(layered.size()) * fraction));
    // The box length in the JP2 version is computed from the cut data, so both forms end at the
    // same point of the code-stream.
    for (const std::string& s : {cut, Jp2(cut, big.width, big.height, 3, Enumerated(16))}) {
      std::vector<uint8_t> got = Decode(s);
      ASSERT_EQ(got.size(), full.size()) << fraction;
      double diff = 0;
      for (size_t i = 0; i < got.size(); ++i) diff += std::abs(int(got[i]) - int(full[i]));
      // The limit is on the mean absolute difference per sample, out of 255.
      EXPECT_LT(diff / double(got.size()), 12.0) << fraction;
    }
  }
}

// Random damage to valid streams must never crash, hang or break the capacity.
TEST(JpxFuzz, MutatedStreamsAreSafe) {
  REQUIRE_OPJ();
  std::vector<std::string> seeds;
  // The seeds spread the options: precincts, tiles, tile parts, sub-sampling, offsets, 12-bit
  // samples and the irreversible path, so that damage reaches different parsing code.
  seeds.push_back(Compress(MakeImage(40, 30, 3), "-n 3 -t 24,16 -c [16,16] -b 8,8 -p RPCL"));
  seeds.push_back(Compress(MakeImage(33, 21, 1), "-I -r 10 -n 2 -M 63"));
  seeds.push_back(Compress(MakeImage(30, 20, 2, 8, false, {1, 2}, {1, 2}), "-n 2 -SOP -EPH -r 10,1", "jp2"));
  seeds.push_back(Compress(MakeImage(24, 24, 1, 12), "-n 3 -r 10,3,1 -p CPRL"));
  seeds.push_back(Compress(MakeImage(64, 64, 3), "-n 3 -c [32,32],[16,16] -b 8,8 -p PCRL -M 5 -r 10,1 -t 32,32 -TP R", "jp2"));
  seeds.push_back(Compress(MakeImage(30, 30, 3, 8, false, {1, 3, 2}, {2, 1, 3}), "-n 2 -mct 0 -d 3,1 -T 1,0 -t 16,16"));
  // The fixed seed makes a failing run repeatable.
  std::mt19937 rng(12345);
  int iterations = 0;
  for (const std::string& seed : seeds) {
    ASSERT_FALSE(seed.empty());
    for (int i = 0; i < 150; ++i, ++iterations) {
      std::string s = seed;
      switch (rng() % 4) {
        case 0:
          // Leaves 0 to size - 1 bytes, so an empty stream can occur too.
          s.resize(rng() % s.size());
          break;
        case 1:
          for (int k = 1 + int(rng() % 8); k > 0; --k) s[rng() % s.size()] = char(rng());
          break;
        case 2:
          // Small flips often leave the headers plausible, which lets the damage get further into
          // the decoder than whole random bytes would.
          for (int k = 1 + int(rng() % 3); k > 0; --k) s[rng() % s.size()] ^= char(1 << (rng() % 8));
          break;
        default:
          // Shifts everything behind it, so lengths no longer match, and FF is also the first byte
          // of a marker.
          s.insert(rng() % s.size(), std::string(1 + rng() % 4, char(0xFF)));
          break;
      }
      // The 16 extra bytes detect writes past the stated capacity of 8192. The intact 64x64 seed
      // needs 12288 bytes, so it also exercises the case of output that does not fit.
      std::vector<uint8_t> out(8192 + 16, 0xCD);
      int32_t length = -1;
      C_PDF_JpxDecoder decoder;
      decoder.Decode(reinterpret_cast<const uint8_t*>(s.data()), uint32_t(s.size()), out.data(), length, 8192);
      ASSERT_GE(length, 0);
      ASSERT_LE(length, 8192);
      for (size_t k = 8192; k < out.size(); ++k) ASSERT_EQ(out[k], 0xCD);
    }
  }
  // Six seeds with 150 mutations each; adjust this when a seed is added.
  EXPECT_EQ(iterations, 900);
}

}  // namespace

namespace {

// A packet header whose last byte is 0xFF is followed by one more header byte (its first bit
// stuffed): here the header FE 0E FF (one code-block, 6 passes, Lblock 6, 255 data bytes), the
// extra byte, then the data. Without consuming that byte the code-block would be read one byte
// late.
TEST(JpxPacketHeader, HeaderEndingInFFMatchesOpjDecompressOracle) {
  REQUIRE_OPJ();
  // SIZ for an 8x8 image with one tile and one 8-bit component.
  std::string cs = std::string("\xFF\x4F\xFF\x51", 4) + Be16(41) + Be16(0) + Be32(8) + Be32(8) + Be32(0) + Be32(0) +
                   Be32(8) + Be32(8) + Be32(0) + Be32(0) + Be16(1) + std::string{7, 1, 1};
  // One layer and no decomposition levels, with 64x64 code-blocks, so the whole tile is a single
  // packet holding a single code-block.
  cs += std::string("\xFF\x52", 2) + Be16(12) + std::string{0, 0} + Be16(1) + std::string{0, 0, 4, 4, 0, 1};
  cs += std::string("\xFF\x5C", 2) + Be16(4) + std::string{0x40, 0x40};
  std::string data;
  std::mt19937 rng(99);
  // Values below 0x80 can't form a marker inside the data.
  for (int i = 0; i < 255; ++i) data.push_back(char(rng() % 0x80));
  // Bit by bit, the header reads 1 for a packet that is not empty, 1 for the block being included,
  // 1 for no missing bit-planes, 1111 00000 for 6 passes, and 1110 to raise Lblock from 3 to 6.
  // The length then takes 6 + floor(log2 6) = 8 bits, 11111111 for 255. That makes exactly 24
  // bits, so the header ends on the FF and the 00 is the stuffed byte.
  std::string packet = std::string("\xFE\x0E\xFF\x00", 4) + data;
  // The tile-part length runs from the SOT marker to the end of the data: 12 bytes of SOT, 2 of
  // SOD and the 259-byte packet, 273 in all.
  cs += std::string("\xFF\x90", 2) + Be16(10) + Be16(0) + Be32(uint32_t(14 + packet.size())) + std::string{0, 1};
  cs += std::string("\xFF\x93", 2) + packet + std::string("\xFF\xD9", 2);
  // The coded bytes are random, so no source picture exists and the tool's output defines the
  // right answer.
  std::vector<uint8_t> want = OpjDecompress(cs, 8, 8, 1);
  ASSERT_EQ(want.size(), 64u);
  EXPECT_EQ(Decode(cs), want);
}

}  // namespace
