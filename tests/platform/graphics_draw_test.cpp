#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/graphics/graphics.h"

using namespace folio::platform;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;

std::unique_ptr<Surface> WhiteSurface(int w, int h) {
  auto s = Surface::CreateImage(w, h);
  EXPECT_TRUE(s);
  s->PatBltWhiteness(0, 0, w, h);
  return s;
}

int CountNotWhite(Surface& s) {
  int n = 0;
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < s.Width(); ++x) n += s.Pixel(x, y) != kWhite;
  }
  return n;
}

Path Line(PointF a, PointF b) {
  Path p;
  p.AddLine(a, b);
  return p;
}

Path Polygon(const std::vector<PointF>& pts, FillMode mode) {
  Path p(mode);
  for (size_t i = 0; i + 1 < pts.size(); ++i) p.AddLine(pts[i], pts[i + 1]);
  p.CloseFigure();
  return p;
}

}  // namespace

TEST(GraphicsDraw, PatBltWhitenessPaintsTheCutRectangleOnly) {
  auto s = Surface::CreateImage(10, 8);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Pixel(0, 0), 0u);  // a new image is transparent black
  Graphics g(*s);
  g.SetTransform(Matrix(3, 0, 0, 3, 1, 1));  // neither transform nor clip applies to the blit
  g.IntersectClip(RectF{0, 0, 1, 1});
  s->PatBltWhiteness(-5, 6, 8, 100);
  int white = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) white += s->Pixel(x, y) == kWhite;
  EXPECT_EQ(white, 3 * 2);
  EXPECT_EQ(s->Pixel(2, 7), kWhite);
  EXPECT_EQ(s->Pixel(3, 7), 0u);
  EXPECT_FALSE(Surface::CreateImage(0, 5));
  EXPECT_FALSE(Surface::CreateImage(40000, 5));
}

// Pens on a 40 x 40 surface without smoothing, so each covered pixel counts once. The Windows
// engine draws a pen of width 0 one device pixel wide whatever the world transform; any other
// width is in world units and is stretched by the transform, unevenly when it is uneven.
TEST(GraphicsDraw, PenWidthsInDevicePixels) {
  struct Case {
    const char* name;
    Matrix world;
    float width;
    LineCap cap;
    PointF from, to;  // world coordinates
    int pixels;
  } cases[] = {
      {"hairline", Matrix(), 0, LineCap::kFlat, {5, 20.5f}, {35, 20.5f}, 30},
      {"hairline under scale 2", Matrix(2, 0, 0, 2, 0, 0), 0, LineCap::kFlat, {2.5f, 10.25f}, {17.5f, 10.25f}, 30},
      {"hairline, vertical, stretched", Matrix(1, 0, 0, 4, 0, 0), 0, LineCap::kFlat, {20.5f, 1.25f}, {20.5f, 8.75f},
       30},
      {"width 1 under scale 2", Matrix(2, 0, 0, 2, 0, 0), 1, LineCap::kFlat, {2.5f, 10.25f}, {17.5f, 10.25f}, 60},
      {"width 1 across a 4x stretch", Matrix(1, 0, 0, 4, 0, 0), 1, LineCap::kFlat, {5, 5}, {35, 5}, 120},
      {"width 1 along a 4x stretch", Matrix(1, 0, 0, 4, 0, 0), 1, LineCap::kFlat, {20.5f, 1.25f}, {20.5f, 8.75f},
       30},
      {"width 4, flat caps", Matrix(), 4, LineCap::kFlat, {10, 20}, {30, 20}, 80},
      {"width 4, square caps", Matrix(), 4, LineCap::kSquare, {10, 20}, {30, 20}, 96},
  };
  for (const Case& c : cases) {
    auto s = WhiteSurface(40, 40);
    Graphics g(*s);
    g.SetSmoothingMode(SmoothingMode::kNone);
    g.SetTransform(c.world);
    Pen pen(0xFF000000, c.width);
    pen.SetLineCap(c.cap);
    g.DrawPath(pen, Line(c.from, c.to));
    EXPECT_EQ(CountNotWhite(*s), c.pixels) << c.name;
  }
}

