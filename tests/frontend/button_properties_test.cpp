/*
 * Pins down what presets, start-up and painting do to the stored properties of the button. A fresh
 * button is built for each test or table row, driven through its setters, then read back through
 * its getters and the container's log, where a setter leaves an announce entry followed by a paint
 * entry. The border colours have several writers: their own setters, the theme and the paint,
 * which replaces them for styles 1 to 8. The order of assignments in a test therefore decides
 * which value it sees.
 */
#include <QFont>
#include <QImage>
#include <gtest/gtest.h>

#include "button/button.h"
#include "button_test_support.h"
#include "platform/forms_error.h"
#include "platform/property_bag.h"

using folio::Button;
using folio::testing::ButtonRig;
using folio::testing::RecordingContainer;

namespace {

struct Colors {
  uint32_t back, hover, pressed;
  int32_t styleColors;
  bool operator==(const Colors&) const = default;
};

// Lists the values in the field order of Colors, so the defaulted comparison checks the three
// faces and the fill mode in one expectation.
Colors ColorsOf(const Button& b) {
  return {b.BackColor(), b.BackColorHover(), b.BackColorPressed(), b.ButtonStyleColors()};
}

}  // namespace

TEST(ButtonPresets, StyleTableOverPriorFillModes) {
  // The marker is a colour that no preset in the table writes, so finding it afterwards proves the
  // preset left that face alone, as for styles 0 and 9.
  const uint32_t kMarker = 0x123456;
  const uint32_t F = 0x8000000F;
  struct Case {
    int32_t style;
    int32_t priorFill;
    Colors expected;
  } cases[] = {
      {0, 5, {kMarker, kMarker, kMarker, 5}},          {1, 5, {F, F, F, 5}},
      {2, 0, {F, F, F, 0}},                            {3, 7, {F, F, F, 7}},
      {4, 0, {F, F, 0x999999, 0}},                     {4, 5, {F, F, 0x999999, 1}},
      {5, 2, {F, 0xB6A59F, 0xAF8C80, 2}},              {6, 2, {0xD2DEDD, 0xFFFFFF, 0xFFFFFF, 3}},
      {6, 0, {0xD2DEDD, 0xFFFFFF, 0xFFFFFF, 0}},       {7, 4, {0xD8D8D8, 0xF7DBA5, 0xEFCE92, 4}},
      {8, 1, {0x80000001, 0x80000001, 0x80000001, 1}}, {9, 6, {kMarker, kMarker, kMarker, 6}},
  };
  // The fill mode is set before the style because the result can depend on it. Style 4 turns a
  // prior 5 into 1 but keeps a prior 0, and style 6 turns 2 into 3 but also keeps 0.
  for (const Case& c : cases) {
    ButtonRig rig;
    Button& b = rig.button;
    b.SetBackColor(kMarker);
    b.SetBackColorHover(kMarker);
    b.SetBackColorPressed(kMarker);
    b.SetButtonStyleColors(c.priorFill);
    b.SetButtonStyle(c.style);
    EXPECT_EQ(b.ButtonStyle(), c.style);
    EXPECT_EQ(ColorsOf(b), c.expected) << "style " << c.style << " after fill " << c.priorFill;
  }
}

