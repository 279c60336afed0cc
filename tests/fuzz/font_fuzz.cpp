// An embedded font program through the font loader: the input's first byte picks how the program is
// embedded (the font's kind and its FontFile entry), the rest is the program. A page shows every
// one-byte code (or two-byte codes for the CID kinds) in that font at a few sizes; it is analysed and
// drawn at 36 dpi, so that the face is opened and its glyphs are measured and rendered.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fixtures/pdf_builder.h"
#include "page_support.h"

namespace {

struct Embedding {
  const char* font;        // the font dictionary, around the descriptor reference
  const char* fileKey;     // FontFile, FontFile2 or FontFile3
  const char* fileDict;    // the program stream's own entries
  bool cid;
};

// Kinds in the order the seed extractor numbers them.
constexpr Embedding kEmbeddings[] = {
    {"/Subtype /Type1 /BaseFont /Fuzz", "FontFile", "/Length1 0 /Length2 0 /Length3 0", false},
    {"/Subtype /TrueType /BaseFont /Fuzz", "FontFile2", "", false},
    {"/Subtype /Type1 /BaseFont /Fuzz", "FontFile3", "/Subtype /Type1C", false},
    {"/Subtype /TrueType /BaseFont /Fuzz", "FontFile3", "/Subtype /OpenType", false},
    {"/Subtype /CIDFontType0 /BaseFont /Fuzz", "FontFile3", "/Subtype /CIDFontType0C", true},
    {"/Subtype /CIDFontType2 /BaseFont /Fuzz /CIDToGIDMap /Identity", "FontFile2", "", true},
};

std::string Hex(int code, int bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (int i = bytes * 2 - 1; i >= 0; --i) s += digits[(code >> (4 * i)) & 15];
  return s;
}

std::string PageWithFont(uint8_t pick, uint8_t flags, const std::string& program) {
  const Embedding& e = kEmbeddings[pick % (sizeof kEmbeddings / sizeof kEmbeddings[0])];
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
              ">> >> >>",
              3);
  // Every code in lines of 32, at three sizes and under a turn, so that glyphs are drawn by both
  // the upright and the transformed paths.
  std::string content = "BT /F1 9 Tf 20 760 Td 11 TL ";
  const int codeBytes = e.cid ? 2 : 1;
  for (int line = 0; line < 8; ++line) {
    content += "<";
    for (int c = line * 32; c < line * 32 + 32; ++c) content += Hex(c, codeBytes);
    content += "> Tj T* ";
  }
  content += "/F1 30 Tf (" + std::string("AaBb") + ") Tj 0.7 0.7 -0.7 0.7 300 300 Tm <" + Hex(65, codeBytes) +
             Hex(300, codeBytes) + "> Tj 3 Tr 1 0 0 1 10 10 Tm <" + Hex(66, codeBytes) + "> Tj ET";
  b.AddStream("", content, 4);
  const std::string descriptor = "<< /Type /FontDescriptor /FontName /Fuzz /Flags " + std::to_string(flags) +
                                 " /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 "
                                 "/StemV 80 /" + e.fileKey + " 7 0 R >>";
  if (e.cid) {
    b.AddObject("<< /Type /Font /Subtype /Type0 /BaseFont /Fuzz /Encoding /Identity-H /DescendantFonts [8 0 R] >>", 5);
    b.AddObject("<< /Type /Font " + std::string(e.font) +
                    " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R "
                    "/DW 1000 >>",
                8);
  } else {
    b.AddObject("<< /Type /Font " + std::string(e.font) + " /FontDescriptor 6 0 R /FirstChar 0 /LastChar 255 " +
                    (flags & 4 ? "" : "/Encoding /WinAnsiEncoding ") + ">>",
                5);
  }
  b.AddObject(descriptor, 6);
  b.AddStream(e.fileDict, program, 7);
  b.SetTrailer("/Root 1 0 R");
  return b.Build();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string program(reinterpret_cast<const char*>(data + 2), size - 2);
  folio::fuzz::RunFirstPage(PageWithFont(data[0], data[1], program), 36.0);
  return 0;
}
