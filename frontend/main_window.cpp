/*
 * Builds the main window in code, carries the settings between its controls and AppSettings, and
 * routes its events to the handlers. The constructor creates three pages in one place and the
 * menus, then connects signals and event filters, and last lets Form_Load fill the controls; that
 * order matters, since the later steps use pointers the Build functions set. From then on
 * TabStrip1_Click decides which page is seen, and eventFilter takes dropped files and mouse clicks
 * from the child widgets. Closing the window runs Form_Unload once, which writes the controls back
 * and saves, and then asks the program to end.
 */
#include "main_window.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHelpEvent>
#include <QLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <string_view>

#include "app_info.h"
#include "app_settings.h"
#include "artwork.h"
#include "about_window.h"
#include "form_layout.h"
#include "path_helpers.h"
#include "platform/form_font.h"
#include "platform/forms_error.h"
#include "platform/ole_color.h"
#include "platform/property_bag.h"
#include "platform/rounding.h"
#include "platform/services.h"

namespace folio {

namespace {

QLabel* MakeLabel(QWidget* parent, const QString& text, int l, int t, int w, int h, bool bold = false) {
  auto* label = new QLabel(text, parent);
  Place(label, l, t, w, h);
  if (bold) label->setFont(BoldLabelFont());
  return label;
}

// T needs a constructor taking a text and a parent, as Qt's buttons and QLineEdit have. For a line
// edit the text is its first contents, not a caption.
template <class T>
T* Make(QWidget* parent, const QString& text, int l, int t, int w, int h) {
  auto* made = new T(text, parent);
  Place(made, l, t, w, h);
  return made;
}

// The controls inside are placed from the group's own corner, so hiding or moving the group takes
// them along.
QWidget* MakeGroup(QWidget* parent, int l, int t, int w, int h) {
  auto* group = new QWidget(parent);
  Place(group, l, t, w, h);
  return group;
}

// Draws the paths of a list's first column with their file names whole (ElidePath): the column is
// narrower than most paths, and cutting them at the end would hide every name.
class PathDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() != 0 || option->rect.width() <= 0) return;
    const QStyle* style = option->widget != nullptr ? option->widget->style() : QApplication::style();
    // Qt's styles keep this margin free on both sides of an item's text. Without subtracting it
    // twice the shortened path could still be too wide, and the style would cut it again at its
    // end, where the file name is.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, option, option->widget) + 1;
    const int width = style->subElementRect(QStyle::SE_ItemViewItemText, option, option->widget).width() - 2 * margin;
    option->text = ElidePath(option->text, option->fontMetrics, width);
  }

  // A row's tooltip is a path or a reason, text that may look like markup ("<b>名.pdf"): it is shown
  // as written.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    const QString tip = index.data(Qt::ToolTipRole).toString();
    if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip || tip.isEmpty()) {
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    // Escaping turns "<b>" into "&lt;b&gt;", so it appears literally inside our own paragraph tag,
    // and white-space:pre keeps runs of spaces and stops wrapping. The tip goes away when the
    // mouse leaves the row's rectangle.
    QToolTip::showText(event->globalPos(),
                       QStringLiteral("<p style='white-space:pre'>") + tip.toHtmlEscaped() + QStringLiteral("</p>"),
                       view, option.rect);
    return true;
  }
};

// The width a list's column needs for its header and for the widest of `texts`.
int ColumnWidthFor(const QTreeWidget& list, int column, const QStringList& texts) {
  // The text margin on both sides, as PathDelegate reckons it. The header's own hint is the least
  // width, and one average character is added at the end as slack.
  const int margin = 2 * (list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1);
  int width = list.header()->sectionSizeHint(column);
  for (const QString& text : texts) width = std::max(width, list.fontMetrics().horizontalAdvance(text) + margin);
  return width + list.fontMetrics().averageCharWidth();
}

QTreeWidget* MakeList(QWidget* parent, const QStringList& columns, int l, int t, int w, int h) {
  auto* list = new QTreeWidget(parent);
  Place(list, l, t, w, h);
  list->setColumnCount(static_cast<int>(columns.size()));
  list->setHeaderLabels(columns);
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setIconSize(QSize(16, 16));
  list->setUniformRowHeights(true);
  // A view does not take ownership of its delegate; the list as parent is what deletes it.
  list->setItemDelegate(new PathDelegate(list));
  return list;
}

