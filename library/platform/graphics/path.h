#pragma once
// A path of figures in user space with the point types of the Windows drawing engine: the page
// interpreter reads point counts and types back (vector counters, duplicate starts, shape
// geometry), so the points stored are exactly those the calls below describe.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/graphics/geometry.h"

namespace folio::platform {

// Point types; the low three bits hold the kind, the high bit closes the figure at that point.
enum PathPointType : uint8_t {
  kPathPointStart = 0,
  kPathPointLine = 1,
  kPathPointBezier = 3,
  kPathPointTypeMask = 0x07,
  kPathPointCloseSubpath = 0x80,
};

// Alternate is the even-odd rule, winding the nonzero rule.
enum class FillMode { kAlternate = 0, kWinding = 1 };

class Path {
 public:
  explicit Path(FillMode mode = FillMode::kAlternate) : fillMode_(mode) {}
  // A path made of points and types as they stand (no check; see Walk for how odd ones are read).
  Path(const PointF* points, const uint8_t* types, int count, FillMode mode = FillMode::kAlternate);

  // The next point added begins a new figure; the current figure stays open.
  void StartFigure() { newFigure_ = true; }
  // Adds a line to the current figure. A new figure (after StartFigure, CloseFigure or on an
  // empty path) takes `from` as its start point. In an open figure `from` is joined to the last
  // point by a line, unless it equals that point exactly, in which case it is not stored again:
  // successive AddLine calls from the current point store one point each.
  void AddLine(PointF from, PointF to);
  // Adds a cubic Bezier curve: `p0` is handled like AddLine's `from`, then the two control
  // points and the end point are stored as Bezier points.
  void AddBezier(PointF p0, PointF p1, PointF p2, PointF p3);
  // Marks the path's last point as closing its figure (nothing when the path is empty or the
  // mark is already there); the next point added begins a new figure. A figure that was started
  // but got no point does not count: the mark goes to the last point stored.
  void CloseFigure();
  // Empties the path and sets the fill mode back to alternate, as the engine's reset does.
  void Reset();

  FillMode GetFillMode() const { return fillMode_; }
  void SetFillMode(FillMode mode) { fillMode_ = mode; }

  int PointCount() const { return static_cast<int>(points_.size()); }
  const std::vector<PointF>& Points() const { return points_; }
  const std::vector<uint8_t>& Types() const { return types_; }

  // Replaces every Bezier curve by line points, in place. The rule is fixed, since the point
  // counts it yields are counted by the interpreter:
  //   - a curve P0 (the point before it), P1, P2, P3 is flat when both control points lie within
  //     `flatness` (Euclidean distance, path units) of the chord segment P0-P3; the curve then
  //     lies within `flatness` of the chord, since it stays inside the control points' hull;
  //   - a curve that is not flat is halved at t = 0.5 (de Casteljau) and each half is tested
  //     again, the first half first; halving stops at depth 10 (at most 1,024 lines a curve), so
  //     a flatness of 0 or a huge curve cannot run away, and at the depth that cuts the control
  //     polygon into pieces no longer than the flatness (a curve's lines grow with its size);
  //   - each flat piece stores its end point as a line point; the curve's own end point is stored
  //     exactly as it was, with its close mark.
  // Arithmetic is in double precision from the float points; stored points are rounded to float.
  // Start and line points, and curves whose three points are not all Bezier points (read as
  // lines, see Walk), are kept with their types unchanged.
  // With `pointBudget`, the lines made are taken from it, and once it is spent each further curve
  // becomes the one line to its end point.
  void Flatten(float flatness, int64_t* pointBudget = nullptr);

  // Reads the path as drawing commands, calling on `sink`:
  //   MoveTo(PointF), LineTo(PointF), CurveTo(PointF, PointF, PointF), Close().
  // Points are read the forgiving way, so any point and type arrays make a drawable path: a
  // start point (or the first point, or the point after a close mark) moves; a Bezier point
  // followed by two more Bezier points makes a curve, any other point a line; a close mark on
  // the end of a segment closes the figure after it.
  template <typename Sink>
  void Walk(Sink& sink) const;

 private:
  bool NeedsNewFigure() const { return newFigure_ || points_.empty(); }
  void Append(PointF p, uint8_t type) {
    points_.push_back(p);
    types_.push_back(type);
  }
  void BeginSegment(PointF from);

  std::vector<PointF> points_;
  std::vector<uint8_t> types_;
  FillMode fillMode_;
  bool newFigure_ = true;
};

template <typename Sink>
void Path::Walk(Sink& sink) const {
  const size_t n = points_.size();
  bool needMove = true;
  for (size_t i = 0; i < n;) {
    const uint8_t kind = types_[i] & kPathPointTypeMask;
    size_t last = i;
    if (needMove || kind == kPathPointStart) {
      sink.MoveTo(points_[i]);
      needMove = false;
    } else if (kind == kPathPointBezier && i + 2 < n && (types_[i + 1] & kPathPointTypeMask) == kPathPointBezier &&
               (types_[i + 2] & kPathPointTypeMask) == kPathPointBezier) {
      sink.CurveTo(points_[i], points_[i + 1], points_[i + 2]);
      last = i + 2;
    } else {
      sink.LineTo(points_[i]);
    }
    if (types_[last] & kPathPointCloseSubpath) {
      sink.Close();
      needMove = true;
    }
    i = last + 1;
  }
}

}  // namespace folio::platform
