#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/graphics/matrix.h"
#include "platform/graphics/path.h"

using folio::platform::FillMode;
using folio::platform::Matrix;
using folio::platform::MatrixOrder;
using folio::platform::Path;
using folio::platform::PointF;

namespace {

std::vector<int> TypesOf(const Path& p) { return {p.Types().begin(), p.Types().end()}; }

// A point on the cubic at t, in double precision.
PointF OnCurve(const PointF c[4], double t) {
  const double u = 1 - t;
  const double a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
  return {static_cast<float>(a * c[0].x + b * c[1].x + d * c[2].x + e * c[3].x),
          static_cast<float>(a * c[0].y + b * c[1].y + d * c[2].y + e * c[3].y)};
}

double DistanceToPolyline(PointF p, const std::vector<PointF>& line) {
  double best = 1e300;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const double ax = line[i].x, ay = line[i].y, vx = line[i + 1].x - ax, vy = line[i + 1].y - ay;
    const double len2 = vx * vx + vy * vy;
    double t = len2 > 0 ? ((p.x - ax) * vx + (p.y - ay) * vy) / len2 : 0;
    t = std::fmin(1, std::fmax(0, t));
    best = std::fmin(best, std::hypot(p.x - ax - t * vx, p.y - ay - t * vy));
  }
  return best;
}

}  // namespace

// The point lists that the interpreter's path operators produce: the vector counter and the
// duplicate-start rule of strokes read them.
TEST(GraphicsPath, PointsAndTypesOfFigureBuilding) {
  using Build = void (*)(Path&);
  struct Case {
    const char* name;
    Build build;
    std::vector<int> types;
  } cases[] = {
      {"lines from the current point store one point each",
       [](Path& p) {
         p.StartFigure();
         p.AddLine({0, 0}, {10, 0});
         p.AddLine({10, 0}, {10, 10});
         p.AddLine({10, 10}, {0, 10});
       },
       {0, 1, 1, 1}},
      {"a line from elsewhere is joined to the open figure",
       [](Path& p) {
         p.AddLine({0, 0}, {10, 0});
         p.AddLine({20, 0}, {30, 0});
       },
       {0, 1, 1, 1}},
      {"rectangle: four corners, the last closing",
       [](Path& p) {
         p.StartFigure();
         p.AddLine({0, 0}, {5, 0});
         p.AddLine({5, 0}, {5, 5});
         p.AddLine({5, 5}, {0, 5});
         p.CloseFigure();
       },
       {0, 1, 1, 0x81}},
      {"a started figure that got no point closes nothing", [](Path& p) {
         p.StartFigure();
         p.CloseFigure();
       },
       {}},
      {"a close after an empty start marks the last point stored",
       [](Path& p) {
         p.AddLine({0, 0}, {5, 5});
         p.StartFigure();
         p.CloseFigure();
       },
       {0, 0x81}},
      {"curve continuing a line",
       [](Path& p) {
         p.AddLine({0, 0}, {10, 0});
         p.AddBezier({10, 0}, {15, 0}, {20, 5}, {20, 10});
       },
       {0, 1, 3, 3, 3}},
      // The layer keeps a new figure's start even where it repeats the last point; dropping it
      // is the stroke's own rule.
      {"new figure on the previous end keeps its start",
       [](Path& p) {
         p.AddLine({0, 0}, {10, 0});
         p.StartFigure();
         p.AddLine({10, 0}, {20, 0});
       },
       {0, 1, 0, 1}},
      {"after a close the next line starts a figure",
       [](Path& p) {
         p.AddLine({0, 0}, {10, 0});
         p.CloseFigure();
         p.CloseFigure();
         p.AddLine({10, 0}, {10, 10});
       },
       {0, 0x81, 0, 1}},
  };
  for (const Case& c : cases) {
    Path p;
    c.build(p);
    EXPECT_EQ(TypesOf(p), c.types) << c.name;
    EXPECT_EQ(p.PointCount(), static_cast<int>(c.types.size())) << c.name;
  }
}

// The engine's reset also sets the fill mode back to alternate.
TEST(GraphicsPath, ResetEmptiesAndRestoresAlternate) {
  Path p(FillMode::kWinding);
  p.AddLine({0, 0}, {1, 1});
  p.Reset();
  EXPECT_EQ(p.PointCount(), 0);
  EXPECT_EQ(p.GetFillMode(), FillMode::kAlternate);
  p.AddLine({2, 2}, {3, 3});
  EXPECT_EQ(TypesOf(p), (std::vector<int>{0, 1}));
}

