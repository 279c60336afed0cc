// A whole document converted through the library's exported entry points, once in each layout
// (Normal, Frame, Simple), so that the RTF writers meet what the interpreter made of a damaged file:
// odd fonts and faces, text of any bytes, links, tables, pictures. The RTF goes to /dev/null: the
// writers' work is what counts, and no file is left behind or written to disk for every input.
#include <cstddef>
#include <cstdint>

#include "page_support.h"

extern "C" {
bool PDF_to_RTFNormal_CLR(const char*, const char*);
bool PDF_to_RTFFrame_CLR(const char*, const char*);
bool PDF_to_RTFSimple_CLR(const char*, const char*);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  folio::fuzz::MemoryFile file(data, size);
  if (file.Path().empty()) return 0;
  for (auto convert : {PDF_to_RTFNormal_CLR, PDF_to_RTFFrame_CLR, PDF_to_RTFSimple_CLR})
    convert(file.Path().c_str(), "/dev/null");
  return 0;
}
