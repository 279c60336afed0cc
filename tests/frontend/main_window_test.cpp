/*
 * Drives the main window Form1 through its controls, through Qt events and through direct calls to
 * its handlers, then checks the widgets, the lists and the settings file. MainWindowTest gives
 * each test a temporary folder and puts recorders in place of the dialogs and the shell: what a
 * test places in them is what the window gets as the user's choice, and what they record is
 * compared afterwards. Each test calls Settings before it builds a Form1, so that the window
 * starts from known values. Text that is painted rather than held by a widget is caught by
 * DrawnTexts.
 */
#include "main_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QHelpEvent>
#include <QMimeData>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include "app_info.h"
#include "app_settings.h"
#include "app_test_support.h"
#include "busy_window.h"
#include "about_window.h"
#include "path_helpers.h"
#include "platform/ole_color.h"

using namespace folio;
using namespace folio::testing;

namespace {

// How long a wait for a window event may take before the test calls it lost. The waits end as soon as
// the event is there; the limit only has to outlast a machine busy with other work.
constexpr int kEventWaitMs = 60000;

// Settings in a temporary folder, and recorders in place of the dialogs and the shell.
class MainWindowTest : public ::testing::Test {
 protected:
  // These are globals that outlive a test, so each is set anew; AppSettings would otherwise still
  // hold the values of the test before.
  void SetUp() override {
    SettingsFile = dir.QPath("settings.ini");
    DefaultsFolder = dir.QPath();
    AppSettings = AppSettingsValues{};
    forms::SetDialogs(dialogs);
    forms::SetShell(shell);
    forms::ClearEndRequest();
  }
  // Runs after the test body, when its local Form1 is already gone, so the window has its
  // recorders to the end. The end request is cleared as well, because a test that quits leaves it
  // set.
  void TearDown() override {
    forms::SetDialogs(nullptr);
    forms::SetShell(nullptr);
    forms::ClearEndRequest();
  }
  // A first start's settings with some keys changed, loaded.
  void Settings(std::initializer_list<std::pair<const char*, const char*>> keys) {
    // Defaults go first so that keys a test does not name have values too. The changes must be in
    // the file before LoadSettings runs, or they would not reach AppSettings.
    CreateDefaultSettings();
    for (const auto& [key, value] : keys) {
      WriteIniValue(QStringLiteral("Main"), QString::fromLatin1(key), QString::fromUtf8(value), SettingsFile);
    }
    LoadSettings();
  }
  // Reads the file and not AppSettings, so it shows what was really saved.
  std::string Key(const char* key) {
    return ReadIniValue(QStringLiteral("Main"), QString::fromLatin1(key), SettingsFile).toStdString();
  }
  // Names the active colour group, so the answer does not depend on whether the window has the
  // focus or the box is disabled.
  QColor Base(QLineEdit* box) { return box->palette().color(QPalette::Active, QPalette::Base); }

  TempFolder dir;
  std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
  std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
};

// The table keeps red in the low byte, while QColor expects it in bits 16 to 23, hence the
// conversion.
QColor SystemColour(int index) { return QColor(forms::ColorRefToRgb(forms::SystemColor(index))); }

// Drags `urls` onto `target` and drops them there, as the window system delivers a drop.
void DropOn(QWidget* target, const QList<QUrl>& urls) {
  // The events keep only a pointer to the data. sendEvent returns after delivery, so a local
  // object lives long enough for both.
  QMimeData data;
  data.setUrls(urls);
  const QPoint at(2, 2);
  // The enter event has to come first: Qt offers it to the target and then to its parents until
  // one accepts, and sends the drop to that one. This is how a drop over a child that refuses it
  // reaches the page behind.
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
}

// The texts a widget draws, in the order its paint engine receives them; a text in several scripts
// can come as several pieces.
class DrawnTexts : public QPaintDevice {
 public:
  // The engine holds a reference to this object's own list and appends to it while a widget
  // renders, so the texts can be read as soon as render returns.
  explicit DrawnTexts(QSize size) : size_(size), engine_(texts) {}
  // The function is const but has to hand out an engine that can be changed, which is why engine_
  // is mutable.
  QPaintEngine* paintEngine() const override { return &engine_; }
  std::vector<QString> texts;
  // Every piece, one after the other.
  QString Joined() const {
    QString all;
    for (const QString& t : texts) all += t;
    return all;
  }

