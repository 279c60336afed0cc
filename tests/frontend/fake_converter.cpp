// A stand-in for the conversion library, built by the tests: it exports the entry points the
// program calls and does what FOLIO_FAKE_MODE asks, so the program's side of the boundary can be
// tried without the real converter.
//   write (default)  writes what it received into the output file and returns 1
//   nothing          returns 1 and writes nothing (a stale output stays as it was)
//   fail             returns 0
//   empty            writes an empty output file and returns 1
//   host             asks the host to show a message and whether Escape was pressed, writes the
//                    answer ("escape N") and returns 1
// The output file holds, per path: its name ("in"/"out"), the 4-byte count before the bytes,
// whether two zero bytes follow them, and the bytes on their own line.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Describe(const char* name, const char* path) {
  uint32_t count = 0;
  std::memcpy(&count, path - 4, 4);
  const bool zeros = path[count] == '\0' && path[count + 1] == '\0';
  return std::string(name) + " " + std::to_string(count) + " " + (zeros ? "1" : "0") + "\n" +
         std::string(path, count) + "\n";
}

int32_t Convert(const char* layout, const char* in, const char* out) {
  const char* env = std::getenv("FOLIO_FAKE_MODE");
  const std::string mode = env != nullptr ? env : "write";
  if (mode == "fail") return 0;
  if (mode == "nothing") return 1;
  std::string text;
  if (mode == "host") {
    using Show = void (*)(const char*, const char*, int32_t);
    using Escape = int32_t (*)();
    const auto show = reinterpret_cast<Show>(dlsym(RTLD_DEFAULT, "FolioverterHost_ShowMessage"));
    const auto escape = reinterpret_cast<Escape>(dlsym(RTLD_DEFAULT, "FolioverterHost_EscapePressed"));
    if (show == nullptr || escape == nullptr) return 0;
    show("消息 from the library", "Fake caption", 0x30);
    text = "escape " + std::to_string(escape()) + "\n";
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
