/*
 * Owns the pixel memory that drawing lands in: a Cairo image of 32-bit colour, an 8-bit coverage
 * image, or no image at all. The factories return null when Cairo cannot supply the image, and the
 * methods that touch pixels check for the surface without one. Direct access to the bytes follows
 * Cairo's protocol: flush before reading or writing, mark dirty after writing, so that Cairo's
 * drawing and these accesses see each other's results.
 */
#include "platform/graphics/surface.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

namespace folio::platform {

namespace {

cairo_surface_t* CreateCairoImage(cairo_format_t format, int width, int height) {
  if (width < 1 || height < 1 || width > 32767 || height > 32767) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(format, width, height);
  // Cairo reports failure through an error surface rather than a null pointer, so the status must
  // be asked before the surface is used.
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) return s;
  cairo_surface_destroy(s);
  return nullptr;
}

}  // namespace

std::unique_ptr<Surface> Surface::CreateImage(int width, int height) {
  cairo_surface_t* s = CreateCairoImage(CAIRO_FORMAT_ARGB32, width, height);
  if (s == nullptr) return nullptr;
  std::unique_ptr<Surface> surface(new Surface());
  surface->surface_ = s;
  surface->width_ = width;
  surface->height_ = height;
  return surface;
}

std::unique_ptr<Surface> Surface::CreateCoverage(int width, int height) {
  cairo_surface_t* s = CreateCairoImage(CAIRO_FORMAT_A8, width, height);
  if (s == nullptr) return nullptr;
  std::unique_ptr<Surface> surface(new Surface());
  surface->surface_ = s;
  surface->width_ = width;
  surface->height_ = height;
  surface->coverage_ = true;
  return surface;
}

// Makes a mask of the image's size from its alpha or its brightness. A surface without pixels, or
// one that is already coverage, gives null.
std::unique_ptr<Surface> Surface::CoverageOf(Surface& image, bool luminosity) {
  if (image.surface_ == nullptr || image.coverage_) return nullptr;
  std::unique_ptr<Surface> out = CreateCoverage(image.width_, image.height_);
  if (!out) return nullptr;
  const uint8_t* from = image.Data();
  const int fromStride = image.Stride();
  cairo_surface_flush(out->surface_);
  uint8_t* to = cairo_image_surface_get_data(out->surface_);
  const int toStride = out->Stride();
  for (int y = 0; y < image.height_; ++y) {
    const uint8_t* row = from + static_cast<size_t>(y) * static_cast<size_t>(fromStride);
    uint8_t* target = to + static_cast<size_t>(y) * static_cast<size_t>(toStride);
    for (int x = 0; x < image.width_; ++x) {
      uint32_t v;
      // Cairo stores a pixel as a 32-bit word in native byte order, so copying the whole word puts
      // alpha in the top byte on every machine.
      std::memcpy(&v, row + static_cast<size_t>(x) * 4, 4);
      // Premultiplied: the colour channels are already the colour over black.
      target[x] = luminosity ? static_cast<uint8_t>((30 * ((v >> 16) & 0xFF) + 59 * ((v >> 8) & 0xFF) + 11 * (v & 0xFF) + 50) / 100)
                             : static_cast<uint8_t>(v >> 24);
    }
  }
  cairo_surface_mark_dirty(out->surface_);
  return out;
}

std::unique_ptr<Surface> Surface::CreateGeometryOnly() { return std::unique_ptr<Surface>(new Surface()); }

Surface::~Surface() {
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

void Surface::PatBltWhiteness(int x, int y, int width, int height) {
  if (surface_ == nullptr || width <= 0 || height <= 0) return;
  // The rectangle is cut to the surface in 64 bits, since x + width can exceed an int. On a
  // surface 10 wide, x = -5 with width 20 leaves columns 0 to 9.
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{x} + width, width_), y1 = std::min<int64_t>(int64_t{y} + height, height_);
  if (x0 >= x1 || y0 >= y1) return;
  cairo_surface_flush(surface_);
  uint8_t* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  const int64_t bytes = coverage_ ? 1 : 4;
  for (int64_t row = y0; row < y1; ++row) {
    // Bytes of 0xFF are opaque white in a colour image and full coverage in a coverage image, so
    // one fill serves both.
    std::memset(data + row * stride + x0 * bytes, 0xFF, static_cast<size_t>((x1 - x0) * bytes));
  }
  cairo_surface_mark_dirty_rectangle(surface_, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                                     static_cast<int>(y1 - y0));
}

// The pointer belongs to the surface and dies with it. Call again after further drawing, since the
// flush is what brings pending drawing into memory.
const uint8_t* Surface::Data() {
  if (surface_ == nullptr) return nullptr;
  cairo_surface_flush(surface_);
  return cairo_image_surface_get_data(surface_);
}

int Surface::Stride() const { return surface_ == nullptr ? 0 : cairo_image_surface_get_stride(surface_); }

uint32_t Surface::Pixel(int x, int y) {
  if (surface_ == nullptr || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const uint8_t* row = Data() + static_cast<size_t>(y) * static_cast<size_t>(Stride());
  // Coverage is returned in the alpha position, as in a colour pixel: 128 reads as 0x80000000.
  if (coverage_) return uint32_t{row[x]} << 24;
  uint32_t v;
  std::memcpy(&v, row + static_cast<size_t>(x) * 4, 4);
  return v;
}

}  // namespace folio::platform