 protected:
  // Qt asks the device for its size and resolution before it lays out text. A fixed 96 dpi and a
  // pixel ratio of 1 keep the result independent of the screen the test runs on.
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      case PdmDevicePixelRatio: return 1;
      // Qt divides this value by the same scale to get the ratio, so a plain 1 would be read as a
      // ratio close to zero.
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
      default: return 1;
    }
  }

 private:
  class Engine : public QPaintEngine {
   public:
    // Claiming every feature keeps QPainter from emulating missing ones by other drawing calls, so
    // that text arrives as text items.
    explicit Engine(std::vector<QString>& texts) : QPaintEngine(AllFeatures), texts_(texts) {}
    // A painter does not become active on a device whose engine returns false here.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    // Pictures and shapes are dropped, since only the texts are compared.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts_.push_back(item.text()); }
    Type type() const override { return User; }

   private:
    std::vector<QString>& texts_;
  };
  QSize size_;
  mutable Engine engine_;
};

QStringList Column(QTreeWidget* list, int column) {
  QStringList texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(column);
  return texts;
}

}  // namespace

TEST_F(MainWindowTest, SettingsReachTheControlsAndComeBack) {
  // As the checks below show, key 12 is the layout, 6 follows Check1, 9 the choice between Option4
  // and Option5, and 10 and 11 the numbers in Text1 and Text3.
  Settings({{"12", "5"}, {"6", "False"}, {"9", "1"}, {"10", "7"}, {"11", "9"}});
  {
    // The form lives in a block of its own, so that everything it saves, up to its destruction, is
    // in the file before the keys are read.
    Form1 form;
    EXPECT_TRUE(form.Option2->isChecked());  // 5 is no layout: the design's choice stays
    EXPECT_FALSE(form.Picture1->isHidden());
    // At 15 units to the pixel, Check2 stands at y 345 while Picture1 shows. Hiding Picture1 moves
    // it up by 49 pixels to 296, which is 4440 / 15.
    EXPECT_EQ(form.Check2->y() * 15, 5175);
    form.Check1->setChecked(true);  // by code, as a click
    EXPECT_TRUE(form.Picture1->isHidden());
    EXPECT_EQ(form.Check2->y() * 15, 4440);
    EXPECT_TRUE(form.Option5->isChecked());
    EXPECT_TRUE(form.Text1->isEnabled());
    EXPECT_TRUE(form.Text3->isEnabled());
    EXPECT_EQ(Base(form.Text1), SystemColour(5));
    EXPECT_TRUE(form.Picture2->isHidden());
    form.Option4->setChecked(true);
    // Option4 turns the two number boxes off, and their background changes from system colour 5 to
    // 15 with it.
    EXPECT_FALSE(form.Text1->isEnabled());
    EXPECT_EQ(Base(form.Text3), SystemColour(15));
    // Of "12abc" the leading number 12 is what gets saved.
    form.Text1->setText(QStringLiteral("12abc"));
    form.Text3->setText(QStringLiteral("40000"));
    dialogs->folderToPick = QString();  // cancelled: the folder stays
    form.Command2->click();
    EXPECT_EQ(form.Text2->text(), AppSettings.OutputFolder);
    dialogs->folderToPick = QStringLiteral("/picked/导出");
    // The first of these clicks still starts at the old folder. The second starts from /picked/导出,
    // of which no part exists here, so the search for an existing folder climbs up to "/".
    form.Command2->click();
    form.Command2->click();  // the picker opens where the folder now is
    // The picker opens at the nearest folder along the box's path that exists.
    EXPECT_EQ(dialogs->folderStarts, (std::vector<QString>{dir.QPath(), dir.QPath(), QStringLiteral("/")}));
    form.TabStrip1->setCurrentIndex(2);
    EXPECT_FALSE(form.FR3->isHidden());
    EXPECT_TRUE(form.FR1->isHidden());
    form.m_quit->trigger();  // "退出"
    EXPECT_TRUE(forms::EndRequested());
  }
  // The layout is saved from the checked button, not from what was loaded: Option2 stands for 1,
  // which replaces the 5.
  EXPECT_EQ(Key("12"), "1");
  EXPECT_EQ(Key("10"), "12");
  EXPECT_EQ(Key("11"), "9");  // 40000 does not fit: the loaded value stays
  EXPECT_EQ(Key("9"), "0");
  EXPECT_EQ(Key("6"), "True");
  EXPECT_EQ(Key("1"), "/picked/导出");
}

