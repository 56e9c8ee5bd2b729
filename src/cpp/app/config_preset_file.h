#pragma once
// A configuration preset in "conf.ini": its keys under "config/<name>/" and
// their reading and writing on a QSettings object. No locks: Backend calls
// these with its settings lock held and applies the values after releasing it.
#include <QSettings>
#include <QString>
#include <QStringList>

#include "config_preset.h"

// Reads preset `name` (a checked preset name). An absent key gives the value
// of `defaults`; a number that does not convert or is not finite gives an
// empty value and its key (relative to the preset) goes into `unusable`.
// Flags convert as QVariant converts them.
config_preset::Values ReadConfigPreset(const QSettings &settings, const QString &root, const QString &name,
                                       const config_preset::Values &defaults,
                                       QStringList *unusable = nullptr);

// Writes every value that holds one into preset `name`: a camera without
// values (not connected) keeps the keys it has in the file.
void WriteConfigPreset(QSettings &settings, const QString &root, const QString &name,
                       const config_preset::Values &values);
