/*
 * Builds a fixed-size window of six labels and ends the program through a timer that the
 * constructor leaves stopped. Once the timer has been started, its timeout and a close request
 * both lead to Timer1_Timer, which passes on exitCode, so that code must be set before the timer
 * starts.
 */
#include "command_line_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include "form_layout.h"
#include "platform/services.h"

namespace folio {

namespace {

QLabel* MakeLabel(QWidget* parent, int top, const QString& caption, bool bold) {
  auto* label = new QLabel(caption, parent);
  label->setTextFormat(Qt::PlainText);  // the paths are shown as they are, never as markup
  Place(label, 120, top, 8895, 255);
  if (bold) label->setFont(BoldLabelFont());
  return label;
}

}  // namespace

Form4::Form4()
    : QWidget(nullptr, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("Folioverter (命令行模式)"));
  setFixedSize(Px(9120), Px(2250));
  setFont(DefaultFormFont());
  Label1 = MakeLabel(this, 120, QStringLiteral("源文件:"), false);
  Label2 = MakeLabel(this, 360, QStringLiteral("..."), true);
  Label3 = MakeLabel(this, 840, QStringLiteral("输出文件:"), false);
  Label4 = MakeLabel(this, 1080, QStringLiteral("..."), true);
  Label5 = MakeLabel(this, 1560, QStringLiteral("状态:"), false);
  Label6 = MakeLabel(this, 1800, QStringLiteral("处理中..."), true);
  Timer1 = new QTimer(this);
  Timer1->setInterval(2000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
  // Without a screen the position is left to the system. The size must already be fixed here,
  // because rect() supplies the half width and height.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

void Form4::Timer1_Timer() { forms::RequestEnd(exitCode); }

void Form4::closeEvent(QCloseEvent* event) {
  // Ignored in every case: the window never closes itself, it only asks for the program's end.
  event->ignore();
  if (Timer1->isActive()) Timer1_Timer();
}

}  // namespace folio