TEST(ButtonPresets, ThemeTableSetsFacesAndAllThreeBorders) {
  struct Case {
    int32_t theme;
    uint32_t back, hover, pressed, border;
  } cases[] = {
      {1, 0xF1B39A, 0xFDF7F4, 0xFAE6DD, 0xF1B39A}, {2, 0x3DB4A2, 0xDFF4F2, 0xB8E7E0, 0x3DB4A2},
      {3, 0xB5A09D, 0xF7F5F4, 0xECE7E6, 0xB5A09D}, {4, 0xABC2C2, 0xF2F8F8, 0xE6EDEE, 0xABC2C2},
      {5, 0x02C5F5, 0xE2F9FF, 0xAFEFFE, 0x02C5F5}, {6, 0x26368B, 0x4763FF, 0x425CEE, 0x0000FF},
      {7, 0x578B2E, 0x9FFF54, 0x80CD43, 0x00FF00}, {8, 0x8B4027, 0xFF7648, 0xCD5F3A, 0xFF0000},
      {0, 1, 2, 3, 4},                             {9, 1, 2, 3, 4},
  };
  for (const Case& c : cases) {
    ButtonRig rig;
    Button& b = rig.button;
    b.SetButtonStyle(0);  // a style outside 1..8 leaves the border colours to the theme
    // The values 1 to 4 serve as markers. Themes 0 and 9 lie outside the table and must leave all
    // of them as they are, while themes 1 to 8 must replace every one.
    b.SetBackColor(1);
    b.SetBackColorHover(2);
    b.SetBackColorPressed(3);
    b.SetBorderColor(4);
    b.SetBorderColorHover(4);
    b.SetBorderColorPressed(4);
    b.SetButtonTheme(c.theme);
    EXPECT_EQ(b.BackColor(), c.back) << c.theme;
    EXPECT_EQ(b.BackColorHover(), c.hover) << c.theme;
    EXPECT_EQ(b.BackColorPressed(), c.pressed) << c.theme;
    EXPECT_EQ(b.BorderColor(), c.border) << c.theme;
    EXPECT_EQ(b.BorderColorHover(), c.border) << c.theme;
    EXPECT_EQ(b.BorderColorPressed(), c.border) << c.theme;
  }
}

TEST(ButtonPresets, AnnounceComesBeforeThePresetAndThePaintAfterIt) {
  ButtonRig rig;
  Button& b = rig.button;
  uint32_t hoverAtAnnounce = 0;
  // The callback runs inside the announcement, so it reads the hover colour at that very moment.
  // The container only sees the new colours if it reads them again after the paint entry.
  rig.container.onAnnounce = [&](const QString&) { hoverAtAnnounce = b.BackColorHover(); };
  b.SetButtonStyle(5);
  EXPECT_EQ(rig.container.log, (std::vector<std::string>{"announce ButtonStyle", "paint"}));
  EXPECT_EQ(hoverAtAnnounce, 0x8000000Fu);  // the preset had not run yet
  EXPECT_EQ(b.BackColorHover(), 0xB6A59Fu);
  // The colours a preset changes are not announced one by one.
  rig.container.log.clear();
  b.SetButtonTheme(2);
  EXPECT_EQ(rig.container.log, (std::vector<std::string>{"announce ButtonTheme", "paint"}));
}

TEST(ButtonPresets, MousePointerOutOfRangeFailsBeforeAnnouncing) {
  ButtonRig rig;
  try {
    // 32768 is one more than a signed 16-bit value can hold, and -32768 is the lowest that fits.
    // The empty log and the pointer still at 0 show that the range check comes before any change.
    rig.button.SetMousePointer(32768);
    FAIL() << "no overflow";
  } catch (const folio::forms::FormsError& e) {
    EXPECT_EQ(e.Code(), folio::forms::FormsErrorCode::Overflow);
  }
  EXPECT_TRUE(rig.container.log.empty());
  EXPECT_EQ(rig.button.MousePointer(), 0);
  rig.button.SetMousePointer(-32768);
  EXPECT_EQ(rig.button.MousePointer(), -32768);
  EXPECT_EQ(rig.container.log, (std::vector<std::string>{"announce MousePointer", "paint"}));
}

