// Writes small PDFs that each carry one stream written to cost a decoder far more than its size
// (see fixtures/hostile_codec_streams.h), for timing the whole reader on them with pdfprobe.
#include <cstdio>
#include <fstream>
#include <string>

#include "fixtures/hostile_codec_streams.h"
#include "fixtures/pdf_builder.h"

namespace {

// A one-page PDF whose page draws `image`, an image XObject with the given dictionary entries.
std::string ImagePdf(const std::string& imageDict, const std::string& data) {
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 5 0 R >> >> "
              "/Contents 4 0 R >>",
              3);
  b.AddStream("", "q 612 0 0 792 0 0 cm /Im0 Do Q", 4);
  b.AddStream("/Type /XObject /Subtype /Image " + imageDict, data, 5);
  b.SetTrailer("/Root 1 0 R");
  return b.Build();
}

std::string Grey(int width, int height, int bits, const std::string& filter) {
  return "/Width " + std::to_string(width) + " /Height " + std::to_string(height) +
         " /ColorSpace /DeviceGray /BitsPerComponent " + std::to_string(bits) + " /Filter /" + filter;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_hostile_codec_pdfs OUTDIR\n");
    return 2;
  }
  using namespace folio::test;
  const struct {
    const char* name;
    std::string pdf;
  } files[] = {
      // A frame of 12,288 x 12,288 over a hundred bytes of scan data.
      {"dct-huge-progressive.pdf", ImagePdf(Grey(12288, 12288, 8, "DCTDecode"), ProgressiveGreyJpeg(12288, 12288, 100, 0))},
      // 4096 x 4096, one DC scan and 255 refinement scans of a few bytes that each walk the image.
      {"dct-many-scans.pdf", ImagePdf(Grey(4096, 4096, 8, "DCTDecode"), ProgressiveGreyJpeg(4096, 4096, 32768, 255))},
      // 48,000 generic regions of unknown length, no end marker: 1.9 MB.
      {"jbig2-unknown-length-regions.pdf", ImagePdf(Grey(8, 8, 1, "JBIG2Decode"), Jbig2UnknownLengthRegions(48000))},
      // A halftone grid of 2^28 one-pattern cells.
      {"jbig2-one-pattern-halftone.pdf", ImagePdf(Grey(64, 64, 1, "JBIG2Decode"), Jbig2OnePatternHalftone(64, 1u << 28))},
      // A 12,000 x 12,000 code-stream whose packets are all empty.
      {"jpx-empty-huge.pdf", ImagePdf(Grey(12000, 12000, 8, "JPXDecode"), EmptyJpxCodeStream(12000, 12000))},
      // A 1-bit image of 35,000 x 35,000 white pixels: 150 MB of samples in a few hundred kilobytes.
      {"bilevel-huge.pdf", ImagePdf(Grey(35000, 35000, 1, "FlateDecode"), Deflate(std::string(4375 * 35000, '\xff')))},
      // Group 4 rows one pixel wide, one bit each, inflated from about 20 KB into 160 million rows.
      {"ccitt-one-column.pdf",
       ImagePdf("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter [/FlateDecode /CCITTFaxDecode] "
                "/DecodeParms [null << /K -1 /Columns 1 >>]",
                Deflate(std::string(20 << 20, '\xff')))},
  };
  for (const auto& f : files) {
    const std::string path = std::string(argv[1]) + "/" + f.name;
    std::ofstream out(path, std::ios::binary);
    out << f.pdf;
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
