#pragma once
// The main window (Form1): a banner, and a tab strip with three pages: the files to convert and
// where the results go, the output layout, and the run. Menus give the same commands as the
// buttons; files dropped on almost any control are added to the list.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "button/button.h"
#include "about_window.h"
#include "platform/library_binding.h"

namespace folio {

class OutputClaim;

class Form1 : public QMainWindow {
 public:
  Form1();
  ~Form1() override;

  // The window's client area, under the menu bar; every control's position is relative to it.
  QWidget* Client;
  QLabel* Picture4;  // banner
  QTabBar* TabStrip1;
  QWidget *FR1, *FR2, *FR3;  // the tab pages

  // Files page.
  QLabel* Label4;
  QTreeWidget* LW1;
  QWidget* Picture3;  // hint box over the empty list
  QLabel* Label1;     // the hint
  QPushButton *Command3, *Command4, *Command5;
  QLabel* Label3;
  QCheckBox *Check1, *Check2;
  QWidget* Picture1;  // destination group
  QLabel* Label2;
  QLineEdit* Text2;
  QPushButton* Command2;
  Button* Button1;
  QTimer* Timer1;

  // Settings page.
  QWidget *Picture5, *Picture6, *Picture2;
  QLabel *Label5, *Label8, *Label6, *Label7;
  QRadioButton *Option1, *Option2, *Option3, *Option4, *Option5, *Option6, *Option7;
  QLineEdit *Text1, *Text3;
  Button* Button2;

  // Run page.
  QLabel *Label9, *Label10, *Label12, *Label13;
  QPushButton* Command1;
  Button* Button3;
  QTreeWidget* LW2;

  // Menus.
  QAction *m_source, *m_remove, *m_convert, *m_quit, *m_manual, *m_internet, *m_about;
  QMenu* mContext;
  QAction *m_add_pdf, *m_remove_pdf, *m_remove_all_pdf;

  // The icons of the lists: the PDF icon, and in progress, failed, done, cut short.
  QIcon pdfIcon;
  QIcon runIcons[4];

  // How the pop-up menu is shown; tests look at where instead.
  std::function<void(QMenu&, const QPoint& global)> popupMenu;

  void Form_Load();
  void Form_Unload();
  void TabStrip1_Click();
  void Check1_Click();
  void Option4_Click();
  void Option5_Click();
  void Command2_Click();
  void LW2_DblClick();
  void m_manual_Click();
  void m_internet_Click();
  void m_about_Click();
  void m_quit_Click();
  void m_convert_Click();

  // The batch run. The library the run calls; tests put a stand-in here.
  forms::LibraryBinding* library;
  // Set by the Stop button, also during a call (which it cuts short); the run skips every file after
  // it.
  bool StopRequested = false;
  void ConvertAll();
  void Command1_Click();
  bool Running() const { return running_; }
  // The result list's icon of a row: 0 none, 1 in progress, 2 failed, 3 done, 4 cut short (the
  // library stopped after some pages, on Escape or Stop, and saved those).
  static int RunIcon(const QTreeWidgetItem& row);

  // The file list (file_list.cpp).
  void m_source_Click();
  void AddFileToList(const QString& path);
  void AddDroppedFiles(const QList<QUrl>& urls);
  void m_remove_pdf_Click();
  void m_remove_all_pdf_Click();
  void LW1_MouseUp(Qt::MouseButton button, const QPoint& inList);
  void Timer1_Timer();

  Form6* AboutWindow() const { return about_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;  // centred on the screen the first time
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildFilesPage();
  void BuildSettingsPage();
  void BuildRunPage();
  void BuildMenus();
  Button* MakeStartButton(QWidget* page, int left, int top);
  void TakeDrops(QWidget* widget);
  void SetRunIcon(QTreeWidgetItem& row, int icon);
  // The controls a run disables, in the order it disables them.
  std::vector<QWidget*> RunLockedControls() const;
  // What became of one file.
  struct FileOutcome {
    enum Kind { kDone, kFailed, kCutShort } kind = kDone;
    QString reason;  // kFailed: why not
    int pages = 0;   // kCutShort: the pages written
  };
  // Converts one file of `pages` pages (the list's count, 0 when unknown) into the name `claim`
  // holds. Throws FormsError when the library cannot be called.
  FileOutcome ConvertFile(const QString& pdf, OutputClaim& claim, int pages);
  // The current file's name in the run tab's label.
  void ShowCurrentFile(const QString& name);

  QPointer<Form6> about_;
  bool unloaded_ = false;
  bool placed_ = false;
  bool running_ = false;
};

// The file list's size column text: bytes below 1000, else whole Kb below 1,000,000, else whole Mb.
QString SizeText(int64_t bytes);

}  // namespace folio
