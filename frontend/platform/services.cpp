/*
 * Gives the forms message boxes, file pickers, desktop opening, event pumping and a program-end
 * flag. AppDialogs and AppShell fetch their service through one lazily filled slot each, which the
 * setters can replace; the first use decides between the Qt version and the headless one and keeps
 * that choice. The pump functions are for code that holds the main thread, and one of them filters
 * input while it runs. RequestEnd records its flag and code first and leaves an event loop only if
 * one is running, so code without a loop has to poll EndRequested.
 */
#include "platform/services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QThread>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

namespace folio::forms {

namespace {

class QtDialogs : public Dialogs {
 public:
  void MessageBox(const QString& text, const QString& caption, int icon) override {
    // exec() blocks until the box is closed; the temporary pointer returned by NewMessageBox lives
    // to the end of this statement, so the box is destroyed only after that.
    NewMessageBox(text, caption, icon, QApplication::activeWindow())->exec();
  }
  QStringList OpenFiles(QWidget* owner, const QString& title, const QString& filter) override {
    return QFileDialog::getOpenFileNames(owner, title, QString(), filter);
  }
  QString PickFolder(QWidget* owner, const QString& start) override {
    return QFileDialog::getExistingDirectory(owner, QString(), start, QFileDialog::ShowDirsOnly);
  }
};

// Without a display nobody can answer a dialog: messages go to stderr, pickers pick nothing.
class StderrDialogs : public Dialogs {
 public:
  void MessageBox(const QString& text, const QString& caption, int) override {
    std::fprintf(stderr, "%s: %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
  }
  QStringList OpenFiles(QWidget*, const QString&, const QString&) override { return {}; }
  QString PickFolder(QWidget*, const QString&) override { return {}; }
};

// Paths go through fromLocalFile, so a '#' or '%' in a file name stays part of the path, while
// OpenUrl parses its text as a URL.
class QtShell : public Shell {
 public:
  bool OpenFolder(const QString& path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
  bool OpenFile(const QString& path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
  bool OpenUrl(const QString& url) override { return QDesktopServices::openUrl(QUrl(url)); }
};

// Every call answers false, so a caller takes the same path as when the desktop could not start a
// handler.
class NoShell : public Shell {
 public:
  bool OpenFolder(const QString&) override { return false; }
  bool OpenFile(const QString&) override { return false; }
  bool OpenUrl(const QString&) override { return false; }
};

}  // namespace

std::unique_ptr<QMessageBox> NewMessageBox(const QString& text, const QString& caption, int icon, QWidget* owner) {
  QMessageBox::Icon kind = QMessageBox::NoIcon;
  // Only the icon bits choose the picture: 0x41 masks to 0x40 and shows the information icon,
  // while 0x50 matches no case and shows none.
  switch (icon & 0xF0) {
    case kIconCritical: kind = QMessageBox::Critical; break;
    case kIconQuestion: kind = QMessageBox::Question; break;
    case kIconExclamation: kind = QMessageBox::Warning; break;
    case kIconInformation: kind = QMessageBox::Information; break;
    default: break;
  }
  return std::make_unique<QMessageBox>(kind, caption, text, QMessageBox::Ok, owner);
}

namespace {

// Returns the slot itself, so that ServiceIn can fill it and SetDialogs can replace it. Being a
// function-local static, it is ready even for a call made during static initialization.
std::shared_ptr<Dialogs>& DialogsSlot() {
  static std::shared_ptr<Dialogs> slot;
  return slot;
}

std::shared_ptr<Shell>& ShellSlot() {
  static std::shared_ptr<Shell> slot;
  return slot;
}

// Kept apart from Qt's own exit state, so a request made before the event loop starts is still
// there for the startup code to see.
bool endRequested = false;
int endExitCode = 0;

// A variable that is set but empty counts as unset.
bool NonEmptyEnv(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

}  // namespace

bool DisplayInEnvironment() { return NonEmptyEnv("DISPLAY") || NonEmptyEnv("WAYLAND_DISPLAY"); }

// The platform name is empty until the application object exists, so a call before that answers
// false.
bool HaveDisplay() {
  const QString platform = QGuiApplication::platformName();
  return !platform.isEmpty() && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

namespace {

// The service in use, chosen on first use by whether anyone can see the program's windows.
template <class Service, class OnDisplay, class Headless>
Service& ServiceIn(std::shared_ptr<Service>& slot) {
  // The decision is made once per slot. A first use before the application object exists would
  // store the headless service, and it would stay until a setter replaces it.
  if (!slot) {
    slot = HaveDisplay() ? std::shared_ptr<Service>(std::make_shared<OnDisplay>())
                         : std::shared_ptr<Service>(std::make_shared<Headless>());
  }
  return *slot;
}

}  // namespace

Dialogs& AppDialogs() { return ServiceIn<Dialogs, QtDialogs, StderrDialogs>(DialogsSlot()); }
Shell& AppShell() { return ServiceIn<Shell, QtShell, NoShell>(ShellSlot()); }

// Replacing the service drops the slot's share of the old one, so a reference taken earlier from
// AppDialogs must not be used afterwards unless someone else still owns the object.
void SetDialogs(std::shared_ptr<Dialogs> dialogs) { DialogsSlot() = std::move(dialogs); }
void SetShell(std::shared_ptr<Shell> shell) { ShellSlot() = std::move(shell); }

void PumpOnce() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void PaintBeforeLongCall(QWidget& window) {
  // A window manager maps a new window some time after it was shown; a paint before that is lost,
  // and the window would stay black until the call returns.
  QElapsedTimer waited;
  waited.start();
  PumpOnce();
  const QWindow* handle = window.windowHandle();
  // Visibility is tested on every round because a handler run by PumpOnce may hide the window. The
  // 5 ms sleep keeps the wait from spinning, and the time limit covers a platform that never
  // reports the window as exposed.
  while (handle != nullptr && window.isVisible() && !handle->isExposed() && waited.elapsed() < 1000) {
    QThread::msleep(5);
    PumpOnce();
  }
  // repaint() paints before it returns; update() would only queue a paint that the long call never
  // lets run.
  window.repaint();
}

namespace {

// Installed on the application object, it sees events before their receivers do; returning true
// ends an event there, returning false lets it through.
class InputSwallower : public QObject {
 public:
  explicit InputSwallower(const QWidget* stopControl) : stopControl_(stopControl) {}
  CallInput input;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) input.escape = true;
        return true;
      case QEvent::MouseButtonRelease:
        if (OnStopControl(*static_cast<QMouseEvent*>(event))) input.stop = true;
        return true;
      // Shortcut events are dropped along with the key presses, since otherwise a key could still
      // trigger an action.
      case QEvent::KeyRelease: case QEvent::ShortcutOverride: case QEvent::Shortcut:
      case QEvent::MouseButtonPress: case QEvent::MouseButtonDblClick:
      case QEvent::Wheel: case QEvent::ContextMenu:
        return true;
      default:
        return false;
    }
  }

