/*
 * Checks the geometry and the drawing of the twelve button shapes at three levels: the point
 * scripts evaluated on their own, the pens recorded during a paint, and the pixels and window
 * region that result. Most tests size a square button through Shape, then compare against
 * coordinates worked out by hand. Style 0 is the usual choice because a paint in styles 1 to 8
 * replaces the border colours a test assigns. Coordinates that fall on a half go to the even
 * neighbour, which explains many of the one-pixel differences in the tables.
 */
#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "button/button.h"
#include "button/shape_script.h"
#include "button/shape_tables.h"
#include "button_test_support.h"
#include "platform/ole_color.h"

using folio::Button;
using folio::EvalShapePoints;
using folio::PolygonShapeOf;
using folio::forms::ColorRefToRgb;
using folio::forms::ResolveOleColor;
using folio::testing::ButtonRig;
using folio::testing::DcSpy;

namespace {

using Points = std::vector<QPoint>;

// Colours in stored form. Those with the top bit set are system colour indexes, so they can be
// compared with recorded pens directly, but must go through Rgb before being compared with pixels.
constexpr uint32_t DK = 0x80000015, SH = 0x80000010, HL = 0x80000014, FO = 0xD1D1D1;

// A button of the shape at a square side of `side` pixels, without caption or picture.
void Shape(ButtonRig& rig, int32_t shape, int side, int32_t style = 0) {
  Button& b = rig.button;
  // Without a caption no text covers the pixels under test. The side is given in twips, 15 to the
  // pixel, so 60 becomes 900.
  b.SetCaption(QString());
  b.SetButtonStyle(style);
  b.SetButtonShape(shape);
  b.SetExtentTwips(side * 15, side * 15);
}

void Focus(Button& b) {
  // Sending the event straight to the button needs no active window, and it is handled before
  // sendEvent returns.
  QFocusEvent in(QEvent::FocusIn);
  QApplication::sendEvent(&b, &in);
}

// Resolves a system colour first, then changes the byte order: the stored value 0x0000FF has red
// in its low byte and becomes qRgb(255, 0, 0).
QRgb Rgb(uint32_t ole) { return ColorRefToRgb(ResolveOleColor(ole)); }

// Works on the script alone, without a button, so sides below the control's minimum of 25, such as
// 24, can be checked too.
Points Eval(const char* script, int side) { return EvalShapePoints(script, side, side); }

}  // namespace

TEST(ButtonShapes, WindowRegionPerShape) {
  struct Case {
    int32_t shape;
    Points inside, outside;
  } cases[] = {
      {1, {{30, 30}, {7, 1}}, {{0, 0}, {59, 59}}},
      {2, {{30, 30}, {30, 1}}, {{3, 3}, {56, 56}}},
      {3, {{30, 30}, {30, 2}}, {{5, 5}, {55, 55}}},
      {4, {{30, 55}, {30, 3}}, {{3, 3}, {57, 3}}},
      {5, {{55, 30}, {3, 30}}, {{3, 3}, {3, 57}}},
      {6, {{3, 30}, {55, 30}}, {{57, 3}, {57, 57}}},
      {7, {{30, 55}, {30, 3}}, {{30, 0}, {3, 57}}},
      {8, {{30, 3}, {30, 55}}, {{5, 55}, {55, 55}}},
      {11, {{30, 55}, {30, 3}}, {{5, 5}, {55, 5}}},
  };
  for (const Case& c : cases) {
    ButtonRig rig;
    Shape(rig, c.shape, 60);
    ASSERT_TRUE(rig.button.HasWindowRegion()) << c.shape;
    for (const QPoint& p : c.inside) EXPECT_TRUE(rig.button.mask().contains(p)) << c.shape << " " << p.x() << "," << p.y();
    for (const QPoint& p : c.outside) EXPECT_FALSE(rig.button.mask().contains(p)) << c.shape << " " << p.x() << "," << p.y();
    const int32_t id = rig.button.ShapeRegion();
    rig.button.Paint();
    EXPECT_GT(rig.button.ShapeRegion(), id);  // every paint makes a new region
    // Shape 0 fills its whole rectangle, so going back to it must remove the region, or the window
    // would stay cut to the old shape.
    rig.button.SetButtonShape(0);
    EXPECT_FALSE(rig.button.HasWindowRegion());
  }
}

