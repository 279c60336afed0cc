// Building the installed-face list and the system font table from this machine's fonts, once
// fontconfig has loaded its configuration and caches (the first call in a process does that).
// Target: under 50 ms per list.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "content/system_font_table.h"
#include "platform/fonts.h"

namespace {

void BM_ListInstalledFaces(benchmark::State& state) {
  size_t faces = 0;
  for (auto _ : state) {
    auto list = folio::platform::ListInstalledFaces();
    faces = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["faces"] = double(faces);
}
BENCHMARK(BM_ListInstalledFaces)->Unit(benchmark::kMillisecond);

void BM_SystemFontTable(benchmark::State& state) {
  size_t entries = 0;
  for (auto _ : state) {
    C_SystemFontTable table;
    entries = table.entries.size();
    benchmark::DoNotOptimize(&table);
  }
  state.counters["entries"] = double(entries);
}
BENCHMARK(BM_SystemFontTable)->Unit(benchmark::kMillisecond);

void BM_MapBaseFontName(benchmark::State& state) {
  C_SystemFontTable table;
  for (auto _ : state) {
    std::string name = "ABCDEF+NotoSansCJKjp-Bold", face;
    benchmark::DoNotOptimize(MapBaseFontName(&table, name, face));
  }
}
BENCHMARK(BM_MapBaseFontName)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  auto start = std::chrono::steady_clock::now();
  size_t n = folio::platform::ListInstalledFaces().size();
  double cold = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("first list in this process (fontconfig starts up): %zu faces in %.1f ms\n", n, cold);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
