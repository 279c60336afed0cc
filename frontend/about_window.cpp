/*
 * Builds a small dialog in code, shows it over its owner window and keeps that owner disabled
 * until the dialog finishes. The constructor does all the work in order: header band, labels, link
 * behaviour, button, version text, then disabling the owner and showing. Mouse events on the
 * labels are passed on through std::function slots, which recolour the two links and open them.
 * The pressed colour is taken back on release, on mouse moves seen by the dialog or the plain
 * labels, and when the dialog stops being the active window.
 */
#include "about_window.h"

#include <QMouseEvent>

#include "app_info.h"
#include "form_layout.h"
#include "platform/form_font.h"
#include "platform/ole_color.h"
#include "platform/services.h"

namespace folio {

namespace {

// Both colours are in blue-green-red byte order, so 0xFF0000 is pure blue and 0xC0 a dark red.
// Colour() turns them into Qt's order.
constexpr uint32_t kLinkBlue = 0xFF0000;
constexpr uint32_t kLinkPressed = 0xC0;

QColor Colour(forms::OleColor c) { return QColor(forms::ColorRefToRgb(forms::ResolveOleColor(c))); }

void SetBackground(QWidget* w, forms::OleColor c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, Colour(c));
  w->setPalette(p);
  // Without this a plain child widget such as Picture1 would not paint its palette's Window
  // colour.
  w->setAutoFillBackground(true);
}

}  // namespace

void EventLabel::mousePressEvent(QMouseEvent* event) {
  if (MouseDown) MouseDown();
  QLabel::mousePressEvent(event);
}

void EventLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (MouseUp) MouseUp();
  // Qt sends the release to the label that got the press, even when the pointer has left it. The
  // rectangle test lets the user cancel a click by dragging off. MouseUp has run by then, so the
  // link is blue again before Click opens anything.
  if (Click && rect().contains(event->position().toPoint())) Click();
  QLabel::mouseReleaseEvent(event);
}

void EventLabel::mouseMoveEvent(QMouseEvent* event) {
  if (MouseMove) MouseMove();
  QLabel::mouseMoveEvent(event);
}

Form6::Form6(QWidget& owner)
    : QDialog(nullptr, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      owner_(owner) {
  setWindowTitle(QStringLiteral("关于 ") + QString::fromLatin1(kProductName));
  setFixedSize(Px(6855), Px(3480));
  setFont(DefaultFormFont());
  SetBackground(this, 0x8000000E);
  setMouseTracking(true);

  Picture1 = new QWidget(this);
  // The band starts left of and above the dialog, and its children are placed relative to it.
  // Label8 at 1800, 240 therefore appears at 1800 - 1680 = 120 and 240 - 120 = 120, in line with
  // the labels below.
  Place(Picture1, -1680, -120, 12855, 1335);
  SetBackground(Picture1, 0x8000000D);
  Label8 = new QLabel(QString::fromLatin1(kProductName), Picture1);
  Place(Label8, 1800, 240, 4695, 615);
  Label8->setFont(forms::FormFont(QStringLiteral("MS Sans Serif"), 13.5, true));
  Label8->setStyleSheet(QStringLiteral("color: #ffffff"));
  Label1 = new QLabel(QStringLiteral("version X.X"), Picture1);
  Place(Label1, 6120, 120, 2295, 255);
  Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label1->setFont(forms::FormFont(QStringLiteral("Tahoma"), 9, true));

  auto label = [this](const QString& text, int l, int t, int w, int h) {
    auto* made = new EventLabel(text, this);
    Place(made, l, t, w, h);
    // Without tracking, Qt reports moves only while a button is held down.
    made->setMouseTracking(true);
    return made;
  };
  Label3 = label(QStringLiteral("版权所有 © Folioverter 的作者。保留所有权利。"), 120, 1320, 5895, 255);
  Label5 = label(QStringLiteral("技术支持:"), 120, 1920, 4695, 255);
  Label7 = label(QStringLiteral("网站主页:"), 120, 2280, 4575, 255);
  Label4 = label(QString::fromLatin1(SupportMailAddress), 5040, 1920, 1695, 195);
  Label6 = label(QString::fromLatin1(HomePageHost), 5325, 2280, 1410, 195);
  for (EventLabel* link : {Label4, Label6}) {
    QFont font = forms::FormFont(QStringLiteral("MS Sans Serif"), 9);
    font.setUnderline(true);
    link->setFont(font);
    link->setCursor(Qt::PointingHandCursor);
    // Right-aligned labels that size themselves grow to the left.
    const int right = link->geometry().right();
    link->adjustSize();
    // QRect::right() is left + width - 1, hence the + 1. A label at x 100, 50 wide, has right 149;
    // shrunk to 30 it moves to 120 and still ends at 149.
    link->move(right - link->width() + 1, link->y());
    SetLinkColour(link, kLinkBlue);
    link->MouseDown = [this, link] { SetLinkColour(link, kLinkPressed); };
    link->MouseUp = [this, link] { SetLinkColour(link, kLinkBlue); };
  }
  Label4->Click = [this] { Label4_Click(); };
  Label6->Click = [this] { Label6_Click(); };
  for (EventLabel* plain : {Label3, Label5, Label7}) plain->MouseMove = [this] { LinksBlue(); };

  Command1 = new QPushButton(QStringLiteral("是"), this);
  Place(Command1, 5640, 2880, 1100, 350);
  Command1->setDefault(true);
  connect(Command1, &QPushButton::clicked, this, &QDialog::accept);
  // The button, Escape and the title bar's close button all end in finished, so this one
  // connection gives the owner back.
  connect(this, &QDialog::finished, this, [this] { Form_Unload(); });

  Form_Load();
  // The dialog has no Qt parent, so disabling the owner does not disable it too. The owner is held
  // by reference and must outlive the dialog.
  owner_.setEnabled(false);
  ShowOver(*this, owner_);
}

void Form6::Form_Load() { Label1->setText(VersionLine(ProgramVersion())); }

void Form6::Form_Unload() {
  // Enabling comes first because a disabled widget refuses focus.
  owner_.setEnabled(true);
  owner_.activateWindow();
  owner_.setFocus();
}

// The address opened is the label's own text, so changing a caption also changes its target.
void Form6::Label4_Click() { forms::AppShell().OpenUrl(QStringLiteral("mailto:") + Label4->text()); }
void Form6::Label6_Click() { forms::AppShell().OpenUrl(QStringLiteral("http://") + Label6->text()); }

void Form6::mouseMoveEvent(QMouseEvent* event) {
  LinksBlue();
  QDialog::mouseMoveEvent(event);
}

void Form6::changeEvent(QEvent* event) {
  // The event comes for gaining and losing activation alike; only the loss resets the links.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) LinksBlue();
  QDialog::changeEvent(event);
}

void Form6::SetLinkColour(QLabel* link, uint32_t colour) {
  QPalette p = link->palette();
  p.setColor(QPalette::WindowText, Colour(colour));
  link->setPalette(p);
}

void Form6::LinksBlue() {
  SetLinkColour(Label4, kLinkBlue);
  SetLinkColour(Label6, kLinkBlue);
}

}  // namespace folio
