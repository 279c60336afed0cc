/*
 * Checks what a Button draws and which properties its painting changes. Results are read in three
 * ways: as pixels of the button's own surface, as drawing calls and colours recorded by a DcSpy on
 * its device context, and as values such as border colours and caption or picture points. Setting
 * a property repaints at once, so most tests never call Paint, and the order of the setters
 * decides what the last paint sees. Enter brings a new button into an interaction state by real
 * events before its colours are compared.
 */
#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "button/button.h"
#include "button_test_support.h"
#include "platform/ole_color.h"

using folio::Button;
using folio::forms::ColorRefToRgb;
using folio::forms::ResolveOleColor;
using folio::testing::ButtonRig;
using folio::testing::DcSpy;

namespace {

// Failure messages print the state as a number: 0 normal, 1 hover, 2 pressed, 3 disabled.
enum class State { Normal, Hover, Pressed, Disabled };

// Expects a fresh button: Normal changes nothing, and there is no way back from the other states.
// That is why the loops build a new rig for each case.
void Enter(ButtonRig& rig, State s) {
  Button& b = rig.button;
  if (s == State::Hover) {
    rig.CursorAt(5, 5);
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(b.mapToGlobal(QPoint(5, 5))), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&b, &move);
    // Hovering takes the mouse capture, which is let go here. The hover itself stays, as the hover
    // cases read its colours afterwards.
    b.ReleaseCapture();
  } else if (s == State::Pressed) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&b, &press);
  } else if (s == State::Disabled) {
    b.SetEnabled(false);
  }
}

QRgb Px(const Button& b, int x, int y) { return b.Surface().pixel(x, y); }
// Turns an OLE colour into a Qt pixel, looking up system colours (high bit set) first. Red is in
// the low byte, so 0x0000C0 becomes qRgb(192, 0, 0).
QRgb Rgb(uint32_t ole) { return ColorRefToRgb(ResolveOleColor(ole)); }

}  // namespace

TEST(ButtonPaint, HorizontalGradientRunsFromBackColorToTheStateColour) {
  struct Case {
    State state;
    uint32_t right;
  } cases[] = {{State::Normal, 0x0000C0}, {State::Hover, 0xC00000}, {State::Pressed, 0x0000C0}};
  for (const Case& c : cases) {
    ButtonRig rig;
    Button& b = rig.button;
    b.SetButtonStyle(0);
    b.SetCaption(QString());
    b.SetButtonShape(12);  // no renderer: no outline over the face's edges
    b.SetBackColor(0x00C000);
    b.SetBackColorPressed(0x0000C0);
    b.SetBackColorHover(0xC00000);
    b.SetButtonStyleColors(folio::FillGradientHorizontal);
    if (c.state == State::Pressed) b.SetBackColorPressed(c.right);
    Enter(rig, c.state);
    const int w = b.width();
    // Both end columns must match exactly, so the gradient has to reach its two colours at x = 0
    // and x = w - 1 and not stop a step short.
    EXPECT_EQ(Px(b, 0, 10), Rgb(0x00C000));
    EXPECT_EQ(Px(b, w - 1, 10), Rgb(c.right)) << static_cast<int>(c.state);
  }
}

TEST(ButtonPaint, MiddleRowFillMeetsAtHalfTheHeight) {
  ButtonRig rig;
  Button& b = rig.button;
  b.SetButtonStyle(0);
  b.SetCaption(QString());
  // The extent is in twips, 15 to the pixel: 1200 / 15 = 80 and 375 / 15 = 25. The odd height puts
  // the middle between two whole rows.
  b.SetExtentTwips(1200, 375);  // 80 x 25
  b.SetBackColor(0x000000);
  b.SetBackColorPressed(0xFFFFFF);
  b.SetButtonStyleColors(folio::FillMiddleRow);
  ASSERT_EQ(b.height(), 25);
  EXPECT_EQ(Px(b, 10, 12), Rgb(0xFFFFFF));  // H/2 = 12.5 rounds to 12
  EXPECT_EQ(Px(b, 10, 11), Rgb(0xFFFFFF));
  // Rows 2 and 22 both lie ten rows from row 12, so both must be nearly black; the limit of 64
  // leaves room for the gradient's steps.
  EXPECT_LT(qRed(Px(b, 10, 2)), 64);
  EXPECT_LT(qRed(Px(b, 10, 22)), 64);
}

