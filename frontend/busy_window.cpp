#include "busy_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>

#include "form_layout.h"
#include "platform/services.h"

namespace folio {

Form3::Form3(QWidget& owner)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint), owner_(owner) {
  setFixedSize(Px(2655), Px(450));
  setFont(DefaultFormFont());
  // A window manager gives a window without a caption no border either: the window draws the
  // raised dialog edge itself, so that it stands apart from the main window under it.
  auto* edge = new QFrame(this);
  edge->setFrameStyle(QFrame::WinPanel | QFrame::Raised);
  edge->setGeometry(rect());
  Label1 = new QLabel(QStringLiteral("正在转换..."), this);
  Place(Label1, 0, 120, 2655, 255);
  Label1->setAlignment(Qt::AlignCenter);
}

namespace {

// Holds off the user's input to a window but for one control of it, and every key and shortcut.
class InputBlock : public QObject {
 public:
  InputBlock(QWidget& window, QWidget& live) : window_(window), live_(live) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress: case QEvent::KeyRelease: case QEvent::ShortcutOverride: case QEvent::Shortcut:
        return true;
      case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease: case QEvent::MouseButtonDblClick:
      case QEvent::Wheel: case QEvent::ContextMenu: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget->window() != &window_) return false;
        return widget != &live_ && !live_.isAncestorOf(widget);
      }
      default:
        return false;
    }
  }

 private:
  QWidget& window_;
  QWidget& live_;
};

}  // namespace

std::unique_ptr<Form3> Form3::Show(QWidget& owner, QWidget* live) {
  std::unique_ptr<Form3> form(new Form3(owner));
  // A window of its own, never a child of the owner: disabling the owner would disable it too.
  ShowOver(*form, owner);
  if (live != nullptr) {
    form->inputBlock_ = std::make_unique<InputBlock>(*owner.window(), *live);
    QCoreApplication::instance()->installEventFilter(form->inputBlock_.get());
  } else {
    owner.setEnabled(false);
  }
  form->activateWindow();
  form->setFocus();
  forms::PaintBeforeLongCall(*form);
  return form;
}

Form3::~Form3() {
  hide();
  if (inputBlock_) QCoreApplication::instance()->removeEventFilter(inputBlock_.get());
  owner_.setEnabled(true);
  owner_.activateWindow();
  owner_.setFocus();
}

}  // namespace folio
