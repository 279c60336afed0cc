// JPX decoding speed against OpenJPEG (single-threaded), on a large lossless and a large lossy
// RGB image made at start-up with OpenJPEG's encoder. Prints each pair's time ratio at the end.
#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "codecs/decode_scratch.h"
#include "codecs/jpx_decoder.h"

namespace {

constexpr int kWidth = 3000, kHeight = 2000;

// Memory streams for OpenJPEG.
struct Memory {
  // Reads, writes, skips and seeks all share pos, which may lie beyond the end of bytes.
  std::vector<uint8_t> bytes;
  size_t pos = 0;
};
OPJ_SIZE_T ReadMem(void* buf, OPJ_SIZE_T n, void* user) {
  Memory* m = static_cast<Memory*>(user);
  // OpenJPEG expects -1, not 0, at the end of the data. Before the end, a read may return fewer
  // bytes than asked.
  if (m->pos >= m->bytes.size()) return OPJ_SIZE_T(-1);
  n = std::min<OPJ_SIZE_T>(n, m->bytes.size() - m->pos);
  std::memcpy(buf, m->bytes.data() + m->pos, n);
  m->pos += n;
  return n;
}
OPJ_SIZE_T WriteMem(void* buf, OPJ_SIZE_T n, void* user) {
  Memory* m = static_cast<Memory*>(user);
  // Grows only when the write passes the end, so the encoder can seek back and overwrite. With 100
  // bytes held and pos at 90, writing 20 gives 110.
  if (m->pos + n > m->bytes.size()) m->bytes.resize(m->pos + n);
  std::memcpy(m->bytes.data() + m->pos, buf, n);
  m->pos += n;
  return n;
}
OPJ_OFF_T SkipMem(OPJ_OFF_T n, void* user) {
  Memory* m = static_cast<Memory*>(user);
  // Negative skips stop at the start. There is no upper limit: after a skip past the end, the next
  // ReadMem reports the end of the data.
  m->pos = size_t(std::max<OPJ_OFF_T>(0, OPJ_OFF_T(m->pos) + n));
  return n;
}
OPJ_BOOL SeekMem(OPJ_OFF_T n, void* user) {
  static_cast<Memory*>(user)->pos = size_t(n);
  return OPJ_TRUE;
}
opj_stream_t* MemStream(Memory* m, bool input) {
  opj_stream_t* s = opj_stream_create(1 << 16, input ? OPJ_TRUE : OPJ_FALSE);
  // With no free function given, the stream doesn't own the Memory, which must outlive it.
  opj_stream_set_user_data(s, m, nullptr);
  // The length is taken once, here, so an input's bytes must be in place before the call. For a
  // new output it is 0.
  opj_stream_set_user_data_length(s, m->bytes.size());
  opj_stream_set_read_function(s, ReadMem);
  opj_stream_set_write_function(s, WriteMem);
  opj_stream_set_skip_function(s, SkipMem);
  opj_stream_set_seek_function(s, SeekMem);
  return s;
}

std::vector<uint8_t> Encode(bool lossy) {
  opj_image_cmptparm_t parms[3];
  // The zeros also mean unsigned samples and an origin at 0, 0.
  std::memset(parms, 0, sizeof parms);
  for (auto& p : parms) {
    p.dx = p.dy = 1;
    p.w = kWidth;
    p.h = kHeight;
    p.prec = 8;
  }
  opj_image_t* image = opj_image_create(3, parms, OPJ_CLRSPC_SRGB);
  // opj_image_create sets up the components but not the image area, so its far corner is set here.
  image->x1 = kWidth;
  image->y1 = kHeight;
  // The fixed seed gives the same image, and so comparable streams, on each run.
  std::mt19937 rng(5);
  for (int c = 0; c < 3; ++c) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // Slow waves plus fine diagonal stripes. With the noise added, values stay between 32 and
        // 224, so the clamp below is only a guard.
        double v = 128 + 60 * std::sin(x / (40.0 + 10 * c)) * std::cos(y / 55.0) + 30 * std::sin((x + y) / 7.0);
        // Flat blocks of 150 x 120 pixels give sharp edges, at 40, 60 and 80 in the three
        // components.
        if (((x / 150) + (y / 120)) % 5 == 0) v = 40 + 20 * c;
        // The cast comes before the subtraction because rng() is unsigned: without it, 0 - 6 would
        // wrap to a huge number.
        v += int(rng() % 13) - 6;
        image->comps[c].data[size_t(y) * kWidth + x] = std::clamp(int(v), 0, 255);
      }
    }
  }
  opj_cparameters_t params;
  opj_set_default_encoder_parameters(&params);
  // Codes the three components through the colour transform instead of independently.
  params.tcp_mct = 1;
  if (lossy) {
    // The irreversible wavelet with one quality layer at a ratio of 15: 18,000,000 bytes of
    // samples aim at about 1,200,000 coded.
    params.irreversible = 1;
    params.tcp_numlayers = 1;
    params.tcp_rates[0] = 15;
    params.cp_disto_alloc = 1;
  }
  // A bare codestream without the JP2 file boxes, so the OpenJPEG decoders here are created with
  // the same codec kind.
  opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
  opj_setup_encoder(codec, &params, image);
  Memory out;
  opj_stream_t* stream = MemStream(&out, false);
  bool ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) && opj_end_compress(codec, stream);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  if (!ok) out.bytes.clear();
  out.bytes.resize(out.pos);
  return out.bytes;
}

