#pragma once
// Pens and solid brushes. A pen's width is in world units: the world transform maps it, so a
// skewed or unevenly scaled transform draws an uneven line. Width 0 is a hairline one device
// pixel wide whatever the transform. Strokes are always solid (no dashes).
#include "platform/graphics/geometry.h"

namespace folio::platform {

// Applied to both ends of every line.
enum class LineCap { kFlat = 0, kSquare = 1, kRound = 2 };
enum class LineJoin { kMiter = 0, kBevel = 1, kRound = 2 };

class Pen {
 public:
  Pen(Argb color, float width) : color_(color), width_(width) {}

  Argb Color() const { return color_; }
  float Width() const { return width_; }
  bool IsHairline() const { return !(width_ > 0.0f); }  // 0, negative or NaN
  // Longest miter, as a multiple of the line width, before a miter join is bevelled. 10 at first.
  float MiterLimit() const { return miterLimit_; }
  void SetMiterLimit(float limit) { miterLimit_ = limit < 1.0f ? 1.0f : limit; }
  LineCap Cap() const { return cap_; }
  void SetLineCap(LineCap cap) { cap_ = cap; }
  LineJoin Join() const { return join_; }
  void SetLineJoin(LineJoin join) { join_ = join; }

 private:
  Argb color_;
  float width_;
  float miterLimit_ = 10.0f;
  LineCap cap_ = LineCap::kFlat;
  LineJoin join_ = LineJoin::kMiter;
};

class SolidBrush {
 public:
  explicit SolidBrush(Argb color) : color_(color) {}
  Argb Color() const { return color_; }

 private:
  Argb color_;
};

}  // namespace folio::platform
