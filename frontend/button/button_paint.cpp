// The button's face drawing: every call redraws the whole face from the fields.
#include "button/button.h"

#include "platform/rounding.h"

namespace folio {

void Button::Paint() {
  // 1. A cleared surface in pixels.
  Cls();

  // 2. Size. Each change of the extent paints again through the resize notification; this paint
  // then goes on with the new size.
  if (WidthTwips() < 375) SetWidthTwips(375);
  if (HeightTwips() < 375) SetHeightTwips(375);
  if (buttonShape_ != ShapeRectangle && buttonShape_ != ShapeRoundRect) {
    if (WidthTwips() > HeightTwips()) {
      SetHeightTwips(WidthTwips());
    } else {
      SetWidthTwips(HeightTwips());
    }
  }

  // 3. Hand cursor while focused or hovered; otherwise the pointer the properties ask for.
  if (handPointer_ && (hasFocus_ || IsHoverState())) {
    setCursor(Qt::PointingHandCursor);
  } else {
    ApplyPointerCursor();
  }

  // 4. A toggle button that is on is drawn pressed.
  if (buttonType_ == ToggleButton && value_) isPressed_ = true;

  // 5-6. Face.
  PaintFace();

  // 7. Borders and own faces.
  PaintBorders();

  // 11. The pen takes the border colour of the state.
  forms::UserControl::SetMaskColor(forms::UserControl::BackColor());
  forms::UserControl::SetForeColor(isPressed_ ? borderColorPressed_ : IsHoverState() ? borderColorHover_ : borderColor_);

  // 14. Show it.
  Refresh();
}

void Button::PaintFace() {
  const OleColor state = isPressed_ ? backColorPressed_ : IsHoverState() ? backColorHover_ : backColor_;
  switch (buttonStyleColors_) {
    case FillTransparent:
      SetBackStyle(0);
      break;
    case FillSolid:
      SetBackStyle(1);
      forms::UserControl::SetBackColor(state);
      break;
    default:
      if (buttonStyleColors_ >= FillGradientHorizontal && buttonStyleColors_ <= FillLeftRight) {
        SetBackStyle(1);
        forms::UserControl::SetBackColor(state);
      }
      break;
  }
}

void Button::PaintBorders() {
  switch (buttonStyle_) {
    case 1: case 2:
      borderColor_ = borderColorHover_ = 0x80000015;
      borderColorPressed_ = 0x80000014;
      break;
    case 3:
      borderColor_ = backColor_;
      borderColorHover_ = 0x80000015;
      borderColorPressed_ = 0x80000014;
      break;
    case 4:
      borderColor_ = borderColorHover_ = borderColorPressed_ = 0x80000010;
      break;
    case 5:
      borderColor_ = 0x8000000F;
      borderColorHover_ = borderColorPressed_ = 0;
      break;
    case 6:
      borderColor_ = borderColorHover_ = borderColorPressed_ = 0;
      break;
    case 7:
      borderColor_ = 0x8F8F8E;
      borderColorHover_ = 0xB17F3C;
      borderColorPressed_ = 0x5C411D;
      break;
    case 8:
      borderColor_ = backColor_;
      borderColorHover_ = backColorHover_;
      borderColorPressed_ = backColorPressed_;
      break;
    default:
      break;
  }
}

}  // namespace folio
