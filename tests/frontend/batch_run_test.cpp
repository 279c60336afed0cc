// The main window's batch run against the stand-in library: each file's outcome, where outputs go,
// Stop, a close and a second start between files, and the controls a run locks.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "app_settings.h"
#include "app_test_support.h"
#include "main_window.h"
#include "busy_window.h"
#include "conversion_outcome.h"
#include "path_helpers.h"
#include "platform/library_binding.h"

using namespace folio;
using namespace folio::testing;

namespace {

const std::string kPdf = "%PDF-1.4\n1 0 obj<<>>endobj\n";

class BatchRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SettingsFile = dir.QPath("settings.ini");
    DefaultsFolder = dir.QPath();
    AppSettings = AppSettingsValues{};
    CreateDefaultSettings();
    LoadSettings();
    forms::SetDialogs(dialogs);
    forms::SetShell(shell);
    forms::ClearEndRequest();
    for (const char* name : {"FOLIO_FAKE_MODE", "FOLIO_FAKE_PAGES", "FOLIO_FAKE_SLEEP_MS"}) unsetenv(name);
    setenv("FOLIO_FAKE_LOG", dir.Path("calls.log").c_str(), 1);
    window = std::make_unique<Form1>();
    window->library = &fake;
  }
  void TearDown() override {
    window.reset();
    unsetenv("FOLIO_FAKE_LOG");
    unsetenv("FOLIO_FAKE_MODE");
    forms::SetDialogs(nullptr);
    forms::SetShell(nullptr);
    forms::ClearEndRequest();
  }
  // A PDF file in the temporary folder, listed; returns its path.
  QString List(const std::string& name, const std::string& content = kPdf) {
    const std::string path = dir.Path(name);
    if (name.find('/') != std::string::npos) MakePathFor(path);
    WriteText(path, content);
    ListPath(QString::fromStdString(path));
    return QString::fromStdString(path);
  }
  void ListPath(const QString& path) { new QTreeWidgetItem(window->LW1, {path}); }
  static void MakePathFor(const std::string& path) {
    for (size_t i = path.find('/', 1); i != std::string::npos; i = path.find('/', i + 1)) {
      ::mkdir(path.substr(0, i).c_str(), 0777);
    }
  }
  void SaveTo(const QString& folder) {
    window->Check1->setChecked(false);
    window->Text2->setText(folder);
  }
  std::vector<int> Icons() {
    std::vector<int> icons;
    for (int i = 0; i < window->LW2->topLevelItemCount(); ++i) icons.push_back(Form1::RunIcon(*window->LW2->topLevelItem(i)));
    return icons;
  }
  int Calls() {
    const std::string log = ReadText(dir.Path("calls.log"));
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  }
  QString LastMessage() { return dialogs->messages.empty() ? QString() : dialogs->messages.back().text; }
  // The names in a folder, hidden ones too.
  QStringList Entries(const std::string& folder) {
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
  }
  static mode_t Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  TempFolder dir;
  std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
  std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
  forms::LibraryBinding fake{QStringLiteral("libFolioverterDLL.so"), {QStringLiteral(FOLIO_FAKE_FULL_DIR)}};
  std::unique_ptr<Form1> window;
};

TEST_F(BatchRunTest, EachOutcomeGetsItsIcon) {
  struct Case {
    const char* mode;
    bool stale;  // an RTF file from an earlier run is at the output path
    int icon;
    const char* reason;
  } cases[] = {
      {"write", false, 3, nullptr},
      {"write", true, 3, nullptr},
      {"fail", false, 2, "PDF文件已损坏或无法转换"},
      {"fail", true, 2, "PDF文件已损坏或无法转换"},
      // The library's own message says it could not save: the PDF is not to blame.
      {"unsaved", false, 2, "RTF文件保存失败，请检查磁盘空间"},
      {"unsaved", true, 2, "RTF文件保存失败，请检查磁盘空间"},
      // No message in this call: the last one's does not count.
      {"empty", false, 2, "PDF文件已损坏或无法转换"},
      {"nothing", false, 2, "PDF文件已损坏或无法转换"},
      {"nothing", true, 2, "PDF文件已损坏或无法转换"},
  };
  const QString pdf = List("a.pdf");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.stale ? " stale" : ""));
    ::unlink(dir.Path("a.rtf").c_str());
    if (c.stale) WriteText(dir.Path("a.rtf"), "old");
    setenv("FOLIO_FAKE_MODE", c.mode, 1);
    window->m_convert_Click();
    EXPECT_EQ(Icons(), std::vector<int>{c.icon});
    const QTreeWidgetItem& row = *window->LW2->topLevelItem(0);
    EXPECT_EQ(row.text(0), pdf);
    if (c.reason == nullptr) {
      EXPECT_EQ(LastMessage(), QStringLiteral("PDF文件已成功转换"));
      EXPECT_EQ(dialogs->messages.back().icon, forms::kIconInformation);
      EXPECT_TRUE(row.toolTip(0).isEmpty());
    } else {
      EXPECT_EQ(LastMessage(), QStringLiteral("转换完成：成功 0 个，失败 1 个，跳过 0 个\na.pdf: ") + QString::fromUtf8(c.reason));
      EXPECT_EQ(dialogs->messages.back().icon, forms::kIconExclamation);
      EXPECT_EQ(row.toolTip(0), QString::fromUtf8(c.reason));
      if (c.stale && std::string(c.mode) != "write") {
        EXPECT_EQ(ReadText(dir.Path("a.rtf")), "old");
      }
    }
    EXPECT_EQ(window->Label13->text(), QStringLiteral("完成"));
    EXPECT_TRUE(window->isEnabled());
  }
}

