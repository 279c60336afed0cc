// The command-line mode: the window, the judgement of one conversion, and the program itself run
// from a folder of its own with a stand-in library (or the real one) beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QThread>
#include <QTranslator>
#include <cstdlib>

#include "app_test_support.h"
#include "command_line_window.h"
#include "startup.h"
#include "platform/library_binding.h"
#include "platform/services.h"

using namespace folio;
using namespace folio::testing;

namespace {

const std::string kPdf = "%PDF-1.4\n1 0 obj<<>>endobj\n";

}  // namespace

// Checks the form as built, then one conversion, then the two ways the program can end.
// RunCommandLineMode returns the code and leaves Timer1 running; the end request comes later, from
// the close or from the timer's handler.
TEST(CommandLineWindow, ShowsThePathsAndTheStateThenEnds) {
  Form4 form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Folioverter (命令行模式)"));
  EXPECT_EQ(form.size(), QSize(608, 150));
  // One row for each label, with a pointer to the live widget. Captions and bold values alternate
  // 16 pixels apart, and each pair starts 48 below the last: 8 and 24, 56 and 72, 104 and 120.
  struct Expected {
    QLabel* label;
    const char* caption;
    int top;
    bool bold;
  } labels[] = {{form.Label1, "源文件:", 8, false},  {form.Label2, "...", 24, true},
                {form.Label3, "输出文件:", 56, false}, {form.Label4, "...", 72, true},
                {form.Label5, "状态:", 104, false},   {form.Label6, "处理中...", 120, true}};
  for (const Expected& e : labels) {
    EXPECT_EQ(e.label->text(), QString::fromUtf8(e.caption));
    EXPECT_EQ(e.label->geometry(), QRect(8, e.top, 593, 17)) << e.caption;
    EXPECT_EQ(e.label->font().bold(), e.bold) << e.caption;
  }
  EXPECT_EQ(form.Timer1->interval(), 2000);
  // The countdown must not run before there is an outcome, or the window could end while it still
  // shows the working state.
  EXPECT_FALSE(form.Timer1->isActive());

  setenv("FOLIO_FAKE_MODE", "write", 1);
  TempFolder dir;
  // Names that look like markup are shown as they are written.
  const std::string pdf = dir.Path("<b>粗体名.pdf"), rtf = dir.Path("&lt;i&gt;.rtf");
  WriteText(pdf, kPdf);
  forms::LibraryBinding fake(QStringLiteral("libFolioverterDLL.so"), {QStringLiteral(FOLIO_FAKE_FULL_DIR)});
  const CommandLine line{CommandLine::Kind::Convert, pdf, rtf};
  EXPECT_EQ(RunCommandLineMode(form, line, fake), kExitConverted);
  EXPECT_EQ(form.Label2->text(), QString::fromStdString(pdf));
  EXPECT_EQ(form.Label4->text(), QString::fromStdString(rtf));
  EXPECT_TRUE(ShownAsWritten(*form.Label2));
  EXPECT_TRUE(ShownAsWritten(*form.Label4));
  EXPECT_EQ(form.Label6->text(), QStringLiteral("已完成."));
  EXPECT_TRUE(form.Timer1->isActive());
  // Drops any earlier request, so that the one seen after the close can only come from the close.
  // The exit code is set to a failure although the run succeeded, which shows that the close reads
  // it from the form.
  forms::ClearEndRequest();
  form.exitCode = kExitFailed;
  form.close();  // closed before the timer: the program ends all the same, with the run's code
  EXPECT_TRUE(forms::EndRequested());
  EXPECT_EQ(forms::EndExitCode(), kExitFailed);
  form.exitCode = kExitConverted;
  forms::ClearEndRequest();
  // Calls the handler directly instead of waiting out the 2000 ms. The request was cleared and the
  // code changed just before, so neither check can pass on what the close left behind.
  form.Timer1_Timer();
  EXPECT_TRUE(forms::EndRequested());
  EXPECT_EQ(forms::EndExitCode(), kExitConverted);
  forms::ClearEndRequest();
}

TEST(Startup, QtsOwnDialogsSpeakTheWindowsChinese) {
  // The untranslated text comes first to show that no translator is in place yet, so the Chinese
  // below is the work of InstallTranslations.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
  ASSERT_TRUE(InstallTranslations(*QCoreApplication::instance())) << "Debian's qt6-translations-l10n (scripts/deps)";
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), QStringLiteral("打开"));
  // The application object outlives this test, and translators left on it would change the texts
  // that later tests in the process see.
  for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(t);
    delete t;
  }
}