TEST(ButtonLifecycle, NewInstanceDefaults) {
  RecordingContainer container;
  Button b;
  // ButtonRig is not used here because it runs the start-up itself and clears the log. The
  // container has to be set first, since the caption "Button7" is its ambient display name.
  b.SetContainer(&container);
  EXPECT_EQ(b.BorderColor(), 0u);  // never assigned before the first paint
  b.InitProperties();
  for (const std::string& entry : container.log) EXPECT_EQ(entry.rfind("announce", 0), std::string::npos) << entry;
  EXPECT_EQ(b.width(), 80);
  EXPECT_EQ(b.height(), 33);
  EXPECT_EQ(b.Caption(), "Button7");
  EXPECT_EQ(b.Font().family(), "Tahoma");
  EXPECT_EQ(b.ButtonShape(), 0);
  EXPECT_EQ(b.ButtonStyle(), 1);
  EXPECT_EQ(b.ButtonStyleColors(), 1);
  EXPECT_EQ(b.CaptionAlignment(), 2);
  EXPECT_EQ(b.PictureAlignment(), 2);
  EXPECT_EQ(b.BackColor(), 0x8000000Fu);
  EXPECT_EQ(b.ForeColorPressed(), 0xFFu);
  EXPECT_EQ(b.ForeColorHover(), 0xFF0000u);
  EXPECT_EQ(b.EffectColor(), 0xFFFFFFu);
  EXPECT_TRUE(b.FocusRect());
  EXPECT_TRUE(b.Enabled());
  EXPECT_FALSE(b.IsHovering().has_value());
  // The paint of the start-up gave the style's border colours.
  EXPECT_EQ(b.BorderColor(), 0x80000015u);
  EXPECT_EQ(b.BorderColorPressed(), 0x80000014u);
}

// At 15 twips to the pixel, 200 x 300 is about 13 x 20 and both sides are raised to 25. For shape
// 2, 1200 x 500 is 80 x 33 and the shorter side grows to the longer one, while shape 1 keeps 80 x
// 25.
TEST(ButtonLifecycle, PaintKeepsTheMinimumSizeAndSquaresShapes) {
  struct Case {
    int32_t shape, widthTwips, heightTwips, wantW, wantH;
  } cases[] = {
      {0, 200, 300, 25, 25}, {1, 1200, 300, 80, 25}, {2, 1200, 500, 80, 80}, {2, 500, 1200, 80, 80},
      {12, 1200, 500, 80, 80},  // any shape but 0 and 1 is squared, unknown ones too
  };
  for (const Case& c : cases) {
    ButtonRig rig;
    rig.button.SetButtonShape(c.shape);
    rig.button.SetExtentTwips(c.widthTwips, c.heightTwips);
    EXPECT_EQ(rig.button.width(), c.wantW) << c.shape << " " << c.widthTwips << "x" << c.heightTwips;
    EXPECT_EQ(rig.button.height(), c.wantH) << c.shape << " " << c.widthTwips << "x" << c.heightTwips;
  }
}

TEST(ButtonLifecycle, ThemeBordersAreReplacedByTheStyleAtTheNextPaintAndSavedSo) {
  ButtonRig rig;
  Button& b = rig.button;
  b.SetButtonTheme(6);  // sets the borders to red, then paints with style 1
  EXPECT_EQ(b.BorderColor(), 0x80000015u);
  EXPECT_EQ(b.BorderColorHover(), 0x80000015u);
  EXPECT_EQ(b.BorderColorPressed(), 0x80000014u);
  folio::forms::PropertyBag bag;
  // Saving takes the border colours as the last paint left them, so the red of the theme never
  // reaches the bag.
  b.WriteProperties(bag);
  EXPECT_EQ(folio::forms::VariantToColor(bag.Read("BorderColor", 0)), 0x80000015u);
}

TEST(ButtonLifecycle, ValueOfAPushButtonChangesNothingOnTheFace) {
  ButtonRig rig;
  // The deep copy keeps the pixels of the earlier paint, so the comparison is not between a
  // surface and itself.
  const QImage before = rig.button.Surface().copy();
  rig.button.SetValue(true);
  EXPECT_EQ(rig.container.log, (std::vector<std::string>{"announce Value", "paint"}));
  EXPECT_FALSE(rig.button.IsPressed());
  EXPECT_EQ(rig.button.Surface(), before);
}