// A PDF the library refused: it is called encrypted when its trailer (or the cross-reference stream
// standing for it) names an encryption dictionary, and only then.
TEST_F(BatchRunTest, ARefusedPdfIsCalledEncryptedOnlyWhenItsTrailerSaysSo) {
  setenv("FOLIO_FAKE_MODE", "fail", 1);
  const std::string body = kPdf + "2 0 obj<</Filter/Standard/V 1/R 2/O(o)/U(u)/P -4>>endobj\n";
  const std::string far(20000, 'x');  // more than the program reads at either place
  const auto classic = [](const std::string& objects, const std::string& keys) {
    return objects + "xref\n0 1\n0000000000 65535 f \ntrailer<</Size 3/Root 1 0 R" + keys + ">>\nstartxref\n" +
           std::to_string(objects.size()) + "\n%%EOF\n";
  };
  const auto xrefStream = [&](const std::string& keys, const std::string& data) {
    return body + "3 0 obj<</Type/XRef/Size 4/W[1 2 1]" + keys + "/Length " + std::to_string(data.size()) +
           ">>stream\n" + data + "\nendstream endobj\nstartxref\n" + std::to_string(body.size()) + "\n%%EOF\n";
  };
  const char* encrypted = "PDF文件已加密，无法转换";
  const char* damaged = "PDF文件已损坏或无法转换";
  struct Case {
    const char* name;
    std::string content;
    const char* reason;
  } cases[] = {
      {"classic", classic(body, "/Encrypt 2 0 R"), encrypted},
      {"stream", xrefStream("/Encrypt 2 0 R", far), encrypted},
      {"stream without the key", xrefStream("", "/Encrypt" + far), damaged},
      {"key in the body only", classic(body + "4 0 obj(/Encrypt)endobj\n" + far, ""), damaged},
      {"startxref at the body", body + far + "startxref\n0\n%%EOF\n", damaged},
      {"startxref past the end", body + far + "startxref\n99999999999999999999999\n%%EOF\n", damaged},
      {"no trailer", kPdf, damaged},
  };
  for (const Case& c : cases) List(std::string(c.name) + ".pdf", c.content);
  window->m_convert_Click();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(window->LW2->topLevelItem(static_cast<int>(i))->toolTip(0), QString::fromUtf8(cases[i].reason))
        << cases[i].name;
  }
}

// However many files fail, the end message keeps its button on the screen: it names the first ones
// and counts the rest, whose reasons stay in the result list's tooltips.
TEST_F(BatchRunTest, ManyFailuresKeepTheEndMessageOnTheScreen) {
  setenv("FOLIO_FAKE_MODE", "fail", 1);
  const QString reason = QStringLiteral("PDF文件已损坏或无法转换");
  struct Case {
    int files, named;
  } cases[] = {{16, 16}, {17, 15}, {80, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files);
    window->m_remove_all_pdf_Click();
    // Every other name is long enough to need two lines of the box by itself.
    for (int i = 0; i < c.files; ++i) List(std::to_string(i) + std::string(i % 2 == 1 ? 200 : 0, 'n') + ".pdf");
    window->m_convert_Click();
    ASSERT_EQ(window->LW2->topLevelItemCount(), c.files);
    for (int i = 0; i < c.files; ++i) EXPECT_EQ(window->LW2->topLevelItem(i)->toolTip(0), reason) << i;
    const QString text = LastMessage();
    const QStringList lines = text.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.front(), QStringLiteral("转换完成：成功 0 个，失败 %1 个，跳过 0 个").arg(c.files));
    ASSERT_EQ(lines.size(), 1 + c.named + (c.named < c.files ? 1 : 0));
    EXPECT_EQ(lines[1], QStringLiteral("0.pdf: ") + reason);
    // A long name is cut in its middle to a line's worth.
    EXPECT_EQ(lines[2], QStringLiteral("1") + QString(28, QLatin1Char('n')) + QStringLiteral("…") +
                            QString(26, QLatin1Char('n')) + QStringLiteral(".pdf: ") + reason);
    if (c.named < c.files) {
      EXPECT_EQ(lines.back(), QStringLiteral("……另有 %1 个文件，详见结果列表").arg(c.files - c.named));
    }

    // The box as a display shows it, on a screen 1,000 pixels high and on the test's own.
    const auto box = forms::NewMessageBox(text, QStringLiteral("Folioverter"), forms::kIconExclamation, nullptr);
    box->show();
    QCoreApplication::processEvents();
    const QRect screen = box->screen()->availableGeometry();
    EXPECT_LE(box->frameGeometry().height(), std::min(1000, screen.height()));
    const QAbstractButton* ok = box->button(QMessageBox::Ok);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())))
        << ok->mapToGlobal(QPoint(0, 0)).y() << " in " << screen.height();
  }
}

TEST_F(BatchRunTest, InputsTheLibraryNeverSeesFailWithTheirReason) {
  setenv("FOLIO_FAKE_MODE", "fail", 1);
  ListPath(dir.QPath("missing.pdf"));
  List("text.pdf", "just words\n");
  List("zero.pdf", "");
  ASSERT_EQ(::mkfifo(dir.Path("pipe.pdf").c_str(), 0600), 0);
  ListPath(dir.QPath("pipe.pdf"));
  window->m_convert_Click();
  EXPECT_EQ(Icons(), (std::vector<int>{2, 2, 2, 2}));
  EXPECT_EQ(LastMessage(), QStringLiteral("转换完成：成功 0 个，失败 4 个，跳过 0 个\n"
                                          "missing.pdf: 文件不存在\ntext.pdf: 不是PDF文件\n"
                                          "zero.pdf: 文件为空\npipe.pdf: 不是PDF文件"));
  EXPECT_EQ(Calls(), 3);  // never for the FIFO, which would block the program
}