TEST_F(MainWindowTest, RowsShowSizeIconAndPages) {
  // The unit changes at powers of ten, but the division is by powers of 1024 and drops the
  // remainder. So 1000 is already shown in Kb, as 1000 / 1024 = 0, 999999 gives 976, and 1000000
  // starts again at 0 Mb.
  struct SizeCase {
    int64_t bytes;
    const char* text;
  } sizes[] = {{999, "999"},        {1000, "0 Kb"},       {1024, "1 Kb"},       {999999, "976 Kb"},
               {1000000, "0 Mb"},   {5242880, "5 Mb"},    {int64_t{3} << 30, "3072 Mb"}, {0, "0"}};
  for (const SizeCase& c : sizes) EXPECT_EQ(SizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;

  Settings({});
  Form1 form;
  // Two of the three objects are pages, one written with a space after /Type and one without.
  // /Pages is the page tree and must not be counted, so the column shows 2.
  const std::string pdf = "%PDF-1.4\n<</Type /Page>>\n<</Type/Pages>>\n<</Type/Page>>\n";
  WriteText(dir.Path("a.Pdf"), pdf);
  WriteText(dir.Path("notes.txt"), std::string(1024, 'x'));
  // Sets the length to 3 GiB without writing the data. The size is more than a signed 32-bit
  // number holds, so it shows whether the whole way to the column is 64 bits wide.
  const int fd = ::open(dir.Path("big.pdf").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_EQ(::ftruncate(fd, int64_t{3} << 30), 0);
  ::close(fd);
  // Opening a pipe for reading waits until someone writes to it, and /dev/zero has no end. Both
  // have to come out as "Unknown" with size 0 instead of holding up the window.
  ASSERT_EQ(::mkfifo(dir.Path("pipe.pdf").c_str(), 0644), 0);
  // The same file added twice gives two rows, and the extension counts in any mix of cases.
  for (const char* name : {"a.Pdf", "notes.txt", "a.Pdf", "big.pdf", "pipe.pdf"}) form.AddFileToList(dir.QPath(name));
  form.AddFileToList(QStringLiteral("/dev/zero"));
  const QString small = QString::number(pdf.size());
  EXPECT_EQ(Column(form.LW1, 1), (QStringList{small, "1 Kb", small, "3072 Mb", "0", "0"}));
  EXPECT_EQ(Column(form.LW1, 2), (QStringList{"2", "Unknown", "2", "Unknown", "Unknown", "Unknown"}));
  EXPECT_FALSE(form.LW1->topLevelItem(0)->icon(0).isNull());
  EXPECT_TRUE(form.LW1->topLevelItem(1)->icon(0).isNull());
  EXPECT_TRUE(form.isEnabled());
  // The column shows what fits of a path (ElidePath draws it): the tooltip holds the whole.
  EXPECT_EQ(form.LW1->topLevelItem(1)->toolTip(0), dir.QPath("notes.txt"));
}

TEST_F(MainWindowTest, RemovingTakesTheSelectedRowOnly) {
  Settings({});
  Form1 form;
  // Calls the timer's handler directly instead of waiting for a tick; the hint follows the list at
  // each one.
  form.Timer1_Timer();
  EXPECT_FALSE(form.Picture3->isHidden());  // the hint over the empty list
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) form.AddFileToList(dir.QPath(name));
  form.Timer1_Timer();
  EXPECT_TRUE(form.Picture3->isHidden());
  form.LW1->setCurrentItem(form.LW1->topLevelItem(0));
  // setCurrentItem also selects the row. Clearing the selection leaves the row current, which is
  // the state that tells the two apart.
  form.LW1->clearSelection();
  form.m_remove_pdf_Click();  // a current row but no selection: nothing goes
  EXPECT_EQ(form.LW1->topLevelItemCount(), 3);
  form.LW1->topLevelItem(1)->setSelected(true);
  form.Command4->click();
  EXPECT_EQ(Column(form.LW1, 0), (QStringList{dir.QPath("a.pdf"), dir.QPath("c.pdf")}));
  form.Command5->click();
  EXPECT_EQ(form.LW1->topLevelItemCount(), 0);
  // With no rows left there is nothing selected, and the call has to leave the list as it is.
  form.m_remove_pdf_Click();
  form.Timer1_Timer();
  EXPECT_FALSE(form.Picture3->isHidden());
}

TEST_F(MainWindowTest, DroppedFilesAreAddedInTheirOrder) {
  Settings({});
  Form1 form;
  const QList<QUrl> three = {QUrl::fromLocalFile(dir.QPath("1.pdf")), QUrl::fromLocalFile(dir.QPath("2.pdf")),
                             QUrl::fromLocalFile(dir.QPath("3.pdf"))};
  DropOn(form.FR2, three);
  EXPECT_EQ(Column(form.LW1, 0), (QStringList{dir.QPath("1.pdf"), dir.QPath("2.pdf"), dir.QPath("3.pdf")}));
  // The file list takes no drops itself: the page behind it does.
  EXPECT_FALSE(form.LW1->viewport()->acceptDrops());
  DropOn(form.LW1->viewport(), {QUrl::fromLocalFile(dir.QPath("4.pdf"))});
  EXPECT_EQ(form.LW1->topLevelItemCount(), 4);
  // A line edit takes drops of text by default. Here the file has to become a row, and the folder
  // in the box has to stay unchanged.
  DropOn(form.Text2, {QUrl::fromLocalFile(dir.QPath("5.pdf"))});
  EXPECT_EQ(form.LW1->topLevelItemCount(), 5);
  EXPECT_EQ(form.Text2->text(), AppSettings.OutputFolder);
}

TEST_F(MainWindowTest, TheOpenDialogAddsWhatIsPicked) {
  Settings({});
  Form1 form;
  dialogs->filesToPick = {dir.QPath("x.pdf"), dir.QPath("y.PDF")};
  form.m_source->trigger();
  EXPECT_EQ(Column(form.LW1, 0), dialogs->filesToPick);
  ASSERT_EQ(dialogs->openRequests.size(), 1u);
  // The pattern spells each letter in both cases, so files such as y.PDF are offered too.
  EXPECT_EQ(dialogs->openRequests[0], QStringLiteral("选择要转换的文件 | PDF文件 (*.[pP][dD][fF]);;全部文件 (*)"));
  // An empty choice is what a cancelled dialog gives: no row is added and the two earlier ones
  // stay.
  dialogs->filesToPick.clear();
  form.Command3->click();
  EXPECT_EQ(form.LW1->topLevelItemCount(), 2);
}

TEST_F(MainWindowTest, TheBusyWindowCoversEachCount) {
  Settings({});
  Form1 form;
  form.show();
  // Watches every pump while a file is added: the busy window's caption and the main window's state.
  QString caption;
  // Starts as true, so the false expected below can come only from a moment when the watch saw the
  // busy window.
  bool mainEnabled = true;
  QTimer watch;
  // With an interval of 0 the timer fires each time events are processed, including the processing
  // inside AddFileToList. The busy window is gone again when that call returns, so this is the
  // moment to see it.
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* busy = dynamic_cast<Form3*>(w); busy && busy->isVisible()) {
        caption = busy->Label1->text();
        mainEnabled = form.isEnabled();
      }
    }
  });
  watch.start();
  form.AddFileToList(dir.QPath("a.pdf"));
  watch.stop();
  EXPECT_EQ(caption, QStringLiteral("请等待..."));
  EXPECT_FALSE(mainEnabled);
  EXPECT_TRUE(form.isEnabled());
  // The window system reports activation later, as an event, so the test has to wait for it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }, kEventWaitMs));
  {
    // The busy window lasts as long as this handle; when the block ends, the main window is
    // enabled again.
    const auto busy = Form3::Show(form);
    EXPECT_EQ(busy->Label1->text(), QStringLiteral("正在转换..."));
    EXPECT_FALSE(form.isEnabled());
    EXPECT_TRUE(busy->isEnabled());
    // Qt disables a widget's children along with it, so a busy window that belonged to the main
    // window would be disabled too.
    EXPECT_NE(busy->parentWidget(), &form);
  }
  EXPECT_TRUE(form.isEnabled());
}

