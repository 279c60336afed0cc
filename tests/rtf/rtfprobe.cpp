// rtfprobe FILE.pdf OUT.rtf: renders every page and writes the Normal layout's RTF, as a conversion
// does. Prints "rtf PAGES OVERLAPPING" (pages whose items overlapped too often for flowing text);
// "error CODE MESSAGE" on stderr and exit 2 when the file does not open or the writer fails.
#include <cstdio>
#include <exception>

#include "common/internal_error.h"
#include "reader/exception.h"
#include "rtf_conversion.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: rtfprobe FILE.pdf OUT.rtf\n");
    return 1;
  }
  try {
    folio::test::FlowConversion c;
    if (!c.Run(argv[1], argv[2])) {
      std::fprintf(stderr, "error 1 cannot open\n");
      return 2;
    }
    std::printf("rtf %d %d\n", c.document.pageCount, c.writer.overlapPages);
  } catch (const C_InternalError& e) {
    std::fprintf(stderr, "error %d %s\n", e.number, e.report.c_str());
    return 2;
  } catch (const C_PDF_Exception& e) {
    std::fprintf(stderr, "error %d\n", int(e.code));
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error 0 %s\n", e.what());
    return 2;
  }
  return 0;
}
