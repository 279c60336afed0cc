// The button's face drawing: every call redraws the whole face from the fields.
#include <algorithm>

#include "button/button.h"
#include "platform/device_context.h"
#include "platform/rounding.h"

namespace folio {

namespace {

using forms::CheckedAdd;
using forms::RoundToLong;

// The red, green and blue of a stored colour; a colour that does not translate is used as it stands.
struct Rgb {
  int r, g, b;
};
// Red sits in the low byte and blue in the third: 0xB17F3C splits into red 60, green 127 and blue
// 177.
Rgb SplitColor(OleColor color) {
  forms::ColorRef c = color;
  if (!forms::TranslateOleColor(color, c)) c = color;
  return {static_cast<int>(c & 0xFF), static_cast<int>((c & 0xFF00) / 256), static_cast<int>((c & 0xFF0000) / 65536)};
}

// Each channel is clamped before the shift, so a blend that rounds out of range cannot spill into
// its neighbour: (300, -5, 16) gives 0x1000FF.
forms::ColorRef MakeRgb(int r, int g, int b) {
  auto clamp = [](int v) { return static_cast<forms::ColorRef>(std::clamp(v, 0, 255)); };
  return clamp(r) | (clamp(g) << 8) | (clamp(b) << 16);
}

// Divides as a double, so an odd size reaches RoundToLong as a true half (5 as 2.5) instead of
// being truncated first.
int32_t Half(int32_t v) { return RoundToLong(v / 2.0); }

}  // namespace

// The steps lean on fields that earlier ones leave behind: isPressed_ must be settled before any
// colour is chosen, PaintBorders must set the border colours before the pen takes one, and the
// last pen colour tells the caption gradient and the focus dots which pixels are theirs.
void Button::Paint() {
  // 1. A cleared surface in pixels.
  Cls();

  // 2. Size. Each change of the extent paints again through the resize notification; this paint
  // then goes on with the new size.
  if (WidthTwips() < 375) SetWidthTwips(375);
  // At 96 dpi a pixel is 15 twips, so the smallest side is 25 pixels. The nested paint finds the
  // minimum already met and does not ask for it again.
  if (HeightTwips() < 375) SetHeightTwips(375);
  // These shapes are kept square by growing the shorter side: 600 by 900 becomes 900 by 900.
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
  SetVertexColors(backColor_, isPressed_ ? backColorPressed_ : IsHoverState() ? backColorHover_ : backColorPressed_);
  // The colour pair set just above is what the gradients use. At rest the second colour is the
  // pressed back colour, so the gradient shows without hover or press.
  PaintFace();

  // 7. Borders and own faces.
  PaintBorders();

  // 8-10. Picture and caption.
  PaintPicture();
  PaintCaption();
  // Must directly follow PaintCaption, because it finds the text by the pen colour that the last
  // caption copy left.
  PaintCaptionGradient();

  // 11. The pen takes the border colour of the state.
  forms::UserControl::SetMaskColor(forms::UserControl::BackColor());
  // Read only after PaintBorders, which rewrites these three fields for styles 1 to 8. The shape's
  // first outline is drawn with this pen, before the edge strokes change it.
  forms::UserControl::SetForeColor(isPressed_ ? borderColorPressed_ : IsHoverState() ? borderColorHover_ : borderColor_);

  // 12. Shape.
  DrawShape(buttonShape_);

  // 13. Focus cues and drop-down part.
  PaintFocusAndChevrons();

  // 14. Show it.
  Refresh();
}

// Gradient channels are 16 bits wide with the colour in the high byte: 255 becomes 255 * 256 =
// 65280. The pair stays in vertices_ for every FillGradient call until the next one is set.
void Button::SetVertexColors(OleColor c0, OleColor c1) {
  const Rgb a = SplitColor(c0), b = SplitColor(c1);
  vertices_[0].red = static_cast<uint16_t>(a.r * 256);
  vertices_[0].green = static_cast<uint16_t>(a.g * 256);
  vertices_[0].blue = static_cast<uint16_t>(a.b * 256);
  vertices_[1].red = static_cast<uint16_t>(b.r * 256);
  vertices_[1].green = static_cast<uint16_t>(b.g * 256);
  vertices_[1].blue = static_cast<uint16_t>(b.b * 256);
  vertices_[0].alpha = vertices_[1].alpha = 0;
}

// The first point takes the first colour of the pair and the second point the other, so swapping
// the points turns the gradient round.
void Button::FillGradient(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool vertical) {
  vertices_[0].x = x0;
  vertices_[0].y = y0;
  vertices_[1].x = x1;
  vertices_[1].y = y1;
  dc_->GradientFill(vertices_[0], vertices_[1], vertical);
}

void Button::PaintFace() {
  const int32_t w = ScaleWidth(), h = ScaleHeight();
  const bool kH = false, kV = true;
  // A fill value outside the known range leaves both the back style and the surface as they are.
  if (buttonStyleColors_ < FillTransparent || buttonStyleColors_ > FillLeftRight) return;
  SetBackStyle(buttonStyleColors_ == FillTransparent ? 0 : 1);
  switch (buttonStyleColors_) {
    case FillSolid:
      forms::UserControl::SetBackColor(isPressed_ ? backColorPressed_ : IsHoverState() ? backColorHover_ : backColor_);
      break;
    case FillGradientHorizontal: FillGradient(0, h, w, 0, kH); break;
    case FillGradientVertical: FillGradient(0, h, w, 0, kV); break;
    case FillMiddleRow:
      // Both halves end at the middle row. With h = 40 they run from 0 to 20 and from 40 to 20, so
      // the first colour lies on the outer edges and the second in the middle.
      FillGradient(w, 0, 0, Half(h), kV);
      FillGradient(0, h, w, Half(h), kV);
      break;
    case FillTopBottom:
      // The reverse of the case above: both halves start at the middle, so the first colour lies
      // there and the second at top and bottom. The two column cases repeat the pattern sideways.
      FillGradient(0, Half(h), w, 0, kV);
      FillGradient(0, Half(h), w, h, kV);
      break;
    case FillMiddleColumn:
      FillGradient(0, 0, Half(w), h, kH);
      FillGradient(w, h, Half(w), 0, kH);
      break;
    case FillLeftRight:
      FillGradient(Half(w), 0, 0, h, kH);
      FillGradient(Half(w), h, w, 0, kH);
      break;
    default:
      break;
  }
}

// Besides drawing, this overwrites the border colour fields for styles 1 to 8 at each paint, so
// values set elsewhere last only for other styles, which return early without a face.
void Button::PaintBorders() {
  switch (buttonStyle_) {
    case 1: case 2:
      borderColor_ = borderColorHover_ = 0x80000015;
      borderColorPressed_ = 0x80000014;
      break;
    case 3:
      // At rest the border takes the back colour, so the outline melts into the face until hover
      // or press.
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
      return;
  }
  // Styles 1 to 4 needed only their border colours. A transparent fill keeps the colours set above
  // but gets no face.
  if (buttonStyle_ < 5 || buttonStyleColors_ == FillTransparent) return;

  // Own faces of styles 5 to 8: their own colour pair, over whatever the fill drew.
  const bool hovering = IsHoverState();
  const bool enabled = isEnabled();
  OleColor c0 = 0, c1 = 0;
  switch (buttonStyle_) {
    case 5:
      if (isPressed_) { c0 = 0xA57F71; c1 = backColorPressed_; }
      else if (hovering) { c0 = 0xAC9891; c1 = backColorHover_; }
      else { c0 = c1 = backColor_; }
      break;
    case 6:
      // Hover has no face of its own here; this style shows it through the ring strokes in
      // DrawEdges and DrawPolygonShape.
      if (isPressed_) { c0 = backColor_; c1 = 0xE0E6E6; }
      else if (enabled) { c0 = backColor_; c1 = backColorPressed_; }
      else { c0 = c1 = 0xDBE7E7; borderColor_ = 0x8DABAB; }
      break;
    case 7:
      // Pressed is tested before hover, and hover before enabled. The disabled case also changes
      // borderColor_, which Paint reads after this call; the next paint resets it in the first
      // switch.
      if (isPressed_) { c0 = backColorPressed_; c1 = 0xF8ECD5; }
      else if (hovering) { c0 = backColorHover_; c1 = 0xFEFCF7; }
      else if (enabled) { c0 = backColor_; c1 = 0xEFEFEF; }
      else { c0 = 0xF0F0F0; c1 = 0xF4F4F4; borderColor_ = 0xB5B2AD; }
      break;
    default:  // 8
      if (isPressed_) { c0 = backColorPressed_; c1 = 0xFFFFFF; }
      else if (hovering) { c0 = backColorHover_; c1 = 0xFFFFFF; }
      else if (enabled) { c0 = backColor_; c1 = 0xFFFFFF; }
      else { c0 = 0xA4B6B7; c1 = 0xFFFFFF; borderColor_ = 0xA4B6B7; }
      break;
  }
  SetVertexColors(c0, c1);
  const int32_t w = ScaleWidth(), h = ScaleHeight();
  // Shapes that point up or down get their gradient across the width, the others down the height.
  const bool pointed = buttonShape_ == ShapeTriangleUp || buttonShape_ == ShapeTriangleDown ||
                       buttonShape_ == ShapeArrowUp || buttonShape_ == ShapeArrowDown;
  switch (buttonStyle_) {
    case 5: case 6:
      FillGradient(0, h, w, 0, true);
      break;
    case 7:
      if (pointed) {
        // With w = 90 the first fill runs from x = 60 back to 0 and the second from 45 to 115,
        // covering the overlap from 45 to 60. Ending 25 pixels past the edge means the second
        // colour is not fully reached on the surface.
        FillGradient(RoundToLong(w / 1.5), 0, 0, h, false);
        FillGradient(Half(w), h, CheckedAdd(w, 25), 0, false);
      } else {
        FillGradient(0, RoundToLong(h / 1.5), w, 0, true);
        FillGradient(0, Half(h), w, CheckedAdd(h, 25), true);
      }
      break;
    default:  // 8
      if (pointed) {
        // With w = 60 the fills run from 60 to -10 and from 30 to 80, so both ramps end off the
        // surface and neither edge shows the pure second colour.
        FillGradient(w, 0, RoundToLong(-w / 6.0), h, false);
        FillGradient(Half(w), h, RoundToLong(w / 3.0 + w), 0, false);
      } else {
        FillGradient(0, h, w, RoundToLong(-h / 6.0), true);
        FillGradient(0, Half(h), w, RoundToLong(h / 3.0 + h), true);
      }
      break;
  }
}

void Button::PaintPicture() {
  if (picture_.isNull()) {
    // The recorded size becomes zero, while the position stays as the last picture left it.
    picturePoints_[1] = {0, 0};
    return;
  }
  const int32_t w = ScaleWidth(), h = ScaleHeight();
  const int32_t pw = picture_.width(), ph = picture_.height();
  Point& p = picturePoints_[0];
  switch (pictureAlignment_) {
    // The quotient is below 1 for a picture that fits, so the top gap is about 4 or 5 pixels: h =
    // 40 and ph = 16 give 0.6 + 4, rounded to 5. AlignLeft does the same across the width.
    case AlignTop: p = {RoundToLong((w - pw) / 2.0), RoundToLong(static_cast<double>(h - ph) / h + 4)}; break;
    case AlignLeft: p = {RoundToLong(static_cast<double>(w - pw) / w + 4), RoundToLong((h - ph) / 2.0)}; break;
    case AlignCenter: p = {RoundToLong((w - pw) / 2.0), RoundToLong((h - ph) / 2.0)}; break;
    case AlignRight: p = {w - pw - 5, RoundToLong((h - ph) / 2.0)}; break;
    case AlignBottom: p = {RoundToLong((w - pw) / 2.0), h - ph - 5}; break;
    default: break;  // where the previous paint put it
  }
  picturePoints_[1] = {pw, ph};
  const bool enabled = isEnabled();
  bool grey = false;
  bool greyByRed = true;
  if (enabled && isPressed_) {
    // One pixel right and down makes the picture sink with the face; PaintCaption shifts the text
    // by the same amount.
    dc_->PaintPicture(picture_, CheckedAdd(p.x, 1), CheckedAdd(p.y, 1));
  } else if (enabled && IsHoverState()) {
    dc_->PaintPicture(picture_, p.x, p.y);
    // The second copy covers the first except for a one-pixel rim at right and bottom, which lifts
    // the picture.
    if (buttonStyle_ == 5) dc_->PaintPicture(picture_, CheckedAdd(p.x, -1), CheckedAdd(p.y, -1));
  } else if (enabled) {
    dc_->PaintPicture(picture_, p.x, p.y);
    // pictureGray_ works at rest only, so hover and press show the picture in colour.
    grey = pictureGray_;
  } else {
    dc_->PaintPicture(picture_, p.x, p.y);
    grey = true;
    greyByRed = false;
  }
  if (!grey) return;
  // The box one column and row past the picture, both ends in; pixels off the surface read as
  // "invalid" and are never written.
  const int32_t lastX = CheckedAdd(p.x, pw), lastY = CheckedAdd(p.y, ph);
  for (int32_t x = p.x; x <= lastX && x >= p.x; ++x) {
    for (int32_t y = p.y; y <= lastY && y >= p.y; ++y) {
      const forms::ColorRef c = dc_->GetPixel(x, y);
      // Grey copies one channel instead of averaging: pixel 0x204080 becomes 0x808080 by red at
      // rest and 0x202020 by blue when disabled.
      const int v = greyByRed ? static_cast<int>(c & 0xFF) : static_cast<int>((c >> 16) & 0xFF);
      if (c != backColor_ && c != forms::kInvalidColor) dc_->SetPixel(x, y, MakeRgb(v, v, v));
    }
  }
}

void Button::PaintCaption() {
  const int32_t w = ScaleWidth(), h = ScaleHeight();
  // An alignment outside the range skips the measuring and draws at the position of the previous
  // paint.
  if (captionAlignment_ >= AlignTop && captionAlignment_ <= AlignBottom) {
    const QSize extent = dc_->TextExtent(caption_);
    const int32_t cw = extent.width(), ch = extent.height();
    captionPoints_[1] = {cw, ch};
    Point& c = captionPoints_[0];
    switch (captionAlignment_) {
      case AlignTop: c = {RoundToLong((w - cw) / 2.0), RoundToLong(static_cast<double>(h - ch) / h + 5)}; break;
      case AlignLeft: c = {RoundToLong(static_cast<double>(w - cw) / w + 5), RoundToLong((h - ch) / 2.0)}; break;
      case AlignCenter: c = {RoundToLong((w - cw) / 2.0), RoundToLong((h - ch) / 2.0)}; break;
      case AlignRight: c = {w - cw - 5, RoundToLong((h - ch) / 2.0)}; break;
      default: c = {RoundToLong((w - cw) / 2.0), h - ch - 5}; break;
    }
  }
  const Point c = captionPoints_[0];
  // Each copy leaves its colour in the pen. The state colour must therefore be drawn last, or
  // PaintCaptionGradient would look for the wrong pixels.
  auto copy = [&](OleColor color, int32_t dx, int32_t dy) {
    forms::UserControl::SetForeColor(color);
    dc_->TextOut(CheckedAdd(c.x, dx), CheckedAdd(c.y, dy), caption_);
  };
  if (!isEnabled()) {
    if (buttonStyle_ == 4 || buttonStyle_ == 6 || buttonStyle_ == 7 || buttonStyle_ == 8) {
      copy(0x80000010, 0, 0);
    } else {
      // A light copy one pixel right and down under the grey one gives the engraved look; the
      // styles above get the flat grey text alone.
      copy(0x80000014, 1, 1);
      copy(0x80000010, 0, 0);
    }
    return;
  }
  const OleColor state = isPressed_ ? foreColorPressed_ : IsHoverState() ? foreColorHover_ : foreColor_;
  const int32_t s = isPressed_ ? 1 : 0;
  switch (captionEffect_) {
    case EffectNone:
      copy(state, s, s);
      break;
    case EffectShadowUpLeft:
      // The effect moves with the text: pressed gives s = 1, so the shadow lands at offset 0 and
      // the text at 1.
      copy(effectColor_, s - 1, s - 1);
      copy(state, s, s);
      break;
    case EffectShadowDownRight:
      copy(effectColor_, s + 1, s + 1);
      copy(state, s, s);
      break;
    case EffectOutline:
      // Nine effect copies surround the text. The state copy is redrawn after each, so the text
      // stays on top and its colour is the last in the pen.
      for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
          copy(effectColor_, dx + s, dy + s);
          copy(state, s, s);
        }
      }
      break;
    default:
      break;
  }
}

