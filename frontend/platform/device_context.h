#pragma once
// A drawing context on a user control's surface with the device semantics the button's drawing
// depends on: lines that paint their start pixel and not their end pixel, outlines that leave the
// right and bottom edge of their box out, arcs between rays from the centre, one-rectangle gradient
// fills with exact end colours, pixel access in 0x00BBGGRR, and aliased text at its cell's top-left.
// The pen colour is the surface's foreground colour, resolved at every call.
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <cstdint>
#include <string>

#include "platform/ole_color.h"

namespace folio::forms {

class UserControl;

// Sees every call the context draws with (a test's spy).
class DcRecorder {
 public:
  virtual ~DcRecorder() = default;
  virtual void Record(const std::string& call, OleColor pen) = 0;
};

struct GradientVertex {
  int32_t x = 0;
  int32_t y = 0;
  uint16_t red = 0, green = 0, blue = 0, alpha = 0;  // 16-bit channels: component * 256
};

class DeviceContext {
 public:
  explicit DeviceContext(UserControl& control) : control_(control) {}

  void SetRecorder(DcRecorder* recorder) { recorder_ = recorder; }

  // Moves the current position; returns the previous one.
  QPoint MoveTo(int32_t x, int32_t y);
  // A line from the current position to (x, y), without its end pixel; the position moves there.
  void LineTo(int32_t x, int32_t y);
  // The closed outline through the points (every vertex painted), nothing filled.
  void Polygon(const QPoint* points, int count);
  // Outline of the box l..r-1, t..b-1 with corner ellipses cw by ch (full diameters).
  void RoundRect(int32_t l, int32_t t, int32_t r, int32_t b, int32_t cw, int32_t ch);
  // The part of the ellipse in the box (right and bottom out) running counter-clockwise on the screen
  // from the ray centre->(xs, ys) to the ray centre->(xe, ye); equal rays give the whole ellipse.
  void Arc(int32_t l, int32_t t, int32_t r, int32_t b, int32_t xs, int32_t ys, int32_t xe, int32_t ye);
  // One rectangle between the two vertices (right and bottom out), the colour running linearly from
  // each vertex's own x (horizontal) or y (vertical), both end columns or rows exact. Clipped.
  void GradientFill(const GradientVertex& v0, const GradientVertex& v1, bool vertical);
  // Off the surface: kInvalidColor, and nothing is set.
  ColorRef GetPixel(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, ColorRef color);
  // Text in the control's font, without anti-aliasing, the cell's top-left at (x, y), transparent.
  void TextOut(int32_t x, int32_t y, const QString& text);
  QSize TextExtent(const QString& text) const;
  // The picture at its own size, its transparency kept.
  void PaintPicture(const QImage& picture, int32_t x, int32_t y);

  // The pixels a line from a to b paints (the end pixel left out), in drawing order.
  template <class Visit>
  static void RasterizeLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Visit&& plot);

 private:
  void Plot(int32_t x, int32_t y, QRgb rgb);
  QRgb PenRgb() const;
  OleColor Pen() const;
  void Note(const std::string& call) const;

  UserControl& control_;
  DcRecorder* recorder_ = nullptr;
  QPoint position_;
};

// Integer line stepping along the major axis; the minor coordinate is the exact value rounded, an
// exact half going to the larger coordinate, so a line and its reverse cover the same pixels.
template <class Visit>
void DeviceContext::RasterizeLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Visit&& plot) {
  const int64_t dx = static_cast<int64_t>(x1) - x0;
  const int64_t dy = static_cast<int64_t>(y1) - y0;
  const int64_t adx = dx < 0 ? -dx : dx;
  const int64_t ady = dy < 0 ? -dy : dy;
  const int64_t steps = adx > ady ? adx : ady;
  auto roundedShare = [](int64_t i, int64_t d, int64_t n) {  // round(i * d / n), ties upwards
    const int64_t num = 2 * i * d + n;
    const int64_t den = 2 * n;
    return num >= 0 ? num / den : -((-num + den - 1) / den);
  };
  for (int64_t i = 0; i < steps; ++i) {
    if (adx >= ady) {
      plot(static_cast<int32_t>(x0 + (dx < 0 ? -i : i)), static_cast<int32_t>(y0 + roundedShare(i, dy, adx)));
    } else {
      plot(static_cast<int32_t>(x0 + roundedShare(i, dx, ady)), static_cast<int32_t>(y0 + (dy < 0 ? -i : i)));
    }
  }
}

}  // namespace folio::forms