// The first call encodes both images, whichever is asked for. CheckAgreement makes that call
// before any timing starts.
const std::vector<uint8_t>& Stream(bool lossy) {
  static const std::vector<uint8_t> lossless = Encode(false);
  static const std::vector<uint8_t> lossyStream = Encode(true);
  return lossy ? lossyStream : lossless;
}

// Decodes into the shared DecodeScratch1, so EnsureDecodeScratch must have been called first.
// Success is judged by the length alone: 3000 * 2000 * 3 = 18,000,000 bytes.
bool FolioOnce(const std::vector<uint8_t>& in) {
  C_PDF_JpxDecoder decoder;
  int32_t length = 0;
  decoder.Decode(in.data(), uint32_t(in.size()), DecodeScratch1, length, kDecodeScratchCapacity);
  return length == kWidth * kHeight * 3;
}

bool OpenJpegOnce(Memory& in) {
  // The previous decode left the position further on, so each one has to rewind.
  in.pos = 0;
  opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  opj_setup_decoder(codec, &params);
  // Zero worker threads keep the decoding in the calling thread. OpenJPEG wants this call after
  // the decoder's setup and before the header is read.
  opj_codec_set_threads(codec, 0);
  opj_stream_t* stream = MemStream(&in, true);
  opj_image_t* image = nullptr;
  bool ok = opj_read_header(stream, codec, &image) && opj_decode(codec, stream, image) &&
            opj_end_decompress(codec, stream);
  // Interleave into bytes as the caller of either decoder needs them.
  if (ok) {
    // OpenJPEG returns one plane of 32-bit integers per component. Component c of pixel i goes to
    // byte 3i + c, and this work counts in its time.
    for (int i = 0; i < kWidth * kHeight; ++i)
      for (int c = 0; c < 3; ++c) DecodeScratch1[size_t(i) * 3 + c] = uint8_t(image->comps[c].data[i]);
  }
  opj_image_destroy(image);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  return ok;
}

