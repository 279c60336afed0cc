// batchrun LIBRARY_DIR simple|normal|frame OUT_FOLDER|- FILE...: the main window's batch run on the
// files given, as a click on Convert makes it, with the library found in LIBRARY_DIR; "-" saves each
// RTF beside its PDF. Prints each message the run and the library show ("message ICON<tab>TEXT"),
// then one line per row ("ICON<tab>REASON<tab>PATH"), then the decimal point of the locale Qt set
// ("decimal ,"). A test instrument: the tests run it as another user and under other locales.
#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <clocale>
#include <cstring>
#include <memory>

#include "app_settings.h"
#include "main_window.h"
#include "platform/library_binding.h"
#include "platform/services.h"

namespace {

class PrintingDialogs : public folio::forms::Dialogs {
 public:
  void MessageBox(const QString& text, const QString&, int icon) override {
    std::printf("message %d\t%s\n", icon, text.toUtf8().constData());
  }
  QStringList OpenFiles(QWidget*, const QString&, const QString&) override { return {}; }
  QString PickFolder(QWidget*, const QString&) override { return {}; }
};

class NoShell : public folio::forms::Shell {
 public:
  bool OpenFolder(const QString&) override { return false; }
  bool OpenFile(const QString&) override { return false; }
  bool OpenUrl(const QString&) override { return false; }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const char* formats[] = {"simple", "normal", "frame"};
  int format = -1;
  for (int i = 0; argc >= 5 && i < 3; ++i) {
    if (std::strcmp(argv[2], formats[i]) == 0) format = i;
  }
  if (format < 0) {
    std::fprintf(stderr, "usage: batchrun LIBRARY_DIR simple|normal|frame OUT_FOLDER|- FILE...\n");
    return 2;
  }
  QTemporaryDir settings;
  folio::SettingsFile = settings.filePath(QStringLiteral("settings.ini"));
  folio::DefaultsFolder = settings.path();
  folio::CreateDefaultSettings();
  folio::LoadSettings();
  folio::AppSettings.OutputFormat = static_cast<int16_t>(format);
  folio::AppSettings.OpenFolderAfter = false;
  folio::forms::SetDialogs(std::make_shared<PrintingDialogs>());
  folio::forms::SetShell(std::make_shared<NoShell>());

  folio::forms::LibraryBinding library(QStringLiteral("libFolioverterDLL.so"), {QString::fromLocal8Bit(argv[1])});
  folio::Form1 window;
  window.library = &library;
  const bool beside = std::strcmp(argv[3], "-") == 0;
  window.Check1->setChecked(beside);
  if (!beside) window.Text2->setText(QString::fromLocal8Bit(argv[3]));
  for (int i = 4; i < argc; ++i) new QTreeWidgetItem(window.LW1, {QString::fromLocal8Bit(argv[i])});
  window.m_convert_Click();
  for (int i = 0; i < window.LW2->topLevelItemCount(); ++i) {
    const QTreeWidgetItem& row = *window.LW2->topLevelItem(i);
    std::printf("%d\t%s\t%s\n", folio::Form1::RunIcon(row), row.toolTip(0).toUtf8().constData(),
                row.text(0).toUtf8().constData());
  }
  std::printf("decimal %s\n", std::localeconv()->decimal_point);
  return 0;
}
