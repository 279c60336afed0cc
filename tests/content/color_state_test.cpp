#include "content/color_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/color_space.h"
#include "content/content_parser.h"
#include "content/operation_cache.h"
#include "content/resource_cache.h"
#include "fixtures/pdf_builder.h"
#include "reader/byte_source.h"
#include "reader/document.h"
#include "reader/page_node.h"

using folio::test::PdfBuilder;
using folio::test::WriteTempFile;

namespace {

std::string PageWithColorSpaces() {
  PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 10 10] >>", 2);
  b.AddObject(
      "<< /Type /Page /Resources << /Font << /F1 6 0 R /Twin 6 0 R >> /ColorSpace << /Twin /DeviceCMYK "
      "/Sep [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>] "
      "/Pat [/Pattern] /Bad [/Foo] /Idx 5 0 R >> /Pattern << /Grad 7 0 R /Tiles 8 0 R /Flat 9 0 R >> >> >>",
      3);
  b.AddObject("[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", 5);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", 6);
  // A red gradient (a shading pattern), a pattern of tiles, and a shading without a function.
  b.AddObject("<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] "
              "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0.6 0 0.2] /N 1 >> >> >>",
              7);
  b.AddStream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << >>",
              "0 0 1 rg 0 0 2 2 re f", 8);
  b.AddObject("<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] >> >>", 9);
  b.SetTrailer("/Root 1 0 R");
  return b.Build();
}

}  // namespace

TEST(ColorState, OperatorsSetSpacesAndOpaqueColours) {
  C_PDF_Document d;
  d.Open(WriteTempFile("colors-page.pdf", PageWithColorSpaces()).c_str(), nullptr);
  C_PDF_Resources* resources = d.GetPageWithResources(1, false)->resources;
  ASSERT_NE(resources, nullptr);

  // Each step's content is parsed as a stream would be and its records executed in order.
  struct Step {
    const char* content;
    uint32_t fill, stroke;
    int32_t fillKind, strokeKind;  // 0: no space yet
  };
  const std::vector<Step> steps = {
      {"0.5 g", 0xFF7F7F7F, 0xFF000000, 22, 0},
      {"0 0 0 1 K", 0xFF7F7F7F, 0xFF000000, 22, 21},
      {"1 0 0 0 k", 0xFF00FFFF, 0xFF000000, 21, 21},                  // cyan
      {"2 -1 0.5 RG", 0xFF00FFFF, 0xFFFF007F, 21, 20},                // clamped per component
      {"/Sep cs", 0xFFFF00FF, 0xFFFF007F, 30, 20},                    // the full tint: magenta
      {"0.5 sc", 0xFFFF7FFF, 0xFFFF007F, 30, 20},
      {"/Bad cs", 0xFFFF7FFF, 0xFFFF007F, 30, 20},                    // unknown family: nothing
      {"0.2 /Bad scn", 0xFFFF7FFF, 0xFFFF007F, 30, 20},               // likewise through scn
      {"/Pattern cs", 0xFFDCDCDC, 0xFFFF007F, 33, 20},                // the bare name: a Pattern space too
      {"/P0 scn", 0xFFDCDCDC, 0xFFFF007F, 33, 20},
      {"0 g /Pat cs", 0xFFDCDCDC, 0xFFFF007F, 33, 20},                // a Pattern space
      {"/P0 scn", 0xFFDCDCDC, 0xFFFF007F, 33, 20},                    // no such pattern: the pattern grey
      {"/Grad scn", 0xFFCC0019, 0xFFFF007F, 33, 20},                  // a gradient's colour halfway along
      {"/Tiles scn", 0xFFDCDCDC, 0xFFFF007F, 33, 20},                 // tiles have no one colour
      {"/Flat scn", 0xFFDCDCDC, 0xFFFF007F, 33, 20},                  // nor has a shading without a function
      {"0.3 /P0 scn", 0xFF4C4C4C, 0xFFFF007F, 22, 20},                // a pattern name is no space: Gray
      {"/Idx CS", 0xFF4C4C4C, 0xFFFF0000, 22, 32},                    // palette entry 0
      {"1 SCN", 0xFF4C4C4C, 0xFF00FF00, 22, 32},
      {"/DeviceRGB CS 0.5 0.5 0.5 SC", 0xFF4C4C4C, 0xFF7F7F7F, 22, 20},
      {"0 0 1 rg", 0xFF0000FF, 0xFF7F7F7F, 20, 20},
      {"1 G", 0xFF0000FF, 0xFFFFFFFF, 20, 22},
      {"/Nowhere cs", 0xFF0000FF, 0xFFFFFFFF, 20, 22},                // undefined: nothing
      {"/F1 cs", 0xFF0000FF, 0xFFFFFFFF, 20, 22},                     // a font's name: nothing
      {"/Twin cs", 0xFF000000, 0xFFFFFFFF, 21, 22},                   // the colour space, not the font
      {"/Sh sh 0.7 w", 0xFF000000, 0xFFFFFFFF, 21, 22},               // not colour operators
  };
  C_PDF_ColorState state;
  for (const Step& s : steps) {
    std::string bytes = s.content;
    C_PDF_OperationCache operations(nullptr);
    RunContentStream(&operations, 1,
                     std::make_unique<C_PDF_MemorySource>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                          int32_t(bytes.size())),
                     nullptr);
    C_PDF_Operation* first = operations.listUnderConstruction->TakeOperations();
    ASSERT_NE(first, nullptr) << s.content;
    for (const C_PDF_Operation* op = first; op; op = op->next) state.Execute(*op, resources);
    ReleaseOperationChain(first);
    EXPECT_EQ(state.fillColor, s.fill) << s.content;
    EXPECT_EQ(state.strokeColor, s.stroke) << s.content;
    auto kind = [](C_PDF_ColorSpaceEntry* e) { return e && e->colorSpace ? e->colorSpace->kind : 0; };
    EXPECT_EQ(kind(state.fillColorSpace), s.fillKind) << s.content;
    EXPECT_EQ(kind(state.strokeColorSpace), s.strokeKind) << s.content;
  }
  // The device operators use the resource cache's shared entries.
  EXPECT_EQ(state.strokeColorSpace, d.resourceCache->deviceGray.get());
}

TEST(ColorState, WindowsColourBecomesOpaqueArgb) {
  EXPECT_EQ(ColorRefToArgb(0x00000000), 0xFF000000u);
  EXPECT_EQ(ColorRefToArgb(0x00332211), 0xFF112233u);
  EXPECT_EQ(ColorRefToArgb(C_PDF_ColorSpace::kPatternColor), 0xFFDCDCDCu);
}
