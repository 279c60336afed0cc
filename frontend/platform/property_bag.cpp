/*
 * Keeps property values in a map under lower-case keys, with a separate list for the order of
 * first writing; Write changes both together so that they hold the same keys. SameValue decides
 * whether a value differs enough from its default to be stored. The conversions turn a stored
 * variant into a concrete type, the integer ones through ToNumber and a rounding step, and throw
 * FormsError when the kind does not fit.
 */
#include "platform/property_bag.h"

#include <QFont>
#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "platform/forms_error.h"
#include "platform/rounding.h"

namespace folio::forms {

namespace {

[[noreturn]] void ThrowTypeMismatch() { throw FormsError(FormsErrorCode::TypeMismatch, "Type mismatch"); }

bool IsImage(const QVariant& v) {
  return v.typeId() == QMetaType::QImage || v.typeId() == QMetaType::QPixmap;
}

// Bool is not listed, so ToNumber can map True to -1 and SameValue keeps True distinct from the
// number -1.
bool IsNumeric(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Char: case QMetaType::UChar:
      return true;
    default:
      return false;
  }
}

// A number as a double: numbers, Booleans (True = -1) and text that is wholly a number.
double ToNumber(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return 0.0;
  if (v.typeId() == QMetaType::Bool) return v.toBool() ? -1.0 : 0.0;
  if (IsNumeric(v)) return v.toDouble();
  if (v.typeId() == QMetaType::QString) {
    // " 12.5 " gives 12.5 and "TRUE" gives -1, while "12abc" falls through to the type mismatch.
    const QString t = v.toString().trimmed();
    bool ok = false;
    const double d = t.toDouble(&ok);  // C locale: the stored form is locale-free
    if (ok) return d;
    if (t.compare("True", Qt::CaseInsensitive) == 0) return -1.0;
    if (t.compare("False", Qt::CaseInsensitive) == 0) return 0.0;
  }
  ThrowTypeMismatch();
}

}  // namespace

QVariant PropertyBag::Read(const QString& key, const QVariant& defaultValue) const {
  auto it = values_.find(key.toLower());
  return it == values_.end() ? defaultValue : it->second;
}

void PropertyBag::Write(const QString& key, const QVariant& value, const QVariant& defaultValue) {
  const QString k = key.toLower();
  if (SameValue(value, defaultValue)) {
    // The list is searched only when the map held the key, so the find always succeeds. A key
    // removed here and written again later goes to the end of the order.
    if (values_.erase(k) != 0) order_.erase(std::find(order_.begin(), order_.end(), k));
    return;
  }
  // Must come before the assignment below, which inserts the key and would hide that it is new.
  // Overwriting keeps the key's old position.
  if (values_.find(k) == values_.end()) order_.push_back(k);
  values_[k] = value;
}

bool PropertyBag::Contains(const QString& key) const { return values_.count(key.toLower()) != 0; }

std::vector<QString> PropertyBag::Keys() const { return order_; }

bool PropertyBag::SameValue(const QVariant& a, const QVariant& b) {
  // An invalid variant and a null picture both count as empty and so equal each other. IsImage is
  // tested first because VariantToPicture throws on other kinds.
  const bool aEmpty = !a.isValid() || (IsImage(a) && VariantToPicture(a).isNull());
  const bool bEmpty = !b.isValid() || (IsImage(b) && VariantToPicture(b).isNull());
  if (aEmpty || bEmpty) return aEmpty == bEmpty;
  if (IsImage(a) || IsImage(b)) {
    if (!IsImage(a) || !IsImage(b)) return false;
    return VariantToPicture(a) == VariantToPicture(b);
  }
  if (a.typeId() == QMetaType::QFont || b.typeId() == QMetaType::QFont) {
    return a.typeId() == b.typeId() && a.value<QFont>() == b.value<QFont>();
  }
  // Numbers compare by value across types, so an Int 1 equals a Double 1.0; the type check below
  // would tell them apart.
  if (IsNumeric(a) && IsNumeric(b)) return a.toDouble() == b.toDouble();
  return a.typeId() == b.typeId() && a == b;
}

// Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4.
int32_t VariantToLong(const QVariant& v) { return RoundToLong(ToNumber(v)); }

uint32_t VariantToColor(const QVariant& v) {
  const double d = ToNumber(v);
  // Takes the upper half of the unsigned range, which RoundToLong would reject as overflow:
  // 2147483663 stays 0x8000000F. The same colour stored as the negative Long -2147483633 goes
  // through the line below and wraps to the same bits.
  if (d >= 2147483647.5 && d < 4294967295.5) return static_cast<uint32_t>(std::nearbyint(d));
  return static_cast<uint32_t>(RoundToLong(d));
}

int16_t VariantToInteger(const QVariant& v) { return RoundToInteger(ToNumber(v)); }

bool VariantToBoolean(const QVariant& v) {
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  // No rounding happens first, so 0.4 is True.
  return ToNumber(v) != 0.0;
}

QString VariantToText(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return QString();
  if (v.typeId() == QMetaType::QString) return v.toString();
  if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  if (IsNumeric(v)) return v.toString();
  ThrowTypeMismatch();
}

QImage VariantToPicture(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return QImage();
  if (v.typeId() == QMetaType::QImage) return v.value<QImage>();
  if (v.typeId() == QMetaType::QPixmap) return v.value<QPixmap>().toImage();
  ThrowTypeMismatch();
}

QFont VariantToFont(const QVariant& v) {
  // There is no empty case here: an invalid variant throws the type mismatch too.
  if (v.typeId() == QMetaType::QFont) return v.value<QFont>();
  ThrowTypeMismatch();
}

}  // namespace folio::forms
