#include "platform/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "jpeg_tools.h"
#include "platform/graphics/surface.h"

using folio::platform::Image;
using namespace folio::test;

namespace {

// A picture whose every pixel tells where it stands: red from x, green from y, blue from both.
Image Gradient(int w, int h) {
  Image image = Image::Filled(w, h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.SetPixel(x, y, uint32_t(x * 255 / (w - 1)) << 16 | uint32_t(y * 255 / (h - 1)) << 8 | uint32_t((x + y) % 256));
  return image;
}

}  // namespace

TEST(Image, CaptureOfSampledPixelsTakesTheWidthAndComposesAlphaOverWhite) {
  // Two rows of 3 pixels, padded to 8 pixels a row as the sampled images are.
  const size_t stride = 8 * 4;
  std::vector<uint8_t> pixels(2 * stride + 1, 0xEE);
  auto set = [&](int x, int y, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    uint8_t* p = pixels.data() + size_t(y) * stride + size_t(x) * 4;
    p[0] = b, p[1] = g, p[2] = r, p[3] = a;
  };
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) set(x, y, uint8_t(10 * x), uint8_t(20 * y), 200, 255);
  set(1, 1, 0, 0, 0, 0);            // transparent: the white paper, whatever colour lies under it
  set(2, 1, 200, 100, 50, 128);     // half: half the colour over white
  const Image image = Image::FromPixels(pixels.data(), pixels.size(), 3, 2, stride);
  ASSERT_EQ(image.Width(), 3);
  ASSERT_EQ(image.Height(), 2);
  EXPECT_EQ(image.Pixel(0, 0), 0xC80000u);
  EXPECT_EQ(image.Pixel(2, 0), 0xC80014u);
  EXPECT_EQ(image.Pixel(0, 1), 0xC81400u);
  EXPECT_EQ(image.Pixel(1, 1), 0xFFFFFFu);
  EXPECT_EQ(image.Pixel(2, 1), uint32_t(152) << 16 | 177u << 8 | 227u);

  // Rows that the buffer cannot hold, and sides of 0, give an empty image.
  EXPECT_TRUE(Image::FromPixels(pixels.data(), stride + 11, 3, 2, stride).Empty());
  EXPECT_FALSE(Image::FromPixels(pixels.data(), stride + 12, 3, 2, stride).Empty());
  EXPECT_TRUE(Image::FromPixels(pixels.data(), pixels.size(), 0, 2, stride).Empty());
  EXPECT_TRUE(Image::FromPixels(pixels.data(), pixels.size(), 9, 2, stride).Empty());
}

TEST(Image, CaptureOfASurfaceTakesItsPixels) {
  auto surface = folio::platform::Surface::CreateImage(5, 4);
  ASSERT_TRUE(surface);
  surface->PatBltWhiteness(0, 0, 5, 2);
  const Image image = Image::FromSurface(*surface);
  ASSERT_EQ(image.Width(), 5);
  ASSERT_EQ(image.Height(), 4);
  EXPECT_EQ(image.Pixel(4, 1), 0xFFFFFFu);
  EXPECT_EQ(image.Pixel(4, 2), 0u);
}

