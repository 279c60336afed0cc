/*
 * Declares the button's property numbers, its event slots and the control class that joins them.
 * The container sets properties and fills the slots in `events`; setters and the loading calls
 * change private fields, and Paint turns those fields into the face. Qt's input overrides and the
 * private On handlers sit beside a small run-time state of focus, hover and press, which is kept
 * apart from the saved properties. InitProperties or ReadProperties has to run before the fields
 * hold the button's real defaults, because the initial values in the class are mostly plain zeros.
 */
#pragma once
// The owner-drawn button: a user control that draws its whole face itself (styles, colour themes,
// fill modes, shapes cut as window regions, caption effects, a picture, focus cues), tracks press,
// hover and focus itself, and raises fourteen events to its container.
#include <QImage>
#include <QMimeData>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/device_context.h"
#include "platform/ole_color.h"
#include "platform/property_bag.h"
#include "platform/user_control.h"

// Declared only, since the class takes a QRegion by reference; a source file that uses one must
// include the Qt header itself.
class QRegion;

namespace folio {

using forms::OleColor;

// These numbers are saved in the property bag, so existing entries must keep their places and new
// ones go at the end. Counting runs on across the rows: ShapeTriangleUp is 4 and ShapeArrowUp is
// 8.
enum ButtonShapeKind : int32_t {
  ShapeRectangle = 0, ShapeRoundRect, ShapeEllipse, ShapeDiamond,
  ShapeTriangleUp, ShapeTriangleLeft, ShapeTriangleRight, ShapeTriangleDown,
  ShapeArrowUp, ShapeArrowLeft, ShapeArrowRight, ShapeArrowDown,
};
// FillSolid is the starting value. Styles 4 and 6 replace the fill with FillSolid and
// FillGradientVertical, unless it is FillTransparent.
enum ButtonStyleColorsKind : int32_t {
  FillTransparent = 0, FillSolid, FillGradientHorizontal, FillGradientVertical,
  FillMiddleRow, FillTopBottom, FillMiddleColumn, FillLeftRight,
};
// A theme's number less one is its row in the colour table of ApplyThemePreset, so a new theme
// needs a row there at the same place and a wider range check.
enum ButtonThemeKind : int32_t {
  ThemeNone = 0, ThemeBlue, ThemeOlive, ThemeSlate, ThemeKhaki, ThemeAmber, ThemeRed, ThemeGreen, ThemeNavy,
};
enum ButtonTypeKind : int32_t { PushButton = 0, ToggleButton = 1 };
// Shared by the caption and the picture; both start at AlignCenter, which is 2.
enum AlignmentKind : int32_t { AlignTop = 0, AlignLeft, AlignCenter, AlignRight, AlignBottom };
enum CaptionEffectKind : int32_t { EffectNone = 0, EffectShadowUpLeft, EffectShadowDownRight, EffectOutline };
enum CaptionStyleKind : int32_t { CaptionSolid = 0, CaptionGradientHorizontal, CaptionGradientVertical };
enum DropDownKind : int32_t { DropDownNone = 0, DropDownLeft, DropDownRight };

// The fourteen events. Every argument is a reference: what a handler changes goes back to the caller.
struct ButtonEvents {
  // A slot holds one handler, and assigning another replaces it. An empty std::function throws
  // std::bad_function_call when called, so test a slot before raising its event.
  std::function<void()> Click;
  std::function<void()> DblClick;
  std::function<void(int16_t& keyCode, int16_t& shift)> KeyDown;
  std::function<void(int16_t& keyAscii)> KeyPress;
  std::function<void(int16_t& keyCode, int16_t& shift)> KeyUp;
  std::function<void(int16_t& button, int16_t& shift, float& x, float& y)> MouseDown;
  std::function<void(int16_t& button, int16_t& shift, float& x, float& y)> MouseMove;
  std::function<void(int16_t& button, int16_t& shift, float& x, float& y)> MouseUp;
  std::function<void(int32_t& effect)> OLECompleteDrag;
  std::function<void(const QMimeData* data, int32_t& effect, int16_t& button, int16_t& shift, float& x, float& y)>
      OLEDragDrop;
  // Takes the same arguments as OLEDragDrop plus `state` at the end, so one handler cannot be put
  // into both slots unchanged.
  std::function<void(const QMimeData* data, int32_t& effect, int16_t& button, int16_t& shift, float& x, float& y,
                     int16_t& state)>
      OLEDragOver;
  std::function<void(int32_t& effect, bool& defaultCursors)> OLEGiveFeedback;
  std::function<void(QMimeData* data, int16_t& dataFormat)> OLESetData;
  std::function<void(QMimeData* data, int32_t& allowedEffects)> OLEStartDrag;
};

// Property values live in the private fields below, except Enabled, Font and the mouse pointer and
// icon, which the base classes hold.
class Button : public forms::UserControl {
 public:
  explicit Button(QWidget* parent = nullptr);
  ~Button() override;

