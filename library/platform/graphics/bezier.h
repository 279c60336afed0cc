#pragma once
// Cubic Bezier flattening shared by the path (user units) and the clip model (device pixels).
// The rule is the one Path::Flatten documents.
#include <vector>

namespace folio::platform {

struct PointD {
  double x = 0.0;
  double y = 0.0;
};

constexpr int kMaxFlattenDepth = 10;

// Appends the end points of the flat pieces of the curve p0..p3 (not p0 itself; the last one
// appended is exactly p3).
void FlattenCubic(PointD p0, PointD p1, PointD p2, PointD p3, double flatness, std::vector<PointD>& out);

}  // namespace folio::platform
