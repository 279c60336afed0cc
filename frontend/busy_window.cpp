#include "busy_window.h"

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

std::unique_ptr<Form3> Form3::Show(QWidget& owner) {
  std::unique_ptr<Form3> form(new Form3(owner));
  // A window of its own, never a child of the owner: disabling the owner would disable it too.
  ShowOver(*form, owner);
  owner.setEnabled(false);
  form->activateWindow();
  form->setFocus();
  forms::PaintBeforeLongCall(*form);
  return form;
}

Form3::~Form3() {
  hide();
  owner_.setEnabled(true);
  owner_.activateWindow();
  owner_.setFocus();
}

}  // namespace folio
