#pragma once
// Pictures the writers embed: a page rendered to a surface or a sampled image, cut, turned and
// encoded as JPEG in memory. Pixels are kept top-down as the bytes blue, green, red and one unused
// byte, the layout both the surfaces and the sampled images use, so a capture is a row copy.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace folio::platform {

class Surface;

class Image {
 public:
  Image() = default;  // empty: 0 x 0
  // The surface's pixels as they stand (an opaque page: alpha is dropped). Empty without pixels.
  static Image FromSurface(Surface& surface);
  // `height` rows of `stride` bytes, each `width` pixels of blue, green, red, alpha (straight alpha);
  // bytes past `width` in a row are padding. Alpha is composed over white, the paper the picture
  // stands on: what shows through a transparent part is the page. Empty when a side is 0 or below or
  // the rows do not fit `size` bytes.
  static Image FromPixels(const uint8_t* pixels, size_t size, int width, int height, size_t stride);
  // An image of `width` x `height` pixels of one colour (0x00RRGGBB); for tests and fills.
  static Image Filled(int width, int height, uint32_t rgb);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ <= 0 || height_ <= 0; }
  // 0x00RRGGBB of one pixel; 0 outside the image.
  uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, uint32_t rgb);
  const uint8_t* Row(int y) const { return pixels_.data() + size_t(y) * size_t(width_) * 4; }

  // Keeps columns [left, right) and rows [top, bottom), each cut to the image; an empty rectangle
  // leaves an empty image.
  void Crop(int left, int top, int right, int bottom);
  // Turns the picture a quarter counter-clockwise (270 degrees clockwise): the top edge becomes the
  // left edge and width and height change places.
  void Rotate270();
  // Turns the picture upside down (the row order reversed).
  void FlipVertically();

  // The picture as a baseline JPEG file at `quality` (1 to 100). Empty when the image is empty or
  // the encoder fails; a failing encoder never ends the process.
  std::vector<uint8_t> EncodeJpeg(int quality) const;

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;  // width x height x 4 bytes, rows top-down
};

}  // namespace folio::platform
