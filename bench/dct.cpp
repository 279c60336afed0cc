// Times DecodeDct against libjpeg on a large baseline and a large progressive JPEG made at start,
// then prints how many times libjpeg's time each of ours takes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../tests/reader/jpeg_oracle.h"
#include "reader/dct_decoder.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

const std::string& Jpeg(bool progressive) {
  static std::map<bool, std::string> cache;
  auto it = cache.find(progressive);
  if (it == cache.end()) {
    static const std::vector<uint8_t> pixels = folio::test::MakePicture(kWidth, kHeight, 3, 42);
    folio::test::JpegOptions o;
    o.quality = 85;
    o.h[0] = 2;
    o.v[0] = 2;
    o.progressive = progressive;
    it = cache.emplace(progressive, folio::test::EncodeJpeg(pixels, kWidth, kHeight, 3, o)).first;
  }
  return it->second;
}

void Ours(benchmark::State& state, bool progressive) {
  const std::string& jpeg = Jpeg(progressive);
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

void Libjpeg(benchmark::State& state, bool progressive) {
  const std::string& jpeg = Jpeg(progressive);
  for (auto _ : state) {
    auto img = folio::test::OracleDecode(jpeg);
    if (!img.ok) state.SkipWithError("libjpeg failed");
    benchmark::DoNotOptimize(img.samples.data());
  }
}

BENCHMARK_CAPTURE(Ours, baseline, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(Libjpeg, baseline, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(Ours, progressive, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(Libjpeg, progressive, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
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
