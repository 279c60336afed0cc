#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "platform/graphics/graphics.h"

using namespace folio::platform;

namespace {

// Brute-force oracle: the pixels whose centres a polygon holds, by its own winding number.
std::vector<std::vector<bool>> CentreCoverage(const std::vector<PointF>& poly, FillMode mode, int size) {
  std::vector<std::vector<bool>> in(size, std::vector<bool>(size, false));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      int winding = 0;
      for (size_t i = 0; i < poly.size(); ++i) {
        const PointF a = poly[i], b = poly[(i + 1) % poly.size()];
        if ((a.y <= py) != (b.y <= py)) {
          const double t = (py - a.y) / (b.y - a.y);
          if (a.x + t * (b.x - a.x) > px) winding += a.y < b.y ? 1 : -1;
        }
      }
      in[y][x] = mode == FillMode::kWinding ? winding != 0 : (winding & 1) != 0;
    }
  }
  return in;
}

std::vector<std::vector<bool>> Paint(const std::vector<Rect>& rects, int size) {
  std::vector<std::vector<bool>> in(size, std::vector<bool>(size, false));
  for (const Rect& r : rects) {
    for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, size); ++y) {
      for (int x = std::max(r.x, 0); x < std::min(r.x + r.width, size); ++x) {
        in[y][x] = true;
      }
    }
  }
  return in;
}

// y-x banded and coalesced: bands in rising y, rectangles of a band in rising x and apart, and two
// bands that meet never have the same columns.
void ExpectBanded(const std::vector<Rect>& rects, const char* name) {
  std::vector<std::vector<Rect>> bands;
  for (const Rect& r : rects) {
    if (bands.empty() || bands.back()[0].y != r.y) {
      if (!bands.empty()) {
        EXPECT_LE(bands.back()[0].y + bands.back()[0].height, r.y) << name;
      }
      bands.push_back({});
    }
    if (!bands.back().empty()) {
      const Rect& prev = bands.back().back();
      EXPECT_EQ(prev.height, r.height) << name;
      EXPECT_LT(prev.x + prev.width, r.x) << name;
    }
    bands.back().push_back(r);
  }
  for (size_t i = 1; i < bands.size(); ++i) {
    const Rect& a = bands[i - 1][0];
    if (a.y + a.height != bands[i][0].y || bands[i - 1].size() != bands[i].size()) continue;
    bool same = true;
    for (size_t k = 0; k < bands[i].size(); ++k) {
      same = same && bands[i][k].x == bands[i - 1][k].x && bands[i][k].width == bands[i - 1][k].width;
    }
    EXPECT_FALSE(same) << name << ": bands at " << a.y << " and " << bands[i][0].y << " should be one";
  }
}

Path Polygon(const std::vector<PointF>& pts, FillMode mode) {
  Path p(mode);
  for (size_t i = 0; i + 1 < pts.size(); ++i) p.AddLine(pts[i], pts[i + 1]);
  p.CloseFigure();
  return p;
}

std::vector<PointF> Star(float cx, float cy, float r) {
  std::vector<PointF> pts;
  for (int i = 0; i < 5; ++i) {
    const double a = -M_PI / 2 + i * 4 * M_PI / 5;  // every second vertex of a pentagon
    pts.push_back({static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a))});
  }
  return pts;
}

// A star polygon of `points` (odd) vertices, each edge running nearly across the circle: a row
// crosses about every edge, more edges than the 64-pixel window has pixels.
std::vector<PointF> ManyPointedStar(int points, float cx, float cy, float r) {
  std::vector<PointF> pts;
  for (int i = 0; i < points; ++i) {
    const double a = 2 * M_PI * (points / 2) * i / points;
    pts.push_back({static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a))});
  }
  return pts;
}

std::vector<PointF> Rotated(const std::vector<PointF>& pts, double degrees, PointF c) {
  const double a = degrees * M_PI / 180, cs = std::cos(a), sn = std::sin(a);
  std::vector<PointF> out;
  for (PointF p : pts) {
    out.push_back({static_cast<float>(c.x + (p.x - c.x) * cs - (p.y - c.y) * sn),
                   static_cast<float>(c.y + (p.x - c.x) * sn + (p.y - c.y) * cs)});
  }
  return out;
}

}  // namespace

