#pragma once
// A layout preset in "conf.ini": one QSettings array per preset inside the
// group "layout", one entry per window with its "labelName", its "position"
// (QPointF) and its "size" (QSizeF), both relative to the canvas. No locks:
// Backend calls these with its settings lock held.
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The three lists of one layout, index for index the same window.
struct LayoutPresetLists {
  QStringList window_names;
  QVariantList positions;  // QPointF
  QVariantList sizes;      // QSizeF

  bool operator==(const LayoutPresetLists &other) const;
};

// The entries of preset `name` (a checked preset name) in order; a preset
// that does not exist gives empty lists. An entry without a position or a
// size reads as QPointF() or QSizeF() there, so the lists stay aligned.
LayoutPresetLists ReadLayoutPreset(QSettings &settings, const QString &root, const QString &name);

// Replaces preset `name` by one entry per window name: "labelName", then
// "position" and "size" converted to QPointF and QSizeF; an entry that has no
// position or size in a shorter list is written without that key. The array
// records its count even when it is 0, so an empty preset is still listed.
void WriteLayoutPreset(QSettings &settings, const QString &root, const QString &name,
                       const LayoutPresetLists &lists);
