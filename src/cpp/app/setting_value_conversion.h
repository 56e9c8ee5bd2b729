#pragma once
// The typed reading of a stored setting for QML: a type name picks the
// conversion. Used for the top-level values and a preset's "gui" values
// alike. Any thread; no locks.
#include <QString>
#include <QVariant>

// `value` converted by `type`: "bool", "double" and "real", "int", "pointi"
// (QPoint), "pointf" (QPointF), "sizei" (QSize), "sizef" (QSizeF), "list"
// (QVariantList); "string" and every other type name give the value as
// stored. An invalid value (an absent key) stays invalid: undefined in QML.
QVariant ConvertSettingValue(const QString &type, const QVariant &value);
