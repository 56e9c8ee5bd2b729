/*
 * Works on groups by relative paths such as "config/a", so the caller's current group must be the
 * one that holds `root`. A group exists in QSettings only through its keys, which is why a rename
 * has to copy each key.
 */
#include "settings_groups.h"

#include <utility>
#include <vector>

namespace settings_groups {

namespace {
QString Path(const QString &root, const QString &name) { return root + QLatin1Char('/') + name; }
}  // namespace

QStringList Children(QSettings &settings, const QString &root) {
  settings.beginGroup(root);
  const QStringList children = settings.childGroups();
  settings.endGroup();
  return children;
}

bool Contains(QSettings &settings, const QString &root, const QString &name) {
  return Children(settings, root).contains(name);
}

void Remove(QSettings &settings, const QString &root, const QString &name) {
  settings.remove(Path(root, name));
}

void Move(QSettings &settings, const QString &root, const QString &before, const QString &after) {
  const QString from = Path(root, before);
  const QString to = Path(root, after);
  settings.beginGroup(from);
  // Includes keys of nested groups, relative to `from`: "gui/x" under "config/a" ends up as
  // "config/b/gui/x".
  const QStringList keys = settings.allKeys();
  settings.endGroup();
  std::vector<std::pair<QString, QVariant>> entries;
  for (const QString &key : keys) entries.emplace_back(key, settings.value(from + QLatin1Char('/') + key));
  // By now the values are held in `entries`, so removing the old group loses nothing.
  settings.remove(from);
  for (const auto &entry : entries) settings.setValue(to + QLatin1Char('/') + entry.first, entry.second);
}

}  // namespace settings_groups