 private:
  // Whichever widget the click reached (the control, or the window when the control is disabled),
  // its place on the screen tells.
  bool OnStopControl(const QMouseEvent& mouse) const {
    if (stopControl_ == nullptr || mouse.button() != Qt::LeftButton) return false;
    // The rectangle is in screen coordinates, as is the mouse position: an 80 by 24 control at
    // (100, 200) accepts x from 100 to 179 and y from 200 to 223.
    const QRect onScreen(stopControl_->mapToGlobal(QPoint(0, 0)), stopControl_->size());
    return onScreen.contains(mouse.globalPosition().toPoint());
  }

  const QWidget* stopControl_;
};

}  // namespace

// The flags start out false on each call and cover only the events handled in it, so a caller that
// pumps repeatedly has to remember a stop by itself.
CallInput PumpOnceSwallowingInput(const QWidget* stopControl) {
  if (QCoreApplication::instance() == nullptr) return {};
  InputSwallower swallower(stopControl);
  // The filter is a local object, so it is installed just for this pump and removed before its
  // result is read.
  QCoreApplication::instance()->installEventFilter(&swallower);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::instance()->removeEventFilter(&swallower);
  return swallower.input;
}

QString ProgramFolder() { return QCoreApplication::applicationDirPath(); }

void RequestEnd(int exitCode) {
  // Both values are set before exit is called, so code that runs once the loop has ended finds
  // them in place. A later request replaces the exit code of an earlier one.
  endRequested = true;
  endExitCode = exitCode;
  // Outside an event loop there is nothing to leave; calling exit then would make the next loop
  // that starts end at once.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(exitCode);
}

bool EndRequested() { return endRequested; }
int EndExitCode() { return endExitCode; }

void ClearEndRequest() {
  endRequested = false;
  endExitCode = 0;
}

}  // namespace folio::forms
