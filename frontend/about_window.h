#pragma once
// The About window (Form6): name, version, a rights notice, and two links opened by the desktop.
// The main window is disabled while it is open.
#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace folio {

// A label that reports presses, releases and clicks, as the link captions need.
class EventLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> MouseDown, MouseUp, MouseMove, Click;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
};

class Form6 : public QDialog {
 public:
  // Disables `owner` and shows the window over it; closing it in any way enables the owner again.
  explicit Form6(QWidget& owner);

  QWidget* Picture1;       // header band
  QLabel* Label8;          // product name
  QLabel* Label1;          // version line
  EventLabel* Label3;      // rights notice
  EventLabel* Label5;      // "技术支持:"
  EventLabel* Label4;      // mail link
  EventLabel* Label7;      // "网站主页:"
  EventLabel* Label6;      // web link
  QPushButton* Command1;   // "是"

  void Form_Load();
  void Form_Unload();
  void Label4_Click();
  void Label6_Click();

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void SetLinkColour(QLabel* link, uint32_t colour);
  void LinksBlue();
  QWidget& owner_;
};

}  // namespace folio
