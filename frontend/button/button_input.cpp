// The button's input handlers: the forms runtime's notifications made from Qt's events, and what
// the control does with each before it raises its own event.
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cstdio>

#include "button/button.h"
#include "platform/forms_error.h"

namespace folio {

namespace {

// The bits add up, so left and middle held together give 1 | 4 = 5; buttons other than these three
// add nothing. A single button from a press converts to the same flags type as the held set from a
// move.
int16_t MouseButtonBits(Qt::MouseButtons buttons) {
  int16_t bits = 0;
  if (buttons & Qt::LeftButton) bits |= 1;
  if (buttons & Qt::RightButton) bits |= 2;
  if (buttons & Qt::MiddleButton) bits |= 4;
  return bits;
}

int16_t ShiftBits(Qt::KeyboardModifiers m) {
  int16_t bits = 0;
  if (m & Qt::ShiftModifier) bits |= 1;
  if (m & Qt::ControlModifier) bits |= 2;
  if (m & Qt::AltModifier) bits |= 4;
  return bits;
}

// The desktop's virtual-key code of a Qt key.
int16_t VirtualKey(int key) {
  // Qt's codes for these letters and digits equal their ASCII values, so they pass through
  // unchanged; F5 below becomes 0x70 + 4 = 0x74.
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return static_cast<int16_t>(key);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<int16_t>(0x70 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    // An unmapped key still raises KeyDown and KeyUp, with code 0.
    default: return 0;
  }
}

// A failure inside a handler ends that handler; Qt's event loop must not see the exception.
template <class F>
void Guarded(F&& f) {
  // Only FormsError is caught, and only the rest of f is skipped. Code after the Guarded call
  // still runs, so a failing MouseUp does not cancel the click that follows it.
  try {
    f();
  } catch (const forms::FormsError& e) {
    std::fprintf(stderr, "Button: run-time error %d: %s\n", static_cast<int>(e.Code()), e.what());
  }
}

// The arguments travel as lvalue references, so a handler that takes references can change the
// caller's variables; the drag code reads effect back this way. Temporaries do not bind, which is
// why callers pass named variables. An unset handler is skipped.
template <class F, class... A>
void Raise(const F& handler, A&... args) {
  if (handler) handler(args...);
}

}  // namespace

void Button::OnClick() {
  if (buttonType_ == ToggleButton) {
    // OnMouseUp has run by now: it cleared isPressed_, and its Paint set it again if the toggle
    // was on. So on gives value_ = !true = false, and off gives value_ = !false = true, which
    // Paint then draws pressed.
    value_ = !isPressed_;
    // A click that switches the toggle off must not leave it drawn pressed: its look would say "on".
    if (!value_) isPressed_ = false;
  }
  Paint();
  Raise(events.Click);
}

void Button::OnDblClick() {
  // The second press arrives only as a double click, so the pressed look is set here; the release
  // that follows clears it in OnMouseUp.
  isPressed_ = true;
  Paint();
  Raise(events.DblClick);
}

void Button::OnKeyDown(int16_t keyCode, int16_t shift) {
  if (keyCode == 32 || keyCode == 13) {
    isPressed_ = true;
    Paint();
  }
  Raise(events.KeyDown, keyCode, shift);
}

void Button::OnKeyPress(int16_t keyAscii) { Raise(events.KeyPress, keyAscii); }

void Button::OnKeyUp(int16_t keyCode, int16_t shift) {
  // The release of any key ends the pressed look. For a toggle that is on, Paint sets isPressed_
  // again, so it stays down.
  if (isPressed_) {
    isPressed_ = false;
    Paint();
  }
  Raise(events.KeyUp, keyCode, shift);
}

void Button::OnMouseDown(int16_t button, int16_t shift, float x, float y) {
  isPressed_ = true;
  Paint();
  Raise(events.MouseDown, button, shift, x, y);
}

void Button::OnMouseMove(int16_t button, int16_t shift, float x, float y) {
  if (!Container().AmbientUserMode()) return;
  // The hit test uses the cursor's present position, not x and y, which only go on to the event.
  // Both far edges count as inside.
  const QPoint p = mapFromGlobal(CursorGlobalPosition());
  const bool inside = p.x() >= 0 && p.x() <= ScaleWidth() && p.y() >= 0 && p.y() <= ScaleHeight();
  // Holding the capture while inside is what brings the move that leaves the control.
  if (inside) {
    SetCapture();
  } else {
    ReleaseCapture();
  }
  // An unset isHovering_ counts as outside, so the first move inside is a change. Painting only on
  // a change spares a full redraw per move. Dragging out with the button held drops the pressed
  // look, and coming back does not restore it.
  if (inside != isHovering_.value_or(false)) {
    isHovering_ = inside;
    isPressed_ = false;
    Paint();
  }
  Raise(events.MouseMove, button, shift, x, y);
}

void Button::OnMouseUp(int16_t button, int16_t shift, float x, float y) {
  SetCapture();
  isPressed_ = false;
  Paint();
  Raise(events.MouseUp, button, shift, x, y);
}

void Button::OleCompleteDrag(int32_t& effect) { Raise(events.OLECompleteDrag, effect); }
void Button::OleGiveFeedback(int32_t& effect, bool& defaultCursors) {
  Raise(events.OLEGiveFeedback, effect, defaultCursors);
}
void Button::OleSetData(QMimeData* data, int16_t& dataFormat) { Raise(events.OLESetData, data, dataFormat); }
void Button::OleStartDrag(QMimeData* data, int32_t& allowedEffects) {
  Raise(events.OLEStartDrag, data, allowedEffects);
}

void Button::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  // Stored before the handler runs, so an error raised there cannot lose the press. Other buttons
  // leave the flag alone.
  if (e->button() == Qt::LeftButton) leftPressInside_ = rect().contains(p);
  Guarded([&] {
    OnMouseDown(MouseButtonBits(e->button()), ShiftBits(e->modifiers()), static_cast<float>(e->position().x()),
                static_cast<float>(e->position().y()));
  });
}