// Polygon clips scan exactly as the pixel-centre rule says (checked against a brute-force
// oracle), as y-x banded coalesced rectangles.
TEST(GraphicsClip, PolygonScansMatchCentreSampling) {
  constexpr int kSize = 64;
  const std::vector<PointF> square{{12.3f, 10.6f}, {50.2f, 10.6f}, {50.2f, 47.9f}, {12.3f, 47.9f}};
  struct Case {
    const char* name;
    std::vector<PointF> polygon;
    FillMode mode;
    size_t minScans;
  } cases[] = {
      {"star, alternate (hollow centre)", Star(32, 32, 28), FillMode::kAlternate, 20},
      {"star, winding (solid centre)", Star(32, 32, 28), FillMode::kWinding, 20},
      {"square turned 30 degrees", Rotated(square, 30, {31, 29}), FillMode::kAlternate, 20},
      {"square turned 45 degrees", Rotated(square, 45, {31, 29}), FillMode::kWinding, 20},
      {"thin sliver", {{5, 5}, {60, 6}, {5, 6.2f}}, FillMode::kAlternate, 1},
      // Larger than the 64 x 64 page it is cut to: edges run beyond the page on many rows.
      {"triangle over the page edges", {{-200, -10}, {300, 20}, {-50, 400}}, FillMode::kAlternate, 2},
      {"two crossing bars", {{-100, 10}, {200, 50}, {200, 52}, {-100, 12}, {-100, 40}, {200, 0}, {200, 3}, {-100, 43}},
       FillMode::kWinding, 10},
      // Rows of hundreds of crossings, counted per pixel rather than sorted.
      {"star of 301 points, alternate", ManyPointedStar(301, 32, 32, 40), FillMode::kAlternate, 20},
      {"star of 301 points, winding", ManyPointedStar(301, 32, 32, 40), FillMode::kWinding, 1},
      {"star of 1001 points beyond the page", ManyPointedStar(1001, 20, 40, 90), FillMode::kAlternate, 20},
  };
  for (const Case& c : cases) {
    auto surface = Surface::CreateGeometryOnly();
    Graphics g(*surface);
    g.IntersectClip(RectF{0, 0, kSize, kSize});
    g.IntersectClip(Polygon(c.polygon, c.mode));
    const std::vector<Rect> scans = g.GetClipScans();
    EXPECT_EQ(static_cast<int>(scans.size()), g.GetClipScanCount()) << c.name;
    EXPECT_GE(scans.size(), c.minScans) << c.name;
    ExpectBanded(scans, c.name);
    EXPECT_EQ(Paint(scans, kSize), CentreCoverage(c.polygon, c.mode, kSize)) << c.name;
  }
  // The two fill rules differ exactly by the star's inner pentagon.
  auto surface = Surface::CreateGeometryOnly();
  Graphics alt(*surface), wind(*surface);
  alt.IntersectClip(Polygon(Star(32, 32, 28), FillMode::kAlternate));
  wind.IntersectClip(Polygon(Star(32, 32, 28), FillMode::kWinding));
  EXPECT_FALSE(Paint(alt.GetClipScans(), kSize)[32][32]);
  EXPECT_TRUE(Paint(wind.GetClipScans(), kSize)[32][32]);
}

// Rectangles: an axis-aligned rectangle scans as one rectangle however fractional its edges
// (each edge rounds to the nearest pixel boundary); under a quarter turn it stays one.
TEST(GraphicsClip, AxisAlignedRectanglesScanAsOne) {
  struct Case {
    const char* name;
    Matrix world;
    RectF rect;
    Rect scan;
  } cases[] = {
      {"whole pixels", Matrix(), {0, 0, 100, 50}, {0, 0, 100, 50}},
      {"fractional", Matrix(), {10.3f, 20.7f, 19.9f, 19.9f}, {10, 21, 20, 20}},
      {"half-pixel edges", Matrix(), {10.5f, 2.5f, 5, 5}, {10, 2, 5, 5}},
      {"scaled and moved", Matrix(2, 0, 0, 2, 0.4f, 0.4f), {1.1f, 1.1f, 10, 10}, {3, 3, 20, 20}},
      {"page flip", Matrix(0.888889f, 0, 0, -0.888889f, 0, 704), {36, 36, 540, 720}, {32, 32, 480, 640}},
      // The left edge falls on pixel 69's centre, which a left edge includes.
      {"quarter turn", Matrix(0, 1, -1, 0, 100, 0), {0.25f, 10, 30, 20.5f}, {69, 0, 21, 30}},
  };
  for (const Case& c : cases) {
    auto surface = Surface::CreateGeometryOnly();
    Graphics g(*surface);
    g.SetTransform(c.world);
    g.IntersectClip(c.rect);
    const auto scans = g.GetClipScans();
    ASSERT_EQ(scans.size(), 1u) << c.name;
    EXPECT_EQ(scans[0], c.scan) << c.name;
    // The same rectangle given as a path scans the same.
    Graphics viaPath(*surface);
    viaPath.SetTransform(c.world);
    viaPath.IntersectClip(Polygon({{c.rect.x, c.rect.y},
                                   {c.rect.x + c.rect.width, c.rect.y},
                                   {c.rect.x + c.rect.width, c.rect.y + c.rect.height},
                                   {c.rect.x, c.rect.y + c.rect.height}},
                                  FillMode::kWinding));
    EXPECT_EQ(viaPath.GetClipScans(), scans) << c.name;
  }
}

