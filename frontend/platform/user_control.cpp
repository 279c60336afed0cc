/*
 * Hosts a control's drawing in an image that persists between paints: the control draws into the
 * surface, Refresh schedules the widget to show it, and paintEvent copies it out. Size changes
 * from any source meet in NotifyResizeIfChanged, which calls the control's Resize once per new
 * size. The surface does not follow the widget by itself; Cls gives it the current size and erases
 * it, so the control's code has to call Cls and draw again after a resize.
 */
#include "platform/user_control.h"

#include <QCursor>
#include <QEvent>
#include <QPainter>
#include <QPixmap>

#include "platform/rounding.h"

namespace folio::forms {

namespace {

// Stands in for a missing container, so container_ is never null and can be called without a
// check.
ControlContainer& NullContainer() {
  static ControlContainer none;
  return none;
}

class SystemCursor : public CursorSource {
 public:
  QPoint GlobalPosition() const override { return QCursor::pos(); }
};

}  // namespace

UserControl::UserControl(QString className, QWidget* parent)
    : QWidget(parent), className_(std::move(className)), container_(&NullContainer()),
      cursorSource_(std::make_shared<SystemCursor>()) {
  // Tells Qt not to erase the background before a paint, as paintEvent puts the surface there.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  // At least one pixel each way, because a QImage with a zero side is null and cannot be drawn
  // into.
  surface_ = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
  surface_.fill(ColorRefToRgb(ResolveOleColor(backColor_)));
}

UserControl::~UserControl() { ReleaseCapture(); }

// The container is borrowed, not owned: it has to outlive the control or be replaced here before
// it goes.
void UserControl::SetContainer(ControlContainer* container) {
  container_ = container ? container : &NullContainer();
}

void UserControl::SetCursorSource(std::shared_ptr<CursorSource> source) {
  cursorSource_ = source ? std::move(source) : std::make_shared<SystemCursor>();
}

QPoint UserControl::CursorGlobalPosition() const { return cursorSource_->GlobalPosition(); }

void UserControl::SetWidthTwips(int32_t twips) { SetExtentTwips(twips, HeightTwips()); }
void UserControl::SetHeightTwips(int32_t twips) { SetExtentTwips(WidthTwips(), twips); }

void UserControl::SetExtentTwips(int32_t widthTwips, int32_t heightTwips) {
  const int w = RoundToLong(static_cast<double>(widthTwips) / kTwipsPerPixel);
  const int h = RoundToLong(static_cast<double>(heightTwips) / kTwipsPerPixel);
  resize(std::max(0, w), std::max(0, h));
  // A visible widget has had its resizeEvent already; a hidden one gets it only when shown, but the
  // control's code relies on the notification arriving now (its paint re-reads the size after it).
  NotifyResizeIfChanged();
}

void UserControl::NotifyResizeIfChanged() {
  if (notifiedSize_ == size()) return;
  // Recorded before Resize runs, so a Resize that sets the extent again to the same size does not
  // call itself without end. The initial (-1, -1) matches no real size, so the first notification
  // goes out even for an empty widget.
  notifiedSize_ = size();
  Resize();
}

void UserControl::Cls() {
  const QSize want(std::max(1, width()), std::max(1, height()));
  if (surface_.size() != want) surface_ = QImage(want, QImage::Format_RGB32);
  surface_.fill(ColorRefToRgb(ResolveOleColor(backColor_)));
}

void UserControl::SetBackColor(OleColor color) {
  backColor_ = color;
  Cls();
}

// The container is told at once, while update() only queues the paint: it can read the new surface
// before the screen shows it.
void UserControl::Refresh() {
  update();
  container_->ControlRefreshed(*this);
}

void UserControl::SetMousePointerKind(int16_t kind) {
  mousePointer_ = kind;
  ApplyPointerCursor();
}

void UserControl::SetMouseIconPicture(const QImage& icon) {
  mouseIcon_ = icon;
  ApplyPointerCursor();
}

void UserControl::ApplyPointerCursor() {
  switch (mousePointer_) {
    case 1: setCursor(Qt::ArrowCursor); break;
    case 2: setCursor(Qt::CrossCursor); break;
    case 3: setCursor(Qt::IBeamCursor); break;
    case 6: setCursor(Qt::SizeBDiagCursor); break;
    case 7: setCursor(Qt::SizeVerCursor); break;
    case 8: setCursor(Qt::SizeFDiagCursor); break;
    case 9: setCursor(Qt::SizeHorCursor); break;
    case 10: setCursor(Qt::UpArrowCursor); break;
    case 11: setCursor(Qt::WaitCursor); break;
    case 12: setCursor(Qt::ForbiddenCursor); break;
    case 13: setCursor(Qt::BusyCursor); break;
    case 14: setCursor(Qt::WhatsThisCursor); break;
    case 15: setCursor(Qt::SizeAllCursor); break;
    case 99:
      // Kind 99 without a picture falls through to the default, which drops the widget's own
      // cursor so that the parent's applies.
      if (!mouseIcon_.isNull()) {
        setCursor(QCursor(QPixmap::fromImage(mouseIcon_)));
        break;
      }
      [[fallthrough]];
    default: unsetCursor(); break;
  }
}

void UserControl::SetCapture() {
  if (!HasCapture()) grabMouse();
}

// Releases only this widget's own grab, so calling it from the hide, disable and destructor paths
// cannot end a grab held by another widget.
void UserControl::ReleaseCapture() {
  if (HasCapture()) releaseMouse();
}

bool UserControl::HasCapture() const { return QWidget::mouseGrabber() == this; }

void UserControl::SetWindowRegion(const QRegion& region) {
  setMask(region);
  hasRegion_ = true;
}

void UserControl::RemoveWindowRegion() {
  clearMask();
  hasRegion_ = false;
}

void UserControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, surface_);
}

void UserControl::resizeEvent(QResizeEvent*) { NotifyResizeIfChanged(); }

void UserControl::showEvent(QShowEvent*) {
  // The size notification comes first, so the control's Show code can rely on Resize having seen
  // the current size.
  NotifyResizeIfChanged();
  Show();
}

void UserControl::hideEvent(QHideEvent*) { ReleaseCapture(); }

void UserControl::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange && !isEnabled()) ReleaseCapture();
  QWidget::changeEvent(event);
}

}  // namespace folio::forms
