#pragma once
// A 32-bit bitmap with straight (not premultiplied) alpha: each pixel a little-endian 0xAARRGGBB
// word, that is the bytes blue, green, red, alpha. It either wraps a caller's buffer, which is
// not copied and must outlive the bitmap, or owns its pixels. The premultiplied copy that drawing
// needs is made at the first draw and kept until the pixels change through SetPixel, a flip or
// Changed().
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/geometry.h"

struct _cairo_surface;

namespace folio::platform {

class Bitmap {
 public:
  // Over `pixels`: `height` rows of `stride` bytes. Width and height must be 1 to 32,767 and
  // stride at least 4 x width; otherwise the bitmap is invalid and draws nothing.
  Bitmap(int width, int height, int stride, uint8_t* pixels);
  // Owning, every pixel 0 (transparent).
  Bitmap(int width, int height);
  ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  bool IsValid() const { return pixels_ != nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Pixels as the bitmap shows them (after flips); outside the bitmap: 0, and nothing is set.
  Argb GetPixel(int x, int y) const;
  void SetPixel(int x, int y, Argb color);
  // Turns the picture upside down. The buffer is not rewritten: rows are read from the bottom.
  void FlipVertically();
  // Tells the bitmap that the caller wrote into its buffer after a draw.
  void Changed();

 private:
  friend class Graphics;
  // The premultiplied image as drawn, in shown orientation; null when invalid or out of memory.
  _cairo_surface* Premultiplied() const;
  uint8_t* Row(int y) const;

  int width_ = 0, height_ = 0, stride_ = 0;
  uint8_t* pixels_ = nullptr;
  std::vector<uint8_t> owned_;
  bool flipped_ = false;
  mutable _cairo_surface* premultiplied_ = nullptr;
};

}  // namespace folio::platform