TEST(GraphicsClip, EmptyClips) {
  using Narrow = std::function<void(Graphics&)>;
  struct Case {
    const char* name;
    Narrow narrow;
  } cases[] = {
      {"disjoint rectangles", [](Graphics& g) {
         g.IntersectClip(RectF{0, 0, 10, 10});
         g.IntersectClip(RectF{20, 20, 10, 10});
       }},
      {"rectangle of no width", [](Graphics& g) { g.IntersectClip(RectF{5, 5, 0, 10}); }},
      {"rectangle of negative height", [](Graphics& g) { g.IntersectClip(RectF{5, 5, 10, -3}); }},
      {"empty path", [](Graphics& g) { g.IntersectClip(Path()); }},
      {"path along a line", [](Graphics& g) { g.IntersectClip(Polygon({{0, 5}, {10, 5}}, FillMode::kWinding)); }},
      {"singular transform", [](Graphics& g) {
         g.SetTransform(Matrix(0, 0, 0, 0, 3, 3));
         g.IntersectClip(RectF{0, 0, 10, 10});
         g.ResetTransform();
       }},
  };
  for (const Case& c : cases) {
    auto surface = Surface::CreateGeometryOnly();
    Graphics g(*surface);
    g.IntersectClip(RectF{0, 0, 100, 100});
    c.narrow(g);
    EXPECT_EQ(g.GetClipScanCount(), 0) << c.name;
    EXPECT_EQ(g.GetClipBounds(), RectF{}) << c.name;
  }
}

// Bounds come back in world coordinates: the device clip mapped through the inverse transform.
TEST(GraphicsClip, BoundsInWorldCoordinates) {
  const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
  struct Case {
    const char* name;
    Matrix world;  // in force when the bounds are read; the clip is the device rectangle 0,0,100,50
    RectF bounds;
  } cases[] = {
      {"identity", Matrix(), {0, 0, 100, 50}},
      {"quarter turn", Matrix(0, 1, -1, 0, 100, 0), {0, 0, 50, 100}},
      {"scaled page", Matrix(0.5f, 0, 0, -0.5f, 0, 50), {0, 0, 200, 100}},
      // The device rectangle turned back by 30 degrees; its corners' box.
      {"turned 30 degrees", Matrix(static_cast<float>(c30), static_cast<float>(s30), static_cast<float>(-s30),
                                   static_cast<float>(c30), 0, 0),
       {0, static_cast<float>(-100 * s30), static_cast<float>(100 * c30 + 50 * s30),
        static_cast<float>(100 * s30 + 50 * c30)}},
  };
  for (const Case& c : cases) {
    auto surface = Surface::CreateGeometryOnly();
    Graphics g(*surface);
    g.IntersectClip(RectF{0, 0, 100, 50});
    g.SetTransform(c.world);
    const RectF b = g.GetClipBounds();
    EXPECT_NEAR(b.x, c.bounds.x, 1e-3) << c.name;
    EXPECT_NEAR(b.y, c.bounds.y, 1e-3) << c.name;
    EXPECT_NEAR(b.width, c.bounds.width, 1e-3) << c.name;
    EXPECT_NEAR(b.height, c.bounds.height, 1e-3) << c.name;
    EXPECT_EQ(g.GetClip().GetBounds(), b) << c.name;
  }
}

TEST(GraphicsClip, BoundsOfARectangleSetInWorldCoordinatesAreExact) {
  auto surface = Surface::CreateGeometryOnly();
  Graphics g(*surface);
  const RectF r{10.25f, 20.5f, 30.125f, 40.75f};
  g.SetClip(r);
  EXPECT_EQ(g.GetClipBounds(), r);
  // A clip rectangle set through a text matrix and read back through it (the text clip test).
  g.SetTransform(Matrix(0.0f, 0.888889f, -0.888889f, 0.0f, 600.0f, 17.0f));
  g.SetClip(r);
  const RectF back = g.GetClipBounds();
  EXPECT_NEAR(back.x, r.x, 1e-4);
  EXPECT_NEAR(back.y, r.y, 1e-4);
  EXPECT_NEAR(back.width, r.width, 1e-4);
  EXPECT_NEAR(back.height, r.height, 1e-4);
}

