/*
 * Drives a Button with hand-made mouse, key and drag events and checks which callbacks it raises,
 * in what order, and what press, hover and capture state it is left in. The tests mostly work on a
 * ButtonRig, whose cursor position is set separately from the mouse events and whose container
 * counts repaints and can switch to design mode. Events go through sendEvent or QTest and are
 * handled before the call returns, so the expectations can follow at once. The last test builds a
 * real window instead, because it needs a second control competing for the mouse.
 */
#include <QApplication>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "button/button.h"
#include "button_test_support.h"

using folio::Button;
using folio::testing::ButtonRig;

namespace {

// Records the button's events in order, with the press state each one saw.
struct EventLog {
  // The callbacks hold this and a reference to the button, so the log must stay where it was built
  // for as long as the button can raise events.
  explicit EventLog(Button& b) {
    b.events.Click = [this] { log.push_back("Click"); };
    b.events.DblClick = [this] { log.push_back("DblClick"); };
    b.events.MouseDown = [this](int16_t& btn, int16_t&, float&, float&) { log.push_back("MouseDown " + std::to_string(btn)); };
    b.events.MouseUp = [this](int16_t& btn, int16_t&, float&, float&) { log.push_back("MouseUp " + std::to_string(btn)); };
    b.events.MouseMove = [this](int16_t&, int16_t&, float&, float&) { log.push_back("MouseMove"); };
    // IsPressed is read inside the callback, so the entry shows whether the press state had
    // already changed when the event was raised. Reading it after the key call would show only the
    // final state.
    b.events.KeyDown = [this, &b](int16_t& k, int16_t&) {
      log.push_back("KeyDown " + std::to_string(k) + (b.IsPressed() ? " pressed" : ""));
    };
    b.events.KeyPress = [this, &b](int16_t& k) {
      log.push_back("KeyPress " + std::to_string(k) + (b.IsPressed() ? " pressed" : ""));
    };
    b.events.KeyUp = [this, &b](int16_t& k, int16_t&) {
      log.push_back("KeyUp " + std::to_string(k) + (b.IsPressed() ? " pressed" : ""));
    };
  }
  std::vector<std::string> log;
};

// Builds the event as Qt would: a release names its button but no longer lists it as held, and a
// move names none. A move sent here therefore never looks like a drag, even after a press.
void SendMouse(QWidget& w, QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton) {
  const Qt::MouseButtons held = (type == QEvent::MouseButtonRelease || type == QEvent::MouseMove) ? Qt::NoButton : button;
  QMouseEvent e(type, QPointF(p), w.mapToGlobal(QPointF(p)), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}

// A move notification with the cursor (as the button reads it) at client point p.
void MoveTo(ButtonRig& rig, QPoint p) {
  // The cursor has to be placed first, since the handler runs inside SendMouse and reads the
  // cursor while deciding about hover.
  rig.CursorAt(p.x(), p.y());
  SendMouse(rig.button, QEvent::MouseMove, p);
}

}  // namespace

TEST(ButtonInput, ClickRaisesDownUpClickOnce) {
  ButtonRig rig;
  EventLog events(rig.button);
  SendMouse(rig.button, QEvent::MouseButtonPress, {10, 10});
  EXPECT_TRUE(rig.button.IsPressed());
  SendMouse(rig.button, QEvent::MouseButtonRelease, {10, 10});
  EXPECT_FALSE(rig.button.IsPressed());
  EXPECT_EQ(events.log, (std::vector<std::string>{"MouseDown 1", "MouseUp 1", "Click"}));
}

TEST(ButtonInput, OnlyALeftPressAndReleaseInsideIsAClick) {
  ButtonRig rig;
  EventLog events(rig.button);
  SendMouse(rig.button, QEvent::MouseButtonPress, {10, 10}, Qt::RightButton);
  SendMouse(rig.button, QEvent::MouseButtonRelease, {10, 10}, Qt::RightButton);
  SendMouse(rig.button, QEvent::MouseButtonPress, {10, 10});
  SendMouse(rig.button, QEvent::MouseButtonRelease, {200, 10});  // released outside
  // The release at x = 200 still raises MouseUp for the press that began inside; only the Click is
  // missing. The right button, reported as 2, gives its down and up without a Click even inside.
  EXPECT_EQ(events.log, (std::vector<std::string>{"MouseDown 2", "MouseUp 2", "MouseDown 1", "MouseUp 1"}));
}

TEST(ButtonInput, DoubleClickHasNoSecondDownOrClick) {
  ButtonRig rig;
  EventLog events(rig.button);
  SendMouse(rig.button, QEvent::MouseButtonPress, {10, 10});
  SendMouse(rig.button, QEvent::MouseButtonRelease, {10, 10});
  // The double-click event stands in for the second press, as in Qt's own sequence. It sets the
  // press state but raises DblClick instead of MouseDown, and the release after it gives MouseUp
  // alone.
  SendMouse(rig.button, QEvent::MouseButtonDblClick, {10, 10});
  EXPECT_TRUE(rig.button.IsPressed());
  SendMouse(rig.button, QEvent::MouseButtonRelease, {10, 10});
  EXPECT_EQ(events.log, (std::vector<std::string>{"MouseDown 1", "MouseUp 1", "Click", "DblClick", "MouseUp 1"}));
}

TEST(ButtonInput, SpaceDrawsPressedBetweenDownAndUpAndNeverClicks) {
  ButtonRig rig;
  EventLog events(rig.button);
  QTest::keyClick(&rig.button, Qt::Key_Space);
  // KeyUp is logged without "pressed", so the press state is cleared before that callback runs,
  // while KeyDown and KeyPress already see it set.
  EXPECT_EQ(events.log, (std::vector<std::string>{"KeyDown 32 pressed", "KeyPress 32 pressed", "KeyUp 32"}));
  events.log.clear();
  // Another key released while the button is held pressed ends the press too.
  SendMouse(rig.button, QEvent::MouseButtonPress, {5, 5});
  QTest::keyRelease(&rig.button, Qt::Key_A);
  EXPECT_FALSE(rig.button.IsPressed());
  // Enter presses like Space; auto-repeated releases are dropped.
  QTest::keyPress(&rig.button, Qt::Key_Return);
  EXPECT_TRUE(rig.button.IsPressed());
  // The final true marks the release as auto-repeat, as sent while a key is held down. The button
  // must stay pressed through it.
  QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(&rig.button, &repeat);
  EXPECT_TRUE(rig.button.IsPressed());
}

TEST(ButtonInput, HoverInOutOutRepaintsOnlyOnChange) {
  ButtonRig rig;
  Button& b = rig.button;
  EventLog events(b);
  b.show();
  // Showing the button may paint it, so the count starts again here and covers only what the moves
  // cause.
  rig.container.paints = 0;
  MoveTo(rig, {200, 5});  // outside while IsHovering is still empty: no change
  EXPECT_FALSE(b.IsHovering().has_value());
  EXPECT_EQ(rig.container.paints, 0);
  MoveTo(rig, {10, 10});
  EXPECT_EQ(b.IsHovering(), std::optional<bool>(true));
  EXPECT_TRUE(b.HasCapture());
  EXPECT_EQ(rig.container.paints, 1);
  SendMouse(b, QEvent::MouseButtonPress, {10, 10});
  EXPECT_TRUE(b.IsPressed());
  // Leaving takes a single move to undo three things: the hover, the press and the capture.
  MoveTo(rig, {b.width() + 5, 10});
  EXPECT_EQ(b.IsHovering(), std::optional<bool>(false));
  EXPECT_FALSE(b.IsPressed());  // a hover change ends the press
  EXPECT_FALSE(b.HasCapture());
  const int paints = rig.container.paints;
  MoveTo(rig, {b.width() + 9, 12});
  EXPECT_EQ(rig.container.paints, paints);
  // Four moves were sent, two of them without a hover change. MouseMove is raised for those too,
  // so only the repaint depends on the change.
  EXPECT_EQ(std::count(events.log.begin(), events.log.end(), "MouseMove"), 4);
  b.hide();
}

TEST(ButtonInput, TheRightAndBottomEdgesCountAsInside) {
  ButtonRig rig;
  Button& b = rig.button;
  b.show();
  MoveTo(rig, {3, 3});
  const int paints = rig.container.paints;
  // The bounds are inclusive, unlike QRect::contains on the widget's rect: for a width of 80, x =
  // 80 is still inside and x = 81 is the first position outside.
  MoveTo(rig, {b.width(), b.height()});
  EXPECT_EQ(b.IsHovering(), std::optional<bool>(true));
  EXPECT_EQ(rig.container.paints, paints);
  MoveTo(rig, {b.width() + 1, 3});
  EXPECT_EQ(b.IsHovering(), std::optional<bool>(false));
  b.hide();
}

TEST(ButtonInput, DesignModeTracksNothing) {
  ButtonRig rig;
  EventLog events(rig.button);
  // With user mode off, a move inside neither sets the hover nor raises MouseMove.
  rig.container.userMode = false;
  MoveTo(rig, {10, 10});
  EXPECT_FALSE(rig.button.IsHovering().has_value());
  EXPECT_TRUE(events.log.empty());
}

TEST(ButtonInput, ToggleCycle) {
  ButtonRig rig;
  Button& b = rig.button;
  b.SetButtonType(folio::ToggleButton);
  struct Step {
    bool value;
    bool pressed;
  } expected[] = {{true, true}, {false, false}, {true, true}, {false, false}};
  // Each full click flips the value, starting from off, and the pressed look follows the value
  // after the release.
  for (const Step& s : expected) {
    SendMouse(b, QEvent::MouseButtonPress, {10, 10});
    SendMouse(b, QEvent::MouseButtonRelease, {10, 10});
    EXPECT_EQ(b.Value(), s.value);
    // A toggle switched off is drawn raised at once, not pressed until the cursor leaves.
    EXPECT_EQ(b.IsPressed(), s.pressed);
  }
}

TEST(ButtonInput, DragOverEffectChangedByTheHandlerReachesTheSource) {
  ButtonRig rig;
  rig.button.setAcceptDrops(true);  // the control itself never takes drops; a container may allow them
  // Starts at a value no check expects, so the 0 seen after the enter event proves that the
  // handler ran for it.
  int16_t seenState = -1;
  rig.button.events.OLEDragOver = [&](const QMimeData*, int32_t& effect, int16_t&, int16_t&, float&, float&,
                                      int16_t& state) {
    seenState = state;
    effect = 1;  // copy only
  };
  QMimeData data;
  // Qt hands moves only to the widget that accepted the drag's entry.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&rig.button, &enter);
  EXPECT_EQ(seenState, 0);
  QDragMoveEvent e(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  // The source proposes a move, so the copy action found afterwards can only come from the effect
  // the handler wrote.
  e.setDropAction(Qt::MoveAction);
  QApplication::sendEvent(&rig.button, &e);
  EXPECT_EQ(seenState, 2);
  EXPECT_EQ(e.dropAction(), Qt::CopyAction);
  EXPECT_TRUE(e.isAccepted());
}

// A button that holds the mouse capture and is then disabled (a click that starts a run disables
// it) must not swallow the click meant for another control of the window.
TEST(ButtonInput, ADisabledButtonLetsGoOfTheCapture) {
  for (bool hideInstead : {false, true}) {
    // The layout makes both controls children of the window, which then deletes them.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new Button;
    auto* stop = new QPushButton("Stop");
    layout->addWidget(button);
    layout->addWidget(stop);
    folio::testing::RecordingContainer container;
    auto cursor = std::make_shared<folio::testing::FakeCursor>();
    button->SetContainer(&container);
    button->SetCursorSource(cursor);
    button->InitProperties();
    window.show();
    // The wait ends at the exposure; its limit only has to outlast a busy machine.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    // The global position is taken once the window is exposed, when its place on the screen is
    // settled.
    cursor->position = button->mapToGlobal(QPoint(5, 5));
    SendMouse(*button, QEvent::MouseMove, {5, 5});
    // Without the capture the rest would pass without testing anything, so the test stops here if
    // hovering did not take it.
    ASSERT_TRUE(button->HasCapture());
    if (hideInstead) {
      button->hide();
    } else {
      button->SetEnabled(false);
    }
    EXPECT_FALSE(button->HasCapture());
    int stops = 0;
    QObject::connect(stop, &QPushButton::clicked, [&] { ++stops; });
    const QPoint at = stop->mapTo(&window, stop->rect().center());
    // The click goes to the native window, not to the stop widget, so Qt picks the receiver and a
    // mouse grab still held would divert it. Sent straight to the widget, it would arrive in
    // either case.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(stops, 1) << (hideInstead ? "hidden" : "disabled");
  }
}
