// Writes a small sample PDF for scripts/run when no file is given.
#include <cstdio>
#include <fstream>

#include "fixtures/pdf_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_pdf OUT.pdf\n");
    return 2;
  }
  std::ofstream(argv[1], std::ios::binary) << folio::test::SamplePdf();
  return 0;
}