// An infinite clip reports the extent the Windows engine gives an infinite region.
TEST(GraphicsClip, InfiniteClipAndRegion) {
  auto surface = Surface::CreateGeometryOnly();
  Graphics g(*surface);
  const RectF infinite{-4194304.0f, -4194304.0f, 8388608.0f, 8388608.0f};
  EXPECT_EQ(g.GetClipBounds(), infinite);
  EXPECT_EQ(g.GetClipScans(), (std::vector<Rect>{{-4194304, -4194304, 8388608, 8388608}}));
  Region r;
  EXPECT_TRUE(r.IsInfinite());
  EXPECT_EQ(r.GetBounds(), infinite);
  r.Intersect({0, 0, 612.5f, 792});
  EXPECT_FALSE(r.IsInfinite());
  EXPECT_EQ(r.GetBounds(), (RectF{0, 0, 612.5f, 792}));
  // The engine maps a region by the matrix before cutting it into rectangles.
  EXPECT_EQ(r.GetScans(Matrix(2, 0, 0, 2, 1, 1)), (std::vector<Rect>{{1, 1, 1225, 1584}}));
  EXPECT_EQ(r.GetScanCount(Matrix()), 1);
  Region copy = r;
  copy.Intersect({0, 0, 10, 10});
  EXPECT_EQ(r.GetBounds(), (RectF{0, 0, 612.5f, 792}));
  EXPECT_EQ(copy.GetBounds(), (RectF{0, 0, 10, 10}));
}

// q reads the clip as a region, Q sets it back: the clip after restore is the one saved, whatever
// was intersected in between; a region set back under another transform moves with it, since
// regions are read and set in world coordinates.
TEST(GraphicsClip, SaveIntersectRestore) {
  auto surface = Surface::CreateGeometryOnly();
  Graphics g(*surface);
  const Matrix page(0.888889f, 0, 0, -0.888889f, 0, 704);
  g.IntersectClip(RectF{0, 0, 544, 704});
  g.SetTransform(page);
  const auto pageScans = g.GetClipScans();
  const RectF pageBounds = g.GetClipBounds();

  const Region outer = g.GetClip();
  g.MultiplyTransform(Matrix(1, 0.2f, -0.3f, 1, 50, 60));
  g.IntersectClip(Polygon(Star(200, 200, 150), FillMode::kAlternate));
  const Matrix inner = g.GetTransform();
  const auto starScans = g.GetClipScans();
  EXPECT_GT(starScans.size(), 10u);
  const Region middle = g.GetClip();
  g.IntersectClip(RectF{0, 0, 100, 100});
  EXPECT_NE(g.GetClipScans(), starScans);

  g.SetClip(middle);  // restored under the transform it was read with
  EXPECT_EQ(g.GetClipScans(), starScans);
  g.SetTransform(page);
  g.SetClip(outer);
  EXPECT_EQ(g.GetClipScans(), pageScans);
  EXPECT_EQ(g.GetClipBounds(), pageBounds);

  g.SetTransform(Matrix(0.888889f, 0, 0, -0.888889f, 10, 709));  // the page moved by (10, 5)
  g.SetClip(outer);
  EXPECT_EQ(g.GetClipScans(), (std::vector<Rect>{{10, 5, 544, 704}}));
  (void)inner;
}

// Scans read between narrowings are reused by the next narrowing; the result must not depend on
// whether they were read.
TEST(GraphicsClip, NarrowingStepByStepScansAsAtOnce) {
  auto surface = Surface::CreateGeometryOnly();
  Graphics stepped(*surface), direct(*surface);
  const Matrix turn(0.9f, 0.3f, -0.3f, 0.9f, 12, -4);
  for (Graphics* g : {&stepped, &direct}) {
    const bool read = g == &stepped;
    g->IntersectClip(RectF{0, 0, 200, 150});
    if (read) g->GetClipScanCount();
    g->SetTransform(turn);
    g->IntersectClip(Polygon(Star(90, 80, 70), FillMode::kWinding));
    if (read) g->GetClipScanCount();
    g->IntersectClip(RectF{20.5f, 10.25f, 130, 90});
    g->IntersectClip(Polygon(Star(95, 70, 60), FillMode::kAlternate));
    if (read) g->GetClipScanCount();
    g->ResetTransform();
    g->IntersectClip(RectF{30, 0, 120, 100});
  }
  EXPECT_GT(direct.GetClipScanCount(), 10);
  EXPECT_EQ(stepped.GetClipScans(), direct.GetClipScans());
  EXPECT_EQ(stepped.GetClipBounds(), direct.GetClipBounds());
}

