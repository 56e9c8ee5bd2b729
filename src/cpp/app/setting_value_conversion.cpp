/*
 * Compares the type name with a fixed set of names, case-sensitively, and leaves the conversion
 * itself to QVariant.
 */
#include "setting_value_conversion.h"

#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QVariantList>

QVariant ConvertSettingValue(const QString &type, const QVariant &value) {
  // Without this test an absent key would read as false, 0 or an empty list, and QML could not
  // tell it from a stored value.
  if (!value.isValid()) return {};
  if (type == QLatin1String("bool")) return value.toBool();
  if (type == QLatin1String("double") || type == QLatin1String("real")) return value.toDouble();
  if (type == QLatin1String("int")) return value.toInt();
  if (type == QLatin1String("pointi")) return value.toPoint();
  if (type == QLatin1String("pointf")) return value.toPointF();
  if (type == QLatin1String("sizei")) return value.toSize();
  if (type == QLatin1String("sizef")) return value.toSizeF();
  if (type == QLatin1String("list")) return value.toList();
  return value;
}
