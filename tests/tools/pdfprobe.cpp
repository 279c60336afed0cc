// pdfprobe: a test instrument over the library's reader, for oracle checks and debugging.
#include <cstdio>
#include <cstring>
#include <string>

namespace {
int Usage() {
  std::fprintf(stderr,
               "usage: pdfprobe VERB FILE [ARGS]\n"
               "  objects FILE            resolve every object, decode every stream, print totals\n"
               "  stream FILE NUM [GEN]   decoded bytes of one stream object to stdout\n");
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  return Usage();
}
