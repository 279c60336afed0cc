#pragma once
// The saved property set a container keeps for one control instance: named, typed values (numbers,
// text, Booleans, pictures as QImage, fonts as QFont). Keys match without regard to case; a value
// written equal to its default is left out, so a set holds only what differs from the defaults.
#include <QString>
#include <QVariant>
#include <map>
#include <vector>

namespace folio::forms {

class PropertyBag {
 public:
  // The stored value of `key`, or `defaultValue` when the set has no such key.
  QVariant Read(const QString& key, const QVariant& defaultValue) const;
  // Stores `value` under `key`, or removes the key when the value equals its default.
  void Write(const QString& key, const QVariant& value, const QVariant& defaultValue);

  bool Contains(const QString& key) const;
  // Stored keys in lower case, in the order they were first written.
  std::vector<QString> Keys() const;
  size_t Size() const { return values_.size(); }

  // Two property values are the same when they are of the same kind and equal; pictures compare by
  // their pixels, an empty picture equals only an empty one.
  static bool SameValue(const QVariant& a, const QVariant& b);

 private:
  std::map<QString, QVariant> values_;  // keyed by the lower-case name
  std::vector<QString> order_;
};

// Conversions of a stored value to the property's type. Text that is no number, an object where a
// number or text is expected, or a number where an object is expected is the runtime's type-mismatch
// error; a number out of range is its overflow error. An empty value converts to 0, False or "".
int32_t VariantToLong(const QVariant& v);
uint32_t VariantToColor(const QVariant& v);  // a Long, or an unsigned 32-bit value as colours are written
int16_t VariantToInteger(const QVariant& v);
bool VariantToBoolean(const QVariant& v);
QString VariantToText(const QVariant& v);
QImage VariantToPicture(const QVariant& v);  // a null image for none
QFont VariantToFont(const QVariant& v);

}  // namespace folio::forms
