/*
 * Draws the program's pictures with QPainter at fixed pixel sizes, so no image files are needed.
 * Small helpers draw a page, text lines, an arrow and a globe, scaled to the rectangle they are
 * given, and the public functions combine them on a new pixmap or image. The helpers leave their
 * own pen and brush set on the painter, so callers choose theirs again before drawing more. Later
 * shapes cover earlier ones, which makes the order of calls part of each picture. The pixmaps need
 * a running QGuiApplication.
 */
#include "artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace folio {

namespace {

// A page with a folded corner in the rectangle, outlined.
void DrawPage(QPainter& p, const QRectF& r, const QColor& fill) {
  // The fold follows the width only, so the cut corner is always at 45 degrees; a page 96 wide
  // loses 26.88 on each side.
  const qreal fold = r.width() * 0.28;
  QPainterPath page;
  page.moveTo(r.topLeft());
  page.lineTo(r.right() - fold, r.top());
  page.lineTo(r.right(), r.top() + fold);
  page.lineTo(r.bottomRight());
  page.lineTo(r.bottomLeft());
  page.closeSubpath();
  p.setPen(QPen(QColor(90, 90, 90), 1));
  p.setBrush(fill);
  p.drawPath(page);
  QPainterPath corner;
  // The path is left open: filling closes it by itself, while the pen draws just the two inner
  // edges. The diagonal already has its line from the page outline.
  corner.moveTo(r.right() - fold, r.top());
  corner.lineTo(r.right() - fold, r.top() + fold);
  corner.lineTo(r.right(), r.top() + fold);
  p.setBrush(QColor(215, 215, 215));
  p.drawPath(corner);
}

void DrawTextLines(QPainter& p, const QRectF& r, int lines, const QColor& colour) {
  p.setPen(QPen(colour, 2));
  for (int i = 0; i < lines; ++i) {
    // Dividing by lines + 1 leaves an equal gap above the first line and below the last. Four
    // lines in a height of 44 lie 8.8 apart, at 8.8, 17.6, 26.4 and 35.2.
    const qreal y = r.top() + (i + 1) * r.height() / (lines + 1);
    // Every third line stops at 60 percent, like the end of a paragraph: the third of four, or the
    // third and sixth of six.
    const qreal right = (i % 3 == 2) ? r.left() + r.width() * 0.6 : r.right();
    p.drawLine(QPointF(r.left(), y), QPointF(right, y));
  }
}

void DrawDownArrow(QPainter& p, const QRectF& r, const QColor& colour) {
  QPainterPath arrow;
  // The shaft takes 36 percent of the width and the upper half of the height. In the banner's 50
  // by 70 rectangle it is 18 wide, and the head widens 35 down.
  const qreal shaft = r.width() * 0.36;
  const qreal cx = r.center().x();
  arrow.moveTo(cx - shaft / 2, r.top());
  arrow.lineTo(cx + shaft / 2, r.top());
  arrow.lineTo(cx + shaft / 2, r.top() + r.height() * 0.5);
  arrow.lineTo(r.right(), r.top() + r.height() * 0.5);
  arrow.lineTo(cx, r.bottom());
  arrow.lineTo(r.left(), r.top() + r.height() * 0.5);
  arrow.lineTo(cx - shaft / 2, r.top() + r.height() * 0.5);
  arrow.closeSubpath();
  p.setPen(QPen(colour.darker(140), 1));
  p.setBrush(colour);
  p.drawPath(arrow);
}

void DrawGlobe(QPainter& p, const QRectF& r) {
  // The light centre sits up and to the left of the middle, which makes the disc look round.
  // Beyond the gradient's radius the dark end colour simply continues.
  QRadialGradient sea(r.center() - QPointF(r.width() / 5, r.height() / 5), r.width() * 0.7);
  sea.setColorAt(0, QColor(120, 190, 250));
  sea.setColorAt(1, QColor(20, 80, 170));
  p.setPen(Qt::NoPen);
  p.setBrush(sea);
  p.drawEllipse(r);
  p.setPen(QPen(QColor(255, 255, 255, 120), 1));
  p.setBrush(Qt::NoBrush);
  // Taking 30 percent off each side leaves an ellipse 40 percent wide, which reads as a meridian.
  p.drawEllipse(r.adjusted(r.width() * 0.3, 0, -r.width() * 0.3, 0));
  p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 150, 70));
  p.drawEllipse(QRectF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.25, r.width() * 0.25, r.height() * 0.3));
  p.drawEllipse(QRectF(r.left() + r.width() * 0.55, r.top() + r.height() * 0.5, r.width() * 0.22, r.height() * 0.25));
}

QPixmap Canvas(int w, int h) {
  QPixmap pm(w, h);
  // A new QPixmap has undefined contents, so it must be cleared before shapes that leave some
  // pixels uncovered.
  pm.fill(Qt::transparent);
  return pm;
}

}  // namespace

