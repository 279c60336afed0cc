// A page's content stream, interpreted: the input is the stream of a page whose resources offer a
// font of each kind, images, a form, graphics states and colour spaces under short names (F1-F4,
// Im1, Im2, Fm1, GS1, CS1, CS2, Sh1), so that mutated operators find something to use. The page is
// analysed (its text collected) and drawn at 18 dpi.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fixtures/pdf_builder.h"
#include "page_support.h"

namespace {

std::string PageAround(const std::string& content) {
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", 2);
  b.AddObject(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << "
      "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
      "/F2 << /Type /Font /Subtype /TrueType /BaseFont /Arial,Bold /FirstChar 32 /LastChar 34 /Widths [250 300 400] "
      "/Encoding << /Differences [32 /space /A /bullet] >> >> "
      "/F3 5 0 R "
      "/F4 << /Type /Font /Subtype /Type0 /BaseFont /MSMincho /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
      "/Subtype /CIDFontType2 /BaseFont /MSMincho /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 "
      ">> /W [1 [500 600] 10 20 1000] >>] >> >> "
      "/XObject << /Im1 6 0 R /Im2 7 0 R /Fm1 8 0 R >> "
      "/ExtGState << /GS1 << /LW 3 /CA 0.5 /ca 0.5 /BM /Multiply /Font [9 0 R 12] >> >> "
      "/ColorSpace << /CS1 [/Indexed /DeviceRGB 1 <FF000000FF00>] "
      "/CS2 [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 1 0] /N 1 >>] >> "
      "/Shading << /Sh1 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function << /FunctionType 2 "
      "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> >> >>",
      3);
  b.AddStream("", content, 4);
  b.AddObject("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] /CharProcs "
              "<< /a 10 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [10] >>",
              5);
  b.AddStream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
              std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12), 6);
  b.AddStream("/Type /XObject /Subtype /Image /Width 8 /Height 2 /ImageMask true", std::string("\xA5\x5A", 2), 7);
  b.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Im1 6 0 R >> >>",
              "0 0 m 50 50 l S q 20 0 0 20 0 0 cm /Im1 Do Q", 8);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>", 9);
  b.AddStream("", "10 0 0 0 10 10 d1 0 0 10 10 re f", 10);
  b.SetTrailer("/Root 1 0 R");
  return b.Build();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  folio::fuzz::RunFirstPage(PageAround(std::string(reinterpret_cast<const char*>(data), size)), 18.0);
  return 0;
}
