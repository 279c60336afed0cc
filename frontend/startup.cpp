#include "startup.h"

#include <QApplication>
#include <QFile>
#include <cstdio>
#include <vector>

#include "app_settings.h"
#include "conversion_outcome.h"
#include "main_window.h"
#include "command_line_window.h"
#include "path_helpers.h"
#include "platform/forms_error.h"
#include "platform/library_binding.h"
#include "platform/services.h"

namespace folio {

namespace {

// What became of the one conversion: the state line the window shows.
struct Outcome {
  bool converted = false;
  QString state;
};

Outcome Convert(const CommandLine& line, forms::LibraryBinding& library) {
  if (const auto refused = RefusedInput(line.source)) return {false, QStringLiteral("失败: ") + *refused};
  const FileStamp before = StampOf(line.output);
  int32_t result = 0;
  try {
    result = library.CallPaths("PDF_to_RTFNormal_VB6", line.source, line.output);
  } catch (const forms::FormsError& e) {
    // A library that cannot be loaded is no fault of the file.
    return {false, QStringLiteral("失败: ") + QString::fromLocal8Bit(e.what())};
  }
  if (ConversionSucceeded(result, before, line.output)) return {true, QStringLiteral("已完成.")};
  return {false, QStringLiteral("失败: ") + FailureReason(line.source, line.output)};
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

void PrepareSettings() {
  const SettingsLocation location = SettingsLocationFor(forms::ProgramFolder());
  SettingsFile = location.file;
  DefaultsFolder = location.defaultsFolder;
  InitControls();
  CreateDefaultSettings();
  LoadSettings();
}

int RunCommandLineMode(Form4& form, const CommandLine& line, forms::LibraryBinding& library) {
  if (forms::HaveDisplay()) form.show();
  form.Label2->setText(QFile::decodeName(QByteArray::fromStdString(line.source)));
  form.Label4->setText(QFile::decodeName(QByteArray::fromStdString(line.output)));
  forms::PumpOnce();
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
  // Qt ends the process when its platform has no display to connect to. The one conversion needs
  // none; the main window cannot do without one (the headless platforms aside, which tests use).
  if (!forms::DisplayInEnvironment()) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (commandLineMode) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (platform != "offscreen" && platform != "minimal") {
      std::fprintf(stderr, "folioverter: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n");
      return kExitFailed;
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kProductName));
  PrepareSettings();
  if (!commandLineMode) return RunInteractive(app);

  const CommandLine line = ParseCommandLine(arguments);
  if (line.kind != CommandLine::Kind::Convert) {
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
