// Times C_PDF_Jbig2Decoder against libjbig2dec on a generic, a text and a halftone page made at start,
// then prints how many times libjbig2dec's time each of ours takes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "../tests/codecs/jbig2_test_support.h"

namespace {
using namespace jbig2test;

constexpr int kWidth = 2480, kHeight = 3508;  // A4 at 300 dpi
// Four (x, y) offsets of the adaptive pixels, counted from the pixel being coded. The coder must
// use the same offsets that the segment states, or the decoder forms other contexts and the bits
// come out wrong.
const int kAt0[8] = {3, -1, -3, -1, 2, -2, -2, -2};

// The two inputs a PDF JBIG2 image has: shared segments and the page's own. Only the text fixture
// fills globals; for the others it stays empty.
struct Fixture {
  Bytes globals, page;
};

// Text-like lines of blobs, with empty margins and gaps that typical prediction skips.
Bitmap Scan() {
  Bitmap b(kWidth, kHeight);
  std::mt19937 rng(5);
  // Blobs are at most 29 rows high and 13 pixels wide, while lines are 50 apart and steps at least
  // 14, so neighbours never touch.
  for (int line = 200; line + 40 < kHeight - 200; line += 50)
    for (int x = 200; x + 20 < kWidth - 200; x += 14 + int(rng() % 6)) {
      int h = 18 + int(rng() % 12), w = 6 + int(rng() % 8);
      for (int y = 0; y < h; ++y)
        for (int i = 0; i < w; ++i)
          if ((i + y) % 5 != 0 || rng() % 4 == 0) b.Set(x + i, line + y, 1);
    }
  return b;
}

Fixture Generic() {
  Fixture f;
  // Segment takes number, type, referred segments and data. Type 48 is the page information, 38 an
  // immediate generic region, 49 the end of the page.
  f.page = Segment(0, 48, {}, PageInfo(kWidth, kHeight));
  Append(f.page, Segment(1, 38, {}, GenericRegionData(Scan(), 0, 0, 0, 0, true, kAt0)));
  Append(f.page, Segment(2, 49, {}, {}));
  return f;
}

Fixture Text() {
  std::mt19937 rng(9);
  std::vector<Bitmap> syms;
  for (int i = 0; i < 64; ++i) {
    // Widths run from 8 to 16, and heights are 20, 23, 26 and 29 with sixteen symbols each.
    Bitmap s(8 + i % 9, 20 + (i / 16) * 3);
    for (auto& p : s.px) p = rng() % 3 != 0;
    syms.push_back(s);
  }
  // The dictionary codes symbols in classes of equal height, and the loop below takes only
  // adjacent ones into a class. Sorting by width within a class keeps the width differences from
  // going negative.
  std::stable_sort(syms.begin(), syms.end(), [](const Bitmap& a, const Bitmap& b) {
    return a.h != b.h ? a.h < b.h : a.w < b.w;
  });
  // Arithmetic dictionary, one class per height.
  Bytes d;
  Put16(d, 0);
  for (int v : kAt0) d.push_back(uint8_t(int8_t(v)));
  // The counts of exported and of new symbols, equal because all 64 are exported.
  Put32(d, uint32_t(syms.size()));
  Put32(d, uint32_t(syms.size()));
  ArithmeticWriter wr;
  int height = 0;
  for (size_t i = 0; i < syms.size();) {
    // Heights are coded as differences from the class before: 20, 3, 3, 3. Widths start again from
    // 0 in each class.
    wr.Int(ArithmeticWriter::IADH, syms[i].h - height);
    height = syms[i].h;
    int width = 0;
    for (; i < syms.size() && syms[i].h == height; ++i) {
      wr.Int(ArithmeticWriter::IADW, syms[i].w - width);
      width = syms[i].w;
      EncodeGeneric(wr, syms[i], 0, false, kAt0);
    }
    // The out-of-band value closes the height class.
    wr.Int(ArithmeticWriter::IADW, 0, true);
  }
  // Export flags are run lengths that begin with the symbols not exported: a run of 0, then a run
  // of 64.
  wr.Int(ArithmeticWriter::IAEX, 0);
  wr.Int(ArithmeticWriter::IAEX, int64_t(syms.size()));
  Append(d, wr.mq.Finish());
  Fixture f;
  f.globals = Segment(1, 0, {}, d);
  // The text region: one strip per line, about 150 symbols a line.
  Bytes t = RegionInfo(kWidth, kHeight, 0, 0, 0);
  // Only bit 4 is set: positions refer to a symbol's top left corner, with arithmetic coding, no
  // refinement and strips one row high.
  Put16(t, 1 << 4);
  // (3508 - 400) / 50 gives 62 lines, so 9,300 symbol instances.
  int lines = (kHeight - 400) / 50, perLine = 150;
  Put32(t, uint32_t(lines * perLine));
  ArithmeticWriter tw;
  // The first value sets the starting strip position, the second moves to row 200; later lines
  // step 50 rows each.
  tw.Int(ArithmeticWriter::IADT, 0);
  tw.Int(ArithmeticWriter::IADT, 200);
  for (int l = 0; l < lines; ++l) {
    if (l) tw.Int(ArithmeticWriter::IADT, 50);
    // A strip's first x is coded relative to the first x of the strip before, so 150 and then
    // zeros start each line at 150.
    tw.Int(ArithmeticWriter::IAFS, l == 0 ? 150 : 0);
    for (int i = 0; i < perLine; ++i) {
      if (i) tw.Int(ArithmeticWriter::IADS, int(rng() % 4));
      // Six bits suffice for the 64 symbol numbers.
      tw.Id(6, uint32_t(rng() % 64));
    }
    tw.Int(ArithmeticWriter::IADS, 0, true);
  }
  Append(t, tw.mq.Finish());
  f.page = Segment(2, 48, {}, PageInfo(kWidth, kHeight));
  Append(f.page, Segment(3, 6, {1}, t));
  return f;
}

Fixture Halftone() {
  // 16 patterns of 8 x 8, a grid covering the page, gray values in smooth bands.
  const int pw = 8, n = 16, gw = kWidth / pw, gh = kHeight / pw;
  Bitmap all(pw * n, pw);
  // Pattern g gets 4g distinct black pixels, from 0 up to 60 of 64.
  for (int g = 0; g < n; ++g)
    for (int i = 0; i < g * 4; ++i) all.Set(g * pw + (i * 3) % pw, (i * 5 + i / pw) % pw, 1);
  Bytes p;
  p.push_back(0);
  p.push_back(pw);
  p.push_back(pw);
  Put32(p, n - 1);
  // A pattern dictionary doesn't store these offsets; the standard fixes them, the first being
  // minus the pattern width.
  int at[8] = {-pw, 0, -3, -1, 2, -2, -2, -2};
  ArithmeticWriter pwr;
  EncodeGeneric(pwr, all, 0, false, at);
  Append(p, pwr.mq.Finish());
  Fixture f;
  f.page = Segment(0, 16, {}, p);
  Append(f.page, Segment(1, 48, {}, PageInfo(kWidth, kHeight)));
  Bytes h = RegionInfo(kWidth, kHeight, 0, 0, 0);
  h.push_back(0);
  Put32(h, gw);
  Put32(h, gh);
  Put32(h, 0);
  Put32(h, 0);
  // The grid vector is in 1/256 pixel: 8 * 256 moves one whole pattern to the right per cell.
  Put16(h, pw * 256);
  Put16(h, 0);
  ArithmeticWriter hw;
  // The loop below calls the coder directly, so the contexts are sized here: 16 template pixels
  // give 65,536. All four planes share them without a reset.
  hw.generic.assign(1 << 16, 0);
  int gat[8] = {3, -1, -3, -1, 2, -2, -2, -2};
  for (int j = 3; j >= 0; --j) {
    Bitmap plane(gw, gh);
    for (int m = 0; m < gh; ++m)
      for (int x = 0; x < gw; ++x) {
        int g = ((x / 9 + m / 13) * 3) % n;
        // Planes go from the highest bit down and are Gray coded: g = 6 (0110) is sent as 0, 1, 0,
        // 1.
        plane.Set(x, m, ((g >> j) & 1) ^ ((g >> (j + 1)) & 1));
      }
    for (int y = 0; y < gh; ++y)
      for (int x = 0; x < gw; ++x) hw.mq.Encode(hw.generic[GenericContext(plane, x, y, 0, gat)], plane.Get(x, y));
  }
  Append(h, hw.mq.Finish());
  Append(f.page, Segment(2, 22, {0}, h));
  return f;
}

// Builds a fixture on first use. References stay valid because a std::map doesn't move its
// entries. main asks for all three first, so no fixture is built during a benchmark.
const Fixture& Get(int kind) {
  static std::map<int, Fixture> cache;
  auto it = cache.find(kind);
  if (it == cache.end()) it = cache.emplace(kind, kind == 0 ? Generic() : kind == 1 ? Text() : Halftone()).first;
  return it->second;
}

void Ours(benchmark::State& state, int kind) {
  const Fixture& f = Get(kind);
  // 310 bytes a row times 3,508 rows is 1,087,480; a decode that reports another length is marked
  // as an error.
  const int32_t capacity = (kWidth + 7) / 8 * kHeight;
  std::vector<uint8_t> out(size_t(capacity) + 1);
  for (auto _ : state) {
    int32_t length = 0;
    C_PDF_Jbig2Decoder decoder;
    decoder.Decode(out.data(), length, f.page.data(), uint32_t(f.page.size()),
                   f.globals.empty() ? nullptr : f.globals.data(), uint32_t(f.globals.size()), capacity);
    if (length != capacity) state.SkipWithError("incomplete decode");
    benchmark::DoNotOptimize(out.data());
  }
}

void Libjbig2dec(benchmark::State& state, int kind) {
  const Fixture& f = Get(kind);
  for (auto _ : state) {
    Decoded d = OracleDecode(f.page, f.globals);
    if (!d.ok) state.SkipWithError("oracle failed");
    benchmark::DoNotOptimize(d.bytes.data());
  }
}

BENCHMARK_CAPTURE(Ours, generic, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Libjbig2dec, generic, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, text, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Libjbig2dec, text, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, halftone, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Libjbig2dec, halftone, 2)->Unit(benchmark::kMillisecond);

// Collects the timings and prints ours / libjbig2dec per fixture.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // With repetitions only the medians count.
      std::string name = r.benchmark_name();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      // Cuts "Ours/text_median" to "Ours/text", the name Finalize looks up.
      if (auto cut = name.rfind("_median"); cut != std::string::npos) name.resize(cut);
      times_[name] = r.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const char* kind : {"generic", "text", "halftone"}) {
      // operator[] yields 0 for a benchmark that a filter left out, and the test below then skips
      // the pair.
      double ours = times_[std::string("Ours/") + kind], ref = times_[std::string("Libjbig2dec/") + kind];
      if (ours > 0 && ref > 0) std::printf("ratio %-8s ours/libjbig2dec = %.2f\n", kind, ours / ref);
    }
  }

 private:
  std::map<std::string, double> times_;
};
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Check once that both decoders agree on each fixture before timing them.
  for (int kind = 0; kind < 3; ++kind) {
    // A difference is only printed; the benchmarks still run afterwards.
    const Fixture& f = Get(kind);
    Bytes ours = OurDecode(f.page, f.globals, (kWidth + 7) / 8 * kHeight);
    Decoded ref = OracleDecode(f.page, f.globals);
    std::printf("fixture %d: %zu bytes coded, %s\n", kind, f.page.size() + f.globals.size(),
                ref.ok && MaskPadding(ours, kWidth) == ref.bytes ? "decoders agree" : "DECODERS DIFFER");
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
