// Times DecodeDct against libjpeg on a large baseline and a large progressive JPEG made at start,
// then prints how many times libjpeg's time each of ours takes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../tests/codecs/jpeg_oracle.h"
#include "codecs/dct_decoder.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

// Encodes each variant on its first request and then returns the stored string. References stay
// valid when the other variant is added, because std::map does not move its elements.
const std::string& Jpeg(bool progressive) {
  static std::map<bool, std::string> cache;
  auto it = cache.find(progressive);
  if (it == cache.end()) {
    // Made once and used for both encodings, so the baseline and the progressive file show the
    // same picture.
    static const std::vector<uint8_t> pixels = folio::test::MakePicture(kWidth, kHeight, 3, 42);
    folio::test::JpegOptions o;
    o.quality = 85;
    // Sampling factors of the first component. With the other two at 1, they are stored at half
    // the width and height, and decoding includes upsampling.
    o.h[0] = 2;
    o.v[0] = 2;
    o.progressive = progressive;
    it = cache.emplace(progressive, folio::test::EncodeJpeg(pixels, kWidth, kHeight, 3, o)).first;
  }
  return it->second;
}

void Ours(benchmark::State& state, bool progressive) {
  const std::string& jpeg = Jpeg(progressive);
  // One byte above a full decode: 4000 x 3000 x 3 is 36,000,000, and the capacity is 36,000,001.
  // The product fits in an int32_t.
  const int32_t capacity = kWidth * kHeight * 3 + 1;
  std::vector<uint8_t> out(static_cast<size_t>(capacity));
  for (auto _ : state) {
    int32_t length = 0;
    DecodeDct(out.data(), length, reinterpret_cast<const uint8_t*>(jpeg.data()), static_cast<int32_t>(jpeg.size()),
              capacity);
    if (length != kWidth * kHeight * 3) state.SkipWithError("incomplete decode");
    benchmark::DoNotOptimize(out.data());
  }
}

// libjpeg with the same output (integer transform, replicating upsampling) into a reused buffer.
void Libjpeg(benchmark::State& state, bool progressive) {
  const std::string& jpeg = Jpeg(progressive);
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 3);
  for (auto _ : state) {
    // The decoder object is created and destroyed inside the loop, so its set-up and the header
    // parse are part of the time. The error manager is attached first because creation itself can
    // already report an error.
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    // These choices must come after jpeg_read_header, which fills in the defaults, and before
    // jpeg_start_decompress, which acts on them.
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    // The output dimensions are final only once decompression has started. Here a row is 4000 x 3
    // = 12,000 bytes.
    const size_t stride = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
    // jpeg_read_scanlines advances output_scanline, which both ends the loop and places the next
    // row.
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = out.data() + cinfo.output_scanline * stride;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK_CAPTURE(Ours, baseline, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(Libjpeg, baseline, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(Ours, progressive, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(Libjpeg, progressive, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      // "Ours/baseline/min_time:2.000" is kept as "Ours/baseline".
      std::string name = r.benchmark_name();
      // In the example the search for the second slash starts at index 5 and finds it at 13, so 13
      // characters are kept. A name without a second slash is kept whole, since npos takes the
      // full string.
      const size_t second = name.find('/', name.find('/') + 1);
      times[name.substr(0, second)] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // These words must match the case names given to BENCHMARK_CAPTURE, as they complete the keys of
  // the reporter's map. A pair that a filter left incomplete prints nothing.
  for (const char* kind : {"baseline", "progressive"}) {
    const auto ours = reporter.times.find(std::string("Ours/") + kind);
    const auto ref = reporter.times.find(std::string("Libjpeg/") + kind);
    if (ours != reporter.times.end() && ref != reporter.times.end() && ref->second > 0) {
      std::printf("%s: DecodeDct / libjpeg = %.2f (%dx%d RGB, %zu bytes)\n", kind, ours->second / ref->second,
                  kWidth, kHeight, Jpeg(std::string(kind) == "progressive").size());
    }
  }
  benchmark::Shutdown();
  return 0;
}