// The saved properties the start buttons were designed with.
forms::PropertyBag StartButtonProperties() {
  forms::PropertyBag bag;
  auto put = [&bag](const char* key, const QVariant& value) { bag.Write(QString::fromLatin1(key), value, QVariant()); };
  put("Caption", QStringLiteral("开始转换"));
  put("ButtonStyle", 7);
  put("ButtonStyleColors", 3);
  put("PictureAlignment", 1);
  put("BackColor", 0xD8D8D8u);
  put("BackColorPressed", 0xEFCE92u);
  put("BackColorHover", 0xF7DBA5u);
  put("BorderColor", 0x8F8F8Eu);
  put("BorderColorPressed", 0x5C411Du);
  put("BorderColorHover", 0xB17F3Cu);
  put("ForeColorPressed", 0xFFFFFFu);
  bag.Write(QStringLiteral("ForeColorHover"), 0u, QVariant());
  put("Picture", StartButtonPicture());
  put("Font", forms::FormFont(QStringLiteral("Tahoma"), 9));
  return bag;
}

// Whether a listed path may be handed to the desktop: only a regular file that is a PDF. Anything
// else could be a script or a launcher that the desktop would run.
bool IsPdfFile(const QString& path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  char head[5] = {};
  // The type is asked of the open descriptor, so it belongs to the same file the bytes are read
  // from. The read comes after the type test and must give all five bytes: an empty file or one of
  // four bytes is no PDF.
  const bool pdf = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::read(fd, head, 5) == 5 &&
                   std::string_view(head, 5) == "%PDF-";
  ::close(fd);
  return pdf;
}

// The selection is queued because a mouse press that gives the box its focus is handled after the
// focus event and would clear a selection made at once.
void SelectAllOnFocus(QLineEdit* box) {
  QMetaObject::invokeMethod(box, &QLineEdit::selectAll, Qt::QueuedConnection);
}

}  // namespace

