// Times colour conversion per value: DeviceCMYK as the baseline, then Separation spaces whose tint
// transform is an exponential, a sampled and a calculator function, as a page's fills and an image's
// samples reach them. Prints values per second and each ratio to the baseline.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "content/color_space.h"
#include "content/postscript_function.h"
#include "fixtures/pdf_text.h"

namespace {

using folio::test::ParseObject;

// A Separation space to DeviceCMYK whose tint transform is `function`, built from its dictionary
// text and data.
std::unique_ptr<C_PDF_ColorSpace> Separation(std::unique_ptr<C_PDF_Function> function, const std::string& dict,
                                             const std::string& data) {
  C_PDF_Object d = ParseObject(dict);
  if (!function->Init(d.entries.get(), reinterpret_cast<const uint8_t*>(data.data()), int32_t(data.size())))
    return nullptr;
  auto space = std::make_unique<C_PDF_ColorSpace>();
  space->kind = kColorSpaceSeparation;
  space->functionCache = std::make_unique<C_PDF_FunctionCache>();
  space->functionCache->alternate = std::make_unique<C_PDF_Object>(ParseObject("/DeviceCMYK"));
  space->functionCache->functions.emplace("0_5", std::move(function));
  return space;
}

std::unique_ptr<C_PDF_ColorSpace> MakeSpace(int which) {
  switch (which) {
    case 0: {
      auto s = std::make_unique<C_PDF_ColorSpace>();
      s->kind = kColorSpaceCmyk;
      return s;
    }
    case 1:
      return Separation(std::make_unique<C_PDF_ExponentialFunction>(),
                        "<< /Domain [0 1] /C0 [0 0 0 0] /C1 [0.1 0.9 0.2 0.05] /N 1 >>", "");
    case 2: {
      std::string samples;
      for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 4; ++j) samples.push_back(char((i * (j + 1)) & 0xFF));
      return Separation(std::make_unique<C_PDF_SampledFunction>(),
                        "<< /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Size [256] /BitsPerSample 8 >>", samples);
    }
    default:
      return Separation(std::make_unique<C_PDF_PostScriptFunction>(),
                        "<< /Domain [0 1] /Range [0 1 0 1 0 1 0 1] >>",
                        "{ dup 0.1 mul exch dup 0.9 mul exch dup 0.5 gt { 0.2 mul } { pop 0 } ifelse exch 0.05 mul }");
  }
}

const char* const kNames[] = {"DeviceCMYK", "Separation, exponential", "Separation, sampled",
                              "Separation, calculator"};
std::map<int, double> valuesPerSecond;

void BM_ToColorRef(benchmark::State& state) {
  const int which = int(state.range(0));
  std::unique_ptr<C_PDF_ColorSpace> space = MakeSpace(which);
  if (!space) {
    state.SkipWithError("function did not build");
    return;
  }
  uint32_t sink = 0;
  double t = 0;
  for (auto _ : state) {
    t = t >= 1 ? 0 : t + 0.0001;
    sink += which == 0 ? space->ToColorRef(t, 0.5 * t, 0.1, 0) : space->ToColorRef(t, -1, -1, -1);
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.SetLabel(kNames[which]);
}
BENCHMARK(BM_ToColorRef)->DenseRange(0, 3);

// Collects each run's rate so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("items_per_second");
      if (it != r.counters.end()) valuesPerSecond[int(valuesPerSecond.size())] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (valuesPerSecond.count(0) && valuesPerSecond[0] > 0)
    for (const auto& [i, rate] : valuesPerSecond)
      std::printf("%-26s %12.0f values/s  %.2f x the DeviceCMYK time\n", kNames[i], rate, valuesPerSecond[0] / rate);
  return 0;
}