// Numbers from a file can be anything; the clip must stay finite and within the page, and odd
// point types must still read as figures.
TEST(GraphicsClip, ExtremeAndOddPathsStayBounded) {
  const PointF huge[] = {{-1e30f, -1e30f}, {1e30f, 0}, {NAN, 5}, {0, INFINITY}};
  const uint8_t oddTypes[] = {3, 3, 0x83, 1};  // curves without a start, a close inside
  auto surface = Surface::CreateImage(100, 100);
  ASSERT_TRUE(surface);
  Graphics g(*surface);
  g.IntersectClip(RectF{0, 0, 100, 100});
  g.IntersectClip(Path(huge, oddTypes, 4, FillMode::kWinding));
  for (const Rect& r : g.GetClipScans()) {
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_LE(r.x + r.width, 100);
    EXPECT_LE(r.y + r.height, 100);
  }
  const RectF b = g.GetClipBounds();
  EXPECT_TRUE(std::isfinite(b.x) && std::isfinite(b.width));
  g.FillPath(SolidBrush(0xFF000000), Path(huge, oddTypes, 4));
  g.DrawPath(Pen(0xFF000000, 1e30f), Path(huge, oddTypes, 4));
  g.DrawPath(Pen(0xFF000000, 0), Path(huge, oddTypes, 4));
  // Without a page rectangle the scans stop at the infinite extent.
  Graphics open(*surface);
  open.IntersectClip(Polygon({{-1e30f, -1e30f}, {1e30f, -1e30f}, {0, 1e30f}}, FillMode::kAlternate));
  for (const Rect& r : open.GetClipScans()) {
    EXPECT_GE(r.x, -4194304);
    EXPECT_LE(r.y + r.height, 4194304);
  }
}

TEST(GraphicsClip, GeometryOnlySurfaceAnswersLikeAnImage) {
  auto geometry = Surface::CreateGeometryOnly();
  auto image = Surface::CreateImage(64, 64);
  ASSERT_TRUE(image);
  EXPECT_FALSE(geometry->HasPixels());
  Graphics a(*geometry), b(*image);
  for (Graphics* g : {&a, &b}) {
    g->IntersectClip(RectF{0, 0, 64, 64});
    g->SetTransform(Matrix(1, 0.5f, -0.5f, 1, 20, 3));
    g->IntersectClip(Polygon(Star(20, 20, 18), FillMode::kWinding));
    g->FillPath(SolidBrush(0xFF000000), Polygon(Star(20, 20, 18), FillMode::kWinding));
    g->DrawPath(Pen(0xFF000000, 2), Polygon(Star(20, 20, 18), FillMode::kWinding));
  }
  EXPECT_EQ(a.GetClipScans(), b.GetClipScans());
  EXPECT_EQ(a.GetClipBounds(), b.GetClipBounds());
  EXPECT_EQ(geometry->Data(), nullptr);
  EXPECT_EQ(geometry->Pixel(1, 1), 0u);
}

