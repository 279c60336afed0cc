// Decodes a large Group 4 page with the library and with libtiff, and prints the time ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../tests/codecs/ccitt_tiff.h"
#include "fixtures/pdf_builder.h"
#include "codecs/ccitt_decoder.h"

namespace {

// The source bitmap, the TIFF file written from it and the file's raw Group 4 strip. Both decoders
// work on the same encoded data: one takes the strip from memory, the other reads it through the
// path.
struct Page {
  folio::test::Bitmap bitmap{0, 0};
  std::string path;
  std::vector<uint8_t> strip;
};

// Built by the lambda on the first call and kept for the life of the process. The order inside
// matters: the temp file gives the path, the TIFF is written to it, and only then can the strip be
// read back.
const Page& BenchPage() {
  static const Page page = [] {
    Page p;
    p.bitmap = folio::test::TextLikePage(5000, 7000, 77);
    p.path = folio::test::WriteTempFile("bench_ccitt.tif", "");
    folio::test::WriteFaxTiff(p.path, p.bitmap, folio::test::FaxCoding::kGroup4, false);
    p.strip = folio::test::ReadRawStrip(p.path);
    return p;
  }();
  return page;
}

void BM_Folio(benchmark::State& state) {
  const Page& page = BenchPage();
  // One byte more than the bitmap needs. The capacity passed on is this size, so the length test
  // below leaves room for a result that is one byte too long.
  std::vector<uint8_t> out(page.bitmap.bits.size() + 1);
  for (auto _ : state) {
    int32_t length = 0;
    DecodeCcittFax(out.data(), length, page.strip.data(), static_cast<int32_t>(page.strip.size()),
                   static_cast<int32_t>(out.size()), -1, false, false, page.bitmap.width, page.bitmap.height, true,
                   true);
    if (length != static_cast<int32_t>(page.bitmap.bits.size())) state.SkipWithError("short output");
    benchmark::DoNotOptimize(out.data());
  }
  // Counts the compressed bytes, as the libtiff side does, so the two throughput figures can be
  // compared.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.strip.size()));
}

void BM_Libtiff(benchmark::State& state) {
  const Page& page = BenchPage();
  // The file is opened once, outside the timed loop, so an iteration covers the strip's decode and
  // not the opening of the TIFF.
  TIFF* tif = TIFFOpen(page.path.c_str(), "r");
  if (!tif) {
    state.SkipWithError("cannot open the TIFF");
    return;
  }
  std::vector<uint8_t> out(page.bitmap.bits.size());
  for (auto _ : state) {
    if (!folio::test::LibtiffDecodeStrip(tif, out)) state.SkipWithError("libtiff failed");
    benchmark::DoNotOptimize(out.data());
  }
  TIFFClose(tif);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.strip.size()));
}

BENCHMARK(BM_Folio)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libtiff)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration so that the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Aggregate rows and failed runs are left out. The times are in each benchmark's own unit, and
    // since both are registered in milliseconds their quotient needs no conversion.
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Makes the page now, before a benchmark runs.
  const Page& page = BenchPage();
  std::printf("page %dx%d, G4 strip %zu bytes\n", page.bitmap.width, page.bitmap.height, page.strip.size());
  {
    // With BlackIs1 and a width of whole bytes the output is the bitmap itself.
    std::vector<uint8_t> out(page.bitmap.bits.size());
    int32_t length = 0;
    DecodeCcittFax(out.data(), length, page.strip.data(), static_cast<int32_t>(page.strip.size()),
                   static_cast<int32_t>(out.size()), -1, false, false, page.bitmap.width, page.bitmap.height, true,
                   true);
    std::printf("decoded page matches the bitmap: %s\n", out == page.bitmap.bits ? "yes" : "NO");
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A command-line filter can leave either benchmark out, so both names are looked up before
  // operator[] could insert a zero. Times of 30 ms and 20 ms print 1.50.
  if (reporter.times.count("BM_Folio") && reporter.times.count("BM_Libtiff") && reporter.times["BM_Libtiff"] > 0) {
    std::printf("ratio folio/libtiff: %.2f (target at most 1.50)\n",
                reporter.times["BM_Folio"] / reporter.times["BM_Libtiff"]);
  }
  benchmark::Shutdown();
  return 0;
}
