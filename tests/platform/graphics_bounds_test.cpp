// The drawing layer's bounds on hostile paths: curve flattening by size and by budget, fills of
// many points scanned without smoothing, hairlines stroked in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/graphics/bezier.h"
#include "platform/graphics/clip_geometry.h"
#include "platform/graphics/graphics.h"

using namespace folio::platform;

namespace {

constexpr Argb kWhite = 0xFFFFFFFF;
constexpr Argb kBlack = 0xFF000000;

// `count` curves in one figure, each bulging `size` units from a chord of the same length.
Path Curves(int count, float size) {
  Path p;
  PointF at{0, 0};
  for (int i = 0; i < count; ++i) {
    const PointF end{at.x + size, at.y};
    p.AddBezier(at, {at.x, at.y + size}, {end.x, end.y + size}, end);
    at = end;
  }
  return p;
}

}  // namespace

// A curve gets no more pieces than its size over the flatness asks for, up to 1,024.
TEST(GraphicsBounds, CurvePiecesGrowWithTheCurve) {
  struct Case {
    double size, flatness;
    size_t most;
  } cases[] = {
      {0.1, 0.25, 1},     // shorter than the flatness: its chord
      {1.0, 0.25, 16},    // control polygon 3 long: 12 flatness lengths
      {100.0, 0.25, 1024},
      {1e6, 0.25, 1024},  // the depth limit still holds
      {1e6, 0.0, 1024},
  };
  for (const Case& c : cases) {
    std::vector<PointD> out;
    FlattenCubic({0, 0}, {0, c.size}, {c.size, c.size}, {c.size, 0}, c.flatness, out);
    EXPECT_LE(out.size(), c.most) << c.size << " at " << c.flatness;
    EXPECT_GE(out.size(), 1u);
    EXPECT_EQ(out.back().x, c.size);
  }
  // A large curve still comes out within the flatness: its middle point is on the polyline.
  std::vector<PointD> out;
  FlattenCubic({0, 0}, {0, 100}, {100, 100}, {100, 0}, 0.25, out);
  bool middle = false;
  for (const PointD& p : out) middle = middle || (std::fabs(p.x - 50) < 1e-9 && std::fabs(p.y - 75) < 1e-9);
  EXPECT_TRUE(middle);
}

// Once a path's point budget is spent, each further curve becomes one line; the budget given is
// what the pieces took.
TEST(GraphicsBounds, FlatteningStopsAtItsPointBudget) {
  const Path one = [] {
    Path p = Curves(1, 1e5f);
    p.Flatten(0.25f);
    return p;
  }();
  const int64_t perCurve = one.PointCount() - 1;
  ASSERT_GT(perCurve, 100);
  struct Case {
    int64_t budget;
    int curves;
    int64_t points;  // after flattening, the start point included
  } cases[] = {
      {perCurve * 3, 3, 1 + 3 * perCurve},          // exactly spent by the last curve
      {perCurve * 3, 5, 1 + 3 * perCurve + 2},      // past it: two chords
      {perCurve * 2 + 1, 5, 1 + 3 * perCurve + 2},  // one point left still flattens a whole curve
      {perCurve * 2, 5, 1 + 2 * perCurve + 3},
      {0, 4, 1 + 4},
  };
  for (const Case& c : cases) {
    Path p = Curves(c.curves, 1e5f);
    int64_t budget = c.budget;
    p.Flatten(0.25f, &budget);
    EXPECT_EQ(p.PointCount(), c.points) << c.budget << " " << c.curves;
    EXPECT_EQ(p.Points().back().x, 1e5f * c.curves);
  }
  // Clip paths take their curves' points from a budget the same way.
  for (const Case& c : cases) {
    int64_t budget = c.budget;
    const clip::Shape s = clip::Shape::FromPath(Curves(c.curves, 1e5f), {}, &budget);
    EXPECT_EQ(static_cast<int64_t>(s.points.size()), c.points) << c.budget << " " << c.curves;
  }
}

