#pragma once
// Fonts of the forms. The windows were laid out with Windows faces ("MS Sans Serif", "Tahoma");
// here one face that covers the program's Chinese texts stands in for each of them.
#include <QFont>
#include <QString>
#include <QStringList>

namespace folio::forms {

inline constexpr const char* kFormFace = "Noto Sans CJK SC";

// The stand-in for `designFace` at `points`; the design face's name is kept as the family's
// fallback so that a machine without the stand-in still shows something close.
QFont FormFont(const QString& designFace, double points, bool bold = false);

}  // namespace folio::forms
