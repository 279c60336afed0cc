#pragma once
// Placing the forms' controls: positions are kept in twips as the windows were designed, 15 to a
// pixel.
#include <QFont>
#include <QWidget>

namespace folio {

// Twips to pixels, to the nearest pixel.
int Px(int twips);
// Sets the widget's geometry from twips: left, top, width, height.
void Place(QWidget* widget, int left, int top, int width, int height);
// The windows' default font, and the bold one their headings use.
QFont DefaultFormFont();
QFont BoldLabelFont();
// Gives `window` `owner` as its transient parent, centres it over the owner and shows it.
void ShowOver(QWidget& window, QWidget& owner);

}  // namespace folio