// A fill of more points than Cairo smooths covers the pixels whose centres it holds, under the
// clip in place; a small fill of the same outline is smoothed.
TEST(GraphicsBounds, FillsOfManyPointsAreScanned) {
  for (int points : {Graphics::kMaxSmoothFillPoints - 1, Graphics::kMaxSmoothFillPoints + 1}) {
    auto s = Surface::CreateImage(64, 64);
    s->PatBltWhiteness(0, 0, 64, 64);
    Graphics g(*s);
    g.SetSmoothingMode(SmoothingMode::kHighQuality);
    g.IntersectClip(RectF{0, 0, 48, 64});
    Path circle(FillMode::kWinding);
    for (int i = 0; i + 1 < points; ++i) {
      const double a = 2 * M_PI * i / (points - 1), b = 2 * M_PI * (i + 1) / (points - 1);
      circle.AddLine({float(32 + 20 * std::cos(a)), float(32 + 20 * std::sin(a))},
                     {float(32 + 20 * std::cos(b)), float(32 + 20 * std::sin(b))});
    }
    circle.CloseFigure();
    g.FillPath(SolidBrush(kBlack), circle);
    EXPECT_EQ(s->Pixel(32, 32), kBlack) << points;
    EXPECT_EQ(s->Pixel(50, 32), kWhite) << points;  // inside the circle, outside the clip
    EXPECT_EQ(s->Pixel(5, 5), kWhite) << points;
    int partial = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) partial += s->Pixel(x, y) != kWhite && s->Pixel(x, y) != kBlack;
    if (points > Graphics::kMaxSmoothFillPoints) {
      EXPECT_EQ(partial, 0);
    } else {
      EXPECT_GT(partial, 0);
    }
  }
}

// A hairline of more segments than one piece draws the same line: the figure cut between pieces
// still closes back to its start.
TEST(GraphicsBounds, LongHairlinesDrawWhole) {
  for (int segments : {Graphics::kHairlinePieceSegments - 1, Graphics::kHairlinePieceSegments * 3 + 5}) {
    auto s = Surface::CreateImage(64, 64);
    s->PatBltWhiteness(0, 0, 64, 64);
    Graphics g(*s);
    Path zigzag;
    for (int i = 0; i < segments; ++i)
      zigzag.AddLine({float(4 + 56.0 * i / segments), i % 2 ? 10.0f : 20.0f},
                     {float(4 + 56.0 * (i + 1) / segments), i % 2 ? 20.0f : 10.0f});
    zigzag.CloseFigure();  // back along y = 10 or 20 to the start
    g.DrawPath(Pen(kBlack, 0.0f), zigzag);
    int closing = 0;
    for (int x = 10; x < 54; ++x) closing += s->Pixel(x, 10) != kWhite || s->Pixel(x, 20) != kWhite;
    EXPECT_EQ(closing, 44) << segments;
    EXPECT_EQ(s->Pixel(32, 40), kWhite);
  }
}

// A shape's scan computes at most its budget of edge crossings: the rows past it are left out of
// the shape (so out of the clip), and the scan ends there.
TEST(GraphicsBounds, ScansStopAtTheirCrossingBudget) {
  // A parallelogram over rows 0 to 99: two edges cross every row.
  Path p(FillMode::kWinding);
  p.AddLine({0, 0}, {40, 0});
  p.AddLine({40, 0}, {50, 100});
  p.AddLine({50, 100}, {10, 100});
  p.CloseFigure();
  struct Case {
    int64_t budget;
    int32_t rows;
  } cases[] = {{clip::kMaxScanCrossings, 100}, {200, 100}, {199, 99}, {61, 30}, {60, 30}, {2, 1}, {1, 0}, {0, 0}};
  for (const Case& c : cases) {
    clip::Shape shape = clip::Shape::FromPath(p, {});
    ASSERT_FALSE(shape.isRect);
    shape.scanCrossings = c.budget;
    clip::Geometry g;
    g.Intersect(std::move(shape));
    int32_t last = 0;
    for (const Rect& r : g.Scans().Rects()) last = std::max(last, r.y + r.height);
    EXPECT_EQ(last, c.rows) << c.budget;
  }
}