QPixmap BannerPicture() {
  QPixmap pm(164, 500);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 500);
  sky.setColorAt(0, QColor(28, 58, 120));
  sky.setColorAt(1, QColor(110, 160, 220));
  // The gradient covers the whole pixmap, so the banner needs no clearing first.
  p.fillRect(pm.rect(), sky);
  // The PDF page.
  const QRectF pdf(34, 40, 96, 124);
  DrawPage(p, pdf, Qt::white);
  // DrawPage left its grey outline pen set, which would put a border around the red band.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 30, 30));
  p.drawRect(QRectF(pdf.left() + 10, pdf.top() + 44, 60, 22));
  // Text is drawn with the pen, which was just switched off for the band.
  p.setPen(Qt::white);
  QFont font(QStringLiteral("DejaVu Sans"), 12, QFont::Bold);
  p.setFont(font);
  p.drawText(QRectF(pdf.left() + 10, pdf.top() + 44, 60, 22), Qt::AlignCenter, QStringLiteral("PDF"));
  DrawTextLines(p, QRectF(pdf.left() + 10, pdf.top() + 72, 74, 44), 4, QColor(150, 150, 150));
  DrawDownArrow(p, QRectF(57, 180, 50, 70), QColor(250, 190, 40));
  // The word-processor page over a globe.
  DrawGlobe(p, QRectF(14, 300, 136, 136));
  const QRectF doc(42, 266, 90, 118);
  DrawPage(p, doc, QColor(250, 250, 255));
  p.setPen(QColor(30, 70, 160));
  font.setPointSize(14);
  // The painter keeps its own copy of the font, so the new size has to be set on it again.
  p.setFont(font);
  p.drawText(QRectF(doc.left() + 8, doc.top() + 8, 40, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("W"));
  DrawTextLines(p, QRectF(doc.left() + 8, doc.top() + 36, 72, 72), 6, QColor(60, 90, 170));
  return pm;
}

QIcon PdfIcon() {
  QPixmap pm = Canvas(16, 16);
  QPainter p(&pm);
  DrawPage(p, QRectF(2.5, 0.5, 11, 15), Qt::white);
  // The band starts left of the page's edge at 2.5, so it looks like a label stuck across it.
  p.fillRect(QRect(1, 7, 11, 5), QColor(200, 30, 30));
  // One white row in the middle of the band's five stands in for lettering too small to draw.
  p.fillRect(QRect(3, 9, 7, 1), Qt::white);
  return QIcon(pm);
}

// Indexes 1, 2 and 4 have their own pictures; any other value gets the green tick. The batch run
// uses 0 for a row without an icon and does not look one up for it.
QIcon ResultIcon(int index) {
  QPixmap pm = Canvas(16, 16);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  if (index == 1) {
    QPainterPath arrow;
    arrow.moveTo(1, 5);
    arrow.lineTo(8, 5);
    arrow.lineTo(8, 1);
    arrow.lineTo(15, 8);
    arrow.lineTo(8, 15);
    arrow.lineTo(8, 11);
    arrow.lineTo(1, 11);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(20, 110, 30), 1));
    p.setBrush(QColor(60, 180, 70));
    p.drawPath(arrow);
  } else if (index == 4) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 150, 20));
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 3.5, 7, 9));
    p.setBrush(QColor(230, 150, 20));
    // Fills only the lower part of the white page, from 8.5 to 11.5, to show a partly finished
    // file.
    p.drawRect(QRectF(5.5, 8.5, 5, 3));
  } else {
    const bool failed = index == 2;
    p.setPen(Qt::NoPen);
    p.setBrush(failed ? QColor(210, 30, 30) : QColor(40, 160, 60));
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (failed) {
      p.drawLine(QPointF(8, 3.5), QPointF(8, 9));
      // With the round cap and a width of 2, a single point becomes the dot of the exclamation
      // mark.
      p.drawPoint(QPointF(8, 12));
    } else {
      p.drawPolyline(QPolygonF({QPointF(4, 8.5), QPointF(7, 11.5), QPointF(12, 4.5)}));
    }
  }
  return QIcon(pm);
}

QImage StartButtonPicture() {
  QImage img(24, 24, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  DrawPage(p, QRectF(1.5, 1.5, 12, 16), Qt::white);
  p.fillRect(QRectF(3, 8, 8, 4), QColor(200, 30, 30));
  // Drawn second, this page covers the first where they overlap, from 10.5 to 13.5 across.
  // Together they span 1.5 to 22.5 both ways, an even margin within the 24 pixels.
  DrawPage(p, QRectF(10.5, 6.5, 12, 16), QColor(235, 242, 255));
  DrawTextLines(p, QRectF(12.5, 11, 7, 9), 3, QColor(40, 80, 170));
  return img;
}

QIcon ProgramIcon() { return QIcon(QPixmap::fromImage(StartButtonPicture())); }

}  // namespace folio
