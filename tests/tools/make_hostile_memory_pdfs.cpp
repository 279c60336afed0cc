// make_hostile_memory_pdfs OUTDIR: writes the files made to make memory grow with the document into
// OUTDIR, one per case, for the timing script (bench/hostile.sh).
#include <cstdio>
#include <fstream>
#include <string>

#include "fixtures/hostile_memory_pdfs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_hostile_memory_pdfs OUTDIR\n");
    return 1;
  }
  const std::string dir = argv[1];
  for (const auto& [name, bytes] : folio::test::HostileMemoryPdfs()) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out << bytes;
    if (!out) {
      std::fprintf(stderr, "make_hostile_memory_pdfs: cannot write %s/%s\n", dir.c_str(), name.c_str());
      return 2;
    }
  }
  return 0;
}