TEST(GraphicsDraw, JoinsAndMiterLimit) {
  // A sharp V: a miter join reaches far beyond the bevel; a limit of 1 bevels it.
  const std::vector<PointF> v{{5, 35}, {20, 5}, {35, 35}};
  auto draw = [&](LineJoin join, float limit) {
    auto s = WhiteSurface(40, 40);
    Graphics g(*s);
    g.SetSmoothingMode(SmoothingMode::kNone);
    Pen pen(0xFF000000, 4);
    pen.SetLineJoin(join);
    pen.SetMiterLimit(limit);
    Path p;
    p.AddLine(v[0], v[1]);
    p.AddLine(v[1], v[2]);
    g.DrawPath(pen, p);
    int top = 40;
    for (int y = 0; y < 40 && top == 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        if (s->Pixel(x, y) != kWhite) top = y;
      }
    }
    return top;
  };
  const int miter = draw(LineJoin::kMiter, 10), bevel = draw(LineJoin::kBevel, 10), clipped = draw(LineJoin::kMiter, 1);
  EXPECT_LT(miter, bevel);
  EXPECT_EQ(clipped, bevel);
  EXPECT_LT(draw(LineJoin::kRound, 10), bevel);
}

// Fill rules and the clip as drawn: the pixels painted are those the clip's scans hold.
TEST(GraphicsDraw, FillRulesAndClipMatchScans) {
  std::vector<PointF> star;
  for (int i = 0; i < 5; ++i) {
    const double a = -M_PI / 2 + i * 4 * M_PI / 5;
    star.push_back({static_cast<float>(32 + 28 * std::cos(a)), static_cast<float>(32 + 28 * std::sin(a))});
  }
  for (FillMode mode : {FillMode::kAlternate, FillMode::kWinding}) {
    auto s = WhiteSurface(64, 64);
    Graphics g(*s);
    g.SetSmoothingMode(SmoothingMode::kNone);
    g.FillPath(SolidBrush(0xFF102030), Polygon(star, mode));
    EXPECT_EQ(s->Pixel(32, 33) != kWhite, mode == FillMode::kWinding);
    // Fill the whole surface through the star as a clip: exactly the scans' pixels change.
    auto t = WhiteSurface(64, 64);
    Graphics h(*t);
    h.IntersectClip(Polygon(star, mode));
    h.SetSmoothingMode(SmoothingMode::kHighQuality);
    h.FillPath(SolidBrush(0xFF000000), Polygon({{-5, -5}, {70, -5}, {70, 70}, {-5, 70}}, FillMode::kWinding));
    int scanned = 0;
    for (const Rect& r : h.GetClipScans()) scanned += r.width * r.height;
    EXPECT_EQ(CountNotWhite(*t), scanned);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) ASSERT_TRUE(t->Pixel(x, y) == kWhite || t->Pixel(x, y) == 0xFF000000);
  }
}

TEST(GraphicsDraw, SingularTransformsDrawNothingAndDoNotStopLaterDrawing) {
  auto s = WhiteSurface(20, 20);
  Graphics g(*s);
  g.SetSmoothingMode(SmoothingMode::kNone);
  g.SetTransform(Matrix(1, 1, 1, 1, 0, 0));
  g.DrawPath(Pen(0xFF000000, 3), Line({1, 1}, {10, 1}));
  g.FillPath(SolidBrush(0xFF000000), Polygon({{0, 0}, {10, 0}, {10, 10}}, FillMode::kWinding));
  uint8_t pixel[4] = {0, 0, 255, 255};
  Bitmap b(1, 1, 4, pixel);
  g.DrawImage(b, {0, 0, 5, 5});
  EXPECT_EQ(CountNotWhite(*s), 0);
  g.ResetTransform();
  g.DrawImage(b, {0, 0, NAN, 5});
  g.DrawImage(b, {0, 0, 5, 5}, {0, 0, 0, 1});
  EXPECT_EQ(CountNotWhite(*s), 0);
  g.FillPath(SolidBrush(0xFF000000), Polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, FillMode::kWinding));
  EXPECT_EQ(CountNotWhite(*s), 16);
}