TEST_F(BatchRunTest, AMissingLibraryFailsEachFileWithTheLoadersMessage) {
  forms::LibraryBinding none(QStringLiteral("libFolioverterDLL.so"), {dir.QPath()});
  window->library = &none;
  List("a.pdf");
  List("b.pdf");
  window->m_convert_Click();
  EXPECT_EQ(Icons(), (std::vector<int>{1, 1}));
  ASSERT_EQ(dialogs->messages.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(dialogs->messages[i].text.contains(QStringLiteral("libFolioverterDLL.so"))) << dialogs->messages[i].text.toStdString();
    EXPECT_EQ(dialogs->messages[i].icon, forms::kIconInformation);
  }
  EXPECT_TRUE(LastMessage().startsWith(QStringLiteral("转换完成：成功 0 个，失败 2 个，跳过 0 个\na.pdf: ")));
  EXPECT_TRUE(window->isEnabled());
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(dynamic_cast<Form3*>(w) != nullptr && w->isVisible());
}

// A mouse button released at the middle of `control`, sent to it as the window system would.
void ClickReleaseOn(QWidget* control) {
  const QPointF middle = QRectF(control->rect()).center();
  QCoreApplication::postEvent(control, new QMouseEvent(QEvent::MouseButtonRelease, middle, control->mapToGlobal(middle),
                                                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

// Input during a library call: the fake converts 10 pages a file and asks the program after each.
// Escape cuts the file short and the run goes on; Stop cuts it short and ends the run; any other
// click is swallowed.
TEST_F(BatchRunTest, EscapeAndStopDuringACallCutTheFileShort) {
  setenv("FOLIO_FAKE_MODE", "pages", 1);
  const auto escape = [](Form1& w) {
    QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  };
  struct Case {
    const char* name;
    std::function<void(Form1&)> act;  // at the second page of the second file
    const char* count;                // the second file's page count in the list
    std::vector<int> icons;
    const char* counts;
  } cases[] = {
      {"escape", escape, "10", {3, 4, 3}, "转换完成：成功 2 个，中断 1 个，失败 0 个，跳过 0 个"},
      // The list's count comes from a quick scan that can miss pages: the file is cut short all the same.
      {"escape, pages missed", escape, "1", {3, 4, 3}, "转换完成：成功 2 个，中断 1 个，失败 0 个，跳过 0 个"},
      {"stop", [](Form1& w) { ClickReleaseOn(w.Command1); }, "10", {3, 4, 0},
       "转换已停止：成功 1 个，中断 1 个，失败 0 个，跳过 1 个"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window->m_remove_all_pdf_Click();
    ::unlink(dir.Path("calls.log").c_str());
    for (const char* name : {"1.pdf", "2.pdf", "3.pdf"}) List(name);
    window->LW1->topLevelItem(1)->setText(2, QString::fromLatin1(c.count));  // the others' counts are unknown
    // The cut-short file replaces an older one of its name, and takes its permissions.
    WriteText(dir.Path("2.rtf"), "an older file\n");
    ::chmod(dir.Path("2.rtf").c_str(), 0640);
    int ticks = 0;
    AtPump other([&] { return Calls() == 1 && ++ticks == 2; }, [&] { ClickReleaseOn(window->Command3); });
    AtPump act([&] { return Calls() == 2 && ++ticks == 4; }, [&] { c.act(*window); });
    window->m_convert_Click();
    ASSERT_TRUE(act.Fired());
    EXPECT_EQ(Icons(), c.icons);
    EXPECT_EQ(ReadText(dir.Path("1.rtf")), "pages 10\n");
    const std::string cut = ReadText(dir.Path("2.rtf"));
    ASSERT_EQ(cut.rfind("pages ", 0), 0u) << cut;
    const int pages = std::stoi(cut.substr(6));
    EXPECT_GE(pages, 2);
    EXPECT_LT(pages, 10);
    EXPECT_EQ(Mode(dir.Path("2.rtf")), 0640u);
    const QString reason = std::string(c.count) == "10" ? QStringLiteral("已中断：已写 %1 页，共 10 页").arg(pages)
                                                        : QStringLiteral("已中断：已写 %1 页").arg(pages);
    EXPECT_EQ(window->LW2->topLevelItem(1)->toolTip(0), reason);
    EXPECT_EQ(LastMessage(), QString::fromUtf8(c.counts) + QStringLiteral("\n2.pdf: ") + reason);
    EXPECT_EQ(QFileInfo::exists(dir.QPath("3.rtf")), c.icons[2] == 3);
    QStringList left = {"1.pdf", "1.rtf", "2.pdf", "2.rtf", "3.pdf", "calls.log", "settings.ini"};
    if (c.icons[2] == 3) left << "3.rtf";
    left.sort();
    EXPECT_EQ(Entries(dir.Path()), left);  // nothing else, no file half written
    for (const char* name : {"1.rtf", "2.rtf", "3.rtf"}) ::unlink(dir.Path(name).c_str());
  }
}

TEST_F(BatchRunTest, OutputPaths) {
  const std::string out = dir.Path("out");
  const std::string deep = dir.Path(std::string(200, 'd') + "/" + std::string(200, 'e') + "/" + std::string(200, 'f'));
  ::mkdir(out.c_str(), 0755);
  ASSERT_EQ(::symlink(out.c_str(), dir.Path("link").c_str()), 0);
  struct Case {
    const char* name;
    std::vector<std::string> inputs;  // made and listed in order
    std::string destination;          // empty: beside each PDF
    std::vector<std::string> outputs;
  } cases[] = {
      {"beside", {"in/a.pdf"}, "", {dir.Path("in/a.rtf")}},
      {"folder", {"in/a.pdf"}, out, {out + "/a.rtf"}},
      {"folder/", {"in/a.pdf"}, out + "/", {out + "/a.rtf"}},
      {"only an extension", {"in/.pdf"}, out, {out + "/文档.rtf"}},
      {"upper case", {"in/A.PDF"}, out, {out + "/A.rtf"}},
      {"last extension", {"in/a.b.pdf"}, out, {out + "/a.b.rtf"}},
      {"same name twice", {"in/a.pdf", "in2/a.pdf"}, out, {out + "/a.rtf", out + "/a (2).rtf"}},
      {"same input twice", {"in/a.pdf", "in/a.pdf"}, out, {out + "/a.rtf"}},
      {"a PDF named .rtf", {"in/x.rtf"}, "", {dir.Path("in/x (2).rtf")}},
      // A listed file is never an output, whichever input it would be the output of.
      {"a listed PDF named .rtf", {"in/r.pdf", "in/r.rtf"}, "", {dir.Path("in/r (2).rtf"), dir.Path("in/r (3).rtf")}},
      {"listed through a link", {"in/s.pdf", "link/s.rtf"}, out, {out + "/s (2).rtf", out + "/s (3).rtf"}},
      {"a name that looks like markup", {"in/<b>粗体名.pdf"}, out, {out + "/<b>粗体名.rtf"}},
      {"nested long folders", {"in/a.pdf"}, deep, {deep + "/a.rtf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window->m_remove_all_pdf_Click();
    for (const std::string& input : c.inputs) List(input);
    if (c.destination.empty()) {
      window->Check1->setChecked(true);
    } else {
      SaveTo(QString::fromStdString(c.destination));
    }
    window->m_convert_Click();
    EXPECT_EQ(Icons(), std::vector<int>(c.inputs.size(), 3));
    // The current file's name is shown as it is written.
    EXPECT_EQ(window->Label10->text(), NameOnly(QString::fromStdString(c.inputs.back())));
    EXPECT_TRUE(ShownAsWritten(*window->Label10));
    for (const std::string& output : c.outputs) {
      EXPECT_NE(ReadText(output).find("layout normal"), std::string::npos) << output;
      ::unlink(output.c_str());
    }
  }
  // The listed files themselves were never overwritten.
  for (const char* listed : {"in/x.rtf", "in/r.rtf", "out/s.rtf"}) EXPECT_EQ(ReadText(dir.Path(listed)), kPdf) << listed;
}

TEST_F(BatchRunTest, AnOutputNameTooLongFailsOnlyItsFile) {
  const std::string name = std::string(248, 'n') + ".pdf";  // 252 bytes; its second output would need 256
  List("in/" + name);
  List("in2/" + name);
  List("in/b.pdf");
  SaveTo(dir.QPath("out"));
  window->m_convert_Click();
  EXPECT_EQ(Icons(), (std::vector<int>{3, 2, 3}));
  EXPECT_EQ(window->LW2->topLevelItem(1)->toolTip(0), QStringLiteral("无法写入输出文件"));
}

TEST_F(BatchRunTest, AnEmptyDestinationStartsNoRun) {
  List("a.pdf");
  SaveTo(QString());
  window->m_convert_Click();
  EXPECT_EQ(LastMessage(), QStringLiteral("请选择目的文件夹"));
  EXPECT_EQ(Calls(), 0);
  EXPECT_EQ(window->LW2->topLevelItemCount(), 0);
  EXPECT_TRUE(window->Button1->isEnabled());
}

// A destination under the home folder ("~/…") is converted into; a relative one is refused before
// the run: it would be taken from whatever folder the program started in.
TEST_F(BatchRunTest, TheDestinationIsAFullPathOrUnderTheHomeFolder) {
  const std::string home = dir.Path("home"), started = dir.Path("started");
  for (const std::string& folder : {home, started}) ::mkdir(folder.c_str(), 0755);
  struct Restore {
    QByteArray home = qgetenv("HOME");
    QString current = QDir::currentPath();
    ~Restore() {
      qputenv("HOME", home);
      QDir::setCurrent(current);
    }
  } restore;
  setenv("HOME", home.c_str(), 1);
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(started)));
  window->Check2->setChecked(true);
  List("a.pdf");
  const QString refused = QStringLiteral("请输入目的文件夹的完整路径（以 / 或 ~/ 开头）");
  struct Case {
    const char* typed;
    const char* folder;  // under the home folder; null: refused
  } cases[] = {
      {"~/转换结果", "/转换结果"}, {"~/转换结果/", "/转换结果/"}, {"~", ""},
      // Blanks nobody sees at the ends of the box are no part of the folder.
      {"  ~/转换结果 ", "/转换结果"}, {"\u3000~\u3000", ""},
      {"out", nullptr},          {"./out", nullptr},          {"~other/out", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    shell->opened.clear();
    const int calls = Calls();
    SaveTo(QString::fromUtf8(c.typed));
    window->m_convert_Click();
    EXPECT_TRUE(window->Button1->isEnabled());
    if (c.folder == nullptr) {
      EXPECT_EQ(LastMessage(), refused);
      EXPECT_EQ(Calls(), calls);
      EXPECT_TRUE(shell->opened.empty());
    } else {
      const QString folder = QString::fromStdString(home) + QString::fromUtf8(c.folder);
      EXPECT_EQ(LastMessage(), QStringLiteral("PDF文件已成功转换"));
      EXPECT_NE(ReadText(QDir(folder).filePath(QStringLiteral("a.rtf")).toStdString()).find("layout normal"),
                std::string::npos);
      EXPECT_EQ(shell->opened, std::vector<QString>{QStringLiteral("folder ") + folder});
    }
    // Nothing is made where the program happened to start.
    EXPECT_TRUE(QDir(QString::fromStdString(started)).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
  }
  EXPECT_EQ(Entries(home), (QStringList{"a.rtf", "转换结果"}));  // no look-alike folder with a blank
}

// The destination kept at the close: a relative one is refused by every run, so the one kept
// before stays.
TEST_F(BatchRunTest, ARelativeDestinationIsNotKept) {
  struct Case {
    const char* typed;
    const char* kept;
  } cases[] = {
      {"out", "/kept"}, {"./out", "/kept"}, {"~/转换结果", "~/转换结果"}, {"/srv/导出", "/srv/导出"}, {"", ""},
      {" /srv/导出 ", "/srv/导出"}, {"\u3000 ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    AppSettings.OutputFolder = QStringLiteral("/kept");
    window = std::make_unique<Form1>();
    window->Text2->setText(QString::fromUtf8(c.typed));
    window->close();
    EXPECT_EQ(ReadIniValue(QStringLiteral("Main"), QStringLiteral("1"), SettingsFile), QString::fromUtf8(c.kept));
    forms::ClearEndRequest();
  }
}

TEST_F(BatchRunTest, StopBetweenFilesSkipsTheRestAndASecondStartIsIgnored) {
  for (const char* name : {"1.pdf", "2.pdf", "3.pdf", "4.pdf", "5.pdf"}) List(name);
  AtPump stop([&] { return window->LW2->topLevelItemCount() == 5 && Icons()[1] == 1; },
              [&] {
                window->m_convert_Click();        // F2 while the run goes on: nothing happens
                window->m_remove_all_pdf_Click();  // the run converts what was listed at its start
                window->Command1_Click();
              });
  window->m_convert_Click();
  ASSERT_TRUE(stop.Fired());
  EXPECT_EQ(Icons(), (std::vector<int>{3, 3, 0, 0, 0}));
  EXPECT_EQ(Calls(), 2);
  EXPECT_EQ(LastMessage(), QStringLiteral("转换已停止：成功 2 个，失败 0 个，跳过 3 个"));
  EXPECT_EQ(window->Label13->text(), QStringLiteral("完成"));
  // A new run clears Stop.
  List("6.pdf");
  window->m_convert_Click();
  EXPECT_EQ(Icons(), std::vector<int>{3});
}

TEST_F(BatchRunTest, ARunLocksItsControlsInOrderAndRestoresThem) {
  const std::vector<QWidget*> locked = {
      window->Option4, window->Option5,  window->Option1, window->Option2,  window->Option3, window->Option6,
      window->Option7, window->LW1,      window->Command3, window->Command4, window->Command5, window->Check1,
      window->Check2,  window->Button1,  window->Button2, window->Button3,  window->Text2,   window->Command2};
  struct Recorder : QObject {
    std::vector<std::pair<QObject*, bool>> changes;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::EnabledChange) changes.push_back({o, static_cast<QWidget*>(o)->isEnabled()});
      return false;
    }
  } recorder;
  for (QWidget* w : locked) w->installEventFilter(&recorder);
  const bool text1 = window->Text1->isEnabled(), text3 = window->Text3->isEnabled();
  std::vector<bool> atMessage;
  struct Snapshot : RecordingDialogs {
    std::function<void()> onMessage;
    void MessageBox(const QString& t, const QString& c, int i) override {
      onMessage();
      RecordingDialogs::MessageBox(t, c, i);
    }
  };
  auto snapshot = std::make_shared<Snapshot>();
  snapshot->onMessage = [&] {
    for (QWidget* w : locked) atMessage.push_back(w->isEnabled());
    atMessage.push_back(window->Command1->isEnabled());
  };
  forms::SetDialogs(snapshot);
  window->m_convert_Click();  // an empty list: the run stops at its message
  EXPECT_EQ(snapshot->messages.back().text, QStringLiteral("没有要转换的文件"));
  std::vector<bool> expected(locked.size(), false);
  expected.push_back(true);
  EXPECT_EQ(atMessage, expected);
  ASSERT_EQ(recorder.changes.size(), 2 * locked.size());
  for (size_t i = 0; i < locked.size(); ++i) {
    EXPECT_EQ(recorder.changes[i], std::make_pair(static_cast<QObject*>(locked[i]), false)) << i;
    EXPECT_EQ(recorder.changes[locked.size() + i], std::make_pair(static_cast<QObject*>(locked[i]), true)) << i;
  }
  EXPECT_FALSE(window->Command1->isEnabled());
  EXPECT_EQ(window->Text1->isEnabled(), text1);
  EXPECT_EQ(window->Text3->isEnabled(), text3);
  EXPECT_EQ(window->TabStrip1->currentIndex(), 2);
  EXPECT_FALSE(window->Button3->isHidden());
  EXPECT_TRUE(window->LW2->isHidden());  // the run tab still offers its start button
}

TEST_F(BatchRunTest, ClosingTheWindowBetweenFilesSavesTheSettingsAndStartsNoFurtherFile) {
  for (const char* name : {"1.pdf", "2.pdf", "3.pdf"}) List(name);
  SaveTo(dir.QPath("out"));
  // The pump after the second file's call, its outcome not yet shown.
  AtPump close([&] { return window->LW2->topLevelItemCount() == 3 && Icons()[1] == 1 && Calls() == 2; },
               [&] { window->close(); });
  window->m_convert_Click();
  ASSERT_TRUE(close.Fired());
  EXPECT_EQ(Calls(), 2);
  EXPECT_FALSE(QFileInfo::exists(dir.QPath("out/3.rtf")));
  EXPECT_EQ(ReadIniValue(QStringLiteral("Main"), QStringLiteral("1"), SettingsFile), dir.QPath("out"));
  EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(BatchRunTest, ClosingTheWindowDuringACallLeavesNoCutShortFile) {
  setenv("FOLIO_FAKE_MODE", "pages", 1);
  for (const char* name : {"1.pdf", "2.pdf", "3.pdf"}) List(name);
  SaveTo(dir.QPath("out"));
  int ticks = 0;
  AtPump close([&] { return Calls() == 2 && ++ticks == 3; }, [&] { window->close(); });
  // An older file of the second file's name was there before the run: it stays as it was.
  ::mkdir(dir.Path("out").c_str(), 0755);
  WriteText(dir.Path("out/2.rtf"), "an older file\n");
  window->m_convert_Click();
  ASSERT_TRUE(close.Fired());
  EXPECT_EQ(Calls(), 2);
  EXPECT_EQ(ReadText(dir.Path("out/1.rtf")), "pages 10\n");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(Mode(dir.Path("out/1.rtf")), 0666u & ~mask);  // a new file, made as any other
  EXPECT_EQ(ReadText(dir.Path("out/2.rtf")), "an older file\n");
  EXPECT_EQ(Entries(dir.Path("out")), (QStringList{"1.rtf", "2.rtf"}));  // no file half written
  EXPECT_EQ(ReadIniValue(QStringLiteral("Main"), QStringLiteral("1"), SettingsFile), dir.QPath("out"));
  EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(BatchRunTest, OnlyAnExistingFolderIsOpenedAfterwards) {
  window->Check2->setChecked(true);
  const QString pdf = List("in/a.pdf");
  window->m_convert_Click();
  SaveTo(dir.QPath("out"));
  window->m_convert_Click();
  WriteText(dir.Path("tool"), "#!/bin/sh\n");
  SaveTo(dir.QPath("tool"));
  window->m_convert_Click();
  EXPECT_EQ(shell->opened, (std::vector<QString>{QStringLiteral("folder ") + dir.QPath("in/"),
                                                 QStringLiteral("folder ") + dir.QPath("out")}));
}

// The stand-in library's text for one input: where it writes the path it was given.
std::string InputOf(const std::string& rtf) {
  const std::string text = ReadText(rtf);
  const size_t in = text.find("\nin ");
  if (in == std::string::npos) return {};
  const size_t line = text.find('\n', in + 1);
  return text.substr(line + 1, text.find('\n', line + 1) - line - 1);
}

// A folder listed through a link to it and by its own name, the extension's letter case apart:
// both PDFs would have one RTF; each keeps its own, and the renamed one says where it went.
TEST_F(BatchRunTest, AliasesOfOneFolderGiveEachInputItsOwnFile) {
  ::mkdir(dir.Path("real").c_str(), 0755);
  ASSERT_EQ(::symlink(dir.Path("real").c_str(), dir.Path("link").c_str()), 0);
  WriteText(dir.Path("real/a.pdf"), kPdf);
  WriteText(dir.Path("real/a.PDF"), kPdf);
  struct Case {
    const char* name;
    bool beside;
  } cases[] = {{"beside each PDF", true}, {"one destination through a link", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window->m_remove_all_pdf_Click();
    ListPath(dir.QPath("link/a.pdf"));
    ListPath(dir.QPath("real/a.PDF"));
    if (c.beside) {
      window->Check1->setChecked(true);
    } else {
      // The second file's folder, reached the other way round.
      ListPath(dir.QPath("link/a.pdf"));
      SaveTo(dir.QPath("link"));
    }
    window->m_convert_Click();
    EXPECT_EQ(Icons(), std::vector<int>(c.beside ? 2 : 3, 3));
    EXPECT_EQ(LastMessage(), QStringLiteral("PDF文件已成功转换"));
    EXPECT_EQ(InputOf(dir.Path("real/a.rtf")), dir.Path("link/a.pdf"));
    EXPECT_EQ(InputOf(dir.Path("real/a (2).rtf")), dir.Path("real/a.PDF"));
    const QString second = (c.beside ? dir.QPath("real/") : dir.QPath("link/")) + QStringLiteral("a (2).rtf");
    EXPECT_TRUE(window->LW2->topLevelItem(0)->toolTip(0).isEmpty());
    EXPECT_EQ(window->LW2->topLevelItem(1)->toolTip(0), QStringLiteral("已保存为 ") + second);
    EXPECT_EQ(Entries(dir.Path("real")), (QStringList{"a (2).rtf", "a.PDF", "a.pdf", "a.rtf"}));
    for (const char* rtf : {"real/a.rtf", "real/a (2).rtf"}) ::unlink(dir.Path(rtf).c_str());
  }
}

// An older RTF with another name (a hard link) is never written in place: a close during the file
// leaves it and its link as they were; a whole file is copied into it, so the link sees the new
// text and the file keeps its permissions.
TEST_F(BatchRunTest, AHardLinkedOlderFileIsReplacedOnlyWhole) {
  setenv("FOLIO_FAKE_MODE", "pages", 1);
  ::mkdir(dir.Path("out").c_str(), 0755);
  SaveTo(dir.QPath("out"));
  List("2.pdf");
  for (bool close : {true, false}) {
    SCOPED_TRACE(close ? "closed during the file" : "converted whole");
    forms::ClearEndRequest();
    ::unlink(dir.Path("calls.log").c_str());
    for (const char* name : {"out/2.rtf", "out/other-name.rtf"}) ::unlink(dir.Path(name).c_str());
    WriteText(dir.Path("out/2.rtf"), "an older file\n");
    ::chmod(dir.Path("out/2.rtf").c_str(), 0640);
    ASSERT_EQ(::link(dir.Path("out/2.rtf").c_str(), dir.Path("out/other-name.rtf").c_str()), 0);
    const auto inode = IdOf(dir.Path("out/2.rtf"));
    int ticks = 0;
    AtPump act([&] { return close && Calls() == 1 && ++ticks == 3; }, [&] {
      EXPECT_EQ(ReadText(dir.Path("out/other-name.rtf")), "an older file\n");  // nothing written in place
      window->close();
    });
    window->m_convert_Click();
    EXPECT_EQ(act.Fired(), close);
    const std::string expected = close ? "an older file\n" : "pages 10\n";
    EXPECT_EQ(ReadText(dir.Path("out/2.rtf")), expected);
    EXPECT_EQ(ReadText(dir.Path("out/other-name.rtf")), expected);
    EXPECT_EQ(IdOf(dir.Path("out/2.rtf")), inode);
    EXPECT_EQ(Mode(dir.Path("out/2.rtf")), 0640u);
    EXPECT_EQ(Entries(dir.Path("out")), (QStringList{"2.rtf", "other-name.rtf"}));  // nothing left beside
    window = std::make_unique<Form1>();
    window->library = &fake;
    SaveTo(dir.QPath("out"));
    List("2.pdf");
  }
}

// A pipe, or anything else that is not a regular file, where the RTF would go: the library would
// open it and wait for a reader for good. The file fails at once and the run goes on.
TEST_F(BatchRunTest, AnOutputThatIsNoRegularFileFailsBeforeTheLibrary) {
  ::mkdir(dir.Path("out").c_str(), 0755);
  ASSERT_EQ(::mkfifo(dir.Path("out/pipe.rtf").c_str(), 0644), 0);
  ::mkdir(dir.Path("out/folder.rtf").c_str(), 0755);
  ASSERT_EQ(::symlink(dir.Path("out/pipe.rtf").c_str(), dir.Path("out/link.rtf").c_str()), 0);
  for (const char* name : {"pipe.pdf", "folder.pdf", "link.pdf", "good.pdf"}) List(std::string("in/") + name);
  SaveTo(dir.QPath("out"));
  window->m_convert_Click();
  EXPECT_EQ(Icons(), (std::vector<int>{2, 2, 2, 3}));
  EXPECT_EQ(window->LW2->topLevelItem(0)->toolTip(0), QStringLiteral("输出位置不是普通文件"));
  EXPECT_EQ(Calls(), 1);  // the good file only
  EXPECT_EQ(LastMessage(), QStringLiteral("转换完成：成功 1 个，失败 3 个，跳过 0 个\npipe.pdf: 输出位置不是普通文件\n"
                                          "folder.pdf: 输出位置不是普通文件\nlink.pdf: 输出位置不是普通文件"));
  EXPECT_EQ(Entries(dir.Path("out")), (QStringList{"folder.rtf", "good.rtf", "link.rtf", "pipe.rtf"}));
}

// Another program's conversion holds an output name from its start: this run takes the next free
// name, and both files stay. A day-old leftover of a killed conversion goes; the other program's
// file in the making stays, and its conversion ends well.
TEST_F(BatchRunTest, TwoRunsIntoOneFolderKeepBothFiles) {
  const std::string out = dir.Path("out");
  ::mkdir(out.c_str(), 0755);
  MakePathFor(dir.Path("first/a.pdf"));
  WriteText(dir.Path("first/a.pdf"), kPdf);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
  env.insert(QStringLiteral("FOLIO_FAKE_LOG"), dir.QPath("other.log"));
  env.insert(QStringLiteral("FOLIO_FAKE_HOLD"), dir.QPath("go"));
  QProcess other;
  other.setProcessEnvironment(env);
  other.start(QStringLiteral(FOLIO_BIN_DIR "/batchrun"),
              {QStringLiteral(FOLIO_FAKE_FULL_DIR), QStringLiteral("normal"), QString::fromStdString(out), dir.QPath("first/a.pdf")});
  // The other program is in its library call, which waits for "go".
  for (int i = 0; i < 6000 && ReadText(dir.Path("other.log")).empty(); ++i) QThread::msleep(10);
  ASSERT_FALSE(ReadText(dir.Path("other.log")).empty()) << other.readAllStandardError().toStdString();
  // Planted now: the other program, alone in the folder at its start, took any leftover for dead.
  const std::string oldOurs = out + "/.folioverter-Ab12Cd.rtf", oldLibrary = out + "/.rtf-0123456789abcdef.tmp";
  for (const std::string& old : {oldOurs, oldLibrary}) {
    WriteText(old, "left by a killed conversion");
    const timespec dayAgo[2] = {{std::time(nullptr) - 25 * 3600, 0}, {std::time(nullptr) - 25 * 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), dayAgo, 0), 0);
  }
  const std::string fresh = out + "/.folioverter-Zz99zz.rtf";  // a minute old: it may be another's
  WriteText(fresh, "someone's file in the making");

  QStringList inMaking = Entries(out).filter(QRegularExpression(QStringLiteral("^\\.folioverter-")));
  inMaking.removeAll(QStringLiteral(".folioverter-Ab12Cd.rtf"));
  inMaking.removeAll(QStringLiteral(".folioverter-Zz99zz.rtf"));
  ASSERT_EQ(inMaking.size(), 1);

  const QString second = List("second/a.pdf");
  SaveTo(QString::fromStdString(out));
  window->m_convert_Click();
  EXPECT_EQ(Icons(), std::vector<int>{3});
  EXPECT_EQ(window->LW2->topLevelItem(0)->toolTip(0), QStringLiteral("已保存为 ") + QString::fromStdString(out) + QStringLiteral("/a (2).rtf"));
  EXPECT_EQ(InputOf(out + "/a (2).rtf"), second.toStdString());
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(oldOurs)));
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(oldLibrary)));
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(fresh)));
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(out + "/" + inMaking[0].toStdString())));

  WriteText(dir.Path("go"), "");
  ASSERT_TRUE(other.waitForFinished(60000));
  const QString printed = QString::fromUtf8(other.readAllStandardOutput());
  EXPECT_TRUE(printed.contains(QStringLiteral("3\t\t") + dir.QPath("first/a.pdf"))) << printed.toStdString();
  EXPECT_EQ(InputOf(out + "/a.rtf"), dir.Path("first/a.pdf"));
  EXPECT_EQ(InputOf(out + "/a (2).rtf"), second.toStdString());

  // With no conversion in the folder, any leftover of ours is dead, however fresh.
  window->m_convert_Click();
  EXPECT_EQ(Entries(out), (QStringList{"a (2).rtf", "a.rtf"}));
}

