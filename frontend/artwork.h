#pragma once
// The program's pictures, drawn by its own code: the main window's banner, the list icons and the
// start buttons' picture.
#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace folio {

// 164 × 500: a PDF page, an arrow down, and a word-processor page over a globe.
QPixmap BannerPicture();
// 16 × 16: a page with a red "PDF" band.
QIcon PdfIcon();
// 16 × 16 result icons: 1 in progress (green arrow), 2 failed (red disc, "!"), 3 done (green disc,
// tick), 4 cut short (amber disc, a page half filled).
QIcon ResultIcon(int index);
// 24 × 24: the start buttons' picture, a page turning into another.
QImage StartButtonPicture();
// The window icon.
QIcon ProgramIcon();

}  // namespace folio
