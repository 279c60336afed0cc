/*
 * Records figures as parallel arrays of points and type bytes, and turns their curves into lines.
 * Adding a segment goes through BeginSegment, which decides whether the start point is stored, and
 * then appends the segment's own points. Flatten rebuilds both arrays, passing each curve to
 * FlattenCubic, which bounds the halving depth before Subdivide recurses.
 */
#include "platform/graphics/path.h"

#include <cmath>

#include "platform/graphics/bezier.h"

namespace folio::platform {

namespace {

// Distance from p to the segment a-b (to a when the segment has no length).
double DistanceToSegment(PointD p, PointD a, PointD b) {
  const double vx = b.x - a.x, vy = b.y - a.y;
  const double wx = p.x - a.x, wy = p.y - a.y;
  const double len2 = vx * vx + vy * vy;
  double t = len2 > 0.0 ? (wx * vx + wy * vy) / len2 : 0.0;
  // Clamping measures a point beyond the chord's end to that end: for the chord (0, 0)-(10, 0) and
  // the point (13, 4), t = 1.3 becomes 1 and the distance is 5, not 4.
  t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
  return std::hypot(wx - t * vx, wy - t * vy);
}

PointD Mid(PointD a, PointD b) { return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

void Subdivide(PointD p0, PointD p1, PointD p2, PointD p3, double flatness, int depth, int maxDepth,
               std::vector<PointD>& out) {
  // A comparison with NaN is false, so non-finite curves count as flat and end at once.
  const bool tooCurved =
      DistanceToSegment(p1, p0, p3) > flatness || DistanceToSegment(p2, p0, p3) > flatness;
  if (!tooCurved || depth >= maxDepth) {
    // Only end points are emitted, so the point where two halves meet is stored once and the
    // caller must already have p0.
    out.push_back(p3);
    return;
  }
  const PointD p01 = Mid(p0, p1), p12 = Mid(p1, p2), p23 = Mid(p2, p3);
  const PointD p012 = Mid(p01, p12), p123 = Mid(p12, p23);
  const PointD m = Mid(p012, p123);
  Subdivide(p0, p01, p012, m, flatness, depth + 1, maxDepth, out);
  Subdivide(m, p123, p23, p3, flatness, depth + 1, maxDepth, out);
}

PointD ToD(PointF p) { return {p.x, p.y}; }

}  // namespace

void FlattenCubic(PointD p0, PointD p1, PointD p2, PointD p3, double flatness, std::vector<PointD>& out,
                  int maxDepth) {
  auto span = [](PointD a, PointD b) { return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y)); };
  const double length = span(p0, p1) + span(p1, p2) + span(p2, p3);
  int depth = 0;
  // A flatness of 0 (or less) asks for every halving, as the flatness test alone would.
  double pieces = flatness > 0.0 ? length / flatness : length > 0.0 ? INFINITY : 0.0;
  // Each halving of the curve halves the pieces: length 10 at flatness 0.25 starts at 40 and falls
  // to 0.625 after 6 steps, so at most 64 lines. An infinite count runs to maxDepth; NaN stops at
  // 0.
  for (; depth < maxDepth && pieces > 1.0; pieces *= 0.5) ++depth;
  Subdivide(p0, p1, p2, p3, flatness, 0, depth, out);
}

// A negative count gives an empty path. The next segment added begins a new figure, whatever the
// last type given.
Path::Path(const PointF* points, const uint8_t* types, int count, FillMode mode)
    : points_(points, points + (count > 0 ? count : 0)),
      types_(types, types + (count > 0 ? count : 0)),
      fillMode_(mode) {}

// After a line from (0, 0) to (5, 0), one starting at (5, 0) adds a single point, while one
// starting at (6, 0) adds two, the first joining the gap.
void Path::BeginSegment(PointF from) {
  if (NeedsNewFigure()) {
    Append(from, kPathPointStart);
    newFigure_ = false;
  } else if (!(points_.back() == from)) {
    Append(from, kPathPointLine);
  }
}

void Path::AddLine(PointF from, PointF to) {
  BeginSegment(from);
  Append(to, kPathPointLine);
}

void Path::AddBezier(PointF p0, PointF p1, PointF p2, PointF p3) {
  BeginSegment(p0);
  Append(p1, kPathPointBezier);
  Append(p2, kPathPointBezier);
  Append(p3, kPathPointBezier);
}

void Path::CloseFigure() {
  if (!types_.empty()) types_.back() |= kPathPointCloseSubpath;
  newFigure_ = true;
}

void Path::Reset() {
  points_.clear();
  types_.clear();
  fillMode_ = FillMode::kAlternate;
  newFigure_ = true;
}

void Path::Flatten(float flatness, int64_t* pointBudget) {
  const size_t n = points_.size();
  std::vector<PointF> points;
  std::vector<uint8_t> types;
  points.reserve(n);
  types.reserve(n);
  std::vector<PointD> pieces;
  for (size_t i = 0; i < n;) {
    // A Bezier point after a close mark is no curve, because Walk reads it as a move.
    const bool curve = i > 0 && !(types_[i - 1] & kPathPointCloseSubpath) && i + 2 < n &&
                       (types_[i] & kPathPointTypeMask) == kPathPointBezier &&
                       (types_[i + 1] & kPathPointTypeMask) == kPathPointBezier &&
                       (types_[i + 2] & kPathPointTypeMask) == kPathPointBezier;
    if (!curve) {
      points.push_back(points_[i]);
      types.push_back(types_[i]);
      ++i;
      continue;
    }
    pieces.clear();
    // Checked before the curve is cut, so the last curve within the budget may take it below zero.
    const bool spent = pointBudget != nullptr && *pointBudget <= 0;
    FlattenCubic(ToD(points_[i - 1]), ToD(points_[i]), ToD(points_[i + 1]), ToD(points_[i + 2]), flatness, pieces,
                 spent ? 0 : kMaxFlattenDepth);
    if (pointBudget != nullptr) *pointBudget -= int64_t(pieces.size());
    // The last piece is left out here because the curve's stored end point, with its close mark,
    // follows the loop: four pieces give three points here and one there.
    for (size_t k = 0; k + 1 < pieces.size(); ++k) {
      points.push_back({static_cast<float>(pieces[k].x), static_cast<float>(pieces[k].y)});
      types.push_back(kPathPointLine);
    }
    points.push_back(points_[i + 2]);
    types.push_back(static_cast<uint8_t>((types_[i + 2] & ~kPathPointTypeMask) | kPathPointLine));
    i += 3;
  }
  points_.swap(points);
  types_.swap(types);
}

}  // namespace folio::platform