// An output folder the user may not write in fails its files at once, without the library and its
// message box, and the run goes on; so does an older file there that could be written but not
// replaced (no file can be made beside it).
TEST_F(BatchRunTest, AnUnwritableFolderFailsItsFilesBeforeTheLibrary) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to run the batch as another user";
  ::chmod(dir.Path().c_str(), 0755);
  for (const char* folder : {"in", "locked"}) ::mkdir(dir.Path(folder).c_str(), 0755);
  ASSERT_EQ(::chown(dir.Path("in").c_str(), 65534, 65534), 0);
  for (const char* name : {"in/a.pdf", "in/b.pdf", "locked/c.pdf"}) WriteText(dir.Path(name), kPdf);
  WriteText(dir.Path("locked/c.rtf"), "an older file\n");
  ::chmod(dir.Path("locked/c.rtf").c_str(), 0666);
  const std::string log = dir.Path("in/calls.log");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
  env.insert(QStringLiteral("FOLIO_FAKE_LOG"), QString::fromStdString(log));
  env.insert(QStringLiteral("FOLIO_FAKE_MODE"), QStringLiteral("unsaved"));  // a call would show its box
  QProcess run;
  run.setProcessEnvironment(env);
  run.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                         QStringLiteral("--clear-groups"), QStringLiteral(FOLIO_BIN_DIR "/batchrun"),
                                         QStringLiteral(FOLIO_FAKE_FULL_DIR), QStringLiteral("normal"), dir.QPath("locked"),
                                         dir.QPath("in/a.pdf"), dir.QPath("in/b.pdf"), dir.QPath("locked/c.pdf")});
  ASSERT_TRUE(run.waitForFinished(60000));
  const QString printed = QString::fromUtf8(run.readAllStandardOutput());
  const QString reason = QStringLiteral("无法写入输出文件夹");
  EXPECT_TRUE(printed.startsWith(QStringLiteral("message %1\t转换完成：成功 0 个，失败 3 个，跳过 0 个\n").arg(forms::kIconExclamation)))
      << printed.toStdString() << run.readAllStandardError().toStdString();
  for (const char* pdf : {"in/a.pdf", "in/b.pdf", "locked/c.pdf"}) {
    EXPECT_TRUE(printed.contains(QStringLiteral("2\t") + reason + QStringLiteral("\t") + dir.QPath(pdf))) << pdf;
  }
  EXPECT_EQ(ReadText(log), "");  // the library was never called
  EXPECT_EQ(ReadText(dir.Path("locked/c.rtf")), "an older file\n");
}