// A straight-alpha picture (rows top first), drawn scaled, flipped, and into the unit square
// the image painter uses with a y-up transform; nearest filtering keeps each source pixel a block.
TEST(GraphicsDraw, BitmapsScaledAndFlipped) {
  // 2 x 2 pixels: red, green / blue, half-transparent red. Row stride 12 bytes (spare pixel).
  uint8_t px[24] = {0, 0, 255, 255, 0, 255, 0, 255, 9, 9, 9, 9, 255, 0, 0, 255, 0, 0, 255, 128, 9, 9, 9, 9};
  const uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF;
  const uint32_t halfRedOnWhite = 0xFFFF7F7F;
  struct Case {
    const char* name;
    bool flip;
    Matrix world;
    RectF dest;
    uint32_t topLeft, topRight, bottomLeft, bottomRight;  // the four 5 x 5 blocks at 10..20
  } cases[] = {
      {"scaled", false, Matrix(), {10, 10, 10, 10}, red, green, blue, halfRedOnWhite},
      {"flipped", true, Matrix(), {10, 10, 10, 10}, blue, halfRedOnWhite, red, green},
      // Flipped rows drawn through a transform that turns y up again: upright.
      {"flipped into a y-up unit square", true, Matrix(10, 0, 0, -10, 10, 20), {0, 0, 1, 1}, red, green, blue,
       halfRedOnWhite},
  };
  for (const Case& c : cases) {
    auto s = WhiteSurface(30, 30);
    Graphics g(*s);
    g.SetInterpolationMode(InterpolationMode::kNearestNeighbor);
    g.SetTransform(c.world);
    Bitmap b(2, 2, 12, px);
    ASSERT_TRUE(b.IsValid());
    if (c.flip) b.FlipVertically();
    g.DrawImage(b, c.dest);
    auto near = [](uint32_t a, uint32_t b) {
      for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 1) return false;
      }
      return true;
    };
    for (int y = 10; y < 20; ++y) {
      for (int x = 10; x < 20; ++x) {
        const uint32_t want = y < 15 ? (x < 15 ? c.topLeft : c.topRight) : (x < 15 ? c.bottomLeft : c.bottomRight);
        ASSERT_TRUE(near(s->Pixel(x, y), want)) << c.name << " at " << x << "," << y << ": " << std::hex
                                                << s->Pixel(x, y);
      }
    }
    EXPECT_EQ(CountNotWhite(*s), 100) << c.name;
  }
  // The caller's buffer is read, never written, by drawing and flipping.
  EXPECT_EQ(px[8], 9);
  EXPECT_EQ(px[19], 128);
}

