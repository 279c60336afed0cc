#pragma once
// The program's start (Module1): settings, then either the main window or the one conversion that
// the command line asks for.
#include <string>

#include "app_info.h"
#include "command_line.h"

class QCoreApplication;

namespace folio {

namespace forms {
class LibraryBinding;
}
class Form4;

// Exit codes of command-line mode.
enum ExitCode : int { kExitConverted = 0, kExitFailed = 1, kExitInvalid = 2 };

// Makes Qt's own dialogs (file and folder pickers, message-box buttons) speak the windows' Chinese;
// false when Qt's translations are not installed, and they stay in English.
bool InstallTranslations(QCoreApplication& app);

// Settles where the settings live, writes the defaults on a first start and loads them.
void PrepareSettings();

// Converts the command line's file in `form`, shows the outcome in it and starts its closing
// timer; returns the code the program ends with.
int RunCommandLineMode(Form4& form, const CommandLine& line, forms::LibraryBinding& library);

// The whole program; `argv` as main receives it.
int Main(int argc, char** argv);

}  // namespace folio
