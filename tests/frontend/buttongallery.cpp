// buttongallery OUT.png: draws the button in every shape, style and state (normal, hover, pressed,
// focused, disabled), each with a caption and a picture, into one PNG, so that a person can look at
// the whole control at once. A test instrument, not a feature of the program.
#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "button/button.h"

namespace {

// Stands in for the real mouse pointer, in global coordinates, so the drawing does not depend on
// where the pointer happens to be.
class HandCursor : public folio::forms::CursorSource {
 public:
  QPoint GlobalPosition() const override { return position; }
  QPoint position;
};

QImage MakePicture() {
  QImage img(16, 16, QImage::Format_ARGB32);
  // A new QImage holds uninitialised pixels, so it is cleared first. The smoothed edge of the disc
  // then gets partly transparent pixels.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(30, 140, 60));
  p.setPen(Qt::NoPen);
  p.drawEllipse(1, 1, 14, 14);
  p.setBrush(QColor(250, 220, 40));
  p.drawRect(6, 4, 4, 8);
  return img;
}

// The order must match kStateNames, and the values must run from 0 without gaps, because main
// casts its column index to State.
enum State { Normal, Hover, Pressed, Focused, Disabled };
const char* const kStateNames[] = {"normal", "hover", "pressed", "focused", "disabled"};

QImage Render(int shape, int style, State state, const QImage& picture) {
  folio::Button b;
  auto cursor = std::make_shared<HandCursor>();
  b.SetCursorSource(cursor);
  b.InitProperties();
  b.SetCaption(QStringLiteral("OK"));
  b.SetPicture(picture);
  b.SetPictureAlignment(folio::AlignLeft);
  b.SetCaptionAlignment(folio::AlignRight);
  b.SetButtonStyle(style);
  b.SetButtonShape(shape);
  // Shapes from 2 up are drawn square, here at 64 pixels. Shapes 0 and 1 keep the start-up size of
  // 80 x 33, and both sizes fit a cell of 96 x 72.
  if (shape >= 2) b.SetExtentTwips(64 * 15, 64 * 15);
  switch (state) {
    case Hover: {
      cursor->position = b.mapToGlobal(QPoint(5, 5));
      QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(cursor->position), Qt::NoButton, Qt::NoButton,
                       Qt::NoModifier);
      QApplication::sendEvent(&b, &move);
      break;
    }
    case Pressed: {
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
      QApplication::sendEvent(&b, &press);
      break;
    }
    case Focused: {
      QFocusEvent in(QEvent::FocusIn);
      QApplication::sendEvent(&b, &in);
      break;
    }
    case Disabled:
      b.SetEnabled(false);
      break;
    default:
      break;
  }
  b.ReleaseCapture();
  // What the window shows: the surface inside the window's region.
  QImage shown(b.Surface().size(), QImage::Format_RGB32);
  shown.fill(QColor(200, 200, 200));
  QPainter p(&shown);
  // Without the clip, the corners of the surface outside the region would cover the grey
  // background, though a window never shows them.
  if (b.HasWindowRegion()) p.setClipRegion(b.mask());
  p.drawImage(0, 0, b.Surface());
  return shown;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: buttongallery OUT.png\n");
    return 2;
  }
  // Qt picks its platform when QApplication is constructed, so this has to come first. A value
  // already set by the caller is kept.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const QImage picture = MakePicture();

  constexpr int kCellW = 96, kCellH = 72, kLabelW = 56, kBlockTitle = 18, kHeader = 16;
  // A block is 56 + 5 * 96 = 536 wide and 18 + 16 + 8 * 72 = 610 high, which makes the sheet 1628
  // x 2490 with its margins.
  constexpr int kBlockW = kLabelW + 5 * kCellW, kBlockH = kBlockTitle + kHeader + 8 * kCellH;
  constexpr int kAcross = 3, kDown = 4;
  QImage sheet(kAcross * kBlockW + 20, kDown * (kBlockH + 10) + 10, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  p.setPen(Qt::black);
  QFont small = p.font();
  small.setPixelSize(11);
  p.setFont(small);
  for (int shape = 0; shape < 12; ++shape) {
    // Blocks run from left to right, three to a row: shape 7 is in column 1 of row 2, at x 546 and
    // y 1250.
    const int bx = 10 + (shape % kAcross) * kBlockW;
    const int by = 10 + (shape / kAcross) * (kBlockH + 10);
    p.drawText(bx, by + 12, QStringLiteral("ButtonShape %1").arg(shape));
    for (int s = 0; s < 5; ++s) p.drawText(bx + kLabelW + s * kCellW, by + kBlockTitle + 12, kStateNames[s]);
    for (int style = 1; style <= 8; ++style) {
      const int y = by + kBlockTitle + kHeader + (style - 1) * kCellH;
      p.drawText(bx, y + 20, QStringLiteral("style %1").arg(style));
      for (int s = 0; s < 5; ++s) {
        const QImage img = Render(shape, style, static_cast<State>(s), picture);
        p.drawImage(bx + kLabelW + s * kCellW, y, img);
      }
    }
  }
  p.end();
  // QImage takes the file format from the suffix of the name, so the argument has to end in one it
  // knows, such as .png. A failed write returns 1, wrong usage 2.
  if (!sheet.save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "buttongallery: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
