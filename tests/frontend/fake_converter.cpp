// A stand-in for the conversion library, built by the tests: it exports the entry points the
// program calls and does what FOLIO_FAKE_MODE asks, so the program's side of the boundary can be
// tried without the real converter.
//   write (default)  writes what it received into the output file and returns 1
//   nothing          returns 1 and writes nothing (a stale output stays as it was)
//   fail             returns 0
//   empty            writes an empty output file and returns 1
//   unsaved          tells the host, as the library does, that the RTF could not be saved; writes
//                    nothing and returns 1
//   host             asks the host to show a message and whether Escape was pressed, writes the
//                    answer ("escape N") and returns 1
//   pages            works through FOLIO_FAKE_PAGES pages (10 unless set), asking the host after
//                    each whether Escape was pressed; writes "pages N", the pages done, and returns 1
// Each page, or the one call in the other modes, takes FOLIO_FAKE_SLEEP_MS milliseconds (none unless
// set). With FOLIO_FAKE_LOG set, each call appends "layout input" as a line to that file. With
// FOLIO_FAKE_HOLD set, each call then waits until a file of that path exists (a minute at most), so
// that a test can act while the call is under way.
// The output file holds, per path: its name ("in"/"out"), the 4-byte count before the bytes,
// whether two zero bytes follow them, and the bytes on their own line.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <chrono>
#include <thread>

namespace {

std::string Describe(const char* name, const char* path) {
  uint32_t count = 0;
  std::memcpy(&count, path - 4, 4);
  const bool zeros = path[count] == '\0' && path[count + 1] == '\0';
  return std::string(name) + " " + std::to_string(count) + " " + (zeros ? "1" : "0") + "\n" +
         std::string(path, count) + "\n";
}

int EnvNumber(const char* name, int otherwise) {
  const char* env = std::getenv(name);
  return env != nullptr ? std::atoi(env) : otherwise;
}

void Sleep() { std::this_thread::sleep_for(std::chrono::milliseconds(EnvNumber("FOLIO_FAKE_SLEEP_MS", 0))); }

using EscapePoll = int32_t (*)();
EscapePoll HostEscape() { return reinterpret_cast<EscapePoll>(dlsym(RTLD_DEFAULT, "FolioverterHost_EscapePressed")); }

int32_t Convert(const char* layout, const char* in, const char* out) {
  const char* env = std::getenv("FOLIO_FAKE_MODE");
  const std::string mode = env != nullptr ? env : "write";
  if (const char* log = std::getenv("FOLIO_FAKE_LOG")) {
    if (FILE* f = std::fopen(log, "ab")) {
      std::fprintf(f, "%s %s\n", layout, in);
      std::fclose(f);
    }
  }
  if (const char* hold = std::getenv("FOLIO_FAKE_HOLD")) {
    for (int waited = 0; waited < 6000 && access(hold, F_OK) != 0; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (mode != "pages") Sleep();
  if (mode == "fail") return 0;
  if (mode == "nothing") return 1;
  using Show = void (*)(const char*, const char*, int32_t);
  const auto show = reinterpret_cast<Show>(dlsym(RTLD_DEFAULT, "FolioverterHost_ShowMessage"));
  if (mode == "unsaved") {
    if (show == nullptr) return 0;
    show("Converted Document Could Not be Saved - Check Disk Writting Permissions and Disk Space", "Fake caption", 0x30);
    return 1;
  }
  std::string text;
  if (mode == "host") {
    const auto escape = HostEscape();
    if (show == nullptr || escape == nullptr) return 0;
    show("消息 from the library", "Fake caption", 0x30);
    text = "escape " + std::to_string(escape()) + "\n";
  } else if (mode == "pages") {
    const auto escape = HostEscape();
    if (escape == nullptr) return 0;
    const int pages = EnvNumber("FOLIO_FAKE_PAGES", 10);
    int done = 0;
    while (done < pages) {
      Sleep();
      ++done;
      if (escape() != 0) break;
    }
    text = "pages " + std::to_string(done) + "\n";
  } else if (mode != "empty") {
    text = std::string("layout ") + layout + "\n" + Describe("in", in) + Describe("out", out);
  }
  FILE* f = std::fopen(std::string(out).c_str(), "wb");
  if (f == nullptr) return 1;  // the real library also reports a failed save as success
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return 1;
}

}  // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT int32_t PDF_to_RTFSimple_VB6(const char* in, const char* out) { return Convert("simple", in, out); }
FAKE_EXPORT int32_t PDF_to_RTFFrame_VB6(const char* in, const char* out) { return Convert("frame", in, out); }
#ifndef FAKE_WITHOUT_NORMAL
FAKE_EXPORT int32_t PDF_to_RTFNormal_VB6(const char* in, const char* out) { return Convert("normal", in, out); }
#endif