Form1::Form1() : library(&forms::ConverterLibrary()) {
  setWindowTitle(QString::fromLatin1(kProductName));
  setWindowIcon(ProgramIcon());
  // With CustomizeWindowHint the title bar has just the parts named here: a title, minimize and
  // close, but no maximize button, as the window has a fixed size.
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
  setFont(DefaultFormFont());
  Client = new QWidget(this);
  Client->setFixedSize(Px(9585), Px(7170));
  setCentralWidget(Client);

  Picture4 = new QLabel(Client);
  // The label starts 16 pixels left of the window (-240 / 15) and aligns its picture right, so
  // what does not fit is cut off on the left.
  Place(Picture4, -240, 0, 2295, 7215);
  Picture4->setPixmap(BannerPicture());
  Picture4->setAlignment(Qt::AlignRight | Qt::AlignTop);

  // The tab strip: its tabs above the pages, and a frame from there down that the pages sit on.
  TabStrip1 = new QTabBar(Client);
  TabStrip1->setGeometry(Px(2160), Px(120), Px(7335), Px(480) - Px(120));
  TabStrip1->setDrawBase(false);
  TabStrip1->setExpanding(false);
  for (const char* tab : {"转换", "设置", "开始"}) TabStrip1->addTab(QString::fromUtf8(tab));
  auto* strip = new QFrame(Client);
  strip->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  // The frame starts one pixel higher than the pages, under the tabs' lower edge, and is one pixel
  // taller to make up for it: top 32 - 1 = 31, height 473 - 32 + 1 = 442, so its bottom stays at
  // 473.
  strip->setGeometry(Px(2160), Px(480) - 1, Px(7335), Px(120 + 6975) - Px(480) + 1);
  // The tab bar was created earlier and would lie beneath the frame where they overlap; lowering
  // the frame keeps the tabs in front.
  strip->lower();
  for (QWidget** page : {&FR1, &FR2, &FR3}) *page = MakeGroup(Client, 2200, 480, 7215, 6495);

  BuildFilesPage();
  BuildSettingsPage();
  BuildRunPage();
  BuildMenus();

  // Every pointer in this list must have been set by the Build functions above. The line edits are
  // included because they accept drops themselves and would insert a dropped file's address as
  // text; the filter sees the event first and adds the file to the list instead.
  for (QWidget* w : std::initializer_list<QWidget*>{FR1, FR2, FR3, Picture1, Picture2, Picture3, Picture4, Picture5,
                                                    Picture6, Label1, Label2, Label3, Label4, Label5, Label6, Label7,
                                                    Label8, Label9, Label10, Label12, Label13, Text1, Text2, Text3,
                                                    Command1, Command2, Command3, Command4, Command5, Check1, Check2,
                                                    Option1, Option2, Option3, Option4, Option5, Option6, Option7,
                                                    TabStrip1, LW2, LW2->viewport()}) {
    TakeDrops(w);
  }
  // Selecting by code acts like a click, as the handlers expect.
  connect(TabStrip1, &QTabBar::currentChanged, this, [this] { TabStrip1_Click(); });
  // Connected after the pages are built, so the defaults checked there run no handler. A toggled
  // signal comes only with a change of state: Form_Load must not count on it when a setting equals
  // the default.
  connect(Check1, &QCheckBox::toggled, this, [this] { Check1_Click(); });
  // Choosing one radio button makes two signals, one for the button going off and one for the
  // button going on. Only the latter may run a handler.
  connect(Option4, &QRadioButton::toggled, this, [this](bool on) { if (on) Option4_Click(); });
  connect(Option5, &QRadioButton::toggled, this, [this](bool on) { if (on) Option5_Click(); });
  for (QLineEdit* box : {Text1, Text2, Text3}) box->installEventFilter(this);
  // A list's mouse events arrive at its viewport, not at the list itself.
  LW1->viewport()->installEventFilter(this);
  Label1->installEventFilter(this);
  popupMenu = [](QMenu& menu, const QPoint& global) { menu.exec(global); };

  // Ties the window's size to its contents: the fixed Client and the menu bar above it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  Form_Load();
}

// Centres the window the first time it is shown; later shows leave it where the user put it.
void Form1::showEvent(QShowEvent* event) {
  if (!placed_) {
    placed_ = true;
    adjustSize();
    // pos() is the frame's top left corner, so the sum moves the frame's centre onto the screen's.
    // With the screen's centre at x = 960 and a frame 600 wide at x = 100, whose centre is 399,
    // the new x is 960 - 399 + 100 = 661, and 661 + 299 = 960.
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - frameGeometry().center() + pos());
  }
  QMainWindow::showEvent(event);
}

Form1::~Form1() = default;

