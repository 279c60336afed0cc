#pragma once
// Colours as the control stores them: 0x00BBGGRR for an RGB colour, 0x800000nn for system colour nn.
// A fixed table stands in for the desktop's current system colours, so that every run (and every
// test) draws the same pixels.
#include <QRgb>
#include <cstdint>

namespace folio::forms {

using OleColor = uint32_t;  // as stored: RGB or system-colour reference
using ColorRef = uint32_t;  // 0x00BBGGRR, what the drawing calls take and return

constexpr OleColor kSystemColorFlag = 0x80000000u;
constexpr int kSystemColorCount = 31;  // indices 0 to 30
constexpr ColorRef kInvalidColor = 0xFFFFFFFFu;

// The system colour of index 0..30 as 0x00BBGGRR.
ColorRef SystemColor(int index);

// Resolves a stored colour to RGB. Returns false (and leaves `out` alone) for a system index
// outside the table or a high byte that names neither form.
bool TranslateOleColor(OleColor color, ColorRef& out);

// The colour a pen or brush gets: the translation, or the value unchanged when it fails, with the
// high byte dropped as the device does.
ColorRef ResolveOleColor(OleColor color);

// 0x00BBGGRR <-> Qt's 0xAARRGGBB (opaque).
inline QRgb ColorRefToRgb(ColorRef c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
inline ColorRef RgbToColorRef(QRgb c) {
  return static_cast<ColorRef>(qRed(c)) | (static_cast<ColorRef>(qGreen(c)) << 8) |
         (static_cast<ColorRef>(qBlue(c)) << 16);
}

}  // namespace folio::forms