TEST(ButtonPaint, EachStyleOverwritesTheBordersAtEveryPaint) {
  struct Case {
    int32_t style;
    uint32_t normal, hover, pressed;
  } cases[] = {
      {1, 0x80000015, 0x80000015, 0x80000014}, {2, 0x80000015, 0x80000015, 0x80000014},
      {3, 0x00ABCDEF, 0x80000015, 0x80000014}, {4, 0x80000010, 0x80000010, 0x80000010},
      {5, 0x8000000F, 0, 0},                   {6, 0, 0, 0},
      {7, 0x8F8F8E, 0xB17F3C, 0x5C411D},       {8, 0x00ABCDEF, 0x00112233, 0x00445566},
      {9, 0x7, 0x7, 0x7},
  };
  for (const Case& c : cases) {
    ButtonRig rig;
    Button& b = rig.button;
    b.SetButtonStyle(c.style);
    // The 7 is a marker. Styles 1 to 8 replace it while painting, and style 9 shows that a style
    // without own borders keeps it.
    b.SetBorderColor(7);
    b.SetBorderColorHover(7);
    b.SetBorderColorPressed(7);
    b.SetBackColorHover(0x112233);
    b.SetBackColorPressed(0x445566);
    // Set after the borders, so that the last paint sees these colours: styles 3 and 8 copy
    // BackColor into the normal border, and style 8 also takes its hover and pressed borders from
    // the matching back colours.
    b.SetBackColor(0xABCDEF);
    EXPECT_EQ(b.BorderColor(), c.normal) << c.style;
    EXPECT_EQ(b.BorderColorHover(), c.hover) << c.style;
    EXPECT_EQ(b.BorderColorPressed(), c.pressed) << c.style;
  }
}

TEST(ButtonPaint, OwnFacesOfStylesSevenAndEightByState) {
  // Row H/2 is where the second fill starts: the first colour of the style's pair, exactly.
  struct Case {
    int32_t style;
    State state;
    uint32_t face;
    uint32_t border;  // BorderColor after the paint
  } cases[] = {
      {7, State::Normal, 0xD8D8D8, 0x8F8F8E},   {7, State::Hover, 0xF7DBA5, 0x8F8F8E},
      {7, State::Pressed, 0xEFCE92, 0x8F8F8E},  {7, State::Disabled, 0xF0F0F0, 0xB5B2AD},
      {8, State::Normal, 0x80000001, 0x80000001}, {8, State::Pressed, 0x80000001, 0x80000001},
      {8, State::Disabled, 0xA4B6B7, 0xA4B6B7},
  };
  for (const Case& c : cases) {
    ButtonRig rig;
    Button& b = rig.button;
    b.SetCaption(QString());
    b.SetButtonStyle(c.style);
    Enter(rig, c.state);
    // The rig's button is 33 high, so H/2 = 16.5 is row 16. The face is compared as a resolved
    // colour, while the border is compared as stored, system colour codes included.
    EXPECT_EQ(Px(b, 10, 16), Rgb(c.face)) << c.style << " state " << static_cast<int>(c.state);
    EXPECT_EQ(b.BorderColor(), c.border) << c.style << " state " << static_cast<int>(c.state);
  }
  // A disabled style-7 button still hovering from before draws the hover face: hover is tested first.
  ButtonRig rig;
  rig.button.SetCaption(QString());
  rig.button.SetButtonStyle(7);
  Enter(rig, State::Hover);
  rig.button.SetEnabled(false);
  EXPECT_EQ(Px(rig.button, 10, 16), Rgb(0xF7DBA5));
}