TEST_F(MainWindowTest, TheAboutWindowHoldsTheMainWindowUntilClosed) {
  // Only the first two parts of the version are shown: 2.0.151 gives 2.0.
  EXPECT_EQ(VersionLine(QVersionNumber(2, 0, 151)), QStringLiteral("version 2.0"));
  EXPECT_EQ(VersionLine(QVersionNumber(10, 12, 3)), QStringLiteral("version 10.12"));
  Settings({});
  Form1 form;
  form.show();
  // Escape, Return and, for 0, a click on the button each have to close the window.
  for (const int key : {int{Qt::Key_Escape}, int{Qt::Key_Return}, 0}) {
    form.m_about->trigger();
    Form6* about = form.AboutWindow();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->Label1->text(), VersionLine(ProgramVersion()));
    EXPECT_FALSE(form.isEnabled());
    EXPECT_TRUE(about->Command1->isEnabled());
    if (key != 0) {
      QTest::keyClick(about, static_cast<Qt::Key>(key));
    } else {
      QTest::mouseClick(about->Command1, Qt::LeftButton);
    }
    EXPECT_TRUE(form.isEnabled()) << key;
    // The main window is enabled at once, but the closed window goes away only when events are
    // processed, hence the wait. The next round needs it gone so that it gets a new one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.AboutWindow() == nullptr; }, kEventWaitMs)) << key;
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }, kEventWaitMs));
}

