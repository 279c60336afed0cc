#include <QImage>
#include <gtest/gtest.h>
#include <set>
#include <utility>
#include <vector>

#include "platform/device_context.h"
#include "platform/user_control.h"

using namespace folio::forms;

namespace {

using Pixels = std::vector<std::pair<int, int>>;

Pixels LinePixels(int x0, int y0, int x1, int y1) {
  Pixels out;
  DeviceContext::RasterizeLine(x0, y0, x1, y1, [&](int x, int y) { out.emplace_back(x, y); });
  return out;
}

// A white 20 x 20 surface with a black pen.
struct Canvas {
  Canvas() : control(QStringLiteral("Canvas")), dc(control) {
    control.resize(20, 20);
    control.SetBackColor(0xFFFFFF);
    control.SetForeColor(0x000000);
  }
  bool Inked(int x, int y) const { return control.Surface().pixel(x, y) == qRgb(0, 0, 0); }
  int InkCount() const {
    int n = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) n += Inked(x, y);
    return n;
  }
  UserControl control;
  DeviceContext dc;
};

}  // namespace

// Worked out by hand: step along the longer axis, round the other coordinate (a half goes to the
// larger coordinate), leave the end point out.
TEST(DeviceContextLines, PixelsOfHandWorkedLines) {
  struct Case {
    int x0, y0, x1, y1;
    Pixels want;
  } cases[] = {
      {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},                 // horizontal
      {1, 3, 4, 5, {{1, 3}, {2, 4}, {3, 4}}},                 // slanted
      {4, 5, 1, 3, {{4, 5}, {3, 4}, {2, 4}}},                 // the same reversed
      {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}}},                 // steep
      {0, 3, 3, 0, {{0, 3}, {1, 2}, {2, 1}}},                 // diagonal upwards
      {0, 0, 2, 1, {{0, 0}, {1, 1}}},                         // a tie
      {2, 1, 0, 0, {{2, 1}, {1, 1}}},                         // the tie reversed takes the same pixel
      {5, 5, 6, 5, {{5, 5}}},                                 // one pixel long
      {5, 5, 5, 5, {}},                                       // no length: nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinePixels(c.x0, c.y0, c.x1, c.y1), c.want) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
  }
}

TEST(DeviceContextLines, LineToLeavesTheEndPixelAndMovesThePosition) {
  Canvas c;
  c.dc.MoveTo(2, 2);
  c.dc.LineTo(6, 2);
  c.dc.LineTo(6, 5);
  EXPECT_TRUE(c.Inked(2, 2));
  EXPECT_TRUE(c.Inked(6, 2));  // painted as the start of the second line
  EXPECT_TRUE(c.Inked(6, 4));
  EXPECT_FALSE(c.Inked(6, 5));
  EXPECT_EQ(c.dc.MoveTo(0, 0), QPoint(6, 5));
  // Lines running off the surface are clipped, not written outside it.
  c.dc.MoveTo(-50, 10);
  c.dc.LineTo(70, 10);
  EXPECT_TRUE(c.Inked(0, 10));
  EXPECT_TRUE(c.Inked(19, 10));
}

TEST(DeviceContextShapes, RoundRectLeavesOutTheRightAndBottomEdge) {
  for (bool reversed : {false, true}) {
    Canvas c;
    if (reversed) {
      c.dc.RoundRect(10, 8, 2, 2, 0, 0);
    } else {
      c.dc.RoundRect(2, 2, 10, 8, 0, 0);
    }
    EXPECT_TRUE(c.Inked(2, 2));
    EXPECT_TRUE(c.Inked(9, 7));
    EXPECT_TRUE(c.Inked(9, 2));
    EXPECT_FALSE(c.Inked(10, 2));
    EXPECT_FALSE(c.Inked(2, 8));
    EXPECT_FALSE(c.Inked(5, 5));  // outline only
  }
  Canvas round;
  round.dc.RoundRect(0, 0, 19, 19, 16, 16);
  EXPECT_FALSE(round.Inked(0, 0));  // the corner is cut by the corner ellipse
  EXPECT_TRUE(round.Inked(9, 0));
  EXPECT_TRUE(round.Inked(18, 9));  // the box 0..19 covers columns 0 to 18
  EXPECT_FALSE(round.Inked(19, 9));
}

