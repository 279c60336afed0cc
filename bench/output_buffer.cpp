// The RTF output buffer: appending a document's text in the small pieces the writers append (a
// control word, a run of text, a formatted number), up to 64 MiB, 256 MiB and 1 GiB, then finishing
// it. Throughput is printed as bytes per second; it should stay about the same at every size, since
// growing the buffer must cost no more than a bounded number of copies of the text. Also the same
// text saved to a file (each line feed written as CR LF), in a scratch folder under /tmp.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "rtf/output_buffer.h"

namespace {

using folio::rtf::C_RTF_OutputBuffer;

// Pieces like the writers' own: control words, a formatted number, a word of text, a line feed.
const std::vector<std::string_view>& Pieces() {
  static const std::vector<std::string_view> pieces = {"\\par\\pard", "\\ql \\li280\\sb0\\sl-288\\slmult0 ",
                                                       "\\up0 ",     "\\ul0\\nosupersub\\cf19\\f20\\fs32 ",
                                                       "words",      " of text",
                                                       "\\tab ",     "\n"};
  return pieces;
}

void Fill(C_RTF_OutputBuffer& out, size_t bytes) {
  const auto& pieces = Pieces();
  for (size_t i = 0; out.position() - C_RTF_OutputBuffer::kBodyStart < bytes; ++i) {
    if (i % 64 == 0) out.EnsureRoom(out.position());  // as the writers do before each block
    if (i % 16 == 0) out.Printf("\\li%zu", i % 9000);
    else out.Append(pieces[i % pieces.size()]);
  }
}

void AppendSmallPieces(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0)) << 20;
  for (auto _ : state) {
    C_RTF_OutputBuffer out;
    out.Open();
    Fill(out, bytes);
    out.Finish("{\\rtf1{\\fonttbl}{\\colortbl;}");
    benchmark::DoNotOptimize(out.Text().data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(AppendSmallPieces)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

void SaveWithCrLf(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0)) << 20;
  C_RTF_OutputBuffer out;
  out.Open();
  Fill(out, bytes);
  out.Finish("{\\rtf1{\\fonttbl}{\\colortbl;}");
  char folder[] = "/tmp/bench-output-buffer-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const std::string path = std::string(folder) + "/out.rtf";
  for (auto _ : state) {
    if (!out.Save(path.c_str())) state.SkipWithError("save failed");
  }
  std::filesystem::remove_all(folder);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.Text().size()));
}
BENCHMARK(SaveWithCrLf)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
