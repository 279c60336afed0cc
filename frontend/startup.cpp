#include "startup.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <vector>

#include "app_settings.h"
#include "call_watch.h"
#include "conversion_outcome.h"
#include "main_window.h"
#include "command_line_window.h"
#include "path_helpers.h"
#include "platform/forms_error.h"
#include "platform/library_binding.h"
#include "platform/services.h"

namespace folio {

namespace {

constexpr const char* kUsage =
    "usage: folioverter -输入t IN.pdf -输出 OUT.rtf\n"
    "       folioverter \"-输入t  IN.pdf -输出    OUT.rtf\"\n"
    "       folioverter            (the main window)\n";

// What became of the one conversion: the state line the window shows.
struct Outcome {
  bool converted = false;
  QString state;
};

Outcome Convert(const CommandLine& line, forms::LibraryBinding& library) {
  const auto failed = [](const QString& reason) { return Outcome{false, QStringLiteral("失败: ") + reason}; };
  if (const auto refused = RefusedInput(line.source)) return failed(*refused);
  if (const auto refused = RefusedOutput(line.source, line.output)) return failed(*refused);
  // The output named here is written whole or not at all, as in a batch run; a pipe there would
  // hold the program for good, and a name another conversion is writing would end as either's.
  std::string target;
  if (FollowLinks(line.output, target)) RemoveLeftovers(FolderOf(target));
  OutputClaim claim(line.output);
  if (claim.state() == OutputClaim::State::kTaken) return failed(ClaimedElsewhereText());
  if (claim.state() == OutputClaim::State::kRefused) return failed(claim.reason());
  StagedOutput staged(claim.Target());
  if (!staged.Ready()) return failed(FolderNotWritableText());
  const FileStamp before = StampOf(staged.Path());
  int32_t result = 0;
  CallWatch watch;
  try {
    result = library.CallPaths("PDF_to_RTFNormal_VB6", line.source, staged.Path());
  } catch (const forms::FormsError& e) {
    // A library that cannot be loaded is no fault of the file.
    return failed(QString::fromLocal8Bit(e.what()));
  }
  if (ConversionSucceeded(result, before, staged.Path())) {
    if (!staged.Keep()) return failed(QStringLiteral("无法写入输出文件"));
    claim.Kept();
    // Escape in the window stops the library after a page; what it saved is not the whole file.
    if (watch.Stopped()) return {false, CutShortText(watch.pages, 0)};
    return {true, QStringLiteral("已完成.")};
  }
  return failed(FailureReason(line.source, claim.Target(), watch.saveFailed));
}

// The main window lives until it is closed; closing it saves the settings and ends the program.
int RunInteractive(QApplication& app) {
  Form1 window;
  window.show();
  forms::PumpOnce();
  window.setWindowTitle(QString::fromLatin1(kProductName));
  if (forms::EndRequested()) return forms::EndExitCode();
  return app.exec();
}

}  // namespace

bool InstallTranslations(QCoreApplication& app) {
  // The windows are in Chinese whatever the user's locale: Qt's own dialogs follow them.
  auto* qt = new QTranslator(&app);
  if (!qt->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete qt;
    return false;
  }
  QCoreApplication::installTranslator(qt);
  return true;
}

void PrepareSettings() {
  const SettingsLocation location = SettingsLocationFor(forms::ProgramFolder());
  SettingsFile = location.file;
  DefaultsFolder = location.defaultsFolder;
  InitControls();
  CreateDefaultSettings();
  LoadSettings();
}

int RunCommandLineMode(Form4& form, const CommandLine& line, forms::LibraryBinding& library) {
  form.Label2->setText(QFile::decodeName(QByteArray::fromStdString(line.source)));
  form.Label4->setText(QFile::decodeName(QByteArray::fromStdString(line.output)));
  if (forms::HaveDisplay()) {
    form.show();
    forms::PaintBeforeLongCall(form);
  }
  const Outcome outcome = Convert(line, library);
  form.Label6->setText(outcome.state);
  forms::PumpOnce();
  form.exitCode = outcome.converted ? kExitConverted : kExitFailed;
  form.Timer1->start();
  return form.exitCode;
}

int Main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const bool commandLineMode = !arguments.empty();
  // Qt ends the process when the platform it starts cannot reach its display. The one conversion
  // needs none, so it falls back to drawing off screen; the main window cannot do without one, so a
  // fallback there only serves to say so (the headless platforms aside, which tests use).
  const QByteArray asked = qgetenv("QT_QPA_PLATFORM");
  const bool headlessAsked = asked == "offscreen" || asked == "minimal";
  if (!headlessAsked) {
    if (!commandLineMode && !forms::DisplayInEnvironment()) {
      std::fprintf(stderr, "folioverter: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n");
      return kExitFailed;
    }
    QByteArray platforms = asked;
    if (platforms.isEmpty() && forms::DisplayInEnvironment()) {
      platforms = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? "xcb" : "wayland;xcb";
    }
    platforms += platforms.isEmpty() ? "" : ";";
    platforms += commandLineMode ? "offscreen" : "minimal";
    qputenv("QT_QPA_PLATFORM", platforms);
  }
  QApplication app(argc, argv);
  // Programs the desktop starts for us (a file manager, a viewer) choose their own platform.
  if (!headlessAsked) asked.isEmpty() ? qunsetenv("QT_QPA_PLATFORM") : qputenv("QT_QPA_PLATFORM", asked);
  QApplication::setApplicationName(QString::fromLatin1(kProductName));
  if (!commandLineMode && !headlessAsked && !forms::HaveDisplay()) {
    std::fprintf(stderr, "folioverter: cannot open the display %s\n", qgetenv("DISPLAY").constData());
    return kExitFailed;
  }
  InstallTranslations(app);
  PrepareSettings();
  if (!commandLineMode) return RunInteractive(app);

  const CommandLine line = ParseCommandLine(arguments);
  if (line.kind != CommandLine::Kind::Convert) {
    std::fputs(kUsage, stderr);
    forms::AppDialogs().MessageBox(QStringLiteral("无效的命令行参数"), QString::fromLatin1(kProductName),
                                   forms::kIconExclamation);
    return kExitInvalid;
  }
  Form4 form;
  const int code = RunCommandLineMode(form, line, forms::ConverterLibrary());
  if (!forms::HaveDisplay()) {
    // Nobody sees the window: the state goes to stderr and the program ends at once.
    std::fprintf(stderr, "%s\n", form.Label6->text().toUtf8().constData());
    return code;
  }
  return app.exec();
}

}  // namespace folio