TEST(DeviceContextShapes, ArcRunsCounterClockwiseBetweenRaysAndEqualRaysCloseIt) {
  Canvas full;
  full.dc.Arc(0, 0, 19, 19, 18, 9, 18, 9);
  EXPECT_TRUE(full.Inked(0, 9));
  EXPECT_TRUE(full.Inked(18, 9));
  EXPECT_FALSE(full.Inked(19, 9));
  EXPECT_TRUE(full.Inked(9, 0));
  EXPECT_TRUE(full.Inked(9, 18));
  Canvas left;  // from the top ray counter-clockwise to the bottom ray: the left half
  left.dc.Arc(0, 0, 19, 19, 9, 0, 9, 18);
  EXPECT_TRUE(left.Inked(0, 9));
  EXPECT_FALSE(left.Inked(18, 9));
  Canvas right;  // the reverse: the right half
  right.dc.Arc(19, 19, 0, 0, 9, 18, 9, 0);
  EXPECT_FALSE(right.Inked(0, 9));
  EXPECT_TRUE(right.Inked(18, 9));
  EXPECT_GT(full.InkCount(), left.InkCount());
}

TEST(DeviceContextShapes, PolygonPaintsEveryVertex) {
  Canvas c;
  const QPoint pts[] = {{2, 2}, {12, 2}, {7, 12}};
  c.dc.Polygon(pts, 3);
  for (const QPoint& p : pts) EXPECT_TRUE(c.Inked(p.x(), p.y()));
  EXPECT_FALSE(c.Inked(7, 6));
}

TEST(DeviceContextFill, GradientEndsAreExactAndTheFarEdgeIsLeftOut) {
  Canvas c;
  GradientVertex red{0, 10, 0xFF00, 0, 0, 0};
  GradientVertex blue{10, 0, 0, 0, 0xFF00, 0};
  c.dc.GradientFill(red, blue, false);
  const QImage& img = c.control.Surface();
  EXPECT_EQ(img.pixel(0, 5), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(9, 5), qRgb(0, 0, 255));
  EXPECT_EQ(img.pixel(10, 5), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(5, 10), qRgb(255, 255, 255));
  EXPECT_EQ(qAlpha(img.pixel(5, 5)), 255);  // alpha 0 in the vertices changes nothing
  // Vertical: the vertex with the smaller y gives the top row.
  c.dc.GradientFill(red, blue, true);
  EXPECT_EQ(img.pixel(3, 0), qRgb(0, 0, 255));
  EXPECT_EQ(img.pixel(3, 9), qRgb(255, 0, 0));
  // Vertices far off the surface are clipped.
  GradientVertex a{-500, -500, 0, 0, 0, 0}, b{900, 900, 0xFF00, 0xFF00, 0xFF00, 0};
  c.dc.GradientFill(a, b, true);
  EXPECT_EQ(img.pixel(19, 19), img.pixel(0, 19));
}

TEST(DeviceContextPixels, OffTheSurfaceReadsInvalidAndWritesNothing) {
  Canvas c;
  EXPECT_EQ(c.dc.GetPixel(-1, 0), kInvalidColor);
  EXPECT_EQ(c.dc.GetPixel(20, 0), kInvalidColor);
  EXPECT_EQ(c.dc.GetPixel(0, 20), kInvalidColor);
  c.dc.SetPixel(20, 20, 0);
  c.dc.SetPixel(-1, 3, 0);
  EXPECT_EQ(c.InkCount(), 0);
  c.dc.SetPixel(3, 4, 0x0000FF);
  EXPECT_EQ(c.dc.GetPixel(3, 4), 0x0000FFu);
  EXPECT_EQ(c.control.Surface().pixel(3, 4), qRgb(255, 0, 0));
}

TEST(DeviceContextText, TextIsAliasedAndPlacedByItsCellTopLeft) {
  UserControl control(QStringLiteral("Canvas"));
  control.resize(80, 40);
  control.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
  control.SetBackColor(0xFFFFFF);
  control.SetForeColor(0);
  DeviceContext dc(control);
  const QSize extent = dc.TextExtent(QStringLiteral("OK"));
  dc.TextOut(5, 3, QStringLiteral("OK"));
  std::set<QRgb> colors;
  int minX = 1000, minY = 1000, maxY = -1;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 80; ++x) {
      const QRgb p = control.Surface().pixel(x, y);
      colors.insert(p);
      if (p != qRgb(255, 255, 255)) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
    }
  }
  EXPECT_EQ(colors, (std::set<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}));
  EXPECT_GE(minX, 5);
  EXPECT_GE(minY, 3);
  EXPECT_LT(maxY, 3 + extent.height());
}
