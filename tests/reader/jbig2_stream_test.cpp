// JBIG2Decode in the stream filter chain: the globals stream, itself Flate-compressed, is decoded and
// read in front of the image's own segments; a filter array passes no globals.
#include <gtest/gtest.h>

#include "fixtures/opened_pdf.h"
#include "fixtures/pdf_builder.h"
#include "../codecs/jbig2_test_support.h"

namespace {
using namespace jbig2test;

// PdfBuilder takes stream data as a std::string. Building it from iterators keeps the zero bytes
// in the segment data, where a C string would stop at the first one.
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(Jbig2Stream, GlobalsAreDecodedAndReadBeforeThePage) {
  std::vector<Bitmap> syms;
  for (int i = 0; i < 4; ++i) {
    // Widths 5, 6, 7 and 8 at height 7 make one height class, so the first width delta coded below
    // is 5 and the next three are 1.
    Bitmap b(5 + i, 7);
    for (int k = 0; k < 9 + i; ++k) b.Set((k * 3) % b.w, (k * 5) % 7, 1);
    syms.push_back(b);
  }
  // One height class, widths rising.
  Bytes d;
  Put16(d, 0);
  // Negative offsets are stored as two's complement bytes, so -3 becomes 0xFD. They must match the
  // array at below, which the symbols are coded with.
  for (int v : {3, -1, -3, -1, 2, -2, -2, -2}) d.push_back(uint8_t(int8_t(v)));
  Put32(d, 4);
  Put32(d, 4);
  ArithmeticWriter wr;
  const int at[8] = {3, -1, -3, -1, 2, -2, -2, -2};
  wr.Int(ArithmeticWriter::IADH, 7);
  for (int i = 0; i < 4; ++i) {
    wr.Int(ArithmeticWriter::IADW, i == 0 ? 5 : 1);
    EncodeGeneric(wr, syms[size_t(i)], 0, false, at);
  }
  wr.Int(ArithmeticWriter::IADW, 0, true);
  // Export flags are coded as run lengths: 0 symbols left out, then 4 exported.
  wr.Int(ArithmeticWriter::IAEX, 0);
  wr.Int(ArithmeticWriter::IAEX, 4);
  Append(d, wr.mq.Finish());
  Bytes globals = Segment(1, 0, {}, d);

  Bytes page = Segment(2, 48, {}, PageInfo(40, 20));
  Bytes t = RegionInfo(40, 20, 0, 0, 0);
  Put16(t, 1 << 4);
  Put32(t, 4);
  ArithmeticWriter tw;
  tw.Int(ArithmeticWriter::IADT, 0);
  tw.Int(ArithmeticWriter::IADT, 3);
  tw.Int(ArithmeticWriter::IAFS, 2);
  for (uint32_t i = 0; i < 4; ++i) {
    if (i) tw.Int(ArithmeticWriter::IADS, 2);
    tw.Id(2, i);
  }
  tw.Int(ArithmeticWriter::IADS, 0, true);
  Append(t, tw.mq.Finish());
  // Segment 3 refers to segment 1, which stands in the globals stream and not in the page data, so
  // the text has no symbols unless the globals were read first.
  Append(page, Segment(3, 6, {1}, t));

  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 20] >>", 3);
  b.AddStream("/Filter /FlateDecode", folio::test::Deflate(Text(globals)), 4);
  std::string image = "/Type /XObject /Subtype /Image /Width 40 /Height 20 /BitsPerComponent 1 /ColorSpace /DeviceGray ";
  b.AddStream(image + "/Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 4 0 R >>", Text(page), 5);
  b.AddStream(image + "/Filter [/JBIG2Decode] /DecodeParms [<< /JBIG2Globals 4 0 R >>]", Text(page), 6);
  b.SetTrailer("/Root 1 0 R");
  std::string path = folio::test::WriteTempFile("jbig2_globals.pdf", b.Build());

  Bytes expected = OurDecode(page, globals);
  // Some byte must differ from 0xFF; otherwise the comparison below would also pass for a decoder
  // that drew nothing.
  EXPECT_NE(std::count(expected.begin(), expected.end(), 0xFF), long(expected.size()));
  folio::test::Opened file(path);
  ASSERT_EQ(file.code, 0);
  EXPECT_EQ(file.Decoded(5), Text(expected));
  EXPECT_EQ(file.Decoded(6), Text(OurDecode(page)));  // in an array: no globals, no text
}
}  // namespace