// What the user sees during a file: Stop looks as live as it is while the rest of the window takes
// no input, and a long name is cut in its middle to the label's width, whole in its tooltip.
TEST_F(BatchRunTest, StopLooksLiveAndALongNameIsCutInItsMiddle) {
  setenv("FOLIO_FAKE_MODE", "pages", 1);
  const std::string name = "季度报告-" + std::string(150, 'x') + "-最终版本.pdf";
  List(name);
  bool stopLive = false, formsUp = false;
  int tab = -1, ticks = 0;
  AtPump during([&] { return Calls() == 1 && ++ticks == 2; }, [&] {
    stopLive = window->Command1->isEnabled() && !window->Command1->isHidden();
    for (QWidget* w : QApplication::topLevelWidgets()) formsUp |= dynamic_cast<Form3*>(w) != nullptr && w->isVisible();
    tab = window->TabStrip1->currentIndex();
    ClickReleaseOn(window->TabStrip1);  // swallowed: the run tab stays
  });
  window->m_convert_Click();
  ASSERT_TRUE(during.Fired());
  EXPECT_TRUE(stopLive);
  EXPECT_TRUE(formsUp);
  EXPECT_EQ(tab, 2);
  EXPECT_EQ(window->TabStrip1->currentIndex(), 2);
  EXPECT_EQ(Icons(), std::vector<int>{3});
  const QString shown = window->Label10->text(), whole = QString::fromStdString(name);
  EXPECT_TRUE(shown.contains(QStringLiteral("…"))) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("季度报告-x"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("x-最终版本.pdf"))) << shown.toStdString();
  EXPECT_LE(window->Label10->fontMetrics().horizontalAdvance(shown), window->Label10->width());
  EXPECT_TRUE(window->Label10->toolTip().contains(whole));
  EXPECT_FALSE(window->Command1->isEnabled());  // after the run
}

}  // namespace
