// convertmany: loads the library as a host program does and converts every FILE given, in the
// Normal, Frame and Simple layouts, into /dev/null, all in one process, as the desktop program does
// with a batch.
//   convertmany FILE...
// On a build with the leak checker, memory that a conversion leaves unreachable is looked for after
// each file: the checker's report goes to standard error and the file is named as `leaked FILE`.
// What the library keeps for the next conversion stays reachable from its own variables until it
// is unloaded at the end; what it still holds then is reported as `leaked at unload`. Exit status:
// 0, 1 when something leaked, 2 when the library or an entry point cannot be found.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "platform/files.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// fontconfig keeps what it read of its configuration for the whole process.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif

// Library messages go to standard error instead of waiting for a person.
extern "C" __attribute__((visibility("default"))) void FolioverterHost_ShowMessage(const char* text,
                                                                                   const char* caption, int32_t icon) {
  std::fprintf(stderr, "message %d %s: %s\n", icon, caption, text);
}

namespace {

// True when the leak checker found memory lost since its last look.
bool Leaked() {
#if defined(__SANITIZE_ADDRESS__)
  return __lsan_do_recoverable_leak_check() != 0;
#else
  return false;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: convertmany FILE...\n");
    return 2;
  }
  const std::string path = folio::platform::ExecutableFolder() + "../lib/libFolioverterDLL.so";
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
    return 2;
  }
  using Convert = bool (*)(const char*, const char*);
  Convert layouts[3];
  const char* names[3] = {"PDF_to_RTFNormal_CLR", "PDF_to_RTFFrame_CLR", "PDF_to_RTFSimple_CLR"};
  for (int i = 0; i < 3; ++i) {
    layouts[i] = reinterpret_cast<Convert>(dlsym(library, names[i]));
    if (!layouts[i]) {
      std::fprintf(stderr, "no entry point %s\n", names[i]);
      return 2;
    }
  }
  int status = 0;
  for (int a = 1; a < argc; ++a) {
    for (Convert convert : layouts) convert(argv[a], "/dev/null");
    if (Leaked()) {
      std::printf("leaked %s\n", argv[a]);
      std::fflush(stdout);
      status = 1;
    }
  }
  dlclose(library);
  if (Leaked()) {
    std::printf("leaked at unload\n");
    status = 1;
  }
  return status;
}
