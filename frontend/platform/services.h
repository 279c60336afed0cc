#pragma once
// The runtime services the forms call that reach outside the window: message boxes, the open-file
// and folder dialogs, the desktop shell, the message pump, the program's folder and its end. Each
// sits behind an interface so that tests record what a form asked for instead of blocking on a
// dialog, and so that the program runs without a display.
#include <QString>
#include <QStringList>
#include <memory>

class QMessageBox;
class QWidget;

namespace folio::forms {

// Message-box icons, numbered as the conversion library passes them.
enum MessageIcon : int {
  kIconNone = 0,
  kIconCritical = 0x10,
  kIconQuestion = 0x20,
  kIconExclamation = 0x30,
  kIconInformation = 0x40,
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A message with an OK button; returns when it is closed.
  virtual void MessageBox(const QString& text, const QString& caption, int icon) = 0;
  // Files picked in an open dialog (`filter` in the dialog's "Name (*.a *.b)" form); empty on cancel.
  virtual QStringList OpenFiles(QWidget* owner, const QString& title, const QString& filter) = 0;
  // A folder picked by the user, the picker opened at `start`; empty on cancel.
  virtual QString PickFolder(QWidget* owner, const QString& start) = 0;
};

class Shell {
 public:
  virtual ~Shell() = default;
  // Each opens its target with the desktop's handler; false when nothing could be started.
  virtual bool OpenFolder(const QString& path) = 0;
  virtual bool OpenFile(const QString& path) = 0;
  virtual bool OpenUrl(const QString& url) = 0;
};

// The box Qt's MessageBox shows, built but not shown (tests measure it).
std::unique_ptr<QMessageBox> NewMessageBox(const QString& text, const QString& caption, int icon, QWidget* owner);

// The services in use. Until one is set, the first use picks Qt's dialogs and desktop services on a
// real display, or stderr and no-op versions without one (no call ever blocks then).
Dialogs& AppDialogs();
Shell& AppShell();
void SetDialogs(std::shared_ptr<Dialogs> dialogs);  // nullptr: back to the default
void SetShell(std::shared_ptr<Shell> shell);

// True when the program runs on a platform plugin that shows windows to a user.
bool HaveDisplay();
// True when the environment names an X or Wayland display.
bool DisplayInEnvironment();

// Lets the window messages waiting at this moment be handled, once; neither waits nor blocks.
void PumpOnce();
// For a window shown just before a long call that lets nothing paint: handles the window messages
// until the window is on the screen (a second at most), then paints it at once.
void PaintBeforeLongCall(QWidget& window);
// The input that acts while a long call runs.
struct CallInput {
  bool escape = false;  // a key press of Escape
  bool stop = false;    // a left click (its release) inside the stop control
};
// The same as PumpOnce, while a long call runs: paints, timers and a close of a window are handled,
// but mouse and key input is dropped so that no handler starts in the middle of the call. Only
// Escape and a click on `stopControl` (none when null), disabled as it is, are noted.
CallInput PumpOnceSwallowingInput(const QWidget* stopControl);

// The folder of the running program, without a trailing separator.
QString ProgramFolder();

// The program's end. Requesting it leaves the main event loop with `exitCode`; code running in a
// loop of its own between pumps checks EndRequested and returns.
void RequestEnd(int exitCode);
bool EndRequested();
int EndExitCode();
void ClearEndRequest();  // for tests that end more than one program run

}  // namespace folio::forms
