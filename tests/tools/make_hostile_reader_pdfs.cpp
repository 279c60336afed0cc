// make_hostile_reader_pdfs OUTDIR: writes the files made to cost the reader's objects and decoders
// more than their size, and the damaged files that must still convert whole, into OUTDIR, one per
// case, for the timing script (bench/hostile.sh).
#include <cstdio>
#include <fstream>
#include <string>

#include "fixtures/hostile_reader_pdfs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_hostile_reader_pdfs OUTDIR\n");
    return 1;
  }
  for (const auto& [name, bytes] : folio::test::HostileReaderPdfs()) {
    const std::string path = std::string(argv[1]) + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) {
      std::fprintf(stderr, "make_hostile_reader_pdfs: cannot write %s\n", path.c_str());
      return 2;
    }
  }
  return 0;
}
