// Times the parse of decoded content streams into operation records against inflating the same
// streams with zlib, on a large generated page of text and paths and on the largest page of the
// corpus (when it is present), then prints operations per second and the parse / inflate ratio.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codecs/decode_scratch.h"
#include "content/content_parser.h"
#include "content/operation_cache.h"
#include "fixtures/pdf_builder.h"
#include "reader/byte_source.h"
#include "reader/document.h"
#include "reader/page_node.h"

namespace {

// A dense page: text runs with kerning arrays, state changes and paths, as a typesetter writes them.
std::string GeneratedPage() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coordinate(0, 600);
  std::string s;
  char buffer[256];
  while (s.size() < (8u << 20)) {
    std::snprintf(buffer, sizeof buffer, "BT /F1 9.5 Tf 1 0 0 1 %.2f %.2f Tm [(Lorem ipsum)-250(dolor)12(sit)] TJ ET\n",
                  coordinate(rng), coordinate(rng));
    s += buffer;
    std::snprintf(buffer, sizeof buffer,
                  "q 0.5 w 0.2 0.4 0.6 RG %.2f %.2f m %.2f %.2f l %.2f %.2f %.2f %.2f %.2f %.2f c S Q\n",
                  coordinate(rng), coordinate(rng), coordinate(rng), coordinate(rng), coordinate(rng),
                  coordinate(rng), coordinate(rng), coordinate(rng), coordinate(rng), coordinate(rng));
    s += buffer;
    std::snprintf(buffer, sizeof buffer, "%.1f %.1f 40 12 re f (x\\)y) Tj\n", coordinate(rng), coordinate(rng));
    s += buffer;
  }
  return s;
}

// The largest decoded page contents among the corpus files (the first 50 pages of each).
std::string LargestCorpusPage() {
  std::string best;
  const std::filesystem::path dir = FOLIO_CORPUS_DIR;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    try {
      C_PDF_Document document;
      document.Open(entry.path().c_str(), nullptr);
      for (int32_t page = 1; page <= document.pageCount && page <= 50; ++page) {
        C_PDF_PageNode* node = document.GetPage(page, true);
        if (node && node->contents && node->contentsLength > int32_t(best.size()))
          best.assign(reinterpret_cast<const char*>(node->contents.get()), size_t(node->contentsLength));
        if (node) node->DropContents();
      }
      document.Close();
    } catch (...) {
      // A file that does not open is no candidate.
    }
  }
  return best;
}

const std::string& Content(const std::string& kind) {
  static std::map<std::string, std::string> cache;
  auto it = cache.find(kind);
  if (it == cache.end()) it = cache.emplace(kind, kind == "generated" ? GeneratedPage() : LargestCorpusPage()).first;
  return it->second;
}

// The records one parse of each input makes, for the operations per second of the best run.
std::map<std::string, int32_t>& OperationsPerParse() {
  static std::map<std::string, int32_t> counts;
  return counts;
}

int32_t Parse(const std::string& content) {
  C_PDF_OperationCache cache(nullptr);
  RunContentStream(&cache, 1,
                   std::make_unique<C_PDF_MemorySource>(reinterpret_cast<const uint8_t*>(content.data()),
                                                        int32_t(content.size())),
                   nullptr);
  return cache.listUnderConstruction->operationCount;
}

void ParseRecords(benchmark::State& state, const std::string& kind) {
  const std::string& content = Content(kind);
  if (content.empty()) return state.SkipWithError("no content");
  // Timed in the steady state of a converter that goes from page to page: one parse first, so the
  // page faults of the process's first touch of its record memory are not what is measured.
  OperationsPerParse()[kind] = Parse(content);
  int64_t operations = 0;
  for (auto _ : state) operations += Parse(content);
  state.counters["ops/s"] = benchmark::Counter(double(operations), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(content.size()));
}

void Inflate(benchmark::State& state, const std::string& kind) {
  const std::string& content = Content(kind);
  if (content.empty()) return state.SkipWithError("no content");
  const std::string packed = folio::test::Deflate(content);
  std::vector<uint8_t> out(content.size());
  for (auto _ : state) {
    uLongf length = out.size();
    if (uncompress(out.data(), &length, reinterpret_cast<const Bytef*>(packed.data()), packed.size()) != Z_OK)
      return state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(content.size()));
}

BENCHMARK_CAPTURE(ParseRecords, generated, std::string("generated"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Inflate, generated, std::string("generated"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ParseRecords, corpus, std::string("corpus"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Inflate, corpus, std::string("corpus"))->Unit(benchmark::kMillisecond);

// Keeps each benchmark's processor time per iteration so the ratios can be printed at the end (both
// sides run on one thread; processor time does not count the time other processes take the CPU).
// With --benchmark_repetitions each side keeps its best repetition: on a machine shared with other
// work, the least disturbed run of each is what the two are compared by.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // Seconds per iteration.
      const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      auto [it, fresh] = times.emplace(run.run_name.str(), seconds);
      if (!fresh && seconds < it->second) it->second = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  // Unless told otherwise, each side runs five times with the runs of all four benchmarks in random
  // order, so that a spell of load on the machine falls on parse and inflate alike.
  std::vector<char*> args(argv, argv + argc);
  bool repetitionsGiven = false;
  for (int i = 1; i < argc; ++i) repetitionsGiven |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
  std::string repetitions = "--benchmark_repetitions=5", interleave = "--benchmark_enable_random_interleaving=true";
  if (!repetitionsGiven) {
    args.push_back(repetitions.data());
    args.push_back(interleave.data());
  }
  int count = int(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* kind : {"generated", "corpus"}) {
    const auto parse = reporter.times.find(std::string("ParseRecords/") + kind);
    const auto inflate = reporter.times.find(std::string("Inflate/") + kind);
    if (parse != reporter.times.end() && inflate != reporter.times.end() && inflate->second > 0 && parse->second > 0)
      std::printf("%s (%zu bytes, %d operations): parse / inflate = %.2f, %.1f M operations/s (best runs)\n", kind,
                  Content(kind).size(), OperationsPerParse()[kind], parse->second / inflate->second,
                  OperationsPerParse()[kind] / parse->second / 1e6);
  }
  benchmark::Shutdown();
  FreeDecodeScratch();
  return 0;
}
