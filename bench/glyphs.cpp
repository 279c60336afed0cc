// Drawing 100,000 glyphs of one embedded TrueType font at 12 pt on a 150 dpi page surface through
// the font's glyph bitmap cache, against drawing the same glyphs with FreeType and Cairo directly
// in the same run: once rendering every glyph (no cache), once from A8 masks kept per glyph.
// Target: the cached path at most 1.5 times the direct ones' time.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "content/font.h"
#include "content/resource_cache.h"
#include "content/resources.h"
#include "fixtures/pdf_builder.h"
#include "platform/graphics/graphics.h"
#include "reader/document.h"
#include "reader/page_node.h"

namespace {

constexpr int kGlyphs = 100000;
constexpr int kPageWidth = 1275, kPageHeight = 1650;  // 8.5 x 11 inches at 150 dpi
constexpr double kPoints = 12.0, kDpi = 150.0;
// 12 x 150 / 72 = 25 pixels per em.
constexpr double kPixelsPerEm = kPoints * kDpi / 72.0;
const char* kFontFile = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char* kText = "The quick brown fox jumps over the lazy dog. PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS 0123456789 ";

// Pen positions in device pixels, wrapping lines across the page and starting over at its foot.
struct Pen {
  double x = 20, y = 40;
  // A line ends once x passes 1235, and the next starts 30 pixels lower (25 x 1.2). Baselines run
  // from 40 to 1630; the step to 1660 goes back to 40, so later glyphs are drawn over earlier
  // ones.
  void Advance(double pixels) {
    x += pixels;
    if (x > kPageWidth - 40) {
      x = 20;
      y += kPixelsPerEm * 1.2;
      if (y > kPageHeight - 20) y = 40;
    }
  }
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Through the library: the font loaded from a PDF, DrawGlyph onto the drawing layer.
double LibraryRun(const std::string& program, double& checksum) {
  // The smallest chain that leads to the font: catalog, page tree, page, font, descriptor and font
  // program. The explicit object numbers must agree with the references in the dictionaries. The
  // page inherits its MediaBox from the page tree.
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F 4 0 R >> >> >>", 3);
  b.AddObject("<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /Encoding /WinAnsiEncoding "
              "/FontDescriptor 5 0 R >>", 4);
  b.AddObject("<< /Type /FontDescriptor /Flags 32 /FontFile2 6 0 R >>", 5);
  b.AddStream("", program, 6);
  b.SetTrailer("/Root 1 0 R");
  C_PDF_Document document;
  document.Open(folio::test::WriteTempFile("bench_glyphs.pdf", b.Build()).c_str(), nullptr);
  C_PDF_PageNode* page = document.GetPageWithResources(1, false);
  auto* font = static_cast<C_PDF_Font*>(page->resources->Lookup("F", 0, 1, 0, C_PDF_ResourceEntry::kFont));
  // Points into the document's resource cache, so the document has to outlive the drawing loop.
  C_PDF_FreeTypeRecord* record = &document.resourceCache->fonts->freeType;
  auto surface = folio::platform::Surface::CreateImage(kPageWidth, kPageHeight);
  folio::platform::Graphics graphics(*surface);
  surface->PatBltWhiteness(0, 0, kPageWidth, kPageHeight);
  SetGlyphRendering(font, record, 0xFF000000u, kPoints, int32_t(kDpi));
  const size_t n = std::strlen(kText);
  Pen pen;
  // Parsing, font lookup and surface set-up are done by now. The document is new in every run, so
  // the first drawing of each character falls within the measured time.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kGlyphs; ++i) {
    const uint8_t code = uint8_t(kText[size_t(i) % n]);
    // Scales one em to 25 pixels and puts the origin at the pen. The negative vertical scale is
    // needed because glyph coordinates point up while device rows count down: a point one em above
    // the baseline lands at pen.y - 25.
    graphics.SetTransform(folio::platform::Matrix(float(kPixelsPerEm), 0, 0, float(-kPixelsPerEm), float(pen.x),
                                                  float(pen.y)));
    DrawGlyph(nullptr, record, &code, 1, 1, &graphics, font, 0, kPixelsPerEm);
    // The width is in ems, so half an em moves the pen by 12.5 pixels.
    pen.Advance(CodeWidth(font, code, 1) * kPixelsPerEm);
  }
  const double seconds = Seconds(start);
  checksum = surface->Pixel(30, 35);
  return seconds;
}

// FreeType and Cairo directly: every glyph rendered and masked onto the page.
double DirectRun(const std::string& program, bool cacheMasks, double& checksum) {
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  // FreeType does not copy the memory it is given, so program must stay alive and unchanged until
  // the face is released.
  FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(program.data()), FT_Long(program.size()), 0, &face);
  // Sizes are in 1/64 point: 12 pt is passed as 768, which at 150 dpi gives the same 25 pixels per
  // em as the library run.
  FT_Set_Char_Size(face, FT_F26Dot6(kPoints * 64), FT_F26Dot6(kPoints * 64), FT_UInt(kDpi), FT_UInt(kDpi));
  cairo_surface_t* page = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPageWidth, kPageHeight);
  cairo_t* cr = cairo_create(page);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // The source colour that cairo_mask_surface later paints through each mask.
  cairo_set_source_rgb(cr, 0, 0, 0);
  struct Mask {
    cairo_surface_t* surface;
    int left, top;
    double advance;
  };
  std::map<uint8_t, Mask> masks;
  // Loads and renders one character, then copies the result, because the next FT_Load_Char
  // overwrites the face's glyph slot. The caller owns the returned surface.
  auto render = [&](uint8_t code) {
    FT_Load_Char(face, code, FT_LOAD_RENDER);
    const FT_Bitmap& bm = face->glyph->bitmap;
    // The advance is in 1/64 pixel, so 896 becomes 14.0. The surface stays null for a glyph
    // without pixels, such as the space, which still moves the pen.
    Mask m{nullptr, face->glyph->bitmap_left, face->glyph->bitmap_top, face->glyph->advance.x / 64.0};
    if (bm.width > 0 && bm.rows > 0) {
      m.surface = cairo_image_surface_create(CAIRO_FORMAT_A8, int(bm.width), int(bm.rows));
      unsigned char* data = cairo_image_surface_get_data(m.surface);
      const int stride = cairo_image_surface_get_stride(m.surface);
      // Copied row by row because Cairo's stride and FreeType's pitch can differ. Both formats
      // hold one byte per pixel.
      for (unsigned r = 0; r < bm.rows; ++r) std::memcpy(data + r * stride, bm.buffer + r * bm.pitch, bm.width);
      // Cairo has to be told that the pixels were written behind its back.
      cairo_surface_mark_dirty(m.surface);
    }
    return m;
  };
  const size_t n = std::strlen(kText);
  Pen pen;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kGlyphs; ++i) {
    const uint8_t code = uint8_t(kText[size_t(i) % n]);
    Mask m;
    auto found = masks.find(code);
    // When masks are not kept the map stays empty, and every glyph goes through render.
    if (cacheMasks && found != masks.end()) m = found->second;
    else {
      m = render(code);
      if (cacheMasks) masks[code] = m;
    }
    if (m.surface) {
      // The pen is rounded down to whole pixels. bitmap_top counts upwards from the baseline, so
      // it is subtracted: with the pen at y = 40 and a top of 18, the mask starts at row 22.
      cairo_mask_surface(cr, m.surface, std::floor(pen.x) + m.left, std::floor(pen.y) - m.top);
      // A mask that is not kept is released at once; kept ones belong to the map and are released
      // after the clock has stopped.
      if (!cacheMasks) cairo_surface_destroy(m.surface);
    }
    pen.Advance(m.advance);
  }
  // Completes pending drawing before the clock is read, and is required before the pixel data is
  // accessed directly.
  cairo_surface_flush(page);
  const double seconds = Seconds(start);
  checksum = cairo_image_surface_get_data(page)[0];
  for (auto& [code, m] : masks)
    if (m.surface) cairo_surface_destroy(m.surface);
  cairo_destroy(cr);
  cairo_surface_destroy(page);
  // The face goes before the library that it was created from.
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return seconds;
}

}  // namespace

