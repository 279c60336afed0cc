/*
 * Keeps the button's properties and moves them to and from a property bag. A typical setter stores
 * the new value in its field, tells the container the property's name and then paints, so the face
 * is drawn from fields that are already up to date. Setting a style or a theme also overwrites a
 * group of colour fields through a preset, which makes the order of assignments matter. Loading
 * and first-time setup write most fields directly, so they run neither preset and stored colours
 * come back as they were saved.
 */
#include "button/button.h"

#include "platform/forms_error.h"
#include "platform/rounding.h"

namespace folio {

using forms::FormsError;

Button::Button(QWidget* parent)
    : forms::UserControl(QStringLiteral("Button"), parent), dc_(std::make_unique<forms::DeviceContext>(*this)) {
  // Lets the button take the focus both by Tab and by a click.
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(false);  // the control's drop mode stays "none"
}

Button::~Button() = default;

// The value is the address of the surface object turned into a number, not a native device context
// handle, so it means something only inside this process and while the surface exists.
uintptr_t Button::hDC() const { return reinterpret_cast<uintptr_t>(&Surface()); }
// This is the address of the control object, not a native window handle; do not pass it to a
// system call that expects one.
uintptr_t Button::hwnd() const { return reinterpret_cast<uintptr_t>(this); }

// The name is read as Latin-1, so it has to be plain text of that set. The setters pass the same
// spelling that the property bag uses as the key.
void Button::Announce(const char* name) { Container().PropertyChanged(*this, QString::fromLatin1(name)); }

// There is no test for an unchanged value: assigning the value already held still announces and
// paints. T is deduced from both the field and the value, so the two must have exactly the same
// type.
template <class T>
void Button::Assign(T& field, const T& value, const char* name) {
  field = value;
  // The field is stored first, so a container that reads the property back during the announcement
  // gets the new value.
  Announce(name);
  Paint();
}

void Button::SetButtonShape(int32_t v) { Assign(buttonShape_, v, "ButtonShape"); }

// Written out instead of using Assign because the preset has to run between the announcement and
// the paint. During the announcement the colours are still the old ones, and the colours the
// preset changes are not announced themselves.
void Button::SetButtonStyle(int32_t v) {
  buttonStyle_ = v;
  Announce("ButtonStyle");
  ApplyStylePreset();
  Paint();
}

void Button::SetButtonStyleColors(int32_t v) { Assign(buttonStyleColors_, v, "ButtonStyleColors"); }

// Same order as SetButtonStyle. Style and theme write the same three back colours, so the one
// assigned last decides them.
void Button::SetButtonTheme(int32_t v) {
  buttonTheme_ = v;
  Announce("ButtonTheme");
  ApplyThemePreset();
  Paint();
}

void Button::SetButtonType(int32_t v) { Assign(buttonType_, v, "ButtonType"); }
void Button::SetCaptionAlignment(int32_t v) { Assign(captionAlignment_, v, "CaptionAlignment"); }
void Button::SetCaptionEffect(int32_t v) { Assign(captionEffect_, v, "CaptionEffect"); }
void Button::SetCaptionStyle(int32_t v) { Assign(captionStyle_, v, "CaptionStyle"); }
void Button::SetDropDown(int32_t v) { Assign(dropDown_, v, "DropDown"); }
void Button::SetPictureAlignment(int32_t v) { Assign(pictureAlignment_, v, "PictureAlignment"); }
// A back colour set here holds until the next style or theme preset replaces it, so assign the
// style and theme first and single colours afterwards.
void Button::SetBackColor(OleColor v) { Assign(backColor_, v, "BackColor"); }
void Button::SetBackColorPressed(OleColor v) { Assign(backColorPressed_, v, "BackColorPressed"); }
void Button::SetBackColorHover(OleColor v) { Assign(backColorHover_, v, "BackColorHover"); }
void Button::SetBorderColor(OleColor v) { Assign(borderColor_, v, "BorderColor"); }
void Button::SetBorderColorPressed(OleColor v) { Assign(borderColorPressed_, v, "BorderColorPressed"); }
void Button::SetBorderColorHover(OleColor v) { Assign(borderColorHover_, v, "BorderColorHover"); }
void Button::SetForeColor(OleColor v) { Assign(foreColor_, v, "ForeColor"); }
void Button::SetForeColorPressed(OleColor v) { Assign(foreColorPressed_, v, "ForeColorPressed"); }
void Button::SetForeColorHover(OleColor v) { Assign(foreColorHover_, v, "ForeColorHover"); }
void Button::SetEffectColor(OleColor v) { Assign(effectColor_, v, "EffectColor"); }
void Button::SetCaption(const QString& v) { Assign(caption_, v, "Caption"); }
void Button::SetFocusRect(bool v) { Assign(focusRect_, v, "FocusRect"); }
void Button::SetValue(bool v) { Assign(value_, v, "Value"); }
void Button::SetHandPointer(bool v) { Assign(handPointer_, v, "HandPointer"); }
void Button::SetPicture(const QImage& v) { Assign(picture_, v, "Picture"); }
void Button::SetPictureGray(bool v) { Assign(pictureGray_, v, "PictureGray"); }

// Enabled has no field of its own: the state lives in the QWidget, which is why Assign cannot be
// used here or for the font.
void Button::SetEnabled(bool v) {
  setEnabled(v);
  Announce("Enabled");
  Paint();
}

void Button::SetFont(const QFont& v) {
  setFont(v);
  Announce("Font");
  Paint();
}

void Button::SetMousePointer(int32_t v) {
  SetMousePointerKind(forms::NarrowToInteger(v));  // throws before anything is announced
  Announce("MousePointer");
  Paint();
}

void Button::SetMouseIcon(const QImage& v) {
  SetMouseIconPicture(v);
  Announce("MouseIcon");
  Paint();
}

// Overwrites the three back colours for styles 1 to 8 and leaves them alone for other numbers.
// Border and text colours are not touched.
void Button::ApplyStylePreset() {
  switch (buttonStyle_) {
    case 1: case 2: case 3:
      backColor_ = backColorHover_ = backColorPressed_ = 0x8000000F;
      break;
    case 4:
      backColor_ = backColorHover_ = 0x8000000F;
      backColorPressed_ = 0x999999;
      // A transparent fill survives the preset; another fill becomes solid. For example,
      // FillGradientVertical (3) turns into FillSolid (1), while FillTransparent (0) stays 0.
      // Style 6 follows the same rule with the vertical gradient.
      if (buttonStyleColors_ != FillTransparent) buttonStyleColors_ = FillSolid;
      break;
    case 5:
      backColor_ = 0x8000000F;
      backColorHover_ = 0xB6A59F;
      backColorPressed_ = 0xAF8C80;
      break;
    case 6:
      backColor_ = 0xD2DEDD;
      backColorHover_ = backColorPressed_ = 0xFFFFFF;
      if (buttonStyleColors_ != FillTransparent) buttonStyleColors_ = FillGradientVertical;
      break;
    case 7:
      backColor_ = 0xD8D8D8;
      backColorHover_ = 0xF7DBA5;
      backColorPressed_ = 0xEFCE92;
      break;
    case 8:
      backColor_ = backColorHover_ = backColorPressed_ = 0x80000001;
      break;
    default:
      break;
  }
}

void Button::ApplyThemePreset() {
  struct Theme {
    OleColor back, hover, pressed, border;
  };
  // The rows must stay in the order of ButtonThemeKind, since the theme number picks the row.
  // Colours hold red in the lowest byte: the red row's border is 0x0000FF and the navy row's is
  // 0xFF0000.
  static constexpr Theme kThemes[] = {
      {0xF1B39A, 0xFDF7F4, 0xFAE6DD, 0xF1B39A},  // blue
      {0x3DB4A2, 0xDFF4F2, 0xB8E7E0, 0x3DB4A2},  // olive
      {0xB5A09D, 0xF7F5F4, 0xECE7E6, 0xB5A09D},  // slate
      {0xABC2C2, 0xF2F8F8, 0xE6EDEE, 0xABC2C2},  // khaki
      {0x02C5F5, 0xE2F9FF, 0xAFEFFE, 0x02C5F5},  // amber
      {0x26368B, 0x4763FF, 0x425CEE, 0x0000FF},  // red
      {0x578B2E, 0x9FFF54, 0x80CD43, 0x00FF00},  // green
      {0x8B4027, 0xFF7648, 0xCD5F3A, 0xFF0000},  // navy
  };
  // Guards the table index, as the setter accepts any number. ThemeNone also ends here, so going
  // back to it keeps the last theme's colours instead of restoring earlier ones.
  if (buttonTheme_ < ThemeBlue || buttonTheme_ > ThemeNavy) return;
  // ThemeNone has no row, hence the minus one: ThemeAmber is 5 and reads row 4.
  const Theme& t = kThemes[buttonTheme_ - 1];
  backColor_ = t.back;
  backColorHover_ = t.hover;
  backColorPressed_ = t.pressed;
  borderColor_ = borderColorHover_ = borderColorPressed_ = t.border;
}

// Fills in the starting values by writing the fields and calling Qt's own setEnabled and setFont,
// so the setters' announcements are skipped and one paint at the end covers the whole set.
void Button::InitProperties() {
  SetExtentTwips(1200, 500);
  buttonShape_ = ShapeRectangle;
  buttonStyle_ = 1;
  buttonStyleColors_ = FillSolid;
  buttonTheme_ = ThemeNone;
  buttonType_ = PushButton;
  captionAlignment_ = AlignCenter;
  captionStyle_ = CaptionSolid;
  captionEffect_ = EffectNone;
  dropDown_ = DropDownNone;
  pictureAlignment_ = AlignCenter;
  backColor_ = backColorPressed_ = backColorHover_ = 0x8000000F;
  foreColor_ = 0;
  foreColorPressed_ = 0xFF;
  foreColorHover_ = 0xFF0000;
  effectColor_ = 0xFFFFFF;
  caption_ = Container().AmbientDisplayName();
  focusRect_ = true;
  value_ = false;
  handPointer_ = false;
  picture_ = QImage();
  pictureGray_ = false;
  setEnabled(true);
  QFont f = font();
  f.setFamily(QStringLiteral("Tahoma"));
  setFont(f);
  Paint();
}

// The presets are not run here: a button saved with style 7 and its own BackColor keeps that
// colour. The default given for a key must equal the one in WriteProperties, so change them
// together.
void Button::ReadProperties(const forms::PropertyBag& bag) {
  using namespace forms;
  auto longKey = [&](const char* key, int32_t def) { return VariantToLong(bag.Read(key, def)); };
  auto colorKey = [&](const char* key, OleColor def) { return VariantToColor(bag.Read(key, def)); };
  auto boolKey = [&](const char* key, bool def) { return VariantToBoolean(bag.Read(key, def)); };
  buttonShape_ = longKey("ButtonShape", 0);
  buttonStyle_ = longKey("ButtonStyle", 1);
  buttonStyleColors_ = longKey("ButtonStyleColors", 1);
  buttonTheme_ = longKey("ButtonTheme", 0);
  buttonType_ = longKey("ButtonType", 0);
  captionAlignment_ = longKey("CaptionAlignment", 2);
  captionEffect_ = longKey("CaptionEffect", 0);
  captionStyle_ = longKey("CaptionStyle", 0);
  dropDown_ = longKey("DropDown", 0);
  pictureAlignment_ = longKey("PictureAlignment", 2);
  backColor_ = colorKey("BackColor", 0x8000000F);
  backColorPressed_ = colorKey("BackColorPressed", 0x8000000F);
  backColorHover_ = colorKey("BackColorHover", 0x8000000F);
  borderColor_ = colorKey("BorderColor", 0);
  borderColorPressed_ = colorKey("BorderColorPressed", 0);
  borderColorHover_ = colorKey("BorderColorHover", 0);
  foreColor_ = colorKey("ForeColor", 0);
  foreColorPressed_ = colorKey("ForeColorPressed", 0xFF);
  foreColorHover_ = colorKey("ForeColorHover", 0xFF0000);
  effectColor_ = colorKey("EffectColor", 0xFFFFFF);
  caption_ = VariantToText(bag.Read("Caption", Name()));
  focusRect_ = boolKey("FocusRect", true);
  value_ = boolKey("Value", false);
  handPointer_ = boolKey("HandPointer", false);
  picture_ = VariantToPicture(bag.Read("Picture", QVariant()));
  pictureGray_ = boolKey("PictureGray", false);
  setEnabled(boolKey("Enabled", true));
  // SetFont and SetMouseIcon announce and paint, so they come after the fields above are loaded;
  // earlier, they would draw a half-loaded face.
  SetFont(VariantToFont(bag.Read("Font", Container().AmbientFont())));
  SetMouseIcon(VariantToPicture(bag.Read("MouseIcon", QVariant())));
  SetMousePointerKind(VariantToInteger(bag.Read("MousePointer", 0)));
}

// Keys and defaults mirror ReadProperties. Caption is compared with the control's name and Font
// with the container's font, so those two defaults depend on where the button sits.
void Button::WriteProperties(forms::PropertyBag& bag) const {
  auto num = [&](const char* key, int32_t v, int32_t def) { bag.Write(key, v, def); };
  auto color = [&](const char* key, OleColor v, OleColor def) { bag.Write(key, QVariant::fromValue(v), def); };
  num("ButtonShape", buttonShape_, 0);
  num("ButtonStyle", buttonStyle_, 1);
  num("ButtonStyleColors", buttonStyleColors_, 1);
  num("ButtonTheme", buttonTheme_, 0);
  num("ButtonType", buttonType_, 0);
  num("CaptionAlignment", captionAlignment_, 2);
  num("CaptionEffect", captionEffect_, 0);
  num("CaptionStyle", captionStyle_, 0);
  num("DropDown", dropDown_, 0);
  num("PictureAlignment", pictureAlignment_, 2);
  color("BackColor", backColor_, 0x8000000F);
  color("BackColorPressed", backColorPressed_, 0x8000000F);
  color("BackColorHover", backColorHover_, 0x8000000F);
  color("BorderColor", borderColor_, 0);
  color("BorderColorPressed", borderColorPressed_, 0);
  color("BorderColorHover", borderColorHover_, 0);
  color("ForeColor", foreColor_, 0);
  color("ForeColorPressed", foreColorPressed_, 0xFF);
  color("ForeColorHover", foreColorHover_, 0xFF0000);
  color("EffectColor", effectColor_, 0xFFFFFF);
  bag.Write("Caption", caption_, Name());
  bag.Write("FocusRect", focusRect_, true);
  bag.Write("Value", value_, false);
  bag.Write("HandPointer", handPointer_, false);
  bag.Write("Picture", picture_, QVariant());
  bag.Write("PictureGray", pictureGray_, false);
  // Enabled, Font and the mouse properties are read from the base classes, which hold them, and
  // not from fields of this class.
  bag.Write("Enabled", isEnabled(), true);
  bag.Write("Font", font(), Container().AmbientFont());
  bag.Write("MouseIcon", forms::UserControl::MouseIcon(), QVariant());
  bag.Write("MousePointer", static_cast<int>(forms::UserControl::MousePointer()), 0);
}

}  // namespace folio
