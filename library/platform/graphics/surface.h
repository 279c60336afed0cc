#pragma once
// What a Graphics draws on: a 32-bit image in memory (page pictures, glyph bitmaps) or a surface
// with no pixels at all, for a rendering that only needs geometry (the analysis pass). On the
// latter every geometry call of Graphics answers as on an image, and drawing costs nothing.
//
// Pixel frame: pixel (x, y) is the square [x, x + 1) x [y, y + 1) of device space, so its centre
// is (x + 0.5, y + 0.5). (The Windows engine's default puts pixel centres on whole coordinates;
// drawn pictures are therefore half a pixel apart from it. Clip scans use this same frame.)
#include <cstdint>
#include <memory>

struct _cairo_surface;

namespace folio::platform {

class Surface {
 public:
  // An image of width x height pixels, transparent black at first. Null when a side is outside
  // 1 to 32,767 or the memory cannot be had.
  static std::unique_ptr<Surface> CreateImage(int width, int height);
  static std::unique_ptr<Surface> CreateGeometryOnly();
  // A coverage image of width x height pixels, one byte each, all 0 at first: drawing on it keeps
  // only the alpha of what is drawn. Graphics::FillCoverage paints it in a colour. Null as for
  // CreateImage.
  static std::unique_ptr<Surface> CreateCoverage(int width, int height);
  // A coverage image of the same size made from an image's pixels: each pixel's luminosity (its
  // colour over black; 0.3 red, 0.59 green, 0.11 blue), or its alpha. Null for an image without
  // pixels or a coverage image.
  static std::unique_ptr<Surface> CoverageOf(Surface& image, bool luminosity);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  bool HasPixels() const { return surface_ != nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Paints the rectangle (cut to the surface) opaque white, whatever the transform or clip of any
  // Graphics on the surface, as the device context's whiteness blit does.
  void PatBltWhiteness(int x, int y, int width, int height);

  // Premultiplied 0xAARRGGBB words (native byte order; a coverage image: one alpha byte a pixel),
  // Stride() bytes per row, top row first; null without pixels. Drawing done so far is in them.
  const uint8_t* Data();
  int Stride() const;
  // One pixel of Data(), as a 0xAARRGGBB word (a coverage pixel: its alpha, black); 0 outside the
  // surface or without pixels.
  uint32_t Pixel(int x, int y);

 private:
  friend class Graphics;
  Surface() = default;
  _cairo_surface* surface_ = nullptr;
  int width_ = 0, height_ = 0;
  bool coverage_ = false;
};

}  // namespace folio::platform
