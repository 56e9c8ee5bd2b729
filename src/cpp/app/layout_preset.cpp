/*
 * Stores a preset as a QSettings array inside the group `root` and reads it back by index, so what
 * is written at index i returns at index i of the three lists. Groups and arrays are closed in
 * reverse order of opening, which returns the caller's QSettings to the group it was in.
 */
#include "layout_preset.h"

#include <QPointF>
#include <QSizeF>

namespace {
constexpr char kLabelName[] = "labelName";
constexpr char kPosition[] = "position";
constexpr char kSize[] = "size";
}  // namespace

bool LayoutPresetLists::operator==(const LayoutPresetLists &o) const {
  return window_names == o.window_names && positions == o.positions && sizes == o.sizes;
}

LayoutPresetLists ReadLayoutPreset(QSettings &settings, const QString &root, const QString &name) {
  LayoutPresetLists lists;
  settings.beginGroup(root);
  const int count = settings.beginReadArray(name);
  for (int i = 0; i < count; ++i) {
    settings.setArrayIndex(i);
    lists.window_names << settings.value(QLatin1String(kLabelName)).toString();
    lists.positions << QVariant(settings.value(QLatin1String(kPosition)).toPointF());
    lists.sizes << QVariant(settings.value(QLatin1String(kSize)).toSizeF());
  }
  settings.endArray();
  settings.endGroup();
  return lists;
}

void WriteLayoutPreset(QSettings &settings, const QString &root, const QString &name,
                       const LayoutPresetLists &lists) {
  settings.beginGroup(root);
  // Without this, a shorter preset would leave old entries behind: going from 5 windows to 3 would
  // keep the keys of the last two.
  settings.remove(name);
  const int count = lists.window_names.size();
  settings.beginWriteArray(name, count);
  for (int i = 0; i < count; ++i) {
    settings.setArrayIndex(i);
    settings.setValue(QLatin1String(kLabelName), lists.window_names.at(i));
    // The names set the count: with 3 names and 2 positions, index 2 gets no position key, and a
    // fourth position would be dropped.
    if (i < lists.positions.size())
      settings.setValue(QLatin1String(kPosition), lists.positions.at(i).toPointF());
    if (i < lists.sizes.size()) settings.setValue(QLatin1String(kSize), lists.sizes.at(i).toSizeF());
  }
  settings.endArray();
  settings.endGroup();
}
