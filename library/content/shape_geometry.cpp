/*
 * Solves small plane-geometry questions in double precision and rounds points to float only on
 * output. Two-by-two line equations give the foot of a perpendicular and the crossing of two
 * segments, and one shared box test then decides whether the point belongs to the segment. The
 * polygon test adds up viewing angles and uses the foot routine to recognise edges. No state is
 * kept between calls.
 */
#include "content/shape_geometry.h"

#include <cmath>

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// Without the widening, a horizontal or vertical segment has a box of no height or width, which a
// rounded result could miss.
bool InWidenedBox(double x, double y, ShapePoint a, ShapePoint b, double t) {
  const double x0 = std::fmin(a.x, b.x) - t, x1 = std::fmax(a.x, b.x) + t;
  const double y0 = std::fmin(a.y, b.y) - t, y1 = std::fmax(a.y, b.y) + t;
  return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

}  // namespace

bool FootOnSegment(ShapePoint& foot, ShapePoint p, ShapePoint a, ShapePoint b, double t) {
  const double x1 = a.x, y1 = a.y, x2 = b.x, y2 = b.y;
  const double dy = y1 - y2, dx = x2 - x1;
  if (dx * dx + dy * dy < t * t) return false;
  // The segment's line dy*x + dx*y = c1 and the perpendicular through P dx*x - dy*y = c2.
  const double c1 = dy * x1 + dx * y1;
  const double c2 = dx * p.x - dy * p.y;
  const double det = -(dy * dy + dx * dx);
  const double x = (c1 * -dy - c2 * dx) / det;
  const double y = (dy * c2 - dx * c1) / det;
  foot = {float(x), float(y)};
  return InWidenedBox(x, y, a, b, t);
}

bool IntersectSegments(ShapePoint a, ShapePoint b, ShapePoint c, ShapePoint d, double t, ShapePoint* x) {
  const double a1 = double(a.y) - b.y, b1 = double(b.x) - a.x, c1 = a1 * a.x + b1 * a.y;
  const double a2 = double(c.y) - d.y, b2 = double(d.x) - c.x, c2 = a2 * c.x + b2 * c.y;
  const double det = a1 * b2 - a2 * b1;
  // The determinant is both lengths times the sine of their angle, so short segments fail too:
  // perpendicular ones of 0.5 and 1 give 0.5, refused at t = 1. The negated comparison also
  // refuses NaN.
  if (!(std::fabs(det) >= t * t)) return false;
  const double ix = (c1 * b2 - c2 * b1) / det;
  const double iy = (a1 * c2 - a2 * c1) / det;
  if (!InWidenedBox(ix, iy, a, b, t) || !InWidenedBox(ix, iy, c, d, t)) return false;
  if (x) *x = {float(ix), float(iy)};
  return true;
}

bool IsNearAnyPoint(const ShapePoint* points, int32_t n, ShapePoint p, double r) {
  for (int32_t i = 0; i < n; ++i)
    if (std::hypot(double(points[i].x) - p.x, double(points[i].y) - p.y) < r) return true;
  return false;
}

bool IsNearSegment(ShapePoint p, ShapePoint a, ShapePoint b, double r) {
  ShapePoint foot;
  // Here r is also the minimum length: a segment shorter than r gives false.
  if (!FootOnSegment(foot, p, a, b, r)) return false;
  return std::hypot(double(foot.x) - p.x, double(foot.y) - p.y) < r;
}

int32_t PointInPolygon(const ShapePoint* polygon, int32_t n, ShapePoint p, double t) {
  double sum = 0.0, previous = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double vx = double(polygon[i].x) - p.x, vy = double(polygon[i].y) - p.y;
    if (std::fmax(std::fabs(vx), std::fabs(vy)) < t) return 10 + i;
    const double angle = std::atan2(vy, vx) * kDegreesPerRadian;
    if (i > 0) {
      double d = angle - previous;
      // Near 180 degrees P lies between the two vertices, but on a long edge one degree can be
      // several points away, so the distance decides.
      if (std::fabs(std::fabs(d) - 180.0) < 1.0 && IsNearSegment(p, polygon[i - 1], polygon[i], t)) return 2;
      // Takes the short way round: from 170 to -170 degrees, d is -340 and becomes 20.
      if (d > 180.0) d -= 360.0;
      if (d < -180.0) d += 360.0;
      sum += d;
    }
    previous = angle;
  }
  // From a square's centre the three summed turns give 270, hence inside; from outside, the sum
  // only cancels the omitted closing turn, at most 180.
  return std::fabs(sum) > 180.0 ? 1 : 0;
}
