#pragma once
// Small value types of the drawing layer: float points and rectangles in user space, integer
// rectangles in device pixels, and 32-bit colours as 0xAARRGGBB.
#include <cstdint>

namespace folio::platform {

struct PointF {
  float x = 0.0f;
  float y = 0.0f;
  bool operator==(const PointF&) const = default;
};

// x, y is the top-left corner when width and height are positive.
struct RectF {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  bool operator==(const RectF&) const = default;
};

// A rectangle of whole device pixels: columns x .. x + width - 1, rows y .. y + height - 1.
struct Rect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const Rect&) const = default;
};

// Colours are straight (not premultiplied) alpha, red, green, blue from the high byte down.
using Argb = uint32_t;
constexpr Argb MakeArgb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return (Argb{a} << 24) | (Argb{r} << 16) | (Argb{g} << 8) | Argb{b};
}

}  // namespace folio::platform