namespace {

// The reference the active-edge scan must match pixel for pixel: every pixel centre of a size x
// size page against every edge of the shape, by the rule of the clip model (an edge holds the rows
// whose centre line lies in [top, bottom), and crosses it where the line from its top point meets
// it; a centre at or right of a crossing counts it). Rows are computed from the top while the
// crossings so far stay within `budget`; the rest are left empty.
std::vector<std::vector<bool>> ReferenceScan(const clip::Shape& shape, int size, int64_t budget) {
  struct Line {
    PointD top, bottom;
    int dir;
  };
  std::vector<Line> lines;
  size_t begin = 0;
  for (uint32_t end : shape.figureEnds) {
    for (size_t i = begin; i < end; ++i) {
      const PointD a = shape.points[i], b = shape.points[i + 1 < end ? i + 1 : begin];
      if (a.y < b.y) lines.push_back({a, b, 1});
      if (b.y < a.y) lines.push_back({b, a, -1});
    }
    begin = end;
  }
  std::vector<std::vector<bool>> in(size, std::vector<bool>(size, false));
  for (int y = 0; y < size; ++y) {
    const double yc = y + 0.5;
    std::vector<std::pair<double, int>> crossings;
    for (const Line& l : lines) {
      if (l.top.y <= yc && yc < l.bottom.y) {
        const double slope = (l.bottom.x - l.top.x) / (l.bottom.y - l.top.y);
        crossings.emplace_back(l.top.x + (yc - l.top.y) * slope, l.dir);
      }
    }
    budget -= static_cast<int64_t>(crossings.size());
    if (budget < 0) break;
    for (int x = 0; x < size; ++x) {
      int winding = 0;
      for (const auto& [at, dir] : crossings) winding += at <= x + 0.5 ? dir : 0;
      in[y][x] = shape.fill == FillMode::kWinding ? winding != 0 : (winding & 1) != 0;
    }
  }
  return in;
}

clip::Shape ShapeOf(const std::vector<std::vector<PointD>>& figures, FillMode fill) {
  clip::Shape s;
  s.fill = fill;
  for (const auto& f : figures) {
    s.points.insert(s.points.end(), f.begin(), f.end());
    s.figureEnds.push_back(static_cast<uint32_t>(s.points.size()));
  }
  s.Finish();
  return s;
}

// A zigzag of `teeth` tall teeth between rows `top` and `bottom`, across [x0, x1]: every row in
// between crosses all its edges.
std::vector<PointD> Zigzag(int teeth, double x0, double x1, double top, double bottom) {
  std::vector<PointD> pts{{x0, bottom}};
  const double step = (x1 - x0) / teeth;
  for (int i = 0; i < teeth; ++i) {
    pts.push_back({x0 + step * (i + 0.5), top});
    pts.push_back({x0 + step * (i + 1), bottom});
  }
  return pts;
}

// A fan of `blades` pairs of edges between a few points on the left and points spread down the
// right side: edges enter and leave on many rows, and most cross the same few pixels.
std::vector<PointD> Fan(int blades, double x0, double x1, double top, double bottom) {
  std::vector<PointD> pts;
  for (int i = 0; i < blades; ++i) {
    pts.push_back({x0, (top + bottom) / 2 + (i % 7) * 0.37});
    pts.push_back({x1, top + (bottom - top) * i / (blades - 1)});
  }
  return pts;
}

std::vector<PointD> Doubles(const std::vector<PointF>& pts) {
  std::vector<PointD> out;
  for (PointF p : pts) out.push_back({p.x, p.y});
  return out;
}

}  // namespace