void Form1::BuildFilesPage() {
  Label4 = MakeLabel(FR1, QStringLiteral("源 PDF 文件:"), 120, 200, 3255, 255, true);
  LW1 = MakeList(FR1, {QStringLiteral("PDF 文件"), QStringLiteral("文件大小"), QStringLiteral("页数")}, 120, 480, 6975, 2175);
  pdfIcon = PdfIcon();
  // Created after LW1 and so stacked above it, where the hint has to be. The position given here
  // is replaced by Timer1_Timer, which Form_Load calls.
  Picture3 = MakeGroup(FR1, 600, 720, 4815, 495);
  Picture3->setAutoFillBackground(true);
  QPalette window = Picture3->palette();
  window.setColor(QPalette::Window, QColor(forms::ColorRefToRgb(forms::SystemColor(5))));
  Picture3->setPalette(window);
  Label1 = MakeLabel(Picture3, QStringLiteral("点击这里添加PDF文件"), 0, 0, 1800, 195);
  QFont hint = forms::FormFont(QStringLiteral("MS Sans Serif"), 9);
  hint.setUnderline(true);
  Label1->setFont(hint);
  Label1->setStyleSheet(QStringLiteral("color: #0000ff"));
  Label1->setCursor(Qt::PointingHandCursor);
  Label1->adjustSize();
  Command3 = Make<QPushButton>(FR1, QStringLiteral("添加PDF文件"), 120, 2760, 2175, 350);
  Command4 = Make<QPushButton>(FR1, QStringLiteral("移除"), 2400, 2760, 2175, 350);
  Command5 = Make<QPushButton>(FR1, QStringLiteral("全部移除"), 4680, 2760, 2175, 350);
  Label3 = MakeLabel(FR1,
                     QStringLiteral("默认情况下，转换后的文件保存在PDF文件所在的文件夹中。如要保存到其他位置，"
                                    "请取消选中“保存到同一文件夹”，然后单击“浏览”。"),
                     120, 3360, 6975, 615);
  Label3->setWordWrap(true);
  Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Check1 = Make<QCheckBox>(FR1, QStringLiteral("保存到同一文件夹"), 120, 4080, 3975, 255);
  Check2 = Make<QCheckBox>(FR1, QStringLiteral("转换后打开目的文件目录"), 120, 4440, 3975, 255);
  Check1->setChecked(true);
  Check2->setChecked(true);
  Picture1 = MakeGroup(FR1, 0, 4440, 7215, 735);
  Picture1->hide();
  Label2 = MakeLabel(Picture1, QStringLiteral("目的文件夹:"), 120, 0, 4335, 255, true);
  Text2 = Make<QLineEdit>(Picture1, QStringLiteral("/"), 120, 240, 5535, 315);
  Command2 = Make<QPushButton>(Picture1, QStringLiteral("浏览..."), 5760, 240, 1095, 350);
  Button1 = MakeStartButton(FR1, 120, 5520);
  // The hint follows the list by polling: Timer1_Timer compares the row count with zero every 150
  // ms, so code that adds or removes rows need not show or hide it.
  Timer1 = new QTimer(this);
  Timer1->setInterval(150);
  Timer1->start();

  connect(Command3, &QPushButton::clicked, this, [this] { m_source_Click(); });
  connect(Command4, &QPushButton::clicked, this, [this] { m_remove_pdf_Click(); });
  connect(Command5, &QPushButton::clicked, this, [this] { m_remove_all_pdf_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
}

void Form1::BuildSettingsPage() {
  // Qt makes radio buttons with the same parent exclusive. Each choice on this page therefore has
  // a group widget of its own; put together in FR2, picking an image mode would uncheck the output
  // format.
  Picture5 = MakeGroup(FR2, 120, 200, 5415, 1455);
  Label5 = MakeLabel(Picture5, QStringLiteral("输出格式:"), 0, 0, 6015, 255, true);
  Option1 = Make<QRadioButton>(Picture5, QStringLiteral("简朴"), 360, 360, 5175, 255);
  Option2 = Make<QRadioButton>(Picture5, QStringLiteral("标准(默认)"), 360, 720, 4935, 255);
  Option3 = Make<QRadioButton>(Picture5, QStringLiteral("完整"), 360, 1080, 4455, 255);
  Option2->setChecked(true);
  Picture6 = MakeGroup(FR2, 120, 1800, 4695, 1215);
  Label8 = MakeLabel(Picture6, QStringLiteral("图像:"), 0, 0, 5055, 255, true);
  Option6 = Make<QRadioButton>(Picture6, QStringLiteral("符合背景(默认)"), 360, 360, 5175, 255);
  Option7 = Make<QRadioButton>(Picture6, QStringLiteral("符合前景"), 360, 720, 4935, 255);
  Option6->setChecked(true);
  // The page range is kept in the settings but never offered.
  Picture2 = MakeGroup(FR2, 120, 4200, 5655, 1095);
  Picture2->hide();
  Label6 = MakeLabel(Picture2, QStringLiteral("转换:"), 0, 0, 3615, 255, true);
  Option4 = Make<QRadioButton>(Picture2, QStringLiteral("全部页面(默认)"), 480, 360, 3375, 255);
  Option5 = Make<QRadioButton>(Picture2, QStringLiteral("页面从"), 480, 720, 1815, 255);
  Option4->setChecked(true);
  Text1 = Make<QLineEdit>(Picture2, QStringLiteral("0"), 1680, 720, 495, 315);
  Label7 = MakeLabel(Picture2, QStringLiteral("到"), 2280, 720, 615, 375);
  Text3 = Make<QLineEdit>(Picture2, QStringLiteral("0"), 2520, 720, 495, 315);
  Button2 = MakeStartButton(FR2, 120, 5520);
}

void Form1::BuildRunPage() {
  Label9 = MakeLabel(FR3, QStringLiteral("当前文件:"), 120, 1155, 2775, 255, true);
  Label10 = MakeLabel(FR3, QStringLiteral("..."), 1200, 1155, 6015, 255);
  Label10->setTextFormat(Qt::PlainText);  // a file name, never markup
  Label12 = MakeLabel(FR3, QStringLiteral("状态: "), 120, 1560, 5175, 255, true);
  Label13 = MakeLabel(FR3, QStringLiteral("..."), 1200, 1560, 6015, 255);
  Command1 = Make<QPushButton>(FR3, QStringLiteral("停止"), 120, 2040, 1100, 350);
  Command1->setEnabled(false);
  Button3 = MakeStartButton(FR3, 2520, 2400);
  LW2 = MakeList(FR3, {QString()}, 120, 2640, 6975, 3375);
  // Children hidden explicitly stay hidden when TabStrip1_Click shows FR3, so until they are shown
  // themselves the page holds just its start button.
  for (QWidget* hidden : std::initializer_list<QWidget*>{Label9, Label10, Label12, Label13, Command1, LW2}) hidden->hide();
  // The icons are numbered from 1 but stored from 0: runIcons[0] holds ResultIcon(1) and
  // runIcons[3] holds ResultIcon(4).
  for (int i = 0; i < 4; ++i) runIcons[i] = ResultIcon(i + 1);
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(LW2, &QTreeWidget::itemDoubleClicked, this, [this] { LW2_DblClick(); });
}

void Form1::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("文件"));
  m_source = file->addAction(QStringLiteral("添加PDF文件..."), QKeySequence(Qt::CTRL | Qt::Key_O), this,
                             [this] { m_source_Click(); });
  m_remove = file->addAction(QStringLiteral("移除文件"), this, [this] { m_remove_pdf_Click(); });
  file->addSeparator();
  m_convert = file->addAction(QStringLiteral("转换"), QKeySequence(Qt::Key_F2), this, [this] { m_convert_Click(); });
  file->addSeparator();
  m_quit = file->addAction(QStringLiteral("退出"), QKeySequence(Qt::CTRL | Qt::Key_Q), this, [this] { m_quit_Click(); });
  QMenu* help = menuBar()->addMenu(QStringLiteral("帮助"));
  m_manual = help->addAction(QStringLiteral("内容..."), QKeySequence(Qt::Key_F1), this, [this] { m_manual_Click(); });
  m_internet = help->addAction(QStringLiteral("网站主页"), this, [this] { m_internet_Click(); });
  help->addSeparator();
  m_about = help->addAction(QStringLiteral("关于..."), this, [this] { m_about_Click(); });

  // Not part of the menu bar: LW1_MouseUp opens it for a right click on the list. Its entries are
  // separate actions that run the same handlers as the File menu and the page's buttons.
  mContext = new QMenu(this);
  m_add_pdf = mContext->addAction(QStringLiteral("添加PDF文件"), this, [this] { m_source_Click(); });
  mContext->addSeparator();
  m_remove_pdf = mContext->addAction(QStringLiteral("移除"), this, [this] { m_remove_pdf_Click(); });
  mContext->addSeparator();
  m_remove_all_pdf = mContext->addAction(QStringLiteral("全部移除"), this, [this] { m_remove_all_pdf_Click(); });
}

