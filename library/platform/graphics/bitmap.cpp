/*
 * Keeps 32-bit straight-alpha pixels, in a caller's buffer or its own, and converts them into a
 * premultiplied cairo surface on demand. Pixel reads, writes and the conversion all find their
 * rows through one function, which applies the flip. Changes made here drop the cached surface, so
 * the next request rebuilds it.
 */
#include "platform/graphics/bitmap.h"

#include <cairo.h>

#include <cstring>

namespace folio::platform {

namespace {

constexpr int kMaxSide = 32767;  // the largest image surface the rasteriser takes

bool SizeFits(int width, int height) { return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide; }

uint32_t Load(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void Store(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Adding 127 before dividing rounds to nearest: channel 100 at alpha 128 gives 12927 / 255 = 50. A
// channel never ends up above its alpha.
uint32_t Premultiply(uint32_t argb) {
  const uint32_t a = argb >> 24;
  if (a == 255) return argb;
  if (a == 0) return 0;
  auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (scale((argb >> 16) & 0xFF) << 16) | (scale((argb >> 8) & 0xFF) << 8) | scale(argb & 0xFF);
}

}  // namespace

Bitmap::Bitmap(int width, int height, int stride, uint8_t* pixels) {
  // Returning before any field is set leaves the pixel pointer null, which is what marks the
  // bitmap invalid. A negative stride fails here too.
  if (pixels == nullptr || !SizeFits(width, height) || stride / 4 < width) return;
  width_ = width;
  height_ = height;
  stride_ = stride;
  pixels_ = pixels;
}

Bitmap::Bitmap(int width, int height) {
  if (!SizeFits(width, height)) return;
  owned_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  width_ = width;
  height_ = height;
  stride_ = width * 4;
  pixels_ = owned_.data();
}

Bitmap::~Bitmap() { Changed(); }

// Does no range check, so callers pass 0 to height - 1. Flipped, row 0 of 10 is stored row 9.
uint8_t* Bitmap::Row(int y) const {
  const int stored = flipped_ ? height_ - 1 - y : y;
  return pixels_ + static_cast<size_t>(stored) * static_cast<size_t>(stride_);
}

Argb Bitmap::GetPixel(int x, int y) const {
  if (!IsValid() || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return Load(Row(y) + static_cast<size_t>(x) * 4);
}

void Bitmap::SetPixel(int x, int y, Argb color) {
  if (!IsValid() || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Store(Row(y) + static_cast<size_t>(x) * 4, color);
  Changed();
}

void Bitmap::FlipVertically() {
  flipped_ = !flipped_;
  Changed();
}

void Bitmap::Changed() {
  if (premultiplied_ != nullptr) cairo_surface_destroy(premultiplied_);
  premultiplied_ = nullptr;
}

// The bitmap keeps ownership: the pointer is good only until the next change.
_cairo_surface* Bitmap::Premultiplied() const {
  if (!IsValid()) return nullptr;
  if (premultiplied_ != nullptr) return premultiplied_;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    // Cairo reports failure through an error surface, not null. Nothing is cached, so a later call
    // tries again.
    cairo_surface_destroy(s);
    return nullptr;
  }
  uint8_t* out = cairo_image_surface_get_data(s);
  // Cairo chooses its own stride, which need not match the bitmap's.
  const int outStride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height_; ++y) {
    const uint8_t* in = Row(y);
    auto* row = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * static_cast<size_t>(outStride));
    for (int x = 0; x < width_; ++x) row[x] = Premultiply(Load(in + static_cast<size_t>(x) * 4));
  }
  cairo_surface_mark_dirty(s);
  premultiplied_ = s;
  return s;
}

}  // namespace folio::platform