TEST_F(MainWindowTest, TheAboutLinksChangeColourAndOpen) {
  Settings({});
  Form1 form;
  form.show();
  form.m_about_Click();
  Form6* about = form.AboutWindow();
  ASSERT_NE(about, nullptr);
  const QColor blue(0, 0, 255), darkRed(192, 0, 0);
  auto colour = [](QLabel* l) { return l->palette().color(QPalette::WindowText); };
  QTest::mousePress(about->Label4, Qt::LeftButton);
  EXPECT_EQ(colour(about->Label4), darkRed);
  EXPECT_EQ(colour(about->Label6), blue);
  QTest::mouseRelease(about->Label4, Qt::LeftButton);
  EXPECT_EQ(colour(about->Label4), blue);
  QTest::mousePress(about->Label6, Qt::LeftButton);
  EXPECT_EQ(colour(about->Label6), darkRed);
  // Moving over another label takes the pressed colour back without a release on the link.
  QTest::mouseMove(about->Label3);
  EXPECT_EQ(colour(about->Label6), blue);
  QTest::mouseClick(about->Label6, Qt::LeftButton);
  // One entry for each link: the press on Label6 that ended with the move to Label3 opened
  // nothing.
  EXPECT_EQ(shell->opened, (std::vector<QString>{QStringLiteral("url mailto:support@example.com"),
                                                 QStringLiteral("url http://www.example.com/folioverter")}));
  about->close();
}

TEST_F(MainWindowTest, HelpHomePageAndResultsGoThroughTheShell) {
  Settings({});
  Form1 form;
  const QString manual = forms::ProgramFolder() + QStringLiteral("/manual.chm");
  // The manual is looked for in the program's own folder, not in the temporary one, so the test
  // removes it both before and after to leave nothing behind for other runs.
  QFile::remove(manual);
  form.m_manual->trigger();
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_EQ(dialogs->messages[0].text, QStringLiteral("找不到帮助文件 manual.chm"));
  WriteText(manual.toStdString(), "help");
  form.m_manual->trigger();
  QFile::remove(manual);
  form.m_internet->trigger();

  form.LW2_DblClick();  // an empty result list: nothing
  WriteText(dir.Path("doc.pdf"), "%PDF-1.4\n");
  WriteText(dir.Path("run.pdf"), "#!/bin/sh\necho hi\n");
  ASSERT_EQ(::mkfifo(dir.Path("pipe.pdf").c_str(), 0644), 0);
  // Of these only doc.pdf may reach the shell: run.pdf has the extension but starts as a script,
  // pipe.pdf is not a regular file and missing.pdf does not exist.
  for (const char* name : {"doc.pdf", "run.pdf", "pipe.pdf", "missing.pdf"}) {
    auto* item = new QTreeWidgetItem(form.LW2, {dir.QPath(name)});
    // Rows of earlier rounds stay in the list, so their selection is cleared to leave just the new
    // one selected.
    form.LW2->clearSelection();
    item->setSelected(true);
    form.LW2_DblClick();
  }
  EXPECT_EQ(shell->opened, (std::vector<QString>{QStringLiteral("file ") + manual,
                                                 QStringLiteral("url http://www.example.com/folioverter"),
                                                 QStringLiteral("file ") + dir.QPath("doc.pdf")}));
}

TEST_F(MainWindowTest, TheListsPopUpMenuOpensOnTheRightButtonOnly) {
  Settings({});
  Form1 form;
  std::vector<QPoint> shown;
  // Stands in for showing the menu, which would wait for a choice, and records the place in the
  // coordinates of Client.
  form.popupMenu = [&](QMenu& menu, const QPoint& at) {
    EXPECT_EQ(&menu, form.mContext);
    shown.push_back(form.Client->mapFromGlobal(at));
  };
  form.LW1_MouseUp(Qt::LeftButton, QPoint(30, 40));
  form.LW1_MouseUp(Qt::RightButton, QPoint(30, 40));
  ASSERT_EQ(shown.size(), 1u);
  // The click at (30, 40) in the list is carried over to Client by adding the positions of the
  // list and of its page, plus one pixel each way.
  EXPECT_EQ(shown[0], form.FR1->pos() + form.LW1->pos() + QPoint(30, 40) + QPoint(1, 1));
}