  // Public on purpose of use: the container assigns handlers straight into its members. Assigning
  // a slot neither announces nor paints.
  ButtonEvents events;

  // Delegated to the hosting control.
  uintptr_t hDC() const;
  uintptr_t hwnd() const;
  // The qualified call is needed: a bare Refresh() here would call itself without end. The
  // MousePointer and MouseIcon getters are qualified for the same reason.
  void Refresh() { forms::UserControl::Refresh(); }

  // Properties: a get and an assignment each. Assignment: store, announce, preset (style and
  // theme only), paint.
  int32_t ButtonShape() const { return buttonShape_; }
  // The number is stored as given, with no check against the enumeration, so code that reads the
  // shape, style or a similar property must cope with unknown values.
  void SetButtonShape(int32_t v);
  int32_t ButtonStyle() const { return buttonStyle_; }
  // Replaces the back colours for styles 1 to 8, and for styles 4 and 6 possibly the fill as well.
  // Set it before any colour that should differ from the preset.
  void SetButtonStyle(int32_t v);
  int32_t ButtonStyleColors() const { return buttonStyleColors_; }
  // A later change to style 4 or 6 may override this choice, so assign it after the style.
  void SetButtonStyleColors(int32_t v);
  int32_t ButtonTheme() const { return buttonTheme_; }
  // Replaces the back colours for the three states and gives the three border colours one common
  // value. ThemeNone changes no colour.
  void SetButtonTheme(int32_t v);
  int32_t ButtonType() const { return buttonType_; }
  void SetButtonType(int32_t v);
  int32_t CaptionAlignment() const { return captionAlignment_; }
  void SetCaptionAlignment(int32_t v);
  int32_t CaptionEffect() const { return captionEffect_; }
  void SetCaptionEffect(int32_t v);
  int32_t CaptionStyle() const { return captionStyle_; }
  void SetCaptionStyle(int32_t v);
  int32_t DropDown() const { return dropDown_; }
  void SetDropDown(int32_t v);
  int32_t PictureAlignment() const { return pictureAlignment_; }
  void SetPictureAlignment(int32_t v);
  OleColor BackColor() const { return backColor_; }
  // Changes only the normal state; the pressed and hover colours are separate properties and do
  // not follow it.
  void SetBackColor(OleColor v);
  OleColor BackColorPressed() const { return backColorPressed_; }
  void SetBackColorPressed(OleColor v);
  OleColor BackColorHover() const { return backColorHover_; }
  void SetBackColorHover(OleColor v);
  OleColor BorderColor() const { return borderColor_; }
  void SetBorderColor(OleColor v);
  OleColor BorderColorPressed() const { return borderColorPressed_; }
  void SetBorderColorPressed(OleColor v);
  OleColor BorderColorHover() const { return borderColorHover_; }
  void SetBorderColorHover(OleColor v);
  OleColor ForeColor() const { return foreColor_; }
  void SetForeColor(OleColor v);
  OleColor ForeColorPressed() const { return foreColorPressed_; }
  void SetForeColorPressed(OleColor v);
  OleColor ForeColorHover() const { return foreColorHover_; }
  void SetForeColorHover(OleColor v);
  OleColor EffectColor() const { return effectColor_; }
  void SetEffectColor(OleColor v);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& v);
  bool FocusRect() const { return focusRect_; }
  void SetFocusRect(bool v);
  bool Value() const { return value_; }
  // Value is a saved property that can be assigned whatever ButtonType is; the setter does not
  // look at the type.
  void SetValue(bool v);
  bool HandPointer() const { return handPointer_; }
  void SetHandPointer(bool v);
  QImage Picture() const { return picture_; }
  void SetPicture(const QImage& v);
  bool PictureGray() const { return pictureGray_; }
  void SetPictureGray(bool v);
  // Qt's effective state: it is also false while a parent widget is disabled, even if this button
  // was never disabled itself.
  bool Enabled() const { return isEnabled(); }
  // Differs from Qt's setEnabled by its capital letter alone. The Qt call changes the state
  // without passing through Announce, so use this one when the container has to know.
  void SetEnabled(bool v);
  QFont Font() const { return font(); }
  // As with SetEnabled, Qt's own setFont is a separate function that skips Announce;
  // InitProperties uses it for that effect.
  void SetFont(const QFont& v);
  // Narrowed to 16 bits: a value outside -32768..32767 is an overflow error before any announcement.
  int16_t MousePointer() const { return forms::UserControl::MousePointer(); }
  void SetMousePointer(int32_t v);
  QImage MouseIcon() const { return forms::UserControl::MouseIcon(); }
  void SetMouseIcon(const QImage& v);