void Button::PaintCaptionGradient() {
  if (captionStyle_ != CaptionGradientHorizontal && captionStyle_ != CaptionGradientVertical) return;
  const bool horizontal = captionStyle_ == CaptionGradientHorizontal;
  const OleColor other = IsHoverState() ? foreColorHover_ : foreColorPressed_;
  // c1 is the colour at position 0 and c0 the one at the far edge. Across, the text runs from
  // foreColor_ to the other colour; downwards the two are swapped.
  const Rgb c0 = SplitColor(horizontal ? other : foreColor_);
  const Rgb c1 = SplitColor(horizontal ? foreColor_ : other);
  const double span = horizontal ? ScaleWidth() : ScaleHeight();
  // Only pixels exactly of the last caption copy's stored colour are recoloured; a system colour
  // as stored never equals a pixel.
  const forms::ColorRef ink = forms::UserControl::ForeColor();
  const Point c = captionPoints_[0], e = captionPoints_[1];
  const int32_t lastX = CheckedAdd(c.x, e.x), lastY = CheckedAdd(c.y, e.y);
  // Both ends are included, which also takes in the extra column and row that a pressed caption
  // moves into.
  for (int32_t x = c.x; x <= lastX && x >= c.x; ++x) {
    for (int32_t y = c.y; y <= lastY && y >= c.y; ++y) {
      if (dc_->GetPixel(x, y) != ink) continue;
      const double p = horizontal ? x : y;
      // The blend goes by the position in the whole control, not in the caption: from 0 to 200
      // over a span of 100, a pixel at 50 gets 100.
      const int r = RoundToLong(c1.r + (c0.r - c1.r) / span * p);
      const int g = RoundToLong(c1.g + (c0.g - c1.g) / span * p);
      const int b = c1.b + RoundToLong((c0.b - c1.b) / span * p);
      dc_->SetPixel(x, y, MakeRgb(r, g, b));
    }
  }
}