TEST(ButtonPaint, UnknownFillModeAndShapeKeepWhatThePreviousPaintSet) {
  ButtonRig rig;
  Button& b = rig.button;
  b.SetButtonStyleColors(0);
  EXPECT_EQ(b.BackStyle(), 0);
  // Mode 9 is tried after mode 0 and again after mode 1, which shows that it keeps the earlier
  // BackStyle and does not set a fixed one.
  b.SetButtonStyleColors(9);
  EXPECT_EQ(b.BackStyle(), 0);
  b.SetButtonStyleColors(1);
  b.SetButtonStyleColors(9);
  EXPECT_EQ(b.BackStyle(), 1);
  b.SetButtonShape(2);
  ASSERT_TRUE(b.HasWindowRegion());
  // The mask is kept for comparison because HasWindowRegion would also be true for a different
  // region.
  const QRegion ellipse = b.mask();
  b.SetButtonShape(12);
  EXPECT_TRUE(b.HasWindowRegion());
  EXPECT_EQ(b.mask(), ellipse);
  b.SetButtonShape(0);
  EXPECT_FALSE(b.HasWindowRegion());
}

TEST(ButtonPaint, PicturePlacement) {
  QImage picture(32, 32, QImage::Format_RGB32);
  picture.fill(Qt::red);
  struct Case {
    int32_t alignment;
    // For a 32 pixel picture on an 80 pixel button, the centre is (80 - 32) / 2 = 24, the left
    // side keeps a margin of 5, and the right side gives 80 - 32 - 5 = 43. The y of -4 shows that
    // a picture may start above the surface.
    Button::Point at;
  } cases[] = {{0, {24, 4}}, {1, {5, 0}}, {2, {24, 0}}, {3, {43, 0}}, {4, {24, -4}}, {7, {0, 0}}};
  for (const Case& c : cases) {
    ButtonRig rig;
    Button& b = rig.button;
    b.SetPictureAlignment(c.alignment);
    b.SetPicture(picture);
    ASSERT_EQ(b.width(), 80);
    EXPECT_EQ(b.PicturePoints()[0], c.at) << c.alignment;
    // The second point is the picture's size, not its far corner.
    EXPECT_EQ(b.PicturePoints()[1], (Button::Point{32, 32}));
  }
  // Pressed draws one pixel down and right, in colour even with PictureGray.
  ButtonRig rig;
  Button& b = rig.button;
  b.SetCaption(QString());
  b.SetPictureGray(true);
  b.SetPicture(picture);
  EXPECT_EQ(Px(b, 30, 10), qRgb(255, 255, 255));  // normal: grey by the red component
  Enter(rig, State::Pressed);
  EXPECT_EQ(Px(b, 30, 10), qRgb(255, 0, 0));
  EXPECT_EQ(b.Dc().GetPixel(55, 31), 0x0000FFu);  // inside the picture moved to (25, 1)
  // The unmoved picture covers columns 24 to 55 and the moved one starts at 25, so only column 24
  // can tell that the shift took place.
  EXPECT_NE(b.Dc().GetPixel(24, 20), 0x0000FFu);
}

TEST(ButtonPaint, GreyPassOverAPictureLargerThanTheSurfaceStaysOnIt) {
  QImage big(300, 200, QImage::Format_RGB32);
  big.fill(Qt::blue);
  ButtonRig rig;
  Button& b = rig.button;
  b.SetCaption(QString());
  // Right alignment puts the left edge at 80 - 300 - 5 = -225, so the grey pass starts well
  // outside the surface.
  b.SetPictureAlignment(3);
  b.SetPicture(big);
  b.SetEnabled(false);  // the grey pass by the blue component
  // Pure blue turns white only if the blue component is used; by the red component, as with
  // PictureGray, it would turn black.
  EXPECT_EQ(Px(b, 40, 16), qRgb(255, 255, 255));
  b.SetCaption(QString(200, QChar('W')));
  b.SetCaptionStyle(folio::CaptionGradientVertical);
  b.SetEnabled(true);  // no sanitizer report is the check: every pass runs past the surface
}