TEST(GraphicsDraw, BitmapPixelsAndInvalidBitmaps) {
  Bitmap glyph(3, 2);
  ASSERT_TRUE(glyph.IsValid());
  EXPECT_EQ(glyph.GetPixel(1, 1), 0u);
  glyph.SetPixel(1, 1, 0x80112233);
  glyph.SetPixel(5, 5, 0xFFFFFFFF);  // outside: ignored
  EXPECT_EQ(glyph.GetPixel(1, 1), 0x80112233u);
  glyph.FlipVertically();
  EXPECT_EQ(glyph.GetPixel(1, 0), 0x80112233u);
  EXPECT_EQ(glyph.GetPixel(1, 1), 0u);

  uint8_t buffer[16] = {};
  EXPECT_FALSE(Bitmap(4, 1, 12, buffer).IsValid());  // stride shorter than a row
  EXPECT_FALSE(Bitmap(0, 1, 4, buffer).IsValid());
  EXPECT_FALSE(Bitmap(1, 1, 4, nullptr).IsValid());
  EXPECT_FALSE(Bitmap(40000, 1).IsValid());
  // A pixel set after a draw is seen by the next draw.
  auto s = WhiteSurface(4, 4);
  Graphics g(*s);
  Bitmap one(1, 1);
  one.SetPixel(0, 0, 0xFF0000FF);
  g.DrawImage(one, {0, 0, 1, 1});
  one.SetPixel(0, 0, 0xFF00FF00);
  g.DrawImage(one, {1, 0, 1, 1});
  EXPECT_EQ(s->Pixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(s->Pixel(1, 0), 0xFF00FF00u);
}

// Images composited through a clip of several rectangles spend the Graphics' budget of clip
// rectangles; once an image would pass it, that image and every later one are not drawn.
TEST(GraphicsDraw, ImagesStopAtTheClipRectangleBudget) {
  struct Case {
    int64_t budget;
    uint32_t left;  // the colour left in a square: the last image drawn
  } cases[] = {{Graphics::kMaxImageClipRects, 0xFF0000FF}, {6, 0xFF0000FF}, {5, 0xFF00FF00}, {2, 0xFFFF0000},
               {1, kWhite}, {0, kWhite}};
  for (const Case& c : cases) {
    auto s = WhiteSurface(20, 10);
    Graphics g(*s);
    Path squares;  // two squares apart: two clip rectangles
    for (float x : {0.0f, 10.0f}) {
      squares.StartFigure();
      squares.AddLine({x, 0}, {x + 5, 0});
      squares.AddLine({x + 5, 0}, {x + 5, 5});
      squares.AddLine({x + 5, 5}, {x, 5});
      squares.CloseFigure();
    }
    g.IntersectClip(squares);
    ASSERT_EQ(g.GetClipScanCount(), 2);
    g.SetImageClipRectBudget(c.budget);
    for (uint32_t colour : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) {
      Bitmap b(1, 1);
      b.SetPixel(0, 0, colour);
      g.DrawImage(b, {0, 0, 20, 10});
    }
    EXPECT_EQ(s->Pixel(2, 2), c.left) << c.budget;
    EXPECT_EQ(s->Pixel(12, 2), c.left) << c.budget;
    EXPECT_EQ(s->Pixel(7, 2), kWhite) << c.budget;
  }
}

// A fill drawn on a coverage image and painted through it in a colour gives the pixels of the fill
// drawn directly (to a unit of rounding), under a clip as without; the coverage keeps alpha alone.
TEST(GraphicsDraw, CoverageImagesPaintAsTheirFills) {
  const Path star = Polygon({{2.3f, 3.1f}, {17.6f, 5.2f}, {4.4f, 16.8f}, {10.1f, 1.2f}, {15.7f, 15.3f}, {2.3f, 3.1f}},
                            FillMode::kWinding);
  auto coverage = Surface::CreateCoverage(20, 20);
  ASSERT_TRUE(coverage);
  EXPECT_FALSE(Surface::CreateCoverage(0, 4));
  {
    Graphics g(*coverage);
    g.SetSmoothingMode(SmoothingMode::kHighQuality);
    g.FillPath(SolidBrush(0xFF123456u), star);
  }
  EXPECT_EQ(coverage->Pixel(10, 9), 0xFF000000u);  // inside: full coverage, no colour
  EXPECT_EQ(coverage->Pixel(0, 19), 0u);
  for (const bool clipped : {false, true}) {
    SCOPED_TRACE(clipped);
    auto direct = WhiteSurface(40, 30), painted = WhiteSurface(40, 30);
    Graphics d(*direct), p(*painted);
    d.SetSmoothingMode(SmoothingMode::kHighQuality);
    if (clipped) d.SetClip(RectF{0, 0, 18.5f, 30}), p.SetClip(RectF{0, 0, 18.5f, 30});
    d.SetTransform(Matrix(1, 0, 0, 1, 7, 4));
    p.SetTransform(Matrix(3, 0, 0, 3, 1, 1));  // the world transform does not move the coverage
    d.FillPath(SolidBrush(0xFFCC2200u), star);
    p.FillCoverage(*coverage, 7, 4, 0xFFCC2200u);
    int differing = 0, ink = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        // Under a clip the compositing rounds some channels the other way.
        const uint32_t a = direct->Pixel(x, y), b = painted->Pixel(x, y);
        for (int shift : {0, 8, 16, 24}) differing += std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 1;
        ink += painted->Pixel(x, y) != kWhite;
        if (clipped && x >= 19) {
          EXPECT_EQ(painted->Pixel(x, y), kWhite) << x << "," << y;
        }
      }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(ink, clipped ? 60 : 100);
  }
}