void Button::mouseReleaseEvent(QMouseEvent* e) {
  // The runtime's click: the left button pressed and released inside the control.
  const bool click = e->button() == Qt::LeftButton && leftPressInside_ && rect().contains(e->position().toPoint());
  // Cleared after click is worked out but before any handler runs, so one press gives at most one
  // click.
  if (e->button() == Qt::LeftButton) leftPressInside_ = false;
  Guarded([&] {
    OnMouseUp(MouseButtonBits(e->button()), ShiftBits(e->modifiers()), static_cast<float>(e->position().x()),
              static_cast<float>(e->position().y()));
  });
  if (click) Guarded([&] { OnClick(); });
}

void Button::mouseDoubleClickEvent(QMouseEvent* e) {
  // Qt sends press, release, double click, release; the runtime sends no second press or click.
  leftPressInside_ = false;
  if (e->button() == Qt::LeftButton) Guarded([&] { OnDblClick(); });
}

void Button::mouseMoveEvent(QMouseEvent* e) {
  Guarded([&] {
    // A move has no button of its own, so the held set is passed: left and right together give 3.
    OnMouseMove(MouseButtonBits(e->buttons()), ShiftBits(e->modifiers()), static_cast<float>(e->position().x()),
                static_cast<float>(e->position().y()));
  });
}

void Button::keyPressEvent(QKeyEvent* e) {
  Guarded([&] { OnKeyDown(VirtualKey(e->key()), ShiftBits(e->modifiers())); });
  const QString text = e->text();
  // Only the first UTF-16 unit is reported, and keys without text, such as the arrows, raise no
  // KeyPress. Units above 0x7FFF turn negative in the cast.
  if (!text.isEmpty()) Guarded([&] { OnKeyPress(static_cast<int16_t>(text.at(0).unicode())); });
}

void Button::keyReleaseEvent(QKeyEvent* e) {
  if (e->isAutoRepeat()) return;  // the desktop repeats key-down only
  Guarded([&] { OnKeyUp(VirtualKey(e->key()), ShiftBits(e->modifiers())); });
}

void Button::focusInEvent(QFocusEvent*) {
  hasFocus_ = true;
  Guarded([&] { Paint(); });
}

void Button::focusOutEvent(QFocusEvent*) {
  hasFocus_ = false;
  Guarded([&] { Paint(); });
}

namespace {

template <class E>
void RaiseDragOver(const ButtonEvents& events, E* e, int16_t state) {
  // The mask keeps Qt's copy (1), move (2) and link (4) bits; copy and move offered together give
  // 3.
  int32_t effect = static_cast<int32_t>(e->possibleActions()) & 7;
  int16_t button = MouseButtonBits(e->buttons());
  int16_t shift = ShiftBits(e->modifiers());
  float x = static_cast<float>(e->position().x());
  float y = static_cast<float>(e->position().y());
  const QMimeData* data = e->mimeData();
  Raise(events.OLEDragOver, data, effect, button, shift, x, y, state);
  // A handler refuses the drag by setting effect to 0; without a handler the offered actions
  // stand.
  if (effect & 7) {
    e->setDropAction(static_cast<Qt::DropAction>(effect & 7));
    e->accept();
  } else {
    e->ignore();
  }
}

}  // namespace

void Button::dragEnterEvent(QDragEnterEvent* e) { RaiseDragOver(events, e, 0); }
void Button::dragMoveEvent(QDragMoveEvent* e) { RaiseDragOver(events, e, 2); }

void Button::dragLeaveEvent(QDragLeaveEvent*) {
  // Qt's leave event carries no position, buttons or data, so the handler gets zeros, null data
  // and state 1; enter is 0 and move is 2. What it writes to effect is dropped.
  int32_t effect = 0;
  int16_t button = 0, shift = 0, state = 1;
  float x = 0, y = 0;
  const QMimeData* data = nullptr;
  Raise(events.OLEDragOver, data, effect, button, shift, x, y, state);
}

void Button::dropEvent(QDropEvent* e) {
  int32_t effect = static_cast<int32_t>(e->possibleActions()) & 7;
  int16_t button = MouseButtonBits(e->buttons());
  int16_t shift = ShiftBits(e->modifiers());
  float x = static_cast<float>(e->position().x());
  float y = static_cast<float>(e->position().y());
  const QMimeData* data = e->mimeData();
  Raise(events.OLEDragDrop, data, effect, button, shift, x, y);
  // An effect of 0 becomes Qt::IgnoreAction, although the event itself is accepted.
  e->setDropAction(static_cast<Qt::DropAction>(effect & 7));
  e->accept();
}

}  // namespace folio