// The clip scan against the reference on small shapes, on both of its ways to read a row
// (crossings sorted when they are few, counted per pixel, a block of rows at once, when they
// outnumber the pixels), at the edges of the pixel rule and of the crossing budget.
TEST(GraphicsClip, ScansMatchTheReference) {
  constexpr int kSize = 64;
  constexpr int64_t kAll = clip::kMaxScanCrossings;
  struct Case {
    const char* name;
    std::vector<std::vector<PointD>> figures;
    FillMode fill;
    int64_t budget;
  } cases[] = {
      {"star, even-odd", {Doubles(Star(32, 32, 28))}, FillMode::kAlternate, kAll},
      {"star, non-zero", {Doubles(Star(32, 32, 28))}, FillMode::kWinding, kAll},
      {"self-crossing star of 301 points, even-odd", {Doubles(ManyPointedStar(301, 32, 32, 30))}, FillMode::kAlternate,
       kAll},
      {"self-crossing star of 301 points, non-zero", {Doubles(ManyPointedStar(301, 32, 32, 30))}, FillMode::kWinding,
       kAll},
      // Horizontal edges add no crossing; steps of a staircase land on and between centre lines.
      {"staircase of horizontal edges",
       {{{4, 4}, {20, 4}, {20, 10.5}, {36, 10.5}, {36, 20.25}, {52, 20.25}, {52, 60}, {4, 60}}},
       FillMode::kWinding, kAll},
      // Vertices on centre lines (a top holds its row, a bottom does not) and crossings on pixel
      // centres (a left edge holds its pixel, a right edge does not).
      {"edges ending on centre lines", {{{10.5, 5.5}, {40.5, 20.5}, {20.5, 30.5}, {50.5, 45.5}, {5.5, 45.5}}},
       FillMode::kAlternate, kAll},
      {"diamond through pixel centres", {{{32.5, 2.5}, {62.5, 32.5}, {32.5, 62.5}, {2.5, 32.5}}}, FillMode::kWinding,
       kAll},
      {"two figures, one inside the other, non-zero and opposite",
       {{{8, 8}, {56, 8}, {56, 56}, {8, 56}}, {{20, 20}, {20, 44}, {44, 44}, {44, 20}}}, FillMode::kWinding, kAll},
      {"two figures, one inside the other, even-odd",
       {{{8, 8}, {56, 8}, {56, 56}, {8, 56}}, {{20, 20}, {44, 20}, {44, 44}, {20, 44}}}, FillMode::kAlternate, kAll},
      // Larger than the page: edges beyond it on either side, rows above and below it.
      {"triangle beyond the page", {{{-300, -20}, {400, 30}, {-60, 500}}}, FillMode::kAlternate, kAll},
      {"star of 1001 points beyond the page", {Doubles(ManyPointedStar(1001, 20, 40, 90))}, FillMode::kAlternate, kAll},
      {"zigzag wider than the page", {Zigzag(500, -200, 260, 3.3, 60.7)}, FillMode::kAlternate, kAll},
      // Many edges in a narrow page: rows counted in blocks, cut where edges enter and leave.
      {"zigzag of 400 edges", {Zigzag(200, 2, 62, 3.3, 60.7)}, FillMode::kAlternate, kAll},
      {"fan of 300 edges, even-odd", {Fan(300, 1, 63, 0.5, 63.5)}, FillMode::kAlternate, kAll},
      {"fan of 300 edges, non-zero", {Fan(300, 1, 63, 0.5, 63.5)}, FillMode::kWinding, kAll},
      // The budget reached: the rows it pays for are whole, the rest left out.
      {"star, budget reached", {Doubles(Star(32, 32, 28))}, FillMode::kAlternate, 61},
      {"zigzag, budget reached inside a block of rows", {Zigzag(200, 2, 62, 3.3, 60.7)}, FillMode::kAlternate,
       400 * 21 + 399},
      {"zigzag, budget exactly spent", {Zigzag(200, 2, 62, 3.3, 60.7)}, FillMode::kAlternate, 400 * 21},
      {"fan, budget reached", {Fan(300, 1, 63, 0.5, 63.5)}, FillMode::kWinding, 5000},
      {"budget of nothing", {Doubles(Star(32, 32, 28))}, FillMode::kWinding, 0},
  };
  for (const Case& c : cases) {
    clip::Shape shape = ShapeOf(c.figures, c.fill);
    ASSERT_FALSE(shape.isRect) << c.name;
    shape.scanCrossings = c.budget;
    const auto expected = ReferenceScan(shape, kSize, c.budget);
    clip::Geometry g;
    g.Intersect(clip::Shape::FromRect({0, 0, kSize, kSize}, {}));
    g.Intersect(std::move(shape));
    const std::vector<Rect> scans = g.Scans().Rects();
    ExpectBanded(scans, c.name);
    EXPECT_EQ(Paint(scans, kSize), expected) << c.name;
  }
}