// Each page gets its own button with the same saved look, and a click on any of them starts the
// same m_convert_Click. The click is a callback in the button's events, not a Qt signal.
Button* Form1::MakeStartButton(QWidget* page, int left, int top) {
  auto* button = new Button(page);
  Place(button, left, top, 2415, 495);
  button->ReadProperties(StartButtonProperties());
  button->events.Click = [this] { m_convert_Click(); };
  return button;
}

// Both steps are needed: Qt offers drags only to widgets that accept drops, and the filter is what
// turns them into list rows.
void Form1::TakeDrops(QWidget* widget) {
  widget->setAcceptDrops(true);
  widget->installEventFilter(this);
}

void Form1::Form_Load() {
  // The size and page columns as wide as their headers or their widest texts; the paths, wider than
  // any column, take the rest of the list but for room for a scroll bar.
  LW1->setColumnWidth(1, ColumnWidthFor(*LW1, 1, {SizeText(int64_t{9999} << 20)}));
  LW1->setColumnWidth(2, ColumnWidthFor(*LW1, 2, {QStringLiteral("Unknown"), QStringLiteral("99999")}));
  // The other two columns must have their widths by now, as this one gets what they leave.
  LW1->setColumnWidth(0, LW1->width() - 2 * LW1->frameWidth() - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, LW1) -
                             LW1->columnWidth(1) - LW1->columnWidth(2));
  LW2->setColumnWidth(0, Px(6975) - Px(1000));
  Check1->setChecked(AppSettings.SaveBesidePdf);
  Check2->setChecked(AppSettings.OpenFolderAfter);
  if (AppSettings.PageRangeMode != 0) {
    Option5->setChecked(true);
  } else {
    // Option4 is already checked from BuildSettingsPage, so this makes no signal and Option4_Click
    // does not run; the two boxes are disabled directly for that reason. In the branch above the
    // state does change, and Option5_Click enables them.
    Option4->setChecked(true);
    EnableTextBox(*Text1, false);
    EnableTextBox(*Text3, false);
  }
  Text1->setText(QString::number(AppSettings.FirstPage));
  Text3->setText(QString::number(AppSettings.LastPage));
  // A value outside 0 to 2 leaves Option2 checked, as BuildSettingsPage set it, and Form_Unload
  // then stores 1.
  switch (AppSettings.OutputFormat) {
    case 0: Option1->setChecked(true); break;
    case 1: Option2->setChecked(true); break;
    case 2: Option3->setChecked(true); break;
    default: break;
  }
  (AppSettings.ImageMode != 0 ? Option7 : Option6)->setChecked(true);
  Text2->setText(AppSettings.OutputFolder);
  // Called directly because a saved value equal to the checked default makes no signal, and the
  // folder row and Check2 would not be arranged.
  Check1_Click();
  SetFullRowSelect(*LW1);
  SetFullRowSelect(*LW2);
  FR1->show();
  FR2->hide();
  FR3->hide();
  // Puts the hint in its place now instead of at the timer's first tick.
  Timer1_Timer();
}

