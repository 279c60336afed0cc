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
  static std::unique_ptr<Form3> Show(QWidget& owner);
  // Enables the owner again and gives it the focus.
  ~Form3() override;

  QLabel* Label1;  // "正在转换..." unless the caller says otherwise

 private:
  explicit Form3(QWidget& owner);
  QWidget& owner_;
};

}  // namespace folio
