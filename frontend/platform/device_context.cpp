/*
 * Draws lines, shapes, gradients, text and pictures into the image that the control's Surface()
 * returns. Outlines and text take their colour from the control's ForeColor at the moment of the
 * call, so a change of it affects later calls but not pixels already drawn. Lines, polygons and
 * single pixels go through Plot, gradients write the pixels directly, and the rest uses a QPainter
 * made for that one call. Each drawing call first passes its arguments to Note, before any
 * clipping or early return, so a recorder also sees calls that leave no pixel. MoveTo and LineTo
 * share the current position.
 */
#include "platform/device_context.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/user_control.h"

namespace folio::forms {

namespace {

// Joins the numbers with commas for the recorded text: {3, 4} gives "3,4".
std::string Args(std::initializer_list<int64_t> values) {
  std::string s;
  for (int64_t v : values) {
    if (!s.empty()) s += ',';
    s += std::to_string(v);
  }
  return s;
}

// A painter for outlines: a one-pixel solid pen, no brush, no smoothing.
void PrepareOutlinePainter(QPainter& p, QRgb rgb) {
  // A cosmetic pen of width 0 stays one pixel wide under any transform.
  QPen pen{QColor(rgb)};
  pen.setWidth(0);
  pen.setCosmetic(true);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.setRenderHint(QPainter::Antialiasing, false);
}

}  // namespace

OleColor DeviceContext::Pen() const { return control_.ForeColor(); }
QRgb DeviceContext::PenRgb() const { return ColorRefToRgb(ResolveOleColor(control_.ForeColor())); }

void DeviceContext::Note(const std::string& call) const {
  // The pen goes along in its unresolved form, as ForeColor gives it, not as the RGB value drawn.
  if (recorder_) recorder_->Record(call, Pen());
}

void DeviceContext::Plot(int32_t x, int32_t y, QRgb rgb) {
  QImage& img = control_.Surface();
  // scanLine gives a raw row pointer, so this check is what keeps the write inside the image.
  // Points outside are dropped singly, and a line that leaves the surface keeps its visible part.
  if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return;
  reinterpret_cast<QRgb*>(img.scanLine(y))[x] = rgb;
}

QPoint DeviceContext::MoveTo(int32_t x, int32_t y) {
  Note("MoveTo " + Args({x, y}));
  const QPoint previous = position_;
  position_ = QPoint(x, y);
  return previous;
}

void DeviceContext::LineTo(int32_t x, int32_t y) {
  Note("LineTo " + Args({x, y}));
  const QRgb rgb = PenRgb();
  RasterizeLine(position_.x(), position_.y(), x, y, [&](int32_t px, int32_t py) { Plot(px, py, rgb); });
  // The end becomes the start of the next LineTo, so a chain of calls draws a connected path.
  position_ = QPoint(x, y);
}

void DeviceContext::Polygon(const QPoint* points, int count) {
  std::string call = "Polygon";
  for (int i = 0; i < count; ++i) call += " " + Args({points[i].x(), points[i].y()});
  Note(call);
  if (count < 2) return;
  const QRgb rgb = PenRgb();
  for (int i = 0; i < count; ++i) {
    const QPoint a = points[i];
    // The remainder leads from the last point back to the first and closes the shape. The inside
    // isn't filled, and the current position stays as it was.
    const QPoint b = points[(i + 1) % count];
    RasterizeLine(a.x(), a.y(), b.x(), b.y(), [&](int32_t px, int32_t py) { Plot(px, py, rgb); });
    if (a == b) Plot(a.x(), a.y(), rgb);
  }
}

void DeviceContext::RoundRect(int32_t l, int32_t t, int32_t r, int32_t b, int32_t cw, int32_t ch) {
  Note("RoundRect " + Args({l, t, r, b, cw, ch}));
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  // The right and bottom edges are left out: l = 0 and r = 10 give w = 9, and Qt's outline then
  // covers pixels 0 to 9. A box one pixel wide has w = 0 and is still drawn.
  const int64_t w = static_cast<int64_t>(r) - l - 1;  // Qt's outline covers left..left+w
  const int64_t h = static_cast<int64_t>(b) - t - 1;
  if (w < 0 || h < 0) return;
  QPainter p(&control_.Surface());
  PrepareOutlinePainter(p, PenRgb());
  const QRectF box(l, t, static_cast<qreal>(w), static_cast<qreal>(h));
  // cw and ch are the full width and height of the corner ellipse, so the radius is half: cw = 8
  // gives 4. A corner is cut to the size of the box, and its sign doesn't matter.
  const qreal rx = std::min<qreal>(std::abs(cw), static_cast<qreal>(r - l)) / 2.0;
  const qreal ry = std::min<qreal>(std::abs(ch), static_cast<qreal>(b - t)) / 2.0;
  if (rx <= 0 || ry <= 0) {
    p.drawRect(box);
  } else {
    p.drawRoundedRect(box, rx, ry, Qt::AbsoluteSize);
  }
}

void DeviceContext::Arc(int32_t l, int32_t t, int32_t r, int32_t b, int32_t xs, int32_t ys, int32_t xe, int32_t ye) {
  Note("Arc " + Args({l, t, r, b, xs, ys, xe, ye}));
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  const double w = static_cast<double>(r) - l - 1;
  const double h = static_cast<double>(b) - t - 1;
  if (w <= 0 || h <= 0) return;
  const double cx = (static_cast<double>(l) + r) / 2.0;
  const double cy = (static_cast<double>(t) + b) / 2.0;
  const double rx = (static_cast<double>(r) - l) / 2.0;
  const double ry = (static_cast<double>(b) - t) / 2.0;
  // Qt's arc angles are those of the ellipse's parameter, not of the screen ray: convert.
  auto parametric = [&](int32_t x, int32_t y) {
    // y is negated because screen rows grow downwards while Qt's angles run counter-clockwise.
    // Dividing by the radii gives the parameter: in a box of 200 by 100 at the origin, the point
    // (200, 0) gives 45 degrees, though its ray rises by only about 27.
    const double a = std::atan2(-(y - cy) / ry, (x - cx) / rx) * 180.0 / M_PI;
    return a < 0 ? a + 360.0 : a;
  };
  const double start = parametric(xs, ys);
  // The arc runs counter-clockwise from start to end, so the span must be positive: 270 to 90
  // gives -180, then 180. Equal angles give 360, the whole ellipse.
  double span = parametric(xe, ye) - start;
  while (span <= 0) span += 360.0;
  if (xs - cx == 0 && ys - cy == 0) span = 360.0;
  QPainter p(&control_.Surface());
  PrepareOutlinePainter(p, PenRgb());
  // drawArc takes sixteenths of a degree, so 90 degrees is passed as 1440.
  p.drawArc(QRectF(l, t, w, h), static_cast<int>(std::lround(start * 16)), static_cast<int>(std::lround(span * 16)));
}

void DeviceContext::GradientFill(const GradientVertex& v0, const GradientVertex& v1, bool vertical) {
  Note(std::string("GradientFill ") + (vertical ? "V " : "H ") + Args({v0.x, v0.y, v1.x, v1.y}));
  QImage& img = control_.Surface();
  const int64_t left = std::min(v0.x, v1.x), right = std::max(v0.x, v1.x);
  const int64_t top = std::min(v0.y, v1.y), bottom = std::max(v0.y, v1.y);
  if (left == right || top == bottom) return;
  // The colour runs from the vertex at the smaller coordinate to the one at the larger.
  const int64_t a0 = vertical ? v0.y : v0.x;
  const int64_t a1 = vertical ? v1.y : v1.x;
  // The colours follow their vertices, so passing the two corners in the opposite order paints the
  // same picture.
  const GradientVertex& first = a0 <= a1 ? v0 : v1;
  const GradientVertex& last = a0 <= a1 ? v1 : v0;
  const int64_t start = vertical ? top : left;
  const int64_t n = (vertical ? bottom : right) - start;
  // Clipping limits the loops only; `i` still counts from the unclipped start, so a gradient
  // partly off the surface keeps the colours it would have there.
  const int64_t clipLo = std::max<int64_t>(start, 0);
  const int64_t clipHi = std::min<int64_t>(start + n, vertical ? img.height() : img.width());
  const int64_t crossLo = std::max<int64_t>(vertical ? left : top, 0);
  const int64_t crossHi = std::min<int64_t>(vertical ? right : bottom, vertical ? img.width() : img.height());
  auto channel = [&](uint16_t c0, uint16_t c1, int64_t i) {
    // Channels have 16 bits, of which the upper 8 are drawn. From 0 to 65280 over n = 256, step
    // 128 gives 32768, drawn as 128. Dividing by n - 1 lets the last step reach c1 exactly; n = 1
    // would divide by zero and takes c0.
    const int64_t v = n > 1 ? c0 + (static_cast<int64_t>(c1) - c0) * i / (n - 1) : c0;
    return static_cast<int>(v >> 8);
  };
  for (int64_t a = clipLo; a < clipHi; ++a) {
    const int64_t i = a - start;
    const QRgb rgb = qRgb(channel(first.red, last.red, i), channel(first.green, last.green, i),
                          channel(first.blue, last.blue, i));
    for (int64_t c = crossLo; c < crossHi; ++c) {
      if (vertical) {
        reinterpret_cast<QRgb*>(img.scanLine(static_cast<int>(a)))[c] = rgb;
      } else {
        reinterpret_cast<QRgb*>(img.scanLine(static_cast<int>(c)))[a] = rgb;
      }
    }
  }
}

ColorRef DeviceContext::GetPixel(int32_t x, int32_t y) const {
  const QImage& img = control_.Surface();
  // Outside the surface there is no colour to give, so callers must be ready for kInvalidColor.
  if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return kInvalidColor;
  return RgbToColorRef(img.pixel(x, y));
}

void DeviceContext::SetPixel(int32_t x, int32_t y, ColorRef color) {
  Note("SetPixel " + Args({x, y, color}));
  Plot(x, y, ColorRefToRgb(color));
}

namespace {
QFont AliasedFont(const QFont& f) {
  QFont font(f);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}
}  // namespace

void DeviceContext::TextOut(int32_t x, int32_t y, const QString& text) {
  Note("TextOut " + Args({x, y}) + " " + text.toStdString());
  QPainter p(&control_.Surface());
  const QFont font = AliasedFont(control_.font());
  p.setFont(font);
  p.setPen(QColor(PenRgb()));
  p.setRenderHint(QPainter::TextAntialiasing, false);
  // `y` is the top of the text, but drawText wants the baseline, hence the ascent.
  p.drawText(QPoint(x, y + QFontMetrics(font).ascent()), text);
}

QSize DeviceContext::TextExtent(const QString& text) const {
  // Measured with the same unsmoothed font that TextOut draws with, so that the extent matches the
  // drawn text.
  const QFontMetrics m(AliasedFont(control_.font()));
  return QSize(m.horizontalAdvance(text), m.height());
}

void DeviceContext::PaintPicture(const QImage& picture, int32_t x, int32_t y) {
  Note("PaintPicture " + Args({x, y}));
  QPainter p(&control_.Surface());
  p.drawImage(QPoint(x, y), picture);
}

}  // namespace folio::forms