// Flattened point counts feed the converter's vector counter, so they are pinned; and whatever
// the count, the polyline must stay within the flatness of the true curve (the engine documents
// flatness as the largest allowed error).
TEST(GraphicsPath, FlattenCountsAndError) {
  constexpr float k = 55.228475f;  // circle control distance for radius 100
  struct Case {
    const char* name;
    PointF curve[4];
    float flatness;
    int points;  // after flattening, the start point included
  } cases[] = {
      {"quarter circle r100 at 0.3", {{100, 0}, {100, k}, {k, 100}, {0, 100}}, 0.3f, 17},
      {"quarter circle r100 at 1.0", {{100, 0}, {100, k}, {k, 100}, {0, 100}}, 1.0f, 9},
      {"S-curve 100 at 0.3", {{0, 0}, {100, 0}, {0, 100}, {100, 100}}, 0.3f, 27},
      {"S-curve 100 at 1.0", {{0, 0}, {100, 0}, {0, 100}, {100, 100}}, 1.0f, 15},
      {"straight curve", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 0.3f, 2},
      // Collinear controls beyond the ends are not flat: the curve runs past its end points.
      {"overshooting straight curve", {{0, 0}, {30, 0}, {-20, 0}, {10, 0}}, 1.0f, 5},
  };
  for (const Case& c : cases) {
    Path p;
    p.AddBezier(c.curve[0], c.curve[1], c.curve[2], c.curve[3]);
    p.CloseFigure();
    p.Flatten(c.flatness);
    EXPECT_EQ(p.PointCount(), c.points) << c.name;
    const auto& types = p.Types();
    EXPECT_EQ(types.front(), 0) << c.name;
    for (size_t i = 1; i + 1 < types.size(); ++i) EXPECT_EQ(types[i], 1) << c.name;
    EXPECT_EQ(types.back(), 0x81) << c.name;  // the close mark moves to the last line point
    EXPECT_EQ(p.Points().back(), c.curve[3]) << c.name;
    double worst = 0;
    for (int s = 0; s <= 2000; ++s) worst = std::fmax(worst, DistanceToPolyline(OnCurve(c.curve, s / 2000.0), p.Points()));
    EXPECT_LE(worst, c.flatness + 1e-4) << c.name;
  }
}

TEST(GraphicsPath, FlattenLeavesLinesAndOddTypesAlone) {
  const PointF pts[] = {{0, 0}, {5, 0}, {5, 5}, {9, 9}, {1, 2}};
  // A lone Bezier point (not three in a row) is read as a line and kept as it is.
  const uint8_t types[] = {0, 1, 3, 0x81, 0};
  Path p(pts, types, 5);
  p.Flatten(0.3f);
  EXPECT_EQ(TypesOf(p), (std::vector<int>{0, 1, 3, 0x81, 0}));
  EXPECT_EQ(p.Points(), std::vector<PointF>(pts, pts + 5));
}

// Hostile numbers must not make flattening run away: depth is capped at 1,024 lines a curve.
TEST(GraphicsPath, FlattenIsBoundedForExtremeInput) {
  struct Case {
    PointF c[4];
    float flatness;
  } cases[] = {
      {{{0, 0}, {3e30f, 0}, {0, 3e30f}, {1, 1}}, 0.3f},
      {{{0, 0}, {100, 0}, {0, 100}, {100, 100}}, 0.0f},
      {{{0, 0}, {NAN, 0}, {0, INFINITY}, {1, 1}}, 0.3f},
  };
  for (const Case& c : cases) {
    Path p;
    p.AddBezier(c.c[0], c.c[1], c.c[2], c.c[3]);
    p.Flatten(c.flatness);
    EXPECT_LE(p.PointCount(), 1025);
    EXPECT_GE(p.PointCount(), 2);
  }
}

TEST(GraphicsMatrix, PrependActsFirstAppendActsAfter) {
  const Matrix scale(2, 0, 0, 3, 0, 0), shift(1, 0, 0, 1, 10, 20);
  const PointF p{1, 1};
  Matrix pre = shift;
  pre.Multiply(scale, MatrixOrder::kPrepend);  // scale, then shift
  EXPECT_EQ(pre.TransformPoint(p), (PointF{12, 23}));
  Matrix post = shift;
  post.Multiply(scale, MatrixOrder::kAppend);  // shift, then scale
  EXPECT_EQ(post.TransformPoint(p), (PointF{22, 63}));
  EXPECT_EQ(post.TransformVector(p), (PointF{2, 3}));
}

TEST(GraphicsMatrix, ElementsAreFloatsAfterEveryProduct) {
  // 0.1 cannot be held by a float; the product is rounded once from double precision.
  Matrix m(0.1f, 0, 0, 0.1f, 0, 0);
  m.Multiply(Matrix(3, 0, 0, 3, 0, 0));
  EXPECT_EQ(m.M11(), static_cast<float>(static_cast<double>(0.1f) * 3));
  EXPECT_NE(static_cast<double>(m.M11()), 0.3);
}

TEST(GraphicsMatrix, InvertRoundTripsAndRefusesSingular) {
  // The device transform of a page turned by 90 degrees at 64 dpi.
  const float d = 20.0f / 22.5f;
  Matrix m(0, d, d, 0, -d * 5, -d * 7);
  Matrix inv = m;
  ASSERT_TRUE(inv.Invert());
  const PointF back = inv.TransformPoint(m.TransformPoint({123.5f, 456.25f}));
  EXPECT_NEAR(back.x, 123.5f, 1e-3);
  EXPECT_NEAR(back.y, 456.25f, 1e-3);

  Matrix singular(1, 2, 2, 4, 5, 6);
  EXPECT_FALSE(singular.Invert());
  EXPECT_EQ(singular, Matrix(1, 2, 2, 4, 5, 6));
  EXPECT_FALSE(Matrix(INFINITY, 0, 0, 1, 0, 0).IsInvertible());
}
