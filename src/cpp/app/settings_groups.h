#pragma once
// The named groups under one root group of a QSettings object ("config" for
// the configuration presets, "layout" for the layout presets): listing,
// testing, removing and renaming. Each call leaves the object's current group
// as it found it. No locks: Backend calls these with its settings lock held.
#include <QSettings>
#include <QString>
#include <QStringList>

namespace settings_groups {

// The child groups of `root`, as QSettings lists them.
QStringList Children(QSettings &settings, const QString &root);
bool Contains(QSettings &settings, const QString &root, const QString &name);
void Remove(QSettings &settings, const QString &root, const QString &name);
// Moves every key of `root/before` to `root/after` (values and nesting kept)
// and removes `root/before`. The caller has checked that `before` exists and
// `after` does not.
void Move(QSettings &settings, const QString &root, const QString &before, const QString &after);

}  // namespace settings_groups
