// A JPEG 2000 image's layout comes from its decoded size and its colour space's component count,
// which an ICC profile's N gives: any number a file writes there, up to the int range's ends.
#include <gtest/gtest.h>

#include <string>

#include "codecs/decode_scratch.h"
#include "content/resources.h"
#include "content/xobject.h"
#include "fixtures/hostile_reader_pdfs.h"
#include "fixtures/pdf_builder.h"
#include "reader/document.h"
#include "reader/page_node.h"

TEST(JpxLayout, ProfileComponentCountsOfAnySizeGiveALayoutOrNone) {
  // The image is 8 x 8 samples of one byte: 8 bits a pixel.
  struct Case {
    const char* n;
    int32_t components, bits;
  } cases[] = {
      {"1", 1, 8},
      {"3", 4, 2},   // 8 bits do not share among 3: a fourth component, alpha, is taken
      {"9", 0, -1},  // nor among 9 or 10: no layout
      {"2147483647", 0, -1},
      {"99999999999", 0, -1},  // saturates to the int range's end
      {"-5", 1, 8},            // no count: the device space the size suggests
  };
  for (const Case& c : cases) {
    C_PDF_Document document;
    ASSERT_NO_THROW(document.Open(
        folio::test::WriteTempFile("jpx-icc-n.pdf", folio::test::JpxWithIccComponents(c.n)).c_str(), nullptr));
    C_PDF_PageNode* node = document.GetPageWithResources(1, false);
    ASSERT_TRUE(node && node->resources) << c.n;
    auto* record = static_cast<C_PDF_ImageRecord*>(node->resources->Lookup("Im0", 0, 1, 1));
    ASSERT_NE(record, nullptr) << c.n;
    LoadImageData(record);
    EXPECT_EQ(record->dataLength, 64) << c.n;
    EXPECT_EQ(record->dataComponents, c.components) << c.n;
    if (c.components) {
      EXPECT_EQ(record->bitsPerComponent, c.bits) << c.n;
    }
    document.Close();
    FreeDecodeScratch();
  }
}