int main() {
  std::ifstream in(kFontFile, std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (program.empty()) {
    std::fprintf(stderr, "no font at %s (fonts-liberation2)\n", kFontFile);
    return 1;
  }
  // Start values in seconds, far above a real run, so the first round replaces them.
  double best[3] = {1e9, 1e9, 1e9}, checksum = 0;
  // The three variants take turns within a round, so a slow spell on the machine is less likely to
  // hit only one. The minimum keeps the least disturbed run of each.
  for (int round = 0; round < 5; ++round) {
    best[0] = std::min(best[0], LibraryRun(program, checksum));
    best[1] = std::min(best[1], DirectRun(program, false, checksum));
    best[2] = std::min(best[2], DirectRun(program, true, checksum));
  }
  std::printf("glyphs %d at %.0f pt on a %.0f dpi surface (best of 5 rounds)\n", kGlyphs, kPoints, kDpi);
  std::printf("DrawGlyph (cached bitmaps)        %8.1f ms  %10.0f glyphs/s\n", best[0] * 1e3, kGlyphs / best[0]);
  // The ratio divides the library's time by the direct one, so a value above 1 means that
  // DrawGlyph is slower.
  std::printf("FreeType + Cairo, rendering each  %8.1f ms  %10.0f glyphs/s  ratio %.2f\n", best[1] * 1e3,
              kGlyphs / best[1], best[0] / best[1]);
  std::printf("FreeType + Cairo, masks kept      %8.1f ms  %10.0f glyphs/s  ratio %.2f\n", best[2] * 1e3,
              kGlyphs / best[2], best[0] / best[2]);
  // Gives the checksum a use. Its last value comes from an unsigned byte, so the comparison is
  // false and the exit code is 0.
  return checksum < 0;
}