TEST(ButtonPaint, OutlineEffectDrawsEighteenCopiesEndingInTheStateColour) {
  ButtonRig rig;
  Button& b = rig.button;
  DcSpy spy;
  b.SetCaptionEffect(folio::EffectOutline);
  // Attached after the effect is set, so the spy records just the one explicit Paint.
  b.Dc().SetRecorder(&spy);
  b.Paint();
  // The spy is declared after the rig and destroyed before it, so the device context must not keep
  // pointing to it.
  b.Dc().SetRecorder(nullptr);
  EXPECT_EQ(spy.Count("TextOut"), 18);
  std::vector<std::pair<std::string, uint32_t>> texts;
  // The recorded text begins with the call's name, so this is a prefix test; the second member is
  // the colour in use for that call.
  for (const auto& c : spy.calls)
    if (c.first.rfind("TextOut", 0) == 0) texts.push_back(c);
  EXPECT_EQ(texts.front().second, 0xFFFFFFu);  // EffectColor
  EXPECT_EQ(texts.back().second, 0u);          // ForeColor
}

TEST(ButtonPaint, CaptionGradientRecoloursOnlyAPlainForeColour) {
  auto render = [](uint32_t fore, int32_t captionStyle) {
    ButtonRig rig;
    Button& b = rig.button;
    b.SetCaption(QStringLiteral("WWWW"));
    b.SetForeColor(fore);
    b.SetForeColorPressed(0x00FF00);
    b.SetCaptionStyle(captionStyle);
    // The copy owns its pixels and can be compared after the rig is gone.
    return b.Surface().copy();
  };
  EXPECT_EQ(render(0x80000012, 1), render(0x80000012, 0));  // a system colour never matches a pixel
  EXPECT_NE(render(0x000000, 1), render(0x000000, 0));
  // An unknown caption style leaves the caption as style 0 draws it.
  EXPECT_EQ(render(0x000000, 7), render(0x000000, 0));
}

TEST(ButtonPaint, FocusRectangleAndChevrons) {
  auto focus = [](ButtonRig& rig) {
    // Sent directly, so the button needs neither a visible window nor the real keyboard focus.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(&rig.button, &in);
  };
  ButtonRig rig;
  Button& b = rig.button;
  DcSpy spy;
  b.Dc().SetRecorder(&spy);
  b.SetButtonStyle(4);
  b.SetCaption(QString());
  focus(rig);
  // Focus alone draws no rectangle; there must also be a caption to surround.
  EXPECT_EQ(spy.Count("RoundRect"), 0);
  b.SetCaption(QStringLiteral("Go"));
  const auto& c = b.CaptionPoints();
  // The first caption point is the position and the second the size. The far corner comes first: a
  // caption at (30, 10) of size 20 by 13 gives "RoundRect 52,25,27,8,0,0".
  const std::string want = "RoundRect " + std::to_string(c[0].x + c[1].x + 2) + "," +
                           std::to_string(c[0].y + c[1].y + 2) + "," + std::to_string(c[0].x - 3) + "," +
                           std::to_string(c[0].y - 2) + ",0,0";
  EXPECT_TRUE(spy.Has(want)) << want;
  spy.calls.clear();
  b.SetDropDown(3);  // an unknown side draws at the origin
  EXPECT_TRUE(spy.Has("MoveTo 6,5"));
  EXPECT_TRUE(spy.Has("LineTo 13,4"));
  // Cleared so that the next check cannot be met by a call from the previous drop-down side.
  spy.calls.clear();
  b.SetDropDown(2);
  // The chevron keeps its offset of (6, 5) from its box: for a width of 80 the box starts at (59,
  // 8), which gives "MoveTo 65,13".
  EXPECT_TRUE(spy.Has("MoveTo " + std::to_string(b.width() - 21 + 6) + ",13"));  // H/2 - 8 = 8 for H = 33
  b.Dc().SetRecorder(nullptr);
}

TEST(ButtonPaint, ADoubleByteCaptionReadsBackUnchanged) {
  ButtonRig rig;
  const QString text = QString::fromUtf8("转换文档");
  rig.button.SetCaption(text);
  rig.button.Paint();
  EXPECT_EQ(rig.button.Caption(), text);
  // A width above zero shows that the caption was measured as text and not just stored.
  EXPECT_GT(rig.button.CaptionPoints()[1].x, 0);
}
