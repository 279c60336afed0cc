// CID and Unicode lookups over a large predefined CMap: a page's worth of CJK codes through
// UniCNS-UCS2-H (over 16,000 lines), with the indexed first-match search against a plain walk of
// the same lines.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "content/cmap.h"

namespace {

std::vector<uint8_t> PageOfCodes() {
  std::mt19937 random(7);
  std::vector<uint8_t> codes;
  for (int i = 0; i < 4000; ++i) {
    uint16_t u = uint16_t(0x4E00 + random() % 0x5000);
    codes.push_back(uint8_t(u >> 8));
    codes.push_back(uint8_t(u));
  }
  return codes;
}

const C_PDF_CidCMap& Traditional() {
  static C_PDF_CidCMap cmap;
  static bool loaded = LoadNamedCMap(&cmap, "UniCNS-UCS2-H");
  if (!loaded) std::abort();
  return cmap;
}

void IndexedCidLookup(benchmark::State& state) {
  const C_PDF_CidCMap& cmap = Traditional();
  std::vector<uint8_t> codes = PageOfCodes();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (size_t at = 0; at + 1 < codes.size(); at += 2) {
      int32_t length = 0;
      uint16_t cid = 0;
      if (CidLookup(&cmap, codes.data() + at, int32_t(codes.size() - at), length, cid)) sum += cid;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(codes.size() / 2));
}
BENCHMARK(IndexedCidLookup);

// What every lookup cost before the index: the code length and then the CID, each by walking the
// lines in order.
void WalkedCidLookup(benchmark::State& state) {
  const C_PDF_CidCMap& cmap = Traditional();
  std::vector<uint8_t> codes = PageOfCodes();
  auto walk = [&](const uint8_t* b, int32_t required) -> const C_PDF_CMapRange* {
    for (const C_PDF_CMapRange& r : cmap.cidRanges) {
      if (r.length == 0 || r.length > 2 || (required && r.length != required)) continue;
      bool inside = true;
      for (int32_t i = 0; i < r.length && inside; ++i)
        inside = b[i] >= uint8_t(r.low[size_t(i)]) && b[i] <= uint8_t(r.high[size_t(i)]);
      if (inside) return &r;
    }
    return nullptr;
  };
  for (auto _ : state) {
    uint32_t sum = 0;
    for (size_t at = 0; at + 1 < codes.size(); at += 2) {
      const C_PDF_CMapRange* r = walk(codes.data() + at, 0);
      if (r) r = walk(codes.data() + at, r->length);
      if (r) sum += r->cid;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(codes.size() / 2));
}
BENCHMARK(WalkedCidLookup);

void ParseLargestCMap(benchmark::State& state) {
  for (auto _ : state) {
    C_PDF_CidCMap cmap;
    benchmark::DoNotOptimize(LoadNamedCMap(&cmap, "UniCNS-UCS2-H"));
    const uint8_t code[] = {0x4E, 0x00};
    int32_t length = 2;
    uint16_t cid = 0;
    benchmark::DoNotOptimize(CidLookup(&cmap, code, 2, length, cid));  // builds the index
  }
}
BENCHMARK(ParseLargestCMap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
