// A whole document converted through the library's exported entry points, once in each layout
// (Normal, Frame, Simple), so that the RTF writers meet what the interpreter made of a damaged file:
// odd fonts and faces, text of any bytes, links, tables, pictures. The RTF goes to a file of this
// process's own that is removed after each input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "page_support.h"

extern "C" {
bool PDF_to_RTFNormal_CLR(const char*, const char*);
bool PDF_to_RTFFrame_CLR(const char*, const char*);
bool PDF_to_RTFSimple_CLR(const char*, const char*);
}

namespace {

const std::string& OutputPath() {
  static const std::string path = "/tmp/folio-convert-fuzz-" + std::to_string(getpid()) + ".rtf";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  folio::fuzz::MemoryFile file(data, size);
  if (file.Path().empty()) return 0;
  const std::string& out = OutputPath();
  for (auto convert : {PDF_to_RTFNormal_CLR, PDF_to_RTFFrame_CLR, PDF_to_RTFSimple_CLR}) {
    convert(file.Path().c_str(), out.c_str());
    std::remove(out.c_str());
  }
  return 0;
}