void Form1::Form_Unload() {
  AppSettings.SaveBesidePdf = Check1->isChecked();
  AppSettings.OpenFolderAfter = Check2->isChecked();
  // A relative folder is refused at every run: the one kept before stays instead.
  const QString destination = Text2->text().trimmed();
  if (destination.isEmpty() || !FullFolderPath(destination).isEmpty()) AppSettings.OutputFolder = destination;
  if (Option4->isChecked()) AppSettings.PageRangeMode = 0;
  if (Option5->isChecked()) AppSettings.PageRangeMode = 1;
  // Each box has its own try: when its number is refused the assignment never happens and the
  // setting keeps its old value, while the other box and SaveSettings still get their turn.
  for (auto [box, value] : {std::pair{Text1, &AppSettings.FirstPage}, std::pair{Text3, &AppSettings.LastPage}}) {
    try {
      *value = forms::RoundToInteger(LeadingNumber(box->text()));
    } catch (const forms::FormsError&) {
    }
  }
  if (Option1->isChecked()) AppSettings.OutputFormat = 0;
  if (Option2->isChecked()) AppSettings.OutputFormat = 1;
  if (Option3->isChecked()) AppSettings.OutputFormat = 2;
  if (Option6->isChecked()) AppSettings.ImageMode = 0;
  if (Option7->isChecked()) AppSettings.ImageMode = 1;
  SaveSettings();
}

