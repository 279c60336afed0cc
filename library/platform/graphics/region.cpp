/*
 * Keeps a region's shapes in the space they were set in and maps them to another matrix's space
 * only when scans or a clip are asked for there.
 */
#include "platform/graphics/region.h"

namespace folio::platform {

void Region::Intersect(const RectF& rect) {
  geometry_.Intersect(clip::Shape::FromRect(rect, clip::Affine::From(space_)));
}

RectF Region::GetBounds() const { return clip::BoundsThrough(geometry_, space_); }

clip::Geometry Region::GeometryIn(const Matrix& target) const {
  if (target == space_ || geometry_.IsInfinite()) return geometry_;
  clip::Affine back;
  if (!clip::Affine::From(space_).Inverse(back)) {
    clip::Geometry none;
    none.Intersect(clip::Shape{});
    return none;
  }
  // Goes back to region coordinates first, then on to the target: under space scale 2 and target
  // scale 3, an edge at 20 goes to 10, then 30.
  return geometry_.Mapped(back.Then(clip::Affine::From(target)));
}

std::vector<Rect> Region::GetScans(const Matrix& matrix) const { return GeometryIn(matrix).Scans().Rects(); }

int Region::GetScanCount(const Matrix& matrix) const { return GeometryIn(matrix).Scans().Count(); }

}  // namespace folio::platform