  // State shared by the painting and the input handling.
  bool HasFocus() const { return hasFocus_; }
  // Empty means that no hover state has been recorded yet, which is distinct from false; check it
  // before taking the value.
  std::optional<bool> IsHovering() const { return isHovering_; }
  bool IsPressed() const { return isPressed_; }

  // Lifecycle notifications of the forms runtime.
  void InitProperties();
  // Loads saved values in place of the starting ones from InitProperties. It announces Font and
  // MouseIcon on the way, so a container may get PropertyChanged during loading.
  void ReadProperties(const forms::PropertyBag& bag);
  void WriteProperties(forms::PropertyBag& bag) const;
  void Terminate() {}

  // Draws the whole face from the fields onto the surface and shows it.
  void Paint();

  // Scratch values of the last paint and the shape state (read by tests and the gallery).
  struct Point {
    int32_t x = 0;
    int32_t y = 0;
    // Compares both coordinates and lets whole arrays of points be compared with ==.
    bool operator==(const Point&) const = default;
  };
  // These accessors return references to the live arrays, not copies, so copy the points before a
  // repaint if the old and new values are to be compared.
  const std::array<Point, 2>& CaptionPoints() const { return captionPoints_; }
  const std::array<Point, 2>& PicturePoints() const { return picturePoints_; }
  const std::array<Point, 8>& ShapePoints() const { return shapePoints_; }
  const std::array<Point, 8>& FocusPoints() const { return focusPoints_; }
  int32_t ShapeRegion() const { return shapeRegion_; }

  // The drawing context of the surface; tests attach a recorder to it.
  forms::DeviceContext& Dc() { return *dc_; }

  // Source-side drag notifications (the control never starts a drag itself, but a container may).
  void OleCompleteDrag(int32_t& effect);
  void OleGiveFeedback(int32_t& effect, bool& defaultCursors);
  void OleSetData(QMimeData* data, int16_t& dataFormat);
  void OleStartDrag(QMimeData* data, int32_t& allowedEffects);

 protected:
  // The face is drawn from the fields onto the surface, so a new size or a first showing needs a
  // full paint and not just an update.
  void Resize() override { Paint(); }
  void Show() override { Paint(); }

  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Reports a property name to the container; it does not paint, so the caller does that after its
  // last change.
  void Announce(const char* name);
  // The body is in button.cpp, so only code in that file can use it; a call from another source
  // file would fail to link.
  template <class T>
  void Assign(T& field, const T& value, const char* name);
  // Both presets write the fields directly, without announcing or painting. The caller must have
  // stored the new style or theme first, because they read it from the field.
  void ApplyStylePreset();
  void ApplyThemePreset();

