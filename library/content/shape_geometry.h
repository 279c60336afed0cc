#pragma once
// Small routines on points, segments and polygons in the page frame (points, 32-bit floats) with
// explicit tolerances (doubles). The shape recorder clips, joins holes and tests opaque areas with
// them; the exact bounds (strict or inclusive) matter to its results, so they are stated here.
#include <cstdint>

#include "platform/graphics/geometry.h"

using ShapePoint = folio::platform::PointF;

// The foot F of the perpendicular from P onto the line through A and B. False when A-B is shorter
// than t (F untouched); otherwise F is written and the result says whether F lies in the bounding
// box of A-B widened by t on every side (bounds inclusive).
bool FootOnSegment(ShapePoint& foot, ShapePoint p, ShapePoint a, ShapePoint b, double t);

// Whether the segments A-B and C-D meet: false when the absolute determinant of their lines is
// below t squared (parallel or degenerate); otherwise the lines' intersection X must lie in the
// bounding boxes of both segments widened by t (inclusive). X is written only on success.
bool IntersectSegments(ShapePoint a, ShapePoint b, ShapePoint c, ShapePoint d, double t, ShapePoint* x);

// Whether one of the n points lies closer than r (Euclidean) to P.
bool IsNearAnyPoint(const ShapePoint* points, int32_t n, ShapePoint p, double r);

// Whether P lies closer than r to the segment A-B (its foot within the segment widened by r).
bool IsNearSegment(ShapePoint p, ShapePoint a, ShapePoint b, double r);

// Where P lies against the polygon of n vertices (closed implicitly): 10 + i when vertex i is the
// first vertex within t of P in both x and y; 2 on an edge; 1 inside; 0 outside. The verdict comes
// from the sum of the turns seen from P between successive vertices; the turn from the last vertex
// back to the first is neither summed nor tested as an edge, so a point on that closing edge sums
// to 180 degrees and counts as outside.
int32_t PointInPolygon(const ShapePoint* polygon, int32_t n, ShapePoint p, double t);
