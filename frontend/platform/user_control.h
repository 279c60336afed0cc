#pragma once
// The hosting surface of a user control: a widget that owns a persistent image, which the control
// draws into and which paintEvent only shows (the widget never draws by itself), with the extent in
// twips, a foreground, background and mask colour, the container's services and the mouse capture.
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ole_color.h"

namespace folio::forms {

class UserControl;

constexpr int kTwipsPerPixel = 15;

// What a control asks of the form that holds it.
class ControlContainer {
 public:
  virtual ~ControlContainer() = default;
  // A property of the instance changed: its saved set is out of date.
  virtual void PropertyChanged(UserControl& /*control*/, const QString& /*name*/) {}
  // The control asked to be refreshed (the end of every face drawing).
  virtual void ControlRefreshed(UserControl& /*control*/) {}
  // The name under which the container shows the instance.
  virtual QString AmbientDisplayName() const { return QStringLiteral("Button1"); }
  virtual QFont AmbientFont() const { return QFont(); }
  // False while a form designer hosts the control; the program always runs in user mode.
  virtual bool AmbientUserMode() const { return true; }
};

// Where the cursor is on the screen; tests inject their own.
class CursorSource {
 public:
  virtual ~CursorSource() = default;
  virtual QPoint GlobalPosition() const = 0;
};

class UserControl : public QWidget {
 public:
  explicit UserControl(QString className, QWidget* parent = nullptr);
  ~UserControl() override;

  // The control class's name, e.g. "Button".
  const QString& Name() const { return className_; }

  void SetContainer(ControlContainer* container);  // nullptr: a container that ignores everything
  ControlContainer& Container() const { return *container_; }
  void SetCursorSource(std::shared_ptr<CursorSource> source);
  QPoint CursorGlobalPosition() const;

  // Extent in twips, 15 per pixel. Setting it resizes the window and delivers the resize
  // notification before returning, also while the window is hidden.
  int32_t WidthTwips() const { return width() * kTwipsPerPixel; }
  int32_t HeightTwips() const { return height() * kTwipsPerPixel; }
  void SetWidthTwips(int32_t twips);
  void SetHeightTwips(int32_t twips);
  void SetExtentTwips(int32_t widthTwips, int32_t heightTwips);
  // Inner size in pixels.
  int ScaleWidth() const { return width(); }
  int ScaleHeight() const { return height(); }

  // The drawing surface. Cls sizes it to the window and clears it to the background colour.
  QImage& Surface() { return surface_; }
  const QImage& Surface() const { return surface_; }
  void Cls();
  int BackStyle() const { return backStyle_; }
  void SetBackStyle(int style) { backStyle_ = style; }
  OleColor BackColor() const { return backColor_; }
  void SetBackColor(OleColor color);  // refills the surface, as assigning it does on the desktop
  OleColor ForeColor() const { return foreColor_; }  // as stored
  void SetForeColor(OleColor color) { foreColor_ = color; }
  OleColor MaskColor() const { return maskColor_; }
  void SetMaskColor(OleColor color) { maskColor_ = color; }
  // Shows what the surface holds now (the end of a face drawing).
  void Refresh();

  // Pointer kind (16-bit) and custom pointer picture.
  int16_t MousePointer() const { return mousePointer_; }
  void SetMousePointerKind(int16_t kind);
  const QImage& MouseIcon() const { return mouseIcon_; }
  void SetMouseIconPicture(const QImage& icon);
  // The cursor the pointer kind asks for (used again when a temporary cursor ends).
  void ApplyPointerCursor();

  // Mouse capture. Released whenever the control is disabled or hidden: a grab kept by a disabled
  // widget would swallow clicks meant for every other control of the window.
  void SetCapture();
  void ReleaseCapture();
  bool HasCapture() const;

  // Window region: the window takes its own copy; none makes it rectangular again.
  void SetWindowRegion(const QRegion& region);
  void RemoveWindowRegion();
  bool HasWindowRegion() const { return hasRegion_; }

 protected:
  // Notifications of the forms runtime for the control's own code.
  virtual void Resize() {}
  virtual void Show() {}

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void NotifyResizeIfChanged();

  QString className_;
  ControlContainer* container_;
  std::shared_ptr<CursorSource> cursorSource_;
  QImage surface_;
  int backStyle_ = 1;
  OleColor backColor_ = 0x8000000Fu;
  OleColor foreColor_ = 0x80000012u;
  OleColor maskColor_ = 0x00C0C0C0u;
  int16_t mousePointer_ = 0;
  QImage mouseIcon_;
  QSize notifiedSize_{-1, -1};
  bool hasRegion_ = false;
};

}  // namespace folio::forms