TEST(Image, CropIsClampedAndRightAndBottomAreExclusive) {
  struct Case {
    int left, top, right, bottom;
    int width, height, firstX, firstY;  // size, and where the new top-left pixel came from
  };
  const std::vector<Case> cases = {
      {2, 1, 7, 4, 5, 3, 2, 1},       // inside
      {-3, -2, 4, 3, 4, 3, 0, 0},     // before the edges
      {45, 0, 10, 6, 0, 0, 0, 0},     // a left cut past the bitmap: nothing left
      {3, 2, 100, 100, 7, 4, 3, 2},   // past the right and bottom
      {0, 0, 10, 6, 10, 6, 0, 0},     // the whole picture
      {4, 4, 4, 6, 0, 0, 0, 0},       // no width
  };
  for (const Case& c : cases) {
    Image image = Gradient(10, 6);
    const uint32_t corner = image.Pixel(c.firstX, c.firstY);
    image.Crop(c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(image.Width(), c.width) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
    EXPECT_EQ(image.Height(), c.height) << c.left << "," << c.top;
    if (c.width > 0) {
      EXPECT_EQ(image.Pixel(0, 0), corner);
    } else {
      EXPECT_TRUE(image.Empty());
      EXPECT_TRUE(image.EncodeJpeg(100).empty());
    }
  }
}

TEST(Image, RotateIsAnExactQuarterTurnCounterClockwiseAndFlipReversesTheRows) {
  const Image source = Gradient(7, 4);
  Image turned = source;
  turned.Rotate270();
  ASSERT_EQ(turned.Width(), 4);
  ASSERT_EQ(turned.Height(), 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 4; ++x) ASSERT_EQ(turned.Pixel(x, y), source.Pixel(7 - 1 - y, x)) << x << "," << y;
  Image flipped = source;
  flipped.FlipVertically();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 7; ++x) ASSERT_EQ(flipped.Pixel(x, y), source.Pixel(x, 3 - y));
}

// Oracle: the libjpeg-turbo tools. The source is encoded at quality 100 and turned by jpegtran; our
// turned picture, encoded the same way, decodes to nearly the same pixels.
TEST(Image, RotateAndFlipMatchJpegtranOracle) {
  if (!HaveTool("jpegtran") || !HaveTool("djpeg")) GTEST_SKIP() << "jpegtran and djpeg are not installed";
  // Sides of whole 16-pixel blocks, which jpegtran turns without trimming.
  const Image source = Gradient(64, 32);
  const std::vector<uint8_t> encoded = source.EncodeJpeg(100);
  ASSERT_FALSE(encoded.empty());
  struct Case {
    const char* transform;
    void (Image::*turn)();
  };
  for (const Case& c : {Case{"-rotate 270", &Image::Rotate270}, Case{"-flip vertical", &Image::FlipVertically}}) {
    Image ours = source;
    (ours.*c.turn)();
    const DecodedPicture expected = DecodeJpeg(encoded, c.transform);
    const DecodedPicture actual = DecodeJpeg(ours.EncodeJpeg(100));
    ASSERT_FALSE(expected.Empty()) << c.transform;
    EXPECT_EQ(actual.width, expected.width) << c.transform;
    EXPECT_EQ(actual.height, expected.height) << c.transform;
    EXPECT_LE(LargestDifference(actual, expected), 24) << c.transform;
  }
}

TEST(Image, JpegAtQuality100DecodesToThePicture) {
  if (!HaveTool("djpeg")) GTEST_SKIP() << "djpeg is not installed";
  const Image source = Gradient(33, 17);  // sides of no whole block
  const DecodedPicture decoded = DecodeJpeg(source.EncodeJpeg(100));
  ASSERT_EQ(decoded.width, 33);
  ASSERT_EQ(decoded.height, 17);
  int largest = 0;
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 33; ++x) {
      const uint32_t v = source.Pixel(x, y);
      const uint8_t* p = decoded.At(x, y);
      largest = std::max({largest, std::abs(int(p[0]) - int(v >> 16 & 255)), std::abs(int(p[1]) - int(v >> 8 & 255)),
                          std::abs(int(p[2]) - int(v & 255))});
    }
  EXPECT_LE(largest, 40);  // chroma is subsampled; a gradient keeps close
}

TEST(Image, AnEncoderErrorGivesNoDataAndKeepsTheProcess) {
  // Wider than a JPEG frame can be: libjpeg reports an error, which comes back as no data.
  EXPECT_TRUE(Image::Filled(70000, 1, 0x808080).EncodeJpeg(100).empty());
  EXPECT_TRUE(Image().EncodeJpeg(100).empty());
  EXPECT_FALSE(Image::Filled(8, 8, 0x808080).EncodeJpeg(100).empty());
}