void FolioDecode(benchmark::State& state, bool lossy) {
  const std::vector<uint8_t>& in = Stream(lossy);
  EnsureDecodeScratch(DecodeScratch1);
  for (auto _ : state) {
    if (!FolioOnce(in)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(DecodeScratch1[0]);
  }
}

void OpenJpegDecode(benchmark::State& state, bool lossy) {
  Memory in;
  // The stream is copied once, outside the timed loop; the iterations only rewind it.
  in.bytes = Stream(lossy);
  EnsureDecodeScratch(DecodeScratch1);
  for (auto _ : state) {
    if (!OpenJpegOnce(in)) state.SkipWithError("openjpeg failed");
  }
}

// The two decoders alternately, best of nine each, so that load from other processes on the
// machine falls on both alike.
void PrintPairedRatios() {
  EnsureDecodeScratch(DecodeScratch1);
  for (bool lossy : {false, true}) {
    Memory in;
    in.bytes = Stream(lossy);
    // Larger than any real time, so the first round replaces both.
    double ours = 1e30, theirs = 1e30;
    for (int round = 0; round < 9; ++round) {
      auto t0 = std::chrono::steady_clock::now();
      FolioOnce(in.bytes);
      // One reading ends the first decoder's time and starts the second's.
      auto t1 = std::chrono::steady_clock::now();
      OpenJpegOnce(in);
      auto t2 = std::chrono::steady_clock::now();
      ours = std::min(ours, std::chrono::duration<double, std::milli>(t1 - t0).count());
      theirs = std::min(theirs, std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    std::printf("paired ratio %s: folio / openjpeg = %.2f (%.1f ms vs %.1f ms, best of 9 alternating)\n",
                lossy ? "Lossy" : "Lossless", ours / theirs, ours, theirs);
  }
}

// ReportRuns keeps only single repetitions, so these must be reported along with the aggregates.
BENCHMARK_CAPTURE(FolioDecode, Lossless, false)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(false);
BENCHMARK_CAPTURE(OpenJpegDecode, Lossless, false)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(false);
BENCHMARK_CAPTURE(FolioDecode, Lossy, true)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(false);
BENCHMARK_CAPTURE(OpenJpegDecode, Lossy, true)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(false);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The fastest repetition of each: the machine is shared, and slower runs measure the others.
    for (const Run& r : runs) {
      // Means, medians and deviations also arrive here and must not compete for the minimum.
      if (r.run_type != Run::RT_Iteration) continue;
      std::string name = r.benchmark_name();
      // "FolioDecode/Lossy/repeats:3" becomes "FolioDecode/Lossy", the key PrintRatios uses. A
      // name without the suffix stays whole, since find then returns npos.
      name = name.substr(0, name.find("/repeats"));
      auto it = times_.find(name);
      double t = r.GetAdjustedRealTime();
      if (it == times_.end() || t < it->second) times_[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    for (const char* kind : {"Lossless", "Lossy"}) {
      auto ours = times_.find(std::string("FolioDecode/") + kind);
      auto theirs = times_.find(std::string("OpenJpegDecode/") + kind);
      // A benchmark left out by a command-line filter has no entry, and its pair is skipped.
      if (ours == times_.end() || theirs == times_.end()) continue;
      std::printf("ratio %s: folio / openjpeg = %.2f (%.1f ms vs %.1f ms)\n", kind, ours->second / theirs->second,
                  ours->second, theirs->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

// Checks once how far the two decoders agree: exactly on the lossless image, within rounding on
// the lossy one.
void CheckAgreement() {
  for (bool lossy : {false, true}) {
    const std::vector<uint8_t>& in = Stream(lossy);
    // A buffer of its own, since main calls this before anything has set up the decode scratch.
    std::vector<uint8_t> ours(size_t(kWidth) * kHeight * 3);
    C_PDF_JpxDecoder decoder;
    int32_t length = 0;
    decoder.Decode(in.data(), uint32_t(in.size()), ours.data(), length, int32_t(ours.size()));
    Memory m;
    m.bytes = in;
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    opj_setup_decoder(codec, &params);
    opj_stream_t* stream = MemStream(&m, true);
    opj_image_t* image = nullptr;
    size_t differ = 0;
    int worst = 0;
    if (opj_read_header(stream, codec, &image) && opj_decode(codec, stream, image)) {
      for (int i = 0; i < kWidth * kHeight; ++i) {
        for (int c = 0; c < 3; ++c) {
          int d = std::abs(int(ours[size_t(i) * 3 + c]) - image->comps[c].data[i]);
          // Counts samples, not pixels: a pixel wrong in all three components adds 3.
          differ += d != 0;
          worst = std::max(worst, d);
        }
      }
    }
    std::printf("%s stream %zu bytes: %zu of %d samples differ from OpenJPEG's, by at most %d\n",
                lossy ? "lossy" : "lossless", in.size(), differ, kWidth * kHeight * 3, worst);
    opj_image_destroy(image);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CheckAgreement();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  PrintPairedRatios();
  // Comes last because the benchmarks and the paired rounds both decode into the scratch buffer.
  FreeDecodeScratch();
  return 0;
}