TEST(ButtonShapes, OutlineCornersInTheBorderColour) {
  struct Case {
    int32_t shape;
    Points painted;
  } cases[] = {
      {0, {{0, 0}, {0, 59}, {59, 59}, {59, 0}}},
      {3, {{0, 30}, {30, 59}, {59, 30}, {30, 0}}},
      {4, {{30, 1}, {1, 59}, {58, 59}}},
      {8, {{30, 1}, {1, 39}, {20, 59}, {39, 58}, {59, 39}}},
  };
  for (const Case& c : cases) {
    ButtonRig rig;
    Shape(rig, c.shape, 60);
    // Style 0, the default of Shape, lets this colour survive the paint that follows it.
    rig.button.SetBorderColor(0x0000FF);
    for (const QPoint& p : c.painted)
      EXPECT_EQ(rig.button.Surface().pixel(p), qRgb(255, 0, 0)) << c.shape << " " << p.x() << "," << p.y();
  }
}

// The style lines chosen by style and state, seen as the pen colours of the drawing calls.
TEST(ButtonShapes, EdgeBranchByStyleAndState) {
  // The five pens of style 6 in drawing order, the first list for hover and the second for focus.
  // The table gives hover precedence over focus, and pressed over both.
  const std::vector<uint32_t> ringE = {0x109ADC, 0x31B2F0, 0x90D6F7, 0xCEF3FF, 0x8CDBFF};
  const std::vector<uint32_t> ringF = {0xD98D59, 0xE2A981, 0xF0D1B5, 0xF7D7BD, 0xFFE7CE};
  struct Case {
    int32_t style;
    bool pressed, hover, focus, enabled, focusRect;
    std::vector<uint32_t> edges;  // after the outline
  } cases[] = {
      {1, true, false, false, true, true, {DK, SH}},
      {1, false, true, false, true, true, {SH, HL}},
      {2, true, false, false, true, true, {DK}},
      {2, false, false, false, true, true, {HL}},
      {3, true, true, false, true, true, {DK}},
      {3, false, true, false, true, true, {HL}},
      {3, false, false, false, true, true, {}},
      {4, false, false, true, true, true, {SH, HL}},  // never a plain focus outline
      {4, false, false, false, false, true, {}},
      {5, false, false, true, true, true, {FO}},
      {8, false, false, false, true, true, {}},
      {6, true, true, true, true, true, {HL}},
      {6, false, true, true, true, true, ringE},
      {6, false, false, true, true, true, ringF},
      {6, false, false, true, true, false, {}},
      {7, true, false, true, true, true, {0xCFB073}},
      {7, false, false, false, true, true, {0xFFFFFF}},
      {7, false, false, true, true, true, {0xFFFFFF, 0xFECC04}},
      {1, false, false, true, true, false, {SH, HL}},
      {2, false, false, true, true, true, {HL, FO}},
  };
  // Every case runs on every shape, 12 times 20 combinations, because the choice of edges depends
  // on style and state and not on the shape, apart from the order in the up arrow.
  for (int shape = 0; shape <= 11; ++shape) {
    for (const Case& c : cases) {
      ButtonRig rig;
      Button& b = rig.button;
      Shape(rig, shape, 60, c.style);
      b.SetFocusRect(c.focusRect);
      if (c.hover) {
        // The fake cursor is put at the point the event names, so both sources of the position
        // agree. The hover state has to outlast the release of the capture, as the paint below
        // expects hover edges.
        rig.CursorAt(30, 30);
        QMouseEvent move(QEvent::MouseMove, QPointF(30, 30), QPointF(b.mapToGlobal(QPoint(30, 30))), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&b, &move);
        b.ReleaseCapture();
      }
      if (c.focus) Focus(b);
      if (c.pressed) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 30), QPointF(30, 30), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&b, &press);
      }
      // Disabling comes last because Qt does not deliver mouse events to a disabled widget.
      if (!c.enabled) b.SetEnabled(false);
      DcSpy spy;
      // The recorder is attached for this one paint only, so the paints caused by the setters and
      // events above are not counted. It is detached before the spy goes out of scope.
      b.Dc().SetRecorder(&spy);
      b.Paint();
      b.Dc().SetRecorder(nullptr);
      std::vector<uint32_t> pens;
      for (const auto& [call, pen] : spy.calls) {
        const bool drawing = call.rfind("MoveTo", 0) == 0 || call.rfind("LineTo", 0) == 0 ||
                             call.rfind("Arc", 0) == 0 || call.rfind("RoundRect", 0) == 0 ||
                             call.rfind("Polygon", 0) == 0;
        // Runs of the same pen are reduced to one entry, so the list shows the order of the
        // colours and not the number of strokes: DK, DK, SH becomes DK, SH.
        if (drawing && (pens.empty() || pens.back() != pen)) pens.push_back(pen);
      }
      // The outline takes the pressed colour before the hover colour, and the hover colour before
      // the normal one.
      const uint32_t bc = c.pressed ? b.BorderColorPressed() : c.hover ? b.BorderColorHover() : b.BorderColor();
      std::vector<uint32_t> want{bc};
      std::vector<uint32_t> edges = c.edges;
      if (shape == folio::ShapeArrowUp && c.style == 1 && !c.pressed) edges = {HL, SH};  // E before D
      // Equal neighbours are merged here as in the recorded list. Otherwise an edge in the same
      // colour as the outline would be expected twice but recorded once.
      for (uint32_t e : edges)
        if (want.back() != e) want.push_back(e);
      EXPECT_EQ(pens, want) << "shape " << shape << " style " << c.style << " pressed " << c.pressed << " hover "
                            << c.hover << " focus " << c.focus << " enabled " << c.enabled;
      if (!edges.empty() && edges.back() == FO) {
        // The cast asks for the ForeColor of the base class instead of the button's own property.
        // The focus grey is expected to remain there after the paint.
        EXPECT_EQ(static_cast<folio::forms::UserControl&>(b).ForeColor(), FO) << shape;
      }
    }
  }
}

