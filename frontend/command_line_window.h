#pragma once
// The command-line window (Form4): the two paths and the state of the one conversion. Its timer
// ends the program two seconds after the conversion returned.
#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace folio {

class Form4 : public QWidget {
 public:
  Form4();

  QLabel* Label1;  // "源文件:"
  QLabel* Label2;  // the source path
  QLabel* Label3;  // "输出文件:"
  QLabel* Label4;  // the output path
  QLabel* Label5;  // "状态:"
  QLabel* Label6;  // the state
  QTimer* Timer1;  // disabled until the conversion returned; 2000 ms

  // The code the program ends with when the timer fires.
  int exitCode = 0;

  // Ends the program at once, without closing any window first.
  void Timer1_Timer();

 protected:
  // Closing the window after the conversion ends the program with the conversion's code; while
  // the conversion runs, the window stays.
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace folio
