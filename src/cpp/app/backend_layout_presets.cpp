// Backend: the layout preset store. Where the beam component windows stand on
// the main window's canvas, one preset per name under "layout", and the lists
// of the loaded preset for the QML canvas to fetch.
//
// Threads: GUI thread. The settings lock guards the file and the loaded
// lists; it is released before any signal goes out.
#include <QDebug>
#include <QSettings>

#include "backend.h"
#include "preset_names.h"
#include "settings_groups.h"

namespace {
QString Root() { return QString::fromUtf8(Backend::kLayoutRoot); }
}  // namespace

QStringList Backend::GetAvailableLayoutPresetList() const {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  return settings_groups::Children(*settings_, Root());
}

void Backend::__ReadLoadedLayoutPreset() {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  loaded_layout_lists_ = ReadLayoutPreset(*settings_, Root(), loaded_layout_preset_);
  settings_->setValue(QString::fromUtf8(kLastLayoutPresetKey), loaded_layout_preset_);
  settings_->sync();
}

void Backend::LoadLayoutPreset(QString name) {
  if (!__CheckPresetName("LoadLayoutPreset", name)) return;
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    loaded_layout_lists_ = LayoutPresetLists();
    loaded_layout_preset_ = name;
  }
  __ReadLoadedLayoutPreset();
  emit layoutPresetLoaded(name);
}

void Backend::__WriteLayoutPreset(const QString &name, LayoutPresetLists lists) {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  loaded_layout_lists_ = std::move(lists);
  WriteLayoutPreset(*settings_, Root(), name, loaded_layout_lists_);
  settings_->sync();
}

void Backend::SaveLayoutPreset(QString name, QStringList window_names, QVariantList positions,
                               QVariantList sizes) {
  if (!__CheckPresetName("SaveLayoutPreset", name)) return;
  __WriteLayoutPreset(name, {std::move(window_names), std::move(positions), std::move(sizes)});
  emit layoutPresetSaved(name);
  emit availableLayoutPresetListChanged(GetAvailableLayoutPresetList());
}

void Backend::SaveLayoutPreset(QStringList window_names, QVariantList positions, QVariantList sizes) {
  // An empty name read from the file ("lastLayoutPreset") is refused like
  // any other: a save under it would empty the whole group.
  const QString name = GetLoadedLayoutPreset();
  if (!__CheckPresetName("SaveLayoutPreset", name)) return;
  __WriteLayoutPreset(name, {std::move(window_names), std::move(positions), std::move(sizes)});
  emit layoutPresetSaved(name);
}

QStringList Backend::GetLoadedLayoutPresetWindowNameList() {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  return loaded_layout_lists_.window_names;
}

QVariantList Backend::GetLoadedLayoutPresetPositionList() {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  return loaded_layout_lists_.positions;
}

QVariantList Backend::GetLoadedLayoutPresetSizeList() {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  return loaded_layout_lists_.sizes;
}

void Backend::RemoveLayoutPreset(QString name) {
  qInfo().noquote() << "Remove layout preset " + name;
  if (!__CheckPresetName("RemoveLayoutPreset", name)) return;
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    if (name == loaded_layout_preset_) return;
    settings_groups::Remove(*settings_, Root(), name);
    settings_->sync();
  }
  emit availableLayoutPresetListChanged(GetAvailableLayoutPresetList());
}

bool Backend::RenameLayoutPreset(QString before, QString after) {
  if (before.isEmpty() || after.isEmpty()) {
    qCritical() << "Cannot rename layout preset since name is empty.";
    return false;
  }
  if (!__CheckPresetName("RenameLayoutPreset", before) || !__CheckPresetName("RenameLayoutPreset", after)) {
    return false;
  }
  bool loaded_renamed = false;
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    const QStringList names = settings_groups::Children(*settings_, Root());
    if (!names.contains(before) || names.contains(after)) return false;
    // Every entry moves in order with every key it has.
    settings_groups::Move(*settings_, Root(), before, after);
    // The loaded preset keeps being the loaded one under its new name, so
    // the next save (the window's close) does not bring the old name back.
    if (loaded_layout_preset_ == before) {
      loaded_layout_preset_ = after;
      settings_->setValue(QString::fromUtf8(kLastLayoutPresetKey), after);
      loaded_renamed = true;
    }
    settings_->sync();
  }
  emit availableLayoutPresetListChanged(GetAvailableLayoutPresetList());
  if (loaded_renamed) emit layoutPresetLoaded(after);
  return true;
}