// Runs every row with a fresh form but in one shared folder and with one library binding. The rows
// in "fail" mode that expect a reason of their own show that the file or folder was judged, since
// a failing library alone gives the message about a damaged PDF.
TEST(CommandLineOutcome, EachFailureNamesItsReason) {
  TempFolder dir;
  WriteText(dir.Path("good.pdf"), kPdf);
  // The header does not stand at the very start here, and the file still counts as a PDF;
  // text.pdf, with no header at all, does not.
  WriteText(dir.Path("junk-first.pdf"), "junk\n" + kPdf);
  WriteText(dir.Path("text.pdf"), "just some text\n");
  WriteText(dir.Path("empty.pdf"), "");
  // The Encrypt entry in the trailer is what sets this file apart from good.pdf and leads to the
  // message about encryption.
  WriteText(dir.Path("locked.pdf"), kPdf + "trailer<</Root 1 0 R/Encrypt 2 0 R>>\nstartxref\n0\n%%EOF\n");
  // A plain open of a pipe for reading blocks until a writer comes, so a program that tried it
  // here would hang instead of failing the row.
  ASSERT_EQ(::mkfifo(dir.Path("fifo.pdf").c_str(), 0644), 0);
  // An output left by an earlier run must not pass for a result: the row in "nothing" mode has to
  // fail although a file of that name exists.
  WriteText(dir.Path("stale.rtf"), "from an earlier run");
  // The mode goes into FOLIO_FAKE_MODE and the two names are taken inside the test folder. An
  // input of "." is therefore the folder itself, which has to be refused like any other thing that
  // is no PDF.
  struct Case {
    const char* mode;
    std::string input, output;
    int code;
    const char* state;
  } cases[] = {
      {"write", "good.pdf", "out.rtf", kExitConverted, "已完成."},
      {"write", "junk-first.pdf", "junk.rtf", kExitConverted, "已完成."},
      {"fail", "good.pdf", "out2.rtf", kExitFailed, "失败: PDF文件已损坏或无法转换"},
      {"nothing", "good.pdf", "out3.rtf", kExitFailed, "失败: PDF文件已损坏或无法转换"},
      {"empty", "good.pdf", "out4.rtf", kExitFailed, "失败: PDF文件已损坏或无法转换"},
      {"nothing", "good.pdf", "stale.rtf", kExitFailed, "失败: PDF文件已损坏或无法转换"},
      {"unsaved", "good.pdf", "out6.rtf", kExitFailed, "失败: RTF文件保存失败，请检查磁盘空间"},
      {"fail", "locked.pdf", "out6.rtf", kExitFailed, "失败: PDF文件已加密，无法转换"},
      {"fail", "missing.pdf", "out5.rtf", kExitFailed, "失败: 文件不存在"},
      {"fail", "", "out5.rtf", kExitFailed, "失败: 文件不存在"},
      {"fail", "text.pdf", "out5.rtf", kExitFailed, "失败: 不是PDF文件"},
      {"fail", "empty.pdf", "out5.rtf", kExitFailed, "失败: 文件为空"},
      {"write", "fifo.pdf", "fifo.rtf", kExitFailed, "失败: 不是PDF文件"},  // never handed over
      {"write", ".", "dir.rtf", kExitFailed, "失败: 不是PDF文件"},
      {"fail", "good.pdf", "no/such/folder/out.rtf", kExitFailed, "失败: 无法写入输出文件夹"},
      {"fail", "good.pdf", "", kExitFailed, "失败: 无法写入输出文件"},
  };
  forms::LibraryBinding fake(QStringLiteral("libFolioverterDLL.so"), {QStringLiteral(FOLIO_FAKE_FULL_DIR)});
  for (const Case& c : cases) {
    setenv("FOLIO_FAKE_MODE", c.mode, 1);
    Form4 form;
    // An empty name stays empty instead of being joined to the folder, so the rows without an
    // input or an output really pass an empty path.
    const std::string in = c.input.empty() ? "" : dir.Path(c.input);
    const std::string out = c.output.empty() ? "" : dir.Path(c.output);
    EXPECT_EQ(RunCommandLineMode(form, {CommandLine::Kind::Convert, in, out}, fake), c.code) << c.input;
    EXPECT_EQ(form.Label6->text(), QString::fromUtf8(c.state)) << c.input << " " << c.mode;
  }
  // Read after all the rows: the failed run left the older output as it was, and the pipe gave no
  // output even though its row used "write" mode.
  EXPECT_EQ(ReadText(dir.Path("stale.rtf")), "from an earlier run");
  EXPECT_FALSE(QFile::exists(dir.QPath("fifo.rtf")));
  // The environment belongs to the whole test process, so the mode is put back for the tests that
  // follow.
  setenv("FOLIO_FAKE_MODE", "write", 1);
}

