// make_hostile_graphics_pdfs OUTDIR: writes the pages made to hurt the interpreter's drawing
// (fixtures/hostile_graphics_pdfs.h) into OUTDIR, for the timing script (bench/hostile.sh).
#include <cstdio>
#include <fstream>
#include <string>

#include "fixtures/hostile_graphics_pdfs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_hostile_graphics_pdfs OUTDIR\n");
    return 1;
  }
  for (const auto& [name, bytes] : folio::test::HostileGraphicsPdfs()) {
    const std::string path = std::string(argv[1]) + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) {
      std::fprintf(stderr, "make_hostile_graphics_pdfs: cannot write %s\n", path.c_str());
      return 2;
    }
  }
  return 0;
}
