/*
 * Checks how the button is saved to a property bag and restored from one. ReadProperties fills a
 * button that has had no start-up, taking the default for a missing key, and WriteProperties
 * stores only values that differ from their defaults. The restore runs in a fixed order and is not
 * undone on failure, so the tests look at the values and at the container's log to see how far it
 * came.
 */
#include <QFont>
#include <QImage>
#include <gtest/gtest.h>

#include "button/button.h"
#include "button_test_support.h"
#include "platform/forms_error.h"
#include "platform/property_bag.h"

using folio::Button;
using folio::forms::PropertyBag;
using folio::testing::RecordingContainer;

namespace {

// A control object as the runtime makes it before restoring: sized by the container, no start-up.
struct RestoreRig {
  RestoreRig() {
    button.SetContainer(&container);
    button.resize(80, 33);
  }
  // Declared before the button so that it is destroyed after it, because the button is given a
  // pointer to it.
  RecordingContainer container;
  Button button;
};

// The fill is needed because a new QImage holds uninitialised pixels. Callers pass different
// colours, so a picture and an icon that were swapped would not compare equal.
QImage SmallPicture(QRgb color) {
  QImage img(4, 3, QImage::Format_ARGB32);
  img.fill(color);
  return img;
}

}  // namespace

TEST(ButtonSavedProperties, EmptySetRestoresTheDefaults) {
  RestoreRig rig;
  PropertyBag empty;
  rig.button.ReadProperties(empty);
  const Button& b = rig.button;
  EXPECT_EQ(b.ButtonStyle(), 1);
  EXPECT_EQ(b.ButtonStyleColors(), 1);
  EXPECT_EQ(b.CaptionAlignment(), 2);
  EXPECT_EQ(b.PictureAlignment(), 2);
  EXPECT_EQ(b.BackColorHover(), 0x8000000Fu);
  EXPECT_EQ(b.ForeColorPressed(), 0xFFu);
  EXPECT_EQ(b.ForeColorHover(), 0xFF0000u);
  EXPECT_EQ(b.EffectColor(), 0xFFFFFFu);
  EXPECT_EQ(b.Caption(), "Button");  // the class name, not the instance's display name
  EXPECT_TRUE(b.FocusRect());
  EXPECT_TRUE(b.Enabled());
  EXPECT_EQ(b.Font(), rig.container.ambientFont);
  EXPECT_TRUE(b.MouseIcon().isNull());
  EXPECT_EQ(b.MousePointer(), 0);
  // Saved again, it stores nothing but what the paint changed (the border colours of style 1).
  PropertyBag again;
  // A value equal to its default is left out of the bag. The prefix is in lower case because that
  // is how Keys() returns the names, although they are written as "BorderColor".
  b.WriteProperties(again);
  for (const QString& key : again.Keys()) EXPECT_TRUE(key.startsWith("bordercolor")) << key.toStdString();
}