// An interrupted run leaves a readable file with fewer pages. It must still return the failure
// code, and the state must give the number of pages that were written.
TEST(CommandLineOutcome, EscapeDuringTheCallIsNotTakenForAFinishedFile) {
  TempFolder dir;
  WriteText(dir.Path("long.pdf"), kPdf);
  setenv("FOLIO_FAKE_MODE", "pages", 1);
  forms::LibraryBinding fake(QStringLiteral("libFolioverterDLL.so"), {QStringLiteral(FOLIO_FAKE_FULL_DIR)});
  Form4 form;
  int ticks = 0;
  // The condition counts its own calls and is true at the third one only, so the key arrives while
  // the library is at work. It is posted to the queue, as a real key press would be.
  AtPump escape([&] { return ++ticks == 3; }, [&] {
    QCoreApplication::postEvent(&form, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  });
  EXPECT_EQ(RunCommandLineMode(form, {CommandLine::Kind::Convert, dir.Path("long.pdf"), dir.Path("long.rtf")}, fake),
            kExitFailed);
  ASSERT_TRUE(escape.Fired());
  const std::string written = ReadText(dir.Path("long.rtf"));  // the library still saves the pages
  // A search from position 0 backwards can match only at the start, so this tests the prefix.
  // Below, substr(6) drops "pages " and stoi stops at the line end: "pages 4\n" gives 4.
  ASSERT_EQ(written.rfind("pages ", 0), 0u) << written;
  EXPECT_EQ(form.Label6->text(), QStringLiteral("已中断：已写 %1 页").arg(std::stoi(written.substr(6))));
  // An undisturbed run in this mode writes "pages 10", as the next test shows, so a smaller number
  // proves that the key cut the run short.
  EXPECT_LT(std::stoi(written.substr(6)), 10);
  setenv("FOLIO_FAKE_MODE", "write", 1);
}

// The window cannot be closed during the call: the file is converted whole and only then replaces
// an older one of its name.
TEST(CommandLineOutcome, ACloseDuringTheCallWaitsForTheWholeFile) {
  TempFolder dir;
  WriteText(dir.Path("long.pdf"), kPdf);
  WriteText(dir.Path("long.rtf"), "an older file\n");
  setenv("FOLIO_FAKE_MODE", "pages", 1);
  forms::LibraryBinding fake(QStringLiteral("libFolioverterDLL.so"), {QStringLiteral(FOLIO_FAKE_FULL_DIR)});
  Form4 form;
  form.show();
  int ticks = 0;
  // The older file is read in the middle of the call, before the close is tried: its text must
  // still be whole then, so the new pages cannot be going straight into it.
  AtPump close([&] { return ++ticks == 3; }, [&] {
    EXPECT_EQ(ReadText(dir.Path("long.rtf")), "an older file\n");
    form.close();
  });
  EXPECT_EQ(RunCommandLineMode(form, {CommandLine::Kind::Convert, dir.Path("long.pdf"), dir.Path("long.rtf")}, fake),
            kExitConverted);
  ASSERT_TRUE(close.Fired());
  // The close was refused, not put off: no end request is waiting once the call is over. Without a
  // running call the same close does request the end, as the first test shows.
  EXPECT_FALSE(forms::EndRequested());
  EXPECT_EQ(ReadText(dir.Path("long.rtf")), "pages 10\n");
  EXPECT_EQ(form.Label6->text(), QStringLiteral("已完成."));
  forms::ClearEndRequest();
  setenv("FOLIO_FAKE_MODE", "write", 1);
}

// The binding looks in a folder that holds only the PDF. Building it succeeds, and the failure
// appears in the run, where the loader's own words follow the usual failure prefix.
TEST(CommandLineOutcome, AMissingLibraryIsTheReasonShown) {
  TempFolder dir;
  WriteText(dir.Path("good.pdf"), kPdf);
  forms::LibraryBinding none(QStringLiteral("libFolioverterDLL.so"), {dir.QPath()});
  Form4 form;
  EXPECT_EQ(RunCommandLineMode(form, {CommandLine::Kind::Convert, dir.Path("good.pdf"), dir.Path("a.rtf")}, none),
            kExitFailed);
  EXPECT_TRUE(form.Label6->text().startsWith(QStringLiteral("失败: ")));
  EXPECT_TRUE(form.Label6->text().contains(QStringLiteral("cannot open shared object file"))) << form.Label6->text().toStdString();
}

namespace {

// The program copied into a folder of its own, as an installation would hold it.
class InstalledProgram {
 public:
  // The program is a real copy because Linux reports a linked executable by its target's path,
  // which would be the build folder. The library is only linked, and a null `libraryDir` leaves it
  // out. The folder is opened to 0755 so that a run as another user can get in.
  explicit InstalledProgram(const char* libraryDir) {
    QDir().mkpath(folder_.QPath("bin"));
    QFile::copy(QStringLiteral(FOLIO_BIN_DIR "/folioverter"), Bin("folioverter"));
    if (libraryDir != nullptr) {
      QFile::link(QString::fromLatin1(libraryDir) + QStringLiteral("/libFolioverterDLL.so"), Bin("libFolioverterDLL.so"));
    }
    ::chmod(folder_.Path().c_str(), 0755);
  }
  QString Bin(const char* name) const { return folder_.QPath("bin/") + QString::fromLatin1(name); }
  std::string Path(const std::string& name) const { return folder_.Path(name); }
  void LinkData(const QString& from, const char* name) { QFile::link(from + QLatin1Char('/') + QLatin1String(name), Bin(name)); }

  struct Run {
    int code;
    QString err;
  };
  // Runs the program without a display (unless `display` names one); `prefix` runs it through
  // another program (setpriv).
  Run Start(const QStringList& arguments, const QString& mode, const QStringList& prefix = {},
            const QString& display = {}) const {
    QProcess p;
    Launch(p, arguments, mode, prefix, display);
    p.waitForFinished(60000);
    // A crash becomes -1, which none of the expected codes 0, 1 and 2 can match.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
  }
  // Starts the program in `p` as Start does, without waiting for it.
  void Launch(QProcess& p, const QStringList& arguments, const QString& mode, const QStringList& prefix = {},
              const QString& display = {}) const {
    // Starting from the test's own environment lets variables set by ScopedEnv through. The
    // display variables are taken out so that the machine's desktop does not decide the result,
    // and HOME and the config folder point into the test folder to keep the user's own settings
    // out of it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("FOLIO_FAKE_MODE"), mode);
    env.insert(QStringLiteral("HOME"), folder_.QPath("home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_.QPath("config"));
    // Qt keeps some of its start-up allocations to the end; the leak check is the unit tests' job.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    p.setProcessEnvironment(env);
    // The first entry of the list is the program to start. Without a prefix that is folioverter;
    // with one it is setpriv, and folioverter's path follows among the arguments. start takes the
    // list by reference, so it sees it without that entry whichever argument is evaluated first.
    QStringList all = prefix;
    all << Bin("folioverter") << arguments;
    p.start(all.takeFirst(), all);
  }

 private:
  TempFolder folder_;
};

// Builds the form with four separate arguments. Each path is an argument of its own, so blanks in
// it need no quotes.
QStringList Convert(const std::string& in, const std::string& out) {
  return {QStringLiteral("-输入t"), QString::fromStdString(in), QStringLiteral("-输出"), QString::fromStdString(out)};
}

}  // namespace

TEST(FolioverterProgram, ExitsByTheOutcomeWithoutADisplay) {
  InstalledProgram program(FOLIO_FAKE_FULL_DIR);
  WriteText(program.Path("in.pdf"), kPdf);
  WriteText(program.Path("stale.rtf"), "old");
  // The exit codes tell the outcomes apart: 0 for a converted file, 1 for a failed one, 2 for a
  // command line that cannot be read. The second row passes everything as one text with a stray
  // "x" in front; the last has no output.
  struct Case {
    QStringList arguments;
    const char* mode;
    int code;
  } cases[] = {
      {Convert(program.Path("in.pdf"), program.Path("a.rtf")), "write", 0},
      {{QStringLiteral("x -输入t  ") + QString::fromStdString(program.Path("in.pdf")) +
        QStringLiteral(" -输出    ") + QString::fromStdString(program.Path("b.rtf"))}, "write", 0},
      {Convert(program.Path("in.pdf"), program.Path("c.rtf")), "nothing", 1},
      {Convert(program.Path("in.pdf"), program.Path("c.rtf")), "fail", 1},
      {Convert(program.Path("in.pdf"), program.Path("stale.rtf")), "nothing", 1},
      {{QStringLiteral("-输入t"), QStringLiteral("in.pdf")}, "write", 2},
  };
  for (const Case& c : cases) {
    const auto run = program.Start(c.arguments, QString::fromLatin1(c.mode));
    EXPECT_EQ(run.code, c.code) << c.mode << " " << run.err.toStdString();
  }
  EXPECT_EQ(ReadText(program.Path("a.rtf")).substr(0, 13), "layout normal");
  EXPECT_EQ(ReadText(program.Path("stale.rtf")), "old");
  // The invalid command line still wrote the defaults, beside the program.
  EXPECT_NE(ReadText(program.Path("bin/settings.ini")).find("12=1\n"), std::string::npos);
  // The usual help switches get no special treatment: like any unknown word they end with code 2
  // and the usage text on standard error.
  for (const char* argument : {"nonsense", "--help", "-h"}) {
    const auto invalid = program.Start({QString::fromLatin1(argument)}, QStringLiteral("write"));
    EXPECT_EQ(invalid.code, 2) << argument;
    EXPECT_TRUE(invalid.err.contains(QStringLiteral("无效的命令行参数"))) << argument;
    EXPECT_TRUE(invalid.err.contains(QStringLiteral("usage: folioverter -输入t IN.pdf -输出 OUT.rtf\n"
                                                    "       folioverter \"-输入t  IN.pdf -输出    OUT.rtf\"\n")))
        << argument << invalid.err.toStdString();
  }
}

TEST(FolioverterProgram, AnOutputThatIsTheInputIsRefusedBeforeTheLibrary) {
  InstalledProgram program(FOLIO_FAKE_FULL_DIR);
  const std::string pdf = program.Path("in.pdf");
  WriteText(pdf, kPdf);
  ASSERT_EQ(::symlink(pdf.c_str(), program.Path("soft.pdf").c_str()), 0);
  ASSERT_EQ(::link(pdf.c_str(), program.Path("hard.pdf").c_str()), 0);
  // The same file under five names. Comparing texts would catch only the first, and resolving the
  // path still misses the hard link, which shares nothing but the inode. In "write" mode a missed
  // case would overwrite the source, hence the check of its contents.
  for (const std::string& output : {pdf, program.Path("./in.pdf"), program.Path("bin/../in.pdf"),
                                    program.Path("soft.pdf"), program.Path("hard.pdf")}) {
    const auto run = program.Start(Convert(pdf, output), QStringLiteral("write"));
    EXPECT_EQ(run.code, 1) << output;
    EXPECT_TRUE(run.err.contains(QStringLiteral("输出文件与源文件相同"))) << output << " " << run.err.toStdString();
    EXPECT_EQ(ReadText(pdf), kPdf) << output;
  }
}

TEST(FolioverterProgram, ADisplayThatCannotBeOpenedIsDoneWithout) {
  // A display number no X server here listens on.
  int number = 9000;
  while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) ++number;
  const QString display = QStringLiteral(":%1").arg(number);
  InstalledProgram program(FOLIO_FAKE_FULL_DIR);
  WriteText(program.Path("in.pdf"), kPdf);
  const auto run = program.Start(Convert(program.Path("in.pdf"), program.Path("a.rtf")), QStringLiteral("write"), {}, display);
  EXPECT_EQ(run.code, 0) << run.err.toStdString();
  EXPECT_EQ(ReadText(program.Path("a.rtf")).substr(0, 13), "layout normal");
  // Without arguments the program is asked for its window, so here the unusable display is an
  // error, while the conversion above did without one.
  const auto window = program.Start({}, QStringLiteral("write"), {}, display);
  EXPECT_EQ(window.code, 1) << window.err.toStdString();
  EXPECT_TRUE(window.err.contains(QStringLiteral("cannot open the display"))) << window.err.toStdString();
}

TEST(FolioverterProgram, TheLibraryReachesTheHostAndAMissingOneFailsTheFile) {
  InstalledProgram program(FOLIO_FAKE_FULL_DIR);
  WriteText(program.Path("in.pdf"), kPdf);
  // In "host" mode the library calls back into the program. Its message must reach standard error
  // with the Chinese text intact, and the run still counts as converted.
  const auto run = program.Start(Convert(program.Path("in.pdf"), program.Path("a.rtf")), QStringLiteral("host"));
  EXPECT_EQ(run.code, 0) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(QStringLiteral("Fake caption: 消息 from the library"))) << run.err.toStdString();
  EXPECT_EQ(ReadText(program.Path("a.rtf")), "escape 0\n");

  // A null folder leaves the library out of the installation. The program still starts, and only
  // the conversion fails, with the library's name in the reason.
  InstalledProgram bare(nullptr);
  const auto missing = bare.Start(Convert(program.Path("in.pdf"), bare.Path("a.rtf")), QStringLiteral("write"));
  EXPECT_EQ(missing.code, 1);
  EXPECT_TRUE(missing.err.contains(QStringLiteral("libFolioverterDLL.so"))) << missing.err.toStdString();
}

TEST(FolioverterProgram, TheWindowNeedsADisplay) {
  InstalledProgram program(FOLIO_FAKE_FULL_DIR);
  const auto run = program.Start({}, QStringLiteral("write"));
  EXPECT_EQ(run.code, 1);
  EXPECT_TRUE(run.err.contains(QStringLiteral("no display")));
  // An invalid command line writes this file even without a display, so its absence shows that the
  // program stopped before it got to the settings.
  EXPECT_FALSE(QFile::exists(program.Bin("settings.ini")));
}

TEST(FolioverterProgram, AReadOnlyProgramFolderKeepsSettingsInTheConfigFolder) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  InstalledProgram program(FOLIO_FAKE_FULL_DIR);
  // The enclosing folder belongs to root, so user 65534 could not create these itself; they are
  // made beforehand and handed over. The program's own folder then loses its write permission.
  for (const char* folder : {"home", "config", "out"}) {
    QDir().mkpath(QString::fromStdString(program.Path(folder)));
    ASSERT_EQ(::chown(program.Path(folder).c_str(), 65534, 65534), 0);
  }
  ::chmod(program.Path("bin").c_str(), 0555);
  WriteText(program.Path("in.pdf"), kPdf);
  WriteText(program.Path("secret.pdf"), kPdf);
  ::chmod(program.Path("in.pdf").c_str(), 0644);
  ::chmod(program.Path("secret.pdf").c_str(), 0600);
  // setpriv changes the user and then becomes the program, so the exit code is the program's own.
  // Clearing the groups matters because root's supplementary groups would otherwise stay in force.
  const QStringList asNobody = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                QStringLiteral("--clear-groups")};
  const auto run = program.Start(Convert(program.Path("in.pdf"), program.Path("out/a.rtf")), QStringLiteral("write"), asNobody);
  EXPECT_EQ(run.code, 0) << run.err.toStdString();
  EXPECT_FALSE(QFile::exists(program.Bin("settings.ini")));
  // The settings went to the config folder instead, and the folder written in them lies under
  // HOME, not beside the program.
  EXPECT_NE(ReadText(program.Path("config/folioverter/settings.ini")).find("1=" + program.Path("home") + "/PDF\n"),
            std::string::npos);
  // The file belongs to root with mode 0600. The library is set to fail as well, so only the
  // message about reading shows that the file itself was the reason.
  const auto unreadable =
      program.Start(Convert(program.Path("secret.pdf"), program.Path("out/b.rtf")), QStringLiteral("fail"), asNobody);
  EXPECT_EQ(unreadable.code, 1);
  EXPECT_TRUE(unreadable.err.contains(QStringLiteral("无法读取文件"))) << unreadable.err.toStdString();
}

