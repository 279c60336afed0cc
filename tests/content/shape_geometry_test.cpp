#include "content/shape_geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ShapeGeometry, FootOnSegment) {
  struct Case {
    ShapePoint p, a, b;
    double t;
    bool result;
    bool written;
    ShapePoint foot;
  };
  const std::vector<Case> cases = {
      {{5, 5}, {0, 0}, {10, 0}, 0.01, true, true, {5, 0}},
      {{15, 5}, {0, 0}, {10, 0}, 0.01, false, true, {15, 0}},  // beyond the end: written, not on it
      {{10.005f, 3}, {0, 0}, {10, 0}, 0.01, true, true, {10.005f, 0}},  // within the widened box
      {{3, 3}, {0, 0}, {0.005f, 0}, 0.01, false, false, {}},  // a segment shorter than t
      {{0, 0}, {0, 0}, {10, 10}, 0.01, true, true, {0, 0}},
      {{10, 0}, {0, 0}, {10, 10}, 0.01, true, true, {5, 5}},
  };
  for (const Case& c : cases) {
    ShapePoint foot{-77, -77};
    EXPECT_EQ(FootOnSegment(foot, c.p, c.a, c.b, c.t), c.result) << c.p.x << "," << c.p.y;
    if (!c.written) {
      EXPECT_EQ(foot.x, -77);
      continue;
    }
    EXPECT_NEAR(foot.x, c.foot.x, 1e-4);
    EXPECT_NEAR(foot.y, c.foot.y, 1e-4);
  }
}

TEST(ShapeGeometry, IntersectSegments) {
  struct Case {
    ShapePoint a, b, c, d;
    double t;
    bool result;
    ShapePoint x;
  };
  const std::vector<Case> cases = {
      {{0, 0}, {10, 0}, {5, -5}, {5, 5}, 0.005, true, {5, 0}},
      {{0, 0}, {10, 0}, {0, 1}, {10, 1}, 0.005, false, {}},                 // parallel
      {{0, 0}, {10, 0}, {10.004f, -5}, {10.004f, 5}, 0.005, true, {10.004f, 0}},  // within the widened box
      {{0, 0}, {10, 0}, {10.01f, -5}, {10.01f, 5}, 0.005, false, {}},       // just beyond it
      {{0, 0}, {10, 10}, {0, 10}, {10, 0}, 0.005, true, {5, 5}},
      {{0, 0}, {0, 0}, {0, 10}, {10, 0}, 0.005, false, {}},                 // a point is no segment
  };
  for (const Case& c : cases) {
    ShapePoint x{-77, -77};
    EXPECT_EQ(IntersectSegments(c.a, c.b, c.c, c.d, c.t, &x), c.result) << c.c.x;
    if (c.result) {
      EXPECT_NEAR(x.x, c.x.x, 1e-4);
      EXPECT_NEAR(x.y, c.x.y, 1e-4);
    } else {
      EXPECT_EQ(x.x, -77);  // left alone on failure
    }
  }
  EXPECT_TRUE(IntersectSegments({0, 0}, {10, 0}, {5, -5}, {5, 5}, 0.005, nullptr));
}

TEST(ShapeGeometry, NearPointsAndSegments) {
  const ShapePoint points[] = {{0, 0}, {10, 0}};
  EXPECT_TRUE(IsNearAnyPoint(points, 2, {10, 0.5f}, 0.6));
  EXPECT_FALSE(IsNearAnyPoint(points, 2, {10, 0.5f}, 0.5));  // strictly closer
  EXPECT_FALSE(IsNearAnyPoint(points, 0, {0, 0}, 1));
  EXPECT_TRUE(IsNearSegment({5, 0.4f}, {0, 0}, {10, 0}, 0.5));
  EXPECT_FALSE(IsNearSegment({5, 0.6f}, {0, 0}, {10, 0}, 0.5));
  EXPECT_FALSE(IsNearSegment({11, 0}, {0, 0}, {10, 0}, 0.5));  // beyond the end
}

TEST(ShapeGeometry, PointInPolygon) {
  const ShapePoint square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  struct Case {
    ShapePoint p;
    double t;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {{5, 5}, 0.01, 1},
      {{20, 5}, 0.01, 0},
      {{10, 5}, 0.01, 2},          // on an edge
      {{5, 0}, 0.01, 2},
      {{0.005f, 0.005f}, 0.01, 10},  // at vertex 0
      {{10, 10.005f}, 0.01, 12},
      {{9, 9}, 2.0, 12},           // a wide tolerance reaches vertex 2 first
      // The edge back from the last vertex to the first is not tested: a point on it sums to 180
      // degrees and counts as outside.
      {{0, 5}, 0.01, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PointInPolygon(square, 4, c.p, c.t), c.expected) << c.p.x << "," << c.p.y;
  // An L shape: the notch is outside.
  const ShapePoint l[] = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
  EXPECT_EQ(PointInPolygon(l, 6, {2, 8}, 0.01), 1);
  EXPECT_EQ(PointInPolygon(l, 6, {8, 8}, 0.01), 0);
}

}  // namespace
