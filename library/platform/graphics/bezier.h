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
// appended is exactly p3). Halving goes no deeper than `maxDepth`, nor deeper than it takes to
// cut the control polygon into pieces of `flatness` length: a piece that short is flat, so a curve
// gets no more pieces than its size asks for, whatever the flatness.
void FlattenCubic(PointD p0, PointD p1, PointD p2, PointD p3, double flatness, std::vector<PointD>& out,
                  int maxDepth = kMaxFlattenDepth);

}  // namespace folio::platform
