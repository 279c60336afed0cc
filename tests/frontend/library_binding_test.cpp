/*
 * Loads a fake converter library through LibraryBinding and checks where it is searched for, how
 * paths reach it, which errors a failed load or lookup raises, and how the library calls back into
 * the program. The fake reads FOLIO_FAKE_MODE on each call, so a test sets the variable before
 * CallPaths and then reads the output file to see what arrived. That variable, the current folder,
 * the dialogs and the end request belong to the whole process, so a test that changes one has to
 * put it back. The last test looks at the built program itself instead.
 */
#include "platform/library_binding.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QWidget>
#include <cstdlib>
#include <memory>

#include "app_test_support.h"
#include "platform/forms_error.h"

using folio::forms::FormsError;
using folio::forms::FormsErrorCode;
using folio::forms::LibraryBinding;
using folio::forms::LibraryFolders;
using namespace folio::testing;

namespace {

const QString kLibrary = QStringLiteral("libFolioverterDLL.so");

// QFile::copy does not overwrite, so a false result can also mean that the target already exists.
bool CopyFake(const char* fakeDir, const QString& toFolder) {
  return QFile::copy(QString::fromLatin1(fakeDir) + QLatin1Char('/') + kLibrary, toFolder + QLatin1Char('/') + kLibrary);
}

// The error a call raises, or none.
std::optional<FormsError> ErrorOf(LibraryBinding& binding, const std::string& name, const std::string& out) {
  try {
    // The input need not exist: the fake takes its path as text and does not open it.
    binding.CallPaths(name, "in.pdf", out);
  } catch (const FormsError& e) {
    return e;
  }
  return std::nullopt;
}

}  // namespace

TEST(LibraryBinding, PathsArriveAsCountedStrings) {
  setenv("FOLIO_FAKE_MODE", "write", 1);
  TempFolder dir;
  LibraryBinding binding(kLibrary, {QString::fromLatin1(FOLIO_FAKE_FULL_DIR)});
  const std::string out = dir.Path("输出 文件.rtf");
  // Covers a plain path, one with multibyte characters, one of 300 bytes and an empty one. The
  // count is in bytes, so it has to equal size() of the UTF-8 string and not its number of
  // characters.
  for (const std::string& in : {std::string("/in/a.pdf"), std::string("/输入/文档.pdf"), std::string(300, 'x'),
                                std::string()}) {
    ASSERT_EQ(binding.CallPaths("PDF_to_RTFFrame_VB6", in, out), 1);
    // The 1 after each count says that two zero bytes follow the text. The empty input reads "in 0
    // 1" followed by an empty line.
    EXPECT_EQ(ReadText(out), "layout frame\nin " + std::to_string(in.size()) + " 1\n" + in + "\nout " +
                                 std::to_string(out.size()) + " 1\n" + out + "\n");
  }
}

TEST(LibraryBinding, AMissingLibraryFailsEachCallUntilItIsThere) {
  TempFolder dir;
  QDir().mkpath(dir.QPath("bin"));
  QDir().mkpath(dir.QPath("lib"));
  LibraryBinding binding(kLibrary, LibraryFolders(dir.QPath("bin")));
  // The second attempt shows that the failure is raised again, not just the first time. The same
  // binding then has to succeed once the file is there, so a failed load must not be kept as the
  // final answer.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto error = ErrorOf(binding, "PDF_to_RTFNormal_VB6", dir.Path("a.rtf"));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Code(), FormsErrorCode::FileNotFound);
    EXPECT_NE(std::string(error->what()).find("libFolioverterDLL.so: cannot open shared object file"),
              std::string::npos) << error->what();
  }
  // Found in ../lib beside the program once it is there.
  ASSERT_TRUE(CopyFake(FOLIO_FAKE_FULL_DIR, dir.QPath("lib")));
  setenv("FOLIO_FAKE_MODE", "write", 1);
  EXPECT_EQ(binding.CallPaths("PDF_to_RTFNormal_VB6", "in.pdf", dir.Path("a.rtf")), 1);
  // The first 13 characters are exactly "layout normal", which shows which entry point ran.
  EXPECT_EQ(ReadText(dir.Path("a.rtf")).substr(0, 13), "layout normal");
}

TEST(LibraryBinding, AMissingEntryPointFailsOnlyItsOwnCalls) {
  setenv("FOLIO_FAKE_MODE", "write", 1);
  TempFolder dir;
  // The library in this folder loads but lacks the normal entry point, as the fake does when built
  // with FAKE_WITHOUT_NORMAL.
  LibraryBinding binding(kLibrary, {QString::fromLatin1(FOLIO_FAKE_PARTIAL_DIR)});
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto error = ErrorOf(binding, "PDF_to_RTFNormal_VB6", dir.Path("a.rtf"));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Code(), FormsErrorCode::EntryPointNotFound);
    EXPECT_NE(std::string(error->what()).find("undefined symbol: PDF_to_RTFNormal_VB6"), std::string::npos)
        << error->what();
  }
  // After two failed lookups the same binding still serves an entry point that exists.
  EXPECT_EQ(binding.CallPaths("PDF_to_RTFSimple_VB6", "in.pdf", dir.Path("a.rtf")), 1);
}