void Button::PaintFocusAndChevrons() {
  const int32_t w = ScaleWidth(), h = ScaleHeight();
  const bool focusCue = focusRect_ && hasFocus_;
  if (focusCue && buttonStyle_ != 4 && buttonStyle_ != 6 && buttonStyle_ != 7) {
    // Pixels of the pen's stored colour (the focus outline's) alternate with black.
    const forms::ColorRef pen = forms::UserControl::ForeColor();
    // Start 3 visits the odd coordinates and start 2 the even ones, so only pixels whose x and y
    // are both odd or both even turn black. On an upright line at x = 4 that is y = 4, 6, 8 and so
    // on, a dotted line.
    for (int32_t start : {3, 2}) {
      const int32_t lastX = w - start, lastY = h - start;
      for (dotX_ = start; dotX_ <= lastX; dotX_ += 2) {
        for (dotY_ = start; dotY_ <= lastY; dotY_ += 2) {
          if (dc_->GetPixel(dotX_, dotY_) == pen) dc_->SetPixel(dotX_, dotY_, 0);
        }
      }
    }
  }
  if (!caption_.isEmpty() && buttonStyle_ == 4 && focusCue) {
    forms::UserControl::SetForeColor(0xCC9999);
    const Point c = captionPoints_[0], e = captionPoints_[1];
    // Style 4 shows focus as a square-cornered frame around the caption box recorded by
    // PaintCaption, so without a caption there is nothing to frame.
    dc_->RoundRect(c.x + e.x + 2, c.y + e.y + 2, c.x - 3, c.y - 2, 0, 0);
  }
  Point origin{0, 0};
  // The chevrons hang from a point 8 pixels above the middle: with w = 100 and h = 40 the
  // right-hand origin is (79, 12).
  if (dropDown_ == DropDownLeft) origin = {2, Half(h) - 8};
  if (dropDown_ == DropDownRight) origin = {w - 21, Half(h) - 8};
  if (dropDown_ == DropDownNone) return;
  forms::UserControl::SetForeColor(0);
  // Each row is a start, a tip and an end. The first two rows make one arrowhead two pixels thick
  // at its tip, and the last two repeat it 4 pixels lower.
  static constexpr int kChevrons[4][6] = {
      {6, 5, 9, 8, 13, 4}, {7, 5, 9, 7, 12, 4}, {6, 9, 9, 12, 13, 8}, {7, 9, 9, 11, 12, 8}};
  for (const auto& v : kChevrons) {
    dc_->MoveTo(origin.x + v[0], origin.y + v[1]);
    dc_->LineTo(origin.x + v[2], origin.y + v[3]);
    dc_->LineTo(origin.x + v[4], origin.y + v[5]);
  }
}

}  // namespace folio
