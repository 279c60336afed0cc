#pragma once
// A region: an area of the plane that the interpreter saves and restores as the clip (q and Q),
// and narrows by rectangles. A new region is infinite; intersections narrow it.
//
// Scans: the region mapped by a matrix to device pixels and cut into y-x banded, coalesced
// rectangles (rows grouped into bands of equal top and bottom; rectangles of a band sorted by x
// and never touching; two bands that meet with the same columns are one). A pixel is inside when
// its centre is (see clip_geometry.h for the exact rule), so an axis-aligned rectangle with
// fractional edges scans as one rectangle. An infinite region scans as the one rectangle
// (-4194304, -4194304, 8388608, 8388608), the extent it also reports as bounds.
#include <vector>

#include "platform/graphics/clip_geometry.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/matrix.h"

namespace folio::platform {

class Graphics;

class Region {
 public:
  Region() = default;  // infinite

  bool IsInfinite() const { return geometry_.IsInfinite(); }
  // Intersects with a rectangle in the region's coordinates; a rectangle without area (width or
  // height 0 or less) leaves the region empty.
  void Intersect(const RectF& rect);
  // The smallest rectangle holding every shape the region was narrowed by (the intersection of
  // their bounds, exact floats); (0, 0, 0, 0) for an empty region.
  RectF GetBounds() const;
  // Device-pixel rectangles of the region after the matrix maps it (see above).
  std::vector<Rect> GetScans(const Matrix& matrix) const;
  int GetScanCount(const Matrix& matrix) const;

 private:
  friend class Graphics;
  Region(clip::Geometry geometry, const Matrix& space) : geometry_(std::move(geometry)), space_(space) {}
  // The geometry expressed in the space the matrix maps to (the same object when the matrices
  // are equal, so a clip read and set back under one transform is unchanged to the bit).
  clip::Geometry GeometryIn(const Matrix& target) const;

  clip::Geometry geometry_;  // in the space that space_ maps the region's coordinates to
  Matrix space_;             // region coordinates -> geometry coordinates
};

}  // namespace folio::platform