TEST(LibraryBinding, ALibraryInTheCurrentFolderIsNeverLoaded) {
  TempFolder planted;
  TempFolder program;
  // A loadable copy lies in what becomes the current folder, so a search that looked there would
  // succeed and be noticed.
  ASSERT_TRUE(CopyFake(FOLIO_FAKE_FULL_DIR, planted.QPath()));
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(::chdir(planted.Path().c_str()), 0);
  const std::string oldPath = std::getenv("LD_LIBRARY_PATH") ? std::getenv("LD_LIBRARY_PATH") : "";
  setenv("LD_LIBRARY_PATH", ".", 1);
  // Neither "." nor an empty folder name may lead to the planted copy.
  LibraryBinding relative(kLibrary, {QStringLiteral("."), QString()});
  LibraryBinding binding(kLibrary, LibraryFolders(program.QPath()));
  const auto relativeError = ErrorOf(relative, "PDF_to_RTFNormal_VB6", "a.rtf");
  const auto error = ErrorOf(binding, "PDF_to_RTFNormal_VB6", "a.rtf");
  // The variable and the folder are put back before the results are checked, because a failing
  // ASSERT leaves the test at once and later tests would run in the wrong folder.
  setenv("LD_LIBRARY_PATH", oldPath.c_str(), 1);
  ASSERT_EQ(::chdir(here), 0);
  EXPECT_TRUE(relativeError.has_value());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Code(), FormsErrorCode::FileNotFound);
  EXPECT_FALSE(QFile::exists(planted.QPath("a.rtf")));
  // RTLD_NOLOAD gives a handle only for a library that is already in the process, so null shows
  // that the planted copy was not loaded, which a failed call alone would not prove.
  EXPECT_EQ(dlopen(planted.Path("libFolioverterDLL.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

namespace {

// Counts mouse and key presses together, so that one zero shows that neither kind arrived.
class InputRecorder : public QWidget {
 public:
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
  void keyPressEvent(QKeyEvent*) override { ++presses; }
};

}  // namespace

TEST(HostFunctions, TheLibraryReachesTheMessageBoxAndTheEscapeTest) {
  auto dialogs = std::make_shared<RecordingDialogs>();
  folio::forms::SetDialogs(dialogs);
  setenv("FOLIO_FAKE_MODE", "host", 1);
  TempFolder dir;
  LibraryBinding binding(kLibrary, {QString::fromLatin1(FOLIO_FAKE_FULL_DIR)});
  InputRecorder widget;
  for (const bool escape : {true, false}) {
    // Both events wait in the queue when the call starts, so the library's question about Escape
    // has to find the key there. postEvent takes ownership of them.
    QCoreApplication::postEvent(&widget, new QMouseEvent(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1),
                                                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyPress, escape ? Qt::Key_Escape : Qt::Key_A,
                                                       Qt::NoModifier));
    ASSERT_EQ(binding.CallPaths("PDF_to_RTFNormal_VB6", "in.pdf", dir.Path("a.rtf")), 1);
    EXPECT_EQ(ReadText(dir.Path("a.rtf")), escape ? "escape 1\n" : "escape 0\n");
  }
  EXPECT_EQ(widget.presses, 0);  // swallowed while the library ran
  // Once the program is to end, the library hears Escape and stops early.
  folio::forms::RequestEnd(0);
  // No key is queued this time, so the answer 1 can come only from the end request.
  ASSERT_EQ(binding.CallPaths("PDF_to_RTFNormal_VB6", "in.pdf", dir.Path("a.rtf")), 1);
  folio::forms::ClearEndRequest();
  EXPECT_EQ(ReadText(dir.Path("a.rtf")), "escape 1\n");
  // Three calls each showed a message. The one from the call after RequestEnd is dropped, which
  // leaves the two from the loop.
  dialogs->messages.pop_back();
  ASSERT_EQ(dialogs->messages.size(), 2u);
  EXPECT_EQ(dialogs->messages[0].text, QStringLiteral("消息 from the library"));
  EXPECT_EQ(dialogs->messages[0].caption, QStringLiteral("Fake caption"));
  EXPECT_EQ(dialogs->messages[0].icon, 0x30);
  folio::forms::SetDialogs(nullptr);
  setenv("FOLIO_FAKE_MODE", "write", 1);
}

TEST(HostFunctions, TheProgramExportsJustTheTwo) {
  QProcess nm;
  nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                  QStringLiteral(FOLIO_BIN_DIR "/folioverter")});
  ASSERT_TRUE(nm.waitForFinished(30000));
  // Functions of our own; the linker also lists data and template copies it shares with libstdc++.
  QStringList functions;
  for (const QString& line : QString::fromUtf8(nm.readAllStandardOutput()).split(QLatin1Char('\n'))) {
    const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A defined symbol has three fields: address, type letter and name. T is a global function in
    // the code section; weak symbols, such as template copies, carry another letter and are passed
    // over.
    if (parts.size() == 3 && parts[1] == QLatin1String("T")) functions << parts[2];
  }
  functions.sort();
  EXPECT_EQ(functions, (QStringList{QStringLiteral("FolioverterHost_EscapePressed"),
                                    QStringLiteral("FolioverterHost_ShowMessage")}));
}