TEST(FolioverterProgram, TheRealLibraryConvertsATypesetPdf) {
  // A problem with the real library fails the test, while missing typesetting tools below only
  // skip it.
  ASSERT_EQ(RealLibraryProblem(), "");
  if (std::system("command -v groff >/dev/null && command -v ps2pdf >/dev/null") != 0) {
    GTEST_SKIP() << "this machine lacks groff or ghostscript (scripts/deps installs them)";
  }
  InstalledProgram program(FOLIO_LIB_DIR);
  for (const char* data : {"CMaps", "CIDToUnicode", "ZAPFDING.TTF"}) program.LinkData(QStringLiteral(FOLIO_BIN_DIR), data);
  WriteText(program.Path("doc.ms"), ".PP\nA few words typeset by groff for the program to convert.\n");
  // The paths are quoted for the shell. ps2pdf runs only if groff succeeded, so the one result
  // checked below covers both steps.
  const std::string make = "groff -ms -Tps '" + program.Path("doc.ms") + "' > '" + program.Path("doc.ps") +
                           "' 2>/dev/null && ps2pdf '" + program.Path("doc.ps") + "' '" + program.Path("doc.pdf") + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const auto run = program.Start(Convert(program.Path("doc.pdf"), program.Path("doc.rtf")), QStringLiteral("write"));
  EXPECT_EQ(run.code, 0) << run.err.toStdString();
  EXPECT_EQ(ReadText(program.Path("doc.rtf")).substr(0, 5), "{\\rtf");
}