// Each of the thirty setters gets a value other than the default, since a default would not be
// stored and the size would fall below 30. A new property needs a line here, a check below and a
// higher count.
TEST(ButtonSavedProperties, WriteThenReadGivesTheSameThirtyValues) {
  RestoreRig source;
  Button& a = source.button;
  PropertyBag start;
  a.ReadProperties(start);
  a.SetButtonStyle(0);  // a style outside 1..8 keeps the border colours we assign
  a.SetButtonShape(1);
  a.SetButtonStyleColors(3);
  a.SetButtonTheme(4);
  a.SetButtonType(1);
  a.SetCaptionAlignment(3);
  a.SetCaptionEffect(2);
  a.SetCaptionStyle(1);
  a.SetDropDown(2);
  a.SetPictureAlignment(4);
  // The colours come after the theme because theme 4 writes the faces and the borders itself and
  // would overwrite them.
  a.SetBackColor(0x010203);
  a.SetBackColorPressed(0x040506);
  a.SetBackColorHover(0x80000005);
  a.SetBorderColor(0x0A0B0C);
  a.SetBorderColorPressed(0x0D0E0F);
  a.SetBorderColorHover(0x101112);
  a.SetForeColor(0x131415);
  // Zero differs from the default 0xFF, so it must be stored and must come back as 0, not be taken
  // for a missing value.
  a.SetForeColorPressed(0);
  a.SetForeColorHover(0x161718);
  a.SetEffectColor(0x191A1B);
  a.SetCaption(QString::fromUtf8("转换 PDF"));
  a.SetFocusRect(false);
  a.SetValue(true);
  a.SetHandPointer(true);
  a.SetPicture(SmallPicture(qRgb(1, 2, 3)));
  a.SetPictureGray(true);
  QFont f("DejaVu Serif", 11);
  f.setBold(true);
  a.SetFont(f);
  a.SetMouseIcon(SmallPicture(qRgb(9, 9, 9)));
  a.SetMousePointer(11);
  a.SetEnabled(false);
  PropertyBag bag;
  a.WriteProperties(bag);
  EXPECT_EQ(bag.Size(), 30u);

  // A second, untouched button makes sure that the values can only have come from the bag.
  RestoreRig target;
  Button& b = target.button;
  b.ReadProperties(bag);
  EXPECT_EQ(b.ButtonShape(), 1);
  EXPECT_EQ(b.ButtonStyle(), 0);
  EXPECT_EQ(b.ButtonStyleColors(), 3);
  EXPECT_EQ(b.ButtonTheme(), 4);
  EXPECT_EQ(b.ButtonType(), 1);
  EXPECT_EQ(b.CaptionAlignment(), 3);
  EXPECT_EQ(b.CaptionEffect(), 2);
  EXPECT_EQ(b.CaptionStyle(), 1);
  EXPECT_EQ(b.DropDown(), 2);
  EXPECT_EQ(b.PictureAlignment(), 4);
  EXPECT_EQ(b.BackColor(), 0x010203u);
  EXPECT_EQ(b.BackColorPressed(), 0x040506u);
  EXPECT_EQ(b.BackColorHover(), 0x80000005u);
  EXPECT_EQ(b.BorderColor(), 0x0A0B0Cu);
  EXPECT_EQ(b.BorderColorPressed(), 0x0D0E0Fu);
  EXPECT_EQ(b.BorderColorHover(), 0x101112u);
  EXPECT_EQ(b.ForeColor(), 0x131415u);
  EXPECT_EQ(b.ForeColorPressed(), 0u);
  EXPECT_EQ(b.ForeColorHover(), 0x161718u);
  EXPECT_EQ(b.EffectColor(), 0x191A1Bu);
  EXPECT_EQ(b.Caption(), QString::fromUtf8("转换 PDF"));
  EXPECT_FALSE(b.FocusRect());
  EXPECT_TRUE(b.Value());
  EXPECT_TRUE(b.HandPointer());
  EXPECT_EQ(b.Picture(), a.Picture());
  EXPECT_TRUE(b.PictureGray());
  EXPECT_FALSE(b.Enabled());
  EXPECT_EQ(b.Font(), f);
  EXPECT_EQ(b.MouseIcon(), a.MouseIcon());
  EXPECT_EQ(b.MousePointer(), 11);
  EXPECT_TRUE(b.IsPressed());  // a toggle restored on is drawn pressed from its first paint
}

// The bag has no font or icon, yet both are assigned, and each assignment announces and paints.
// The other values go in silently: the pointer becomes 3 without a log entry. Style 7 keeps the
// face 0x8000000F, where its setter would have put 0xD8D8D8.
TEST(ButtonSavedProperties, RestoreAnnouncesOnlyFontAndIconAndPaintsTwice) {
  RestoreRig rig;
  PropertyBag bag;
  bag.Write("Enabled", false, true);
  bag.Write("ButtonStyle", 7, 1);
  bag.Write("MousePointer", 3, 0);
  rig.button.ReadProperties(bag);
  EXPECT_EQ(rig.container.log, (std::vector<std::string>{"announce Font", "paint", "announce MouseIcon", "paint"}));
  EXPECT_EQ(rig.container.paints, 2);
  EXPECT_FALSE(rig.button.Enabled());
  EXPECT_EQ(rig.button.ButtonStyle(), 7);
  EXPECT_EQ(rig.button.BackColor(), 0x8000000Fu);  // no preset on reading
  EXPECT_EQ(rig.button.MousePointer(), 3);
}

TEST(ButtonSavedProperties, AMistypedKeyStopsTheRestoreThere) {
  RestoreRig rig;
  PropertyBag bag;
  bag.Write("Enabled", false, true);
  bag.Write("CaptionAlignment", 4, 2);
  // A string under the font key makes the restore throw. The alignment and the enabled flag have
  // been read by then, the icon and the pointer have not, and the empty log shows that the failing
  // font was neither announced nor painted.
  bag.Write("Font", QStringLiteral("Tahoma"), QVariant());
  bag.Write("MouseIcon", SmallPicture(qRgb(1, 1, 1)), QVariant());
  bag.Write("MousePointer", 3, 0);
  try {
    rig.button.ReadProperties(bag);
    FAIL() << "no type mismatch";
  } catch (const folio::forms::FormsError& e) {
    EXPECT_EQ(e.Code(), folio::forms::FormsErrorCode::TypeMismatch);
  }
  EXPECT_EQ(rig.button.CaptionAlignment(), 4);  // keys before it are in effect
  EXPECT_FALSE(rig.button.Enabled());
  EXPECT_TRUE(rig.button.MouseIcon().isNull());  // keys after it are not
  EXPECT_EQ(rig.button.MousePointer(), 0);
  EXPECT_TRUE(rig.container.log.empty());
}