// The sides are odd so that half of each ends in .5: 73 gives 36.5 and goes down to 36, while 75
// gives 37.5 and goes up to 38. Rounding halves always up would fail for 73 and 25.
TEST(ButtonShapes, HalvesRoundToEven) {
  struct Case {
    int side;
    int top;
  } cases[] = {{73, 36}, {75, 38}, {25, 12}, {27, 14}};
  for (const Case& c : cases) {
    ButtonRig rig;
    Shape(rig, 3, c.side);
    EXPECT_EQ(rig.button.ShapePoints()[1], (Button::Point{c.top, 0})) << c.side;
    ButtonRig up;
    Shape(up, 4, c.side);
    EXPECT_EQ(up.button.ShapePoints()[1], (Button::Point{c.top, 0})) << c.side;
  }
}

// For the up arrow the thirds show the rounding. At side 60 they are exactly 20 and 40. At 61 they
// are 20.33 and 40.67, which give 20 and 41, so the shaft is 21 wide instead of 20.
TEST(ButtonShapes, TrianglePointsOfWorkedSizes) {
  struct Case {
    int shape, side;
    const char* letter;  // "region", "A" or "K"
    Points want;
  } cases[] = {
      {4, 24, "region", {{0, 24}, {12, 0}, {24, 24}}},
      {4, 24, "A", {{12, 1}, {1, 23}, {22, 23}, {12, 1}}},
      {4, 24, "K", {{7, 19}, {12, 9}, {16, 19}}},
      {4, 25, "A", {{12, 1}, {1, 24}, {23, 24}, {12, 1}}},
      {5, 24, "A", {{1, 12}, {23, 1}, {23, 23}, {1, 12}}},
      {5, 24, "K", {{9, 12}, {19, 7}, {19, 16}}},
      {7, 24, "region", {{0, 1}, {12, 24}, {24, 1}}},
      {7, 24, "K", {{6, 4}, {12, 14}, {16, 4}}},
      {8, 60, "region", {{30, 0}, {0, 40}, {20, 40}, {20, 60}, {40, 60}, {40, 40}, {60, 40}}},
      {8, 60, "A", {{30, 1}, {1, 39}, {20, 39}, {20, 59}, {39, 58}, {39, 39}, {59, 39}, {30, 1}}},
      {8, 61, "region", {{30, 0}, {0, 41}, {20, 41}, {20, 61}, {41, 61}, {41, 41}, {61, 41}}},
      {9, 60, "region", {{0, 30}, {40, 0}, {40, 20}, {60, 20}, {60, 40}, {40, 40}, {40, 60}}},
      {10, 60, "region", {{60, 30}, {20, 0}, {20, 20}, {0, 20}, {0, 40}, {20, 40}, {20, 60}}},
      {11, 60, "region", {{30, 60}, {0, 20}, {20, 20}, {20, 0}, {40, 0}, {40, 20}, {60, 20}}},
      {8, 25, "K", {{12, 6}, {9, 12}, {12, 12}, {12, 20}, {12, 20}, {12, 12}, {15, 12}}},
      {10, 25, "K", {{18, 12}, {12, 9}, {12, 12}, {4, 12}, {4, 12}, {12, 12}, {12, 15}}},
  };
  for (const Case& c : cases) {
    const folio::PolygonShape& s = PolygonShapeOf(c.shape);
    // Converted to a string so that == compares the text and not the pointers. Any letter other
    // than "region" and "A" selects K.
    const std::string letter = c.letter;
    const char* script = letter == "region" ? s.region : letter == "A" ? s.A : s.K;
    EXPECT_EQ(Eval(script, c.side), c.want) << c.shape << " " << c.side << " " << letter;
  }
  // At side 60 the same point lies at 58.5 and goes down to 58, as the table row for 60 shows.
  EXPECT_EQ(Eval(PolygonShapeOf(8).A, 61)[4], QPoint(40, 60));  // H - 1.5 = 59.5 goes to 60
}