namespace {

// Sets an environment variable of the test process (which the programs it starts inherit) for the
// length of a scope.
class ScopedEnv {
 public:
  // The value has to be set before Start or Launch, which copy the environment at that moment. The
  // destructor removes the variable, so later programs neither log nor hold.
  ScopedEnv(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
  ~ScopedEnv() { unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers here pass literals.
  const char* name_;
};

// Waits until `file` has some text, a minute at most; the text.
std::string WaitForText(const std::string& file) {
  // 6000 rounds of 10 ms make the minute. When it runs out the result is empty, which is why the
  // callers assert on it before they go on.
  for (int i = 0; i < 6000 && ReadText(file).empty(); ++i) QThread::msleep(10);
  return ReadText(file);
}

}  // namespace

// A pipe where the RTF would go fails the file before the library is called, which would wait for
// a reader for good; so does a folder the user may not write in.
TEST(FolioverterProgram, AnOutputThatCannotBeWrittenFailsBeforeTheLibrary) {
  InstalledProgram program(FOLIO_FAKE_FULL_DIR);
  WriteText(program.Path("in.pdf"), kPdf);
  ASSERT_EQ(::mkfifo(program.Path("pipe.rtf").c_str(), 0644), 0);
  const ScopedEnv log("FOLIO_FAKE_LOG", program.Path("calls.log"));
  const auto pipe = program.Start(Convert(program.Path("in.pdf"), program.Path("pipe.rtf")), QStringLiteral("write"));
  EXPECT_EQ(pipe.code, 1);
  EXPECT_TRUE(pipe.err.contains(QStringLiteral("失败: 输出位置不是普通文件"))) << pipe.err.toStdString();
  EXPECT_EQ(ReadText(program.Path("calls.log")), "");
  // Only the second half needs another user; the checks on the pipe have been made by this point.
  if (::getuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  for (const char* folder : {"home", "config"}) {
    QDir().mkpath(QString::fromStdString(program.Path(folder)));
    ASSERT_EQ(::chown(program.Path(folder).c_str(), 65534, 65534), 0);
  }
  ::mkdir(program.Path("locked").c_str(), 0755);
  ::chmod(program.Path("in.pdf").c_str(), 0644);
  ::chmod(program.Path("calls.log").c_str(), 0666);
  const QStringList asNobody = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                QStringLiteral("--clear-groups")};
  // In "unsaved" mode the library would complain that it could not save. Neither that complaint
  // nor a log entry may appear, so the folder was refused beforehand.
  const auto locked =
      program.Start(Convert(program.Path("in.pdf"), program.Path("locked/a.rtf")), QStringLiteral("unsaved"), asNobody);
  EXPECT_EQ(locked.code, 1);
  EXPECT_TRUE(locked.err.contains(QStringLiteral("失败: 无法写入输出文件夹"))) << locked.err.toStdString();
  EXPECT_FALSE(locked.err.contains(QStringLiteral("Could Not be Saved"))) << locked.err.toStdString();
  EXPECT_EQ(ReadText(program.Path("calls.log")), "");
}

// The program killed while it converts into a name whose older file has another name (a hard
// link): the older file and its link stay as they were. The hidden file it was writing stays too,
// until the next conversion in that folder; the whole file then takes the older one's inode, so the
// link sees it.
TEST(FolioverterProgram, AKilledConversionLeavesAHardLinkedOlderFileAsItWas) {
  InstalledProgram program(FOLIO_FAKE_FULL_DIR);
  WriteText(program.Path("in.pdf"), kPdf);
  ::mkdir(program.Path("out").c_str(), 0755);
  const std::string rtf = program.Path("out/a.rtf"), link = program.Path("out/b.rtf");
  // The older file gets the mode 0640 and a second name, so that the checks at the end can tell
  // whether the new text went into the same inode or a new file took its place.
  WriteText(rtf, "an older file\n");
  ::chmod(rtf.c_str(), 0640);
  ASSERT_EQ(::link(rtf.c_str(), link.c_str()), 0);
  {
    // The inner scope ends both variables before the second run, which would otherwise be held as
    // well.
    const ScopedEnv log("FOLIO_FAKE_LOG", program.Path("calls.log"));
    const ScopedEnv hold("FOLIO_FAKE_HOLD", program.Path("never"));
    QProcess p;
    program.Launch(p, Convert(program.Path("in.pdf"), rtf), QStringLiteral("write"));
    // The log entry shows that the library has been entered; a kill before that would prove
    // nothing about a half-written file.
    ASSERT_FALSE(WaitForText(program.Path("calls.log")).empty());
    p.kill();
    p.waitForFinished(60000);
  }
  EXPECT_EQ(ReadText(rtf), "an older file\n");
  EXPECT_EQ(ReadText(link), "an older file\n");
  // The names begin with a dot, so the listing finds them only with QDir::Hidden. Exactly one is
  // expected, since a killed process gets no chance to tidy up.
  const QStringList hidden = {QStringLiteral(".folioverter-*.rtf")};
  EXPECT_EQ(QDir(QString::fromStdString(program.Path("out"))).entryList(hidden, QDir::Files | QDir::Hidden).size(), 1);

  const auto run = program.Start(Convert(program.Path("in.pdf"), rtf), QStringLiteral("write"));
  EXPECT_EQ(run.code, 0) << run.err.toStdString();
  EXPECT_EQ(ReadText(rtf).substr(0, 13), "layout normal");
  // The link reads the new text only if the older inode was written; a plain rename over a.rtf
  // would have left b.rtf with the older text.
  EXPECT_EQ(ReadText(link), ReadText(rtf));
  struct stat st {};
  ASSERT_EQ(::stat(rtf.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 2u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The full listing, hidden files included, shows that the second run also removed what the
  // killed one had left.
  EXPECT_EQ(QDir(QString::fromStdString(program.Path("out"))).entryList(QDir::Files | QDir::Hidden),
            (QStringList{"a.rtf", "b.rtf"}));
}

// A name that a batch run of another instance is converting into is not written: the conversion
// fails, and the other instance's file ends whole.
TEST(FolioverterProgram, ANameAnotherRunHoldsIsNotWritten) {
  InstalledProgram program(FOLIO_FAKE_FULL_DIR);
  WriteText(program.Path("first.pdf"), kPdf);
  WriteText(program.Path("second.pdf"), kPdf);
  ::mkdir(program.Path("out").c_str(), 0755);
  // The log and the hold are set for the batch process alone. In the test's own environment the
  // second program would inherit the hold and wait too.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
  env.insert(QStringLiteral("FOLIO_FAKE_LOG"), QString::fromStdString(program.Path("batch.log")));
  env.insert(QStringLiteral("FOLIO_FAKE_HOLD"), QString::fromStdString(program.Path("go")));
  QProcess batch;
  batch.setProcessEnvironment(env);
  batch.start(QStringLiteral(FOLIO_BIN_DIR "/batchrun"),
              {QStringLiteral(FOLIO_FAKE_FULL_DIR), QStringLiteral("normal"), QString::fromStdString(program.Path("out")),
               QString::fromStdString(program.Path("first.pdf"))});
  // Once the log has text, the batch run is inside the library and holds out/first.rtf, the name
  // it derives from first.pdf and the one the second program now asks for.
  ASSERT_FALSE(WaitForText(program.Path("batch.log")).empty());
  const auto run = program.Start(Convert(program.Path("second.pdf"), program.Path("out/first.rtf")), QStringLiteral("write"));
  EXPECT_EQ(run.code, 1);
  EXPECT_TRUE(run.err.contains(QStringLiteral("失败: 输出文件正被另一个转换写入"))) << run.err.toStdString();
  // Creating the file releases the batch run; an empty one is enough.
  WriteText(program.Path("go"), "");
  ASSERT_TRUE(batch.waitForFinished(60000));
  EXPECT_NE(ReadText(program.Path("out/first.rtf")).find(program.Path("first.pdf")), std::string::npos);
}

