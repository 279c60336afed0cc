#include "busy_window.h"

#include <QWindow>

#include "form_layout.h"
#include "platform/services.h"

namespace folio {

Form3::Form3(QWidget& owner)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint), owner_(owner) {
  setFixedSize(Px(2655), Px(450));
  setFont(DefaultFormFont());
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
  forms::PumpOnce();
  form->repaint();
  return form;
}

Form3::~Form3() {
  hide();
  owner_.setEnabled(true);
  owner_.activateWindow();
  owner_.setFocus();
}

}  // namespace folio