  // Input handlers, one per notification.
  void OnClick();
  void OnDblClick();
  // Arguments come by value here while the event slots take references, so a handler can write to
  // the local copies without touching the variables of this function's caller.
  void OnKeyDown(int16_t keyCode, int16_t shift);
  void OnKeyPress(int16_t keyAscii);
  void OnKeyUp(int16_t keyCode, int16_t shift);
  void OnMouseDown(int16_t button, int16_t shift, float x, float y);
  void OnMouseMove(int16_t button, int16_t shift, float x, float y);
  void OnMouseUp(int16_t button, int16_t shift, float x, float y);

  // Steps of the paint.
  bool IsHoverState() const { return !isPressed_ && isHovering_.value_or(false); }
  void PaintFace();
  void PaintBorders();
  void PaintPicture();
  void PaintCaption();
  void PaintCaptionGradient();
  void PaintFocusAndChevrons();
  void FillGradient(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool vertical);
  void SetVertexColors(OleColor c0, OleColor c1);
  void DrawShape(int32_t shape);
  void DrawShape0();
  void DrawShape1();
  void DrawShape2();
  void DrawShape3();
  void DrawPolygonShape(int32_t shape);
  void DrawEdges(int shape);
  bool WantsPlainFocusOutline() const;
  void RecordShapeRegion(const QRegion& region);
  void RunStrokes(const std::vector<std::pair<OleColor, std::string>>& strokes);

  // The zeros are not the button's defaults. InitProperties sets style 1, a solid fill, centred
  // alignment and a shown focus rectangle, where the values here give 0, transparent, top and
  // none.
  int32_t buttonShape_ = 0;
  int32_t buttonStyle_ = 0;
  int32_t buttonStyleColors_ = 0;
  int32_t buttonTheme_ = 0;
  int32_t buttonType_ = 0;
  int32_t captionAlignment_ = 0;
  int32_t captionEffect_ = 0;
  int32_t captionStyle_ = 0;
  int32_t dropDown_ = 0;
  int32_t pictureAlignment_ = 0;
  OleColor backColor_ = 0;
  OleColor backColorPressed_ = 0;
  OleColor backColorHover_ = 0;
  OleColor borderColor_ = 0;
  OleColor borderColorPressed_ = 0;
  OleColor borderColorHover_ = 0;
  OleColor foreColor_ = 0;
  OleColor foreColorPressed_ = 0;
  OleColor foreColorHover_ = 0;
  OleColor effectColor_ = 0;
  QString caption_;
  bool focusRect_ = false;
  // Run-time state like the hover and press flags: it is not written to the property bag, and
  // neither InitProperties nor ReadProperties resets it.
  bool hasFocus_ = false;
  bool value_ = false;
  bool handPointer_ = false;
  // A null image stands for no picture; InitProperties sets it so.
  QImage picture_;
  bool pictureGray_ = false;
  std::array<Point, 2> captionPoints_{};
  std::array<Point, 2> picturePoints_{};
  int32_t dotX_ = 0;
  int32_t dotY_ = 0;
  // IsHoverState reads an empty value as not hovering, and a press wins over a hover: with this
  // true and isPressed_ true the result is false.
  std::optional<bool> isHovering_;
  bool isPressed_ = false;
  std::array<Point, 8> shapePoints_{};
  std::array<Point, 8> focusPoints_{};
  int32_t shapeRegion_ = 0;
  int32_t regionsMade_ = 0;

  // The gradient vertex pair of the face fills.
  std::array<forms::GradientVertex, 2> vertices_{};

  // Created in the constructor from the control itself and owned here. Dc() dereferences it
  // without a test, so it must never be reset to null.
  std::unique_ptr<forms::DeviceContext> dc_;
  bool leftPressInside_ = false;
};

}  // namespace folio