// The values fit side/2 - 1 against side/2, each rounded to even. Side 61 gives 29.5 and 30.5,
// both 30, and side 31 gives 14.5 and 15.5, so 14 and 16. The distance is thus 1, 0 or 2 pixels
// depending on the side.
TEST(ButtonShapes, RightArrowFrameApexAgainstItsInnerLine) {
  struct Case {
    int side, apexJ, tipC;
  } cases[] = {{60, 29, 30}, {61, 30, 30}, {31, 14, 16}};
  for (const Case& c : cases) {
    const folio::PolygonShape& s = PolygonShapeOf(10);
    EXPECT_EQ(Eval(s.J, c.side)[4], QPoint(c.side - 2, c.apexJ)) << c.side;
    EXPECT_EQ(Eval(s.C, c.side)[4], QPoint(c.side - 2, c.tipC)) << c.side;
  }
}

TEST(ButtonShapes, PixelsTheWorkedCasesName) {
  {  // the up arrow in style 1 at rest: (W/3, H-2) painted by E, then by D in the shadow colour
    ButtonRig rig;
    Shape(rig, 8, 60, 1);
    EXPECT_EQ(rig.button.Surface().pixel(20, 58), Rgb(SH));
  }
  {  // the down arrow in style 4: G's first piece along row 1, one pixel past the shaft
    ButtonRig rig;
    Shape(rig, 11, 60, 4);
    EXPECT_EQ(rig.button.Surface().pixel(21, 1), Rgb(HL));
    EXPECT_EQ(rig.button.Surface().pixel(40, 1), Rgb(HL));
  }
  {  // the right triangle's outline leaves its last point (W-1, H/2) unpainted
    ButtonRig rig;
    Shape(rig, 6, 25);
    rig.button.SetBorderColor(0x0000FF);
    // For side 25 the half is 12.5 and goes to 12, so the last point is (24, 12). The pixel before
    // it is checked as well, to show that the line does reach that far.
    EXPECT_EQ(rig.button.Surface().pixel(23, 12), qRgb(255, 0, 0));
    EXPECT_NE(rig.button.Surface().pixel(24, 12), qRgb(255, 0, 0));
  }
  {  // the diamond's top pixel one row down belongs to the border only with a filled face
    ButtonRig filled, bare;
    Shape(filled, 3, 60);
    Shape(bare, 3, 60);
    filled.button.SetBorderColor(0x0000FF);
    bare.button.SetBorderColor(0x0000FF);
    // Only the fill mode differs between the two buttons, so a difference in the pixel must come
    // from the fill.
    bare.button.SetButtonStyleColors(folio::FillTransparent);
    EXPECT_EQ(filled.button.Surface().pixel(30, 1), qRgb(255, 0, 0));
    EXPECT_NE(bare.button.Surface().pixel(30, 1), qRgb(255, 0, 0));
  }
}

TEST(ButtonShapes, FocusedDiamondHasNoFocusGreyOnOddRows) {
  ButtonRig rig;
  Shape(rig, 3, 60, 1);
  Focus(rig.button);
  const QImage& img = rig.button.Surface();
  int greyOnEven = 0, blackOnOdd = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 2; x <= 58; ++x) {
      const QRgb p = img.pixel(x, y);
      if (y % 2 == 1) {
        EXPECT_NE(p, Rgb(FO)) << x << "," << y;
      }
      greyOnEven += (y % 2 == 0 && p == Rgb(FO));
      blackOnOdd += (y % 2 == 1 && p == qRgb(0, 0, 0));
    }
  }
  // The two counts keep the test from passing on an empty picture: without them, a diamond drawn
  // with no focus outline at all would satisfy the check on the odd rows.
  EXPECT_GT(greyOnEven, 0);
  EXPECT_GT(blackOnOdd, 0);
}
