// windowgallery OUT_DIR: pictures of every window of the desktop program as it shows itself: the
// main window's three tabs (and the files tab with rows), the busy, command-line and About windows.
// A test instrument for people to look at, not a feature of the program. It names every caption
// whose font needs more room than its box; with GALLERY_ALL=1 set it lists every caption.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app_settings.h"
#include "main_window.h"
#include "busy_window.h"
#include "command_line_window.h"
#include "about_window.h"
#include "platform/services.h"

namespace {

// Lists the captions whose font is taller than the box the window was designed with: the CJK face
// that stands in for the design's font has a taller line than it.
void ReportTightCaptions(QWidget& window) {
  for (QWidget* w : window.findChildren<QWidget*>()) {
    QString text;
    if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
    if (text.isEmpty() || w->isHidden()) continue;
    const int needed = w->fontMetrics().height();
    if (std::getenv("GALLERY_ALL")) std::printf("caption \"%s\" box %dx%d needs height %d\n", text.toUtf8().constData(), w->width(), w->height(), needed);
    const int width = w->fontMetrics().horizontalAdvance(text);
    if (needed > w->height() || (qobject_cast<QLabel*>(w) && !static_cast<QLabel*>(w)->wordWrap() && width > w->width())) {
      std::printf("tight: \"%s\" box %dx%d, text %dx%d\n", text.toUtf8().constData(), w->width(), w->height(), width,
                  needed);
    }
  }
}

bool Save(QWidget& window, const QString& folder, const char* name) {
  folio::forms::PumpOnce();
  const QString path = folder + QLatin1Char('/') + QLatin1String(name);
  const bool saved = window.grab().save(path);
  ReportTightCaptions(window);
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", path.toUtf8().constData());
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: windowgallery OUT_DIR\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  QTemporaryDir files;
  using folio::AppSettings;
  AppSettings.OutputFolder = QStringLiteral("/home/用户/文档/PDF");
  AppSettings.SaveBesidePdf = false;
  AppSettings.OpenFolderAfter = true;
  AppSettings.OutputFormat = 1;
  bool ok = true;

  folio::Form1 mainWindow;
  mainWindow.show();
  for (int tab = 0; tab < 3; ++tab) {
    mainWindow.TabStrip1->setCurrentIndex(tab);
    const char* names[] = {"main-files-empty.png", "main-settings.png", "main-run.png"};
    ok &= Save(mainWindow, out, names[tab]);
  }
  mainWindow.TabStrip1->setCurrentIndex(0);
  const QString pdf = files.filePath(QStringLiteral("年度报告.pdf"));
  std::ofstream(pdf.toStdString()) << "%PDF-1.4\n1 0 obj<</Type/Page>>endobj\n2 0 obj<</Type/Page>>endobj\n";
  const QString text = files.filePath(QStringLiteral("notes.txt"));
  std::ofstream(text.toStdString()) << std::string(5000, 'x');
  mainWindow.AddFileToList(pdf);
  mainWindow.AddFileToList(text);
  mainWindow.Timer1_Timer();
  ok &= Save(mainWindow, out, "main-files-rows.png");

  {
    const auto busy = folio::Form3::Show(mainWindow);
    ok &= Save(*busy, out, "busy.png");
  }
  folio::Form4 commandLineWindow;
  commandLineWindow.Label2->setText(QStringLiteral("/home/用户/文档/年度报告.pdf"));
  commandLineWindow.Label4->setText(QStringLiteral("/home/用户/文档/年度报告.rtf"));
  commandLineWindow.Label6->setText(QStringLiteral("已完成."));
  commandLineWindow.show();
  ok &= Save(commandLineWindow, out, "command-line.png");
  mainWindow.m_about_Click();
  ok &= mainWindow.AboutWindow() != nullptr && Save(*mainWindow.AboutWindow(), out, "about.png");
  return ok ? 0 : 1;
}