// The flag makes a second close event harmless to the settings: they are taken from the controls
// and saved at the first one only.
void Form1::closeEvent(QCloseEvent* event) {
  if (!unloaded_) {
    unloaded_ = true;
    Form_Unload();
  }
  event->accept();
  if (about_) about_->close();
  forms::RequestEnd(0);
}

void Form1::TabStrip1_Click() {
  // The tab index counts from 0 and is -1 without a current tab, while the pages count from 1. The
  // second tab gives 1 + 1 = 2 and shows FR2; no tab gives 0 and changes nothing.
  const int index = TabStrip1->currentIndex() + 1;
  if (index < 1 || index > 3) return;
  FR1->setVisible(index == 1);
  FR2->setVisible(index == 2);
  FR3->setVisible(index == 3);
}

void Form1::Check1_Click() {
  const bool beside = Check1->isChecked();
  Picture1->setVisible(!beside);
  // Check2 and the folder row share one place, y = 4440 / 15 = 296. While the row is shown Check2
  // goes below it, to 296 + 49 = 345.
  Check2->move(Check2->x(), beside ? Px(4440) : Picture1->y() + Picture1->height());
}

void Form1::Option4_Click() {
  EnableTextBox(*Text1, false);
  EnableTextBox(*Text3, false);
}

void Form1::Option5_Click() {
  EnableTextBox(*Text1, true);
  EnableTextBox(*Text3, true);
}

void Form1::Command2_Click() {
  const QString folder = BrowseForFolder(this, PickerStartFolder(Text2->text()));
  // An empty answer keeps the folder already in the box.
  if (!folder.isEmpty()) Text2->setText(folder);
}

void Form1::LW2_DblClick() {
  if (LW2->topLevelItemCount() == 0) return;
  const QList<QTreeWidgetItem*> selected = LW2->selectedItems();
  if (selected.isEmpty()) return;
  // This is the whole path even when the list shows it shortened, since PathDelegate changes only
  // the text being drawn. Column 0 must therefore go on holding the full path.
  const QString path = selected.front()->text(0);
  if (IsPdfFile(path)) forms::AppShell().OpenFile(path);
}

void Form1::m_manual_Click() {
  const QString manual = forms::ProgramFolder() + QStringLiteral("/manual.chm");
  if (QFileInfo(manual).isFile()) {
    forms::AppShell().OpenFile(manual);
  } else {
    forms::AppDialogs().MessageBox(QStringLiteral("找不到帮助文件 manual.chm"), QString::fromLatin1(kProductName),
                                   forms::kIconInformation);
  }
}

void Form1::m_internet_Click() { forms::AppShell().OpenUrl(QString::fromLatin1(HomePageUrl)); }

void Form1::m_about_Click() {
  // One such window at a time: while about_ is set, asking again does nothing. This relies on
  // about_ reading as null once the window has deleted itself.
  if (about_) return;
  about_ = new Form6(*this);
  about_->setAttribute(Qt::WA_DeleteOnClose);
  connect(about_, &QDialog::finished, about_, &QObject::deleteLater);
}

// Goes through closeEvent, so quitting from the menu saves the settings just as closing the window
// does.
void Form1::m_quit_Click() { close(); }

// Returning true ends the event here; false passes it on to the widget it was meant for.
bool Form1::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases. A drag without
      // URLs is left to the widget, which lets plain text still be dragged into a line edit.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (!drag->mimeData()->hasUrls()) return false;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (!drop->mimeData()->hasUrls()) return false;
      drop->acceptProposedAction();
      AddDroppedFiles(drop->mimeData()->urls());
      return true;
    }
    case QEvent::FocusIn:
      if (auto* box = qobject_cast<QLineEdit*>(watched)) SelectAllOnFocus(box);
      return false;
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (watched == LW1->viewport()) {
        // The position is relative to the viewport, but LW1_MouseUp adds the list's own position
        // to it, so it is first mapped to the list; otherwise the header's height would be
        // missing.
        LW1_MouseUp(mouse->button(), LW1->viewport()->mapTo(LW1, mouse->position().toPoint()));
      } else if (watched == Label1 && mouse->button() == Qt::LeftButton) {
        m_source_Click();
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

}  // namespace folio
