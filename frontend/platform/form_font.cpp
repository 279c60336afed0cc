/*
 * Builds a QFont whose family list tries the common face first, then the design face.
 */
#include "platform/form_font.h"

namespace folio::forms {

QFont FormFont(const QString& designFace, double points, bool bold) {
  QFont font;
  font.setFamilies(QStringList{QString::fromLatin1(kFormFace), designFace});
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

}  // namespace folio::forms