// Clips saved at every level of a deep nesting share their shapes: each narrowing links one shape,
// however many clips were saved above it, and restoring a saved clip gives back its pixels exactly,
// under the transform of the restored state or any other. A chain far deeper than the stack could
// free by recursion is let go of at the end.
TEST(GraphicsClip, SavedClipsShareTheirShapes) {
  const Matrix page(0.888889f, 0, 0, -0.888889f, 0, 704);
  // Rectangles and triangles, each a little smaller than the one before.
  auto narrow = [](Graphics& g, int i, int levels) {
    const float inset = 200.0f * i / levels;
    if (i % 2 == 0) {
      g.IntersectClip(RectF{inset, inset, 612 - 2 * inset, 792 - 2 * inset});
    } else {
      g.IntersectClip(Polygon({{inset, inset}, {612 - inset, inset}, {inset, 792 - inset}}, FillMode::kWinding));
    }
  };
  const struct {
    int levels;
    bool readScans;  // also compare the pixels (the deepest case only counts and frees)
  } cases[] = {{2000, true}, {8000, false}, {100000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    auto surface = Surface::CreateGeometryOnly();
    Graphics g(*surface), direct(*surface);
    for (Graphics* each : {&g, &direct}) {
      each->IntersectClip(RectF{0, 0, 544, 704});
      each->SetTransform(page);
    }
    const int64_t linkedBefore = clip::Geometry::ShapesLinked();
    const int every = c.levels / 4;  // levels whose scans are read while narrowing
    std::vector<Region> saved;
    std::vector<std::vector<Rect>> scansAt;
    for (int i = 0; i < c.levels; ++i) {
      saved.push_back(g.GetClip());
      if (c.readScans && i % every == 0) scansAt.push_back(g.GetClipScans());
      narrow(g, i, c.levels);
    }
    EXPECT_EQ(clip::Geometry::ShapesLinked() - linkedBefore, c.levels);
    if (!c.readScans) continue;
    // The same narrowings with nothing saved or read between them scan the same.
    for (int i = 0; i < c.levels; ++i) narrow(direct, i, c.levels);
    EXPECT_GT(g.GetClipScanCount(), 10);
    EXPECT_EQ(g.GetClipScans(), direct.GetClipScans());
    EXPECT_EQ(g.GetDeviceClipBounds(), direct.GetDeviceClipBounds());
    g.SetTransform(Matrix(0.5f, 0.1f, 0, 2, 30, 40));  // another state's transform: the clip stays put
    for (size_t k = scansAt.size(); k-- > 0;) {
      g.RestoreClip(saved[k * size_t(every)]);
      EXPECT_EQ(g.GetClipScans(), scansAt[k]) << k;
    }
  }
}

// A clip with nothing left in it stays so without linking what narrows it further, and nothing is
// drawn through it: whether its shapes' bounds stopped meeting or its scans came out empty.
TEST(GraphicsClip, EmptyClipStopsNarrowingAndDrawing) {
  using Narrow = std::function<void(Graphics&)>;
  const std::pair<const char*, Narrow> cases[] = {
      {"bounds apart", [](Graphics& g) { g.IntersectClip(RectF{30, 30, 5, 5}); }},
      // A sliver between two rows of pixel centres: its bounds meet the page's, its scans are empty.
      {"no pixel centre", [](Graphics& g) {
         g.IntersectClip(Polygon({{2, 10.6f}, {30, 10.7f}, {30, 10.9f}}, FillMode::kWinding));
         EXPECT_EQ(g.GetClipScanCount(), 0);
       }},
  };
  for (const auto& [name, narrow] : cases) {
    SCOPED_TRACE(name);
    auto surface = Surface::CreateImage(40, 40);
    surface->PatBltWhiteness(0, 0, 40, 40);
    Graphics g(*surface);
    g.IntersectClip(RectF{0, 0, 20, 20});
    narrow(g);
    const Region saved = g.GetClip();
    const int64_t linked = clip::Geometry::ShapesLinked();
    for (int i = 0; i < 100; ++i) g.IntersectClip(Polygon(Star(20, 20, 15), FillMode::kAlternate));
    EXPECT_EQ(clip::Geometry::ShapesLinked(), linked);
    EXPECT_EQ(g.GetClipScanCount(), 0);
    EXPECT_EQ(g.GetClipBounds(), RectF{});
    g.FillPath(SolidBrush(0xFF000000u), Polygon({{0, 0}, {40, 0}, {40, 40}, {0, 40}}, FillMode::kWinding));
    for (int y = 0; y < 40; y += 3)
      for (int x = 0; x < 40; x += 3) EXPECT_EQ(surface->Pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
    // Restoring a clip saved when it was already empty changes nothing.
    g.RestoreClip(saved);
    EXPECT_EQ(g.GetClipScanCount(), 0);
  }
}

// A clip keeps a bounded number of shapes other than rectangles exactly; further ones clip to
// their bounds, so the scans of a deep nesting cost what those shapes cost, not every level's.
TEST(GraphicsClip, ShapesPastTheExactOnesClipToTheirBounds) {
  auto surface = Surface::CreateGeometryOnly();
  Graphics g(*surface), reference(*surface);
  const std::vector<PointF> diamond = {{50, 0}, {100, 50}, {50, 100}, {0, 50}};
  for (size_t i = 0; i < clip::kMaxExactShapes; ++i) g.IntersectClip(Polygon(diamond, FillMode::kWinding));
  reference.IntersectClip(Polygon(diamond, FillMode::kWinding));
  const int64_t rows = clip::Geometry::RowsScanned();
  EXPECT_EQ(g.GetClipScans(), reference.GetClipScans());
  // The exact ones are all rasterised.
  EXPECT_GE(clip::Geometry::RowsScanned() - rows, int64_t(clip::kMaxExactShapes) * 90);
  // A triangle past them cuts no more than its bounding box.
  g.IntersectClip(Polygon({{10, 10}, {90, 10}, {10, 90}}, FillMode::kWinding));
  reference.IntersectClip(RectF{10, 10, 80, 80});
  EXPECT_EQ(g.GetClipScans(), reference.GetClipScans());
  EXPECT_EQ(g.GetDeviceClipBounds(), reference.GetDeviceClipBounds());
}
