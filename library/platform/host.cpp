#include "platform/host.h"

#include <dlfcn.h>

#include <cstdio>

namespace folio::platform {
namespace {

using ShowMessageHook = void (*)(const char*, const char*, int32_t);
using EscapePressedHook = int32_t (*)();

// Looked up at every call, so that a host that installs itself after the library loaded is found.
template <typename Hook>
Hook FindHook(const char* name) {
  return reinterpret_cast<Hook>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

void ShowMessage(const char* text, const char* caption, MessageIcon icon) {
  if (auto hook = FindHook<ShowMessageHook>("FolioverterHost_ShowMessage")) {
    hook(text ? text : "", caption ? caption : "", icon);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
}

bool EscapePressed() {
  auto hook = FindHook<EscapePressedHook>("FolioverterHost_EscapePressed");
  return hook && hook() != 0;
}

}  // namespace folio::platform
