#include "content/color_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/color_space.h"
#include "content/resource_cache.h"
#include "fixtures/pdf_builder.h"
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
      "<< /Type /Page /Resources << /ColorSpace << "
      "/Sep [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>] "
      "/Pat [/Pattern] /Bad [/Foo] /Idx 5 0 R >> >> >>",
      3);
  b.AddObject("[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", 5);
  b.SetTrailer("/Root 1 0 R");
  return b.Build();
}

}  // namespace

TEST(ColorState, OperatorsSetSpacesAndOpaqueColours) {
  C_PDF_Document d;
  d.Open(WriteTempFile("colors-page.pdf", PageWithColorSpaces()).c_str(), nullptr);
  C_PDF_Resources* resources = d.GetPageWithResources(1, false)->resources;
  ASSERT_NE(resources, nullptr);

  struct Step {
    int32_t opcode;
    std::vector<double> numbers;
    std::vector<const char*> names;  // by slot; null for an empty slot
    uint32_t fill, stroke;
    int32_t fillKind, strokeKind;  // 0: no space yet
  };
  const std::vector<Step> steps = {
      {1108, {0.5}, {}, 0xFF7F7F7F, 0xFF000000, 22, 0},                         // g
      {1111, {0, 0, 0, 1}, {}, 0xFF7F7F7F, 0xFF000000, 22, 21},                 // K
      {1112, {1, 0, 0, 0}, {}, 0xFF00FFFF, 0xFF000000, 21, 21},                 // k: cyan
      {1109, {2, -1, 0.5}, {}, 0xFF00FFFF, 0xFFFF007F, 21, 20},                 // RG, clamped
      {1102, {}, {"Sep"}, 0xFFFF00FF, 0xFFFF007F, 30, 20},                      // cs: full tint, magenta
      {1105, {0.5}, {}, 0xFFFF7FFF, 0xFFFF007F, 30, 20},                        // sc
      {1102, {}, {"Bad"}, 0xFFFF7FFF, 0xFFFF007F, 30, 20},                      // unknown family: nothing
      {1106, {0.2}, {nullptr, "Bad"}, 0xFFFF7FFF, 0xFFFF007F, 30, 20},          // likewise through scn
      {1102, {}, {"Pat"}, 0xFFDCDCDC, 0xFFFF007F, 33, 20},                      // cs on a Pattern space
      {1106, {0}, {}, 0xFFDCDCDC, 0xFFFF007F, 33, 20},                          // a lone pattern name reads as 0
      {1106, {0.3}, {nullptr, "P0"}, 0xFF4C4C4C, 0xFFFF007F, 22, 20},           // a pattern name: Gray
      {1101, {}, {"Idx"}, 0xFF4C4C4C, 0xFFFF0000, 22, 32},                      // CS: palette entry 0
      {1104, {1}, {}, 0xFF4C4C4C, 0xFF00FF00, 22, 32},                          // SCN
      {1103, {0.5, 0.5, 0.5}, {nullptr, nullptr, "DeviceRGB"}, 0xFF4C4C4C, 0xFF7F7F7F, 22, 20},
      {1110, {0, 0, 1}, {}, 0xFF0000FF, 0xFF7F7F7F, 20, 20},                    // rg
      {1107, {1}, {}, 0xFF0000FF, 0xFFFFFFFF, 20, 22},                          // G
      {1102, {}, {"Nowhere"}, 0xFF000000, 0xFFFFFFFF, 22, 22},                  // undefined: Gray
      {1201, {0.7}, {}, 0xFF000000, 0xFFFFFFFF, 22, 22},                        // not a colour operator
  };
  C_PDF_ColorState state;
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    double numbers[6] = {-1, -1, -1, -1, -1, -1};
    const char* names[6] = {};
    for (size_t k = 0; k < s.numbers.size(); ++k) numbers[k] = s.numbers[k];
    for (size_t k = 0; k < s.names.size(); ++k) names[k] = s.names[k];
    state.Execute(s.opcode, numbers, names, resources);
    EXPECT_EQ(state.fillColor, s.fill) << "step " << i;
    EXPECT_EQ(state.strokeColor, s.stroke) << "step " << i;
    auto kind = [](C_PDF_ColorSpaceEntry* e) { return e && e->colorSpace ? e->colorSpace->kind : 0; };
    EXPECT_EQ(kind(state.fillColorSpace), s.fillKind) << "step " << i;
    EXPECT_EQ(kind(state.strokeColorSpace), s.strokeKind) << "step " << i;
  }
  // The device operators use the resource cache's shared entries.
  EXPECT_EQ(state.strokeColorSpace, d.resourceCache->deviceGray.get());
}

TEST(ColorState, WindowsColourBecomesOpaqueArgb) {
  EXPECT_EQ(ColorRefToArgb(0x00000000), 0xFF000000u);
  EXPECT_EQ(ColorRefToArgb(0x00332211), 0xFF112233u);
  EXPECT_EQ(ColorRefToArgb(C_PDF_ColorSpace::kPatternColor), 0xFFDCDCDCu);
}
