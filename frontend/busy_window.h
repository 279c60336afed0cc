#pragma once
// The busy window (Form3): shown over the main window while one file is being worked on (its pages
// counted, or converted). While it is up the main window takes no input. It is made anew for each
// showing, so every showing starts with its design caption.
#include <QLabel>
#include <QWidget>
#include <memory>

namespace folio {

class Form3 : public QWidget {
 public:
  // Makes the window over `owner`, disables the owner, shows itself painted and takes the focus.
  // With a `live` control of the owner, the owner is not disabled but takes no input (keys, and
  // the mouse anywhere but on that control), so that the control keeps its look and its clicks.
  static std::unique_ptr<Form3> Show(QWidget& owner, QWidget* live = nullptr);
  // Enables the owner again and gives it the focus.
  ~Form3() override;

  QLabel* Label1;  // "正在转换..." unless the caller says otherwise

 private:
  explicit Form3(QWidget& owner);
  QWidget& owner_;
  std::unique_ptr<QObject> inputBlock_;  // with a live control, in place of disabling the owner
};

}  // namespace folio