// A row's tooltip holds the whole path as it is written, also one that looks like markup.
TEST_F(MainWindowTest, TooltipsShowPathsAsWritten) {
  Settings({});
  Form1 form;
  form.show();
  // Taken as markup, the first name would lose its <b>, and the second would show < and > in place
  // of its entities. Both have to read exactly as the file is named.
  for (const char* name : {"<b>粗体名.pdf", "&lt;i&gt;.pdf"}) {
    const QString path = dir.QPath(name);
    WriteText(path.toStdString(), "%PDF-1.4\n");
    // Empties the list, so that row 0 is the path of this round.
    form.m_remove_all_pdf_Click();
    form.AddFileToList(path);
    QCoreApplication::processEvents();
    const QRect row = form.LW1->visualItemRect(form.LW1->topLevelItem(0));
    const QPoint at(row.left() + form.LW1->columnWidth(0) / 2, row.center().y());  // over the path
    // Sent directly, since a real tooltip appears only after the pointer has rested for a while.
    QHelpEvent help(QEvent::ToolTip, at, form.LW1->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(form.LW1->viewport(), &help);
    // Converts the tooltip's markup back into plain text, so that what a reader sees is compared
    // and not how it was escaped.
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText(), path) << name;
    QToolTip::hideText();
  }
}

// The folder picker opens where the destination box leads, "~" standing for the home folder.
TEST_F(MainWindowTest, TheFolderPickerOpensWhereTheDestinationLeads) {
  Settings({});
  Form1 form;
  const QByteArray home = qgetenv("HOME");
  setenv("HOME", dir.Path().c_str(), 1);
  ::mkdir(dir.Path("转换结果").c_str(), 0755);
  dialogs->folderToPick = dir.QPath("转换结果");
  // The last part of the first path does not exist, so the picker starts at its parent. A lone "~"
  // starts at the home folder, which is the temporary folder for the time being.
  for (const char* typed : {"~/转换结果/新建", "~"}) {
    form.Text2->setText(QString::fromUtf8(typed));
    form.Command2_Click();
    EXPECT_EQ(form.Text2->text(), dir.QPath("转换结果"));
  }
  // Put back before the check, so that later tests see the real home folder.
  qputenv("HOME", home);
  EXPECT_EQ(dialogs->folderStarts, (std::vector<QString>{dir.QPath("转换结果"), dir.QPath()}));
}

// Paths too wide for their column keep the end of their file name in sight, so that rows whose
// names differ only there tell apart; the size and page columns show their texts whole.
TEST_F(MainWindowTest, TheFileColumnShowsTheEndOfEachName) {
  Settings({});
  Form1 form;
  form.show();
  const std::string folder = "工作目录/二零二六年度客户交付文档/最终版本";
  MakePath(dir.QPath(folder + "/"));
  const std::vector<std::string> names = {"alphatrans-年度报告-附录-A.pdf", "alphatrans-年度报告-附录-B.pdf", "a.pdf"};
  for (const std::string& name : names) {
    // The content is 9 + 16 + 4096 = 4121 bytes with one page object, which gives the "4 Kb" and
    // "1" looked for below.
    WriteText(dir.Path(folder + "/" + name), "%PDF-1.4\n<</Type /Page>>\n" + std::string(4096, ' '));
    form.AddFileToList(dir.QPath(folder + "/" + name));
  }
  // Lets the pending layout finish, so that the columns have their final widths when the list is
  // drawn.
  QCoreApplication::processEvents();
  DrawnTexts drawn(form.LW1->size());
  // Painting onto the recorder gives the texts after they were shortened to fit, which the items'
  // own texts would not show.
  form.LW1->render(&drawn);
  const QString all = drawn.Joined();
  for (const std::string& name : names) {
    EXPECT_TRUE(all.contains(QString::fromStdString(name))) << name << " not in " << all.toStdString();
  }
  for (const char* shown : {"4 Kb", "1", "文件大小", "页数"}) {
    EXPECT_TRUE(all.contains(QString::fromUtf8(shown))) << shown << " not in " << all.toStdString();
  }
  // The file column has the room the other two do not need.
  EXPECT_GT(form.LW1->columnWidth(0), form.LW1->columnWidth(1) + form.LW1->columnWidth(2));
}
