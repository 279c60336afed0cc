// callexport: loads the library as a host program does and calls one exported entry point.
//   callexport NAME IN OUT
// A member with L in its suffix gets IN and OUT as 8-bit text, one with B as UTF-16 strings, a _VB6
// name as 8-bit text inside byte-counted strings (as the desktop program passes them); the word
// @null passes a null path. Prints `result R` (the ID string's text for FolioverterDLL_IDString) or
// `threw TEXT`. Exit status: 0 for a non-zero result, 1 for 0, 3 when the call threw, 2 when the
// library or the name cannot be found. Messages the library shows go to standard error as
// `message ICON CAPTION: TEXT`. The library is unloaded before the program ends.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/bstr.h"
#include "platform/codepage.h"
#include "platform/files.h"

using folio::platform::BSTR;
using folio::platform::BstrHolder;

extern "C" __attribute__((visibility("default"))) void FolioverterHost_ShowMessage(const char* text,
                                                                                   const char* caption, int32_t icon) {
  std::fprintf(stderr, "message %d %s: %s\n", icon, caption, text);
}

#if defined(__SANITIZE_ADDRESS__)
// fontconfig loses one small buffer per process while it reads its configuration; the library's own
// suppression of it is unloaded with the library, before the leak checker runs at exit.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif

namespace {

int Usage() {
  std::fprintf(stderr, "usage: callexport NAME IN OUT  (a path of @null passes a null pointer)\n");
  return 2;
}

const char* Path(const char* arg) { return std::strcmp(arg, "@null") == 0 ? nullptr : arg; }

BSTR Utf16String(const char* text) {
  if (!text) return nullptr;
  const std::u16string units = folio::platform::Utf8ToUtf16(text);
  return folio::platform::SysAllocStringLen(units.data(), uint32_t(units.size()));
}

BSTR BytesString(const char* text) {
  return text ? folio::platform::SysAllocStringByteLen(text, uint32_t(std::strlen(text))) : nullptr;
}

// Calls the member; its result, widened.
int64_t Call(void* symbol, const std::string& name, const char* in, const char* out) {
  const std::string suffix = name.substr(name.rfind('_') + 1);
  if (suffix == "VB6") {
    BstrHolder a(BytesString(in)), b(BytesString(out));
    return reinterpret_cast<int32_t (*)(BSTR, BSTR)>(symbol)(a.get(), b.get());
  }
  const bool cdecl = suffix[0] == 'C';
  if (suffix[1] == 'L') {
    if (cdecl) return reinterpret_cast<bool (*)(const char*, const char*)>(symbol)(in, out);
    return reinterpret_cast<int32_t (*)(const char*, const char*)>(symbol)(in, out);
  }
  BstrHolder a(Utf16String(in)), b(Utf16String(out));
  if (cdecl) return reinterpret_cast<bool (*)(BSTR, BSTR)>(symbol)(a.get(), b.get());
  return reinterpret_cast<int32_t (*)(BSTR, BSTR)>(symbol)(a.get(), b.get());
}

int Run(void* library, const std::string& name, const char* in, const char* out) {
  void* symbol = dlsym(library, name.c_str());
  if (!symbol) {
    std::fprintf(stderr, "error 1 no entry point %s\n", name.c_str());
    return 2;
  }
  if (name == "FolioverterDLL_IDString") {
    std::printf("result %s\n", reinterpret_cast<const char* (*)()>(symbol)());
    return 0;
  }
  int64_t result;
  try {
    if (name == "FolioverterForm_SBR") result = reinterpret_cast<int32_t (*)(int32_t, int32_t)>(symbol)(0, 0);
    else if (name.size() > 4 && name.rfind('_') != std::string::npos && name.size() - name.rfind('_') == 4)
      result = Call(symbol, name, in, out);
    else return Usage();
  } catch (const char* text) {
    std::printf("threw %s\n", text);
    return 3;
  } catch (...) {
    std::printf("threw (not a text)\n");
    return 3;
  }
  std::printf("result %lld\n", static_cast<long long>(result));
  return result ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  const std::string path = folio::platform::ExecutableFolder() + "../lib/libFolioverterDLL.so";
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "error 1 cannot load %s: %s\n", path.c_str(), dlerror());
    return 2;
  }
  const int status = Run(library, argv[1], Path(argv[2]), Path(argv[3]));
  std::fflush(stdout);
  dlclose(library);
  return status;
}
