/*
 * Turns the forms' twip measurements into pixel geometry, supplies their two fonts, and shows one
 * window centred over another.
 */
#include "form_layout.h"

#include <QWindow>

#include "platform/form_font.h"
#include "platform/rounding.h"
#include "platform/user_control.h"

namespace folio {

int Px(int twips) { return forms::RoundToLong(static_cast<double>(twips) / forms::kTwipsPerPixel); }

void Place(QWidget* widget, int left, int top, int width, int height) {
  widget->setGeometry(Px(left), Px(top), Px(width), Px(height));
}

QFont DefaultFormFont() { return forms::FormFont(QStringLiteral("MS Sans Serif"), 8); }
QFont BoldLabelFont() { return forms::FormFont(QStringLiteral("MS Sans Serif"), 9, true); }

void ShowOver(QWidget& window, QWidget& owner) {
  // Asking for the id creates the native window; until it exists windowHandle() is null and no
  // transient parent could be set.
  window.winId();
  if (QWindow* handle = window.windowHandle()) handle->setTransientParent(owner.window()->windowHandle());
  const QRect frame = owner.window()->frameGeometry();
  window.move(frame.center() - window.rect().center());
  window.show();
}

}  // namespace folio
