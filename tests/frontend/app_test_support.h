#pragma once
// Shared pieces of the desktop program's tests: files in a temporary folder, and recorders that
// stand in for the dialogs and the desktop shell.
#include <dlfcn.h>

#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/services.h"

namespace folio::testing {

#ifdef FOLIO_LIB_DIR
// What keeps the build's own library from converting: it cannot be loaded, or lacks the entry point
// the program calls; empty when nothing does. It is always built beside the tests, so the tests of
// the real conversion fail on this instead of skipping, which would hide a broken conversion.
inline std::string RealLibraryProblem() {
  void* library = dlopen(FOLIO_LIB_DIR "/libFolioverterDLL.so", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return dlerror();
  if (dlsym(library, "PDF_to_RTFNormal_VB6") == nullptr) return "the library lacks PDF_to_RTFNormal_VB6";
  return {};
}
#endif

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A temporary folder whose paths come as UTF-8 text.
class TempFolder {
 public:
  TempFolder() { dir_.setAutoRemove(true); }
  std::string Path(const std::string& name = {}) const {
    const std::string root = dir_.path().toStdString();
    return name.empty() ? root : root + "/" + name;
  }
  QString QPath(const std::string& name = {}) const { return QString::fromStdString(Path(name)); }

 private:
  QTemporaryDir dir_;
};

// Runs `act` once, at the first pump of the window's messages at which `when` holds: what a click or
// a key queued at that moment would do.
class AtPump {
 public:
  AtPump(std::function<bool()> when, std::function<void()> act) : when_(std::move(when)), act_(std::move(act)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (fired_ || !when_()) return;
      fired_ = true;
      act_();
    });
    timer_.start(0);
  }
  bool Fired() const { return fired_; }

 private:
  QTimer timer_;
  std::function<bool()> when_;
  std::function<void()> act_;
  bool fired_ = false;
};

// Whether a label shows its text as written: a name such as "<b>名.pdf" or "&lt;i&gt;.pdf" taken for
// markup is drawn without the characters of its tags, narrower than the text.
inline bool ShownAsWritten(const QLabel& label) {
  return label.sizeHint().width() >= QFontMetrics(label.font()).horizontalAdvance(label.text());
}

class RecordingDialogs : public forms::Dialogs {
 public:
  void MessageBox(const QString& text, const QString& caption, int icon) override {
    messages.push_back({text, caption, icon});
  }
  QStringList OpenFiles(QWidget*, const QString& title, const QString& filter) override {
    openRequests.push_back(title + QStringLiteral(" | ") + filter);
    return filesToPick;
  }
  QString PickFolder(QWidget*, const QString& start) override {
    folderStarts.push_back(start);
    return folderToPick;
  }

  struct Message {
    QString text, caption;
    int icon;
  };
  std::vector<Message> messages;
  std::vector<QString> openRequests;
  QStringList filesToPick;
  QString folderToPick;
  std::vector<QString> folderStarts;  // where each folder picker opened
};

class RecordingShell : public forms::Shell {
 public:
  bool OpenFolder(const QString& path) override { return Record(QStringLiteral("folder ") + path); }
  bool OpenFile(const QString& path) override { return Record(QStringLiteral("file ") + path); }
  bool OpenUrl(const QString& url) override { return Record(QStringLiteral("url ") + url); }
  std::vector<QString> opened;

 private:
  bool Record(const QString& what) {
    opened.push_back(what);
    return true;
  }
};

}  // namespace folio::testing
