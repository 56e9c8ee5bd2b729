// Backend: configuration presets. Applying the loaded preset, saving the live
// values, the preset list, removal and rename, the views' "gui" keys, the two
// resets and the automatic save of the loaded preset.
//
// Threads: the slots run on the GUI thread, on the busy-work thread (the
// start-up job applies) and on remote workers. Locks: the presets lock keeps
// each apply, save, rename and reset whole; inside it the settings lock is
// held only to read or write the file, and released before a value reaches a
// live object, so receivers of the change signals may read any setting.
#include <QDebug>
#include <QJSValue>
#include <QSettings>
#include <cmath>

#include "backend.h"
#include "beam_image_profiler.h"
#include "clock.h"
#include "config_preset_file.h"
#include "lucid_camera.h"
#include "mount_controller.h"
#include "preset_names.h"
#include "setting_value_conversion.h"
#include "settings_groups.h"

namespace {

QString Root() { return QString::fromUtf8(Backend::kSettingsRoot); }

std::optional<double> FiniteOrNone(const QVariant &value) {
  if (!value.isValid()) return 0.0;
  bool ok = false;
  const double v = value.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

bool Backend::__CheckPresetName(const char *slot, const QString &name) {
  const std::string problem = preset_names::Problem(name.toStdString());
  if (problem.empty()) return true;
  qCritical().noquote() << QStringLiteral("Backend::%1 error: refused the preset name \"%2\": %3")
                               .arg(QString::fromUtf8(slot), name, QString::fromStdString(problem));
  return false;
}

void Backend::__ReadStartPresetNames() {
  bool write_default = false;
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    const QString last_config = QString::fromUtf8(kLastConfigNameKey);
    const QString last_layout = QString::fromUtf8(kLastLayoutPresetKey);
    const QString default_name = QString::fromUtf8(kDefaultSettingsName);
    loaded_settings_name_ = default_name;
    if (settings_->contains(last_config)) {
      const QString stored = settings_->value(last_config).toString();
      // A name that cannot be a preset would be refused by every apply and
      // every automatic save: the start takes "default" instead, told once.
      if (preset_names::IsValid(stored.toStdString())) {
        loaded_settings_name_ = stored;
      } else {
        qCritical().noquote() << QStringLiteral(
                                     "Backend::Backend error: \"%1\" holds \"%2\", which cannot be a preset "
                                     "name; \"%3\" is loaded instead")
                                     .arg(last_config, stored, default_name);
      }
    } else {
      // A file without "lastConfigName" (hand-edited or copied) keeps the
      // "default" it has.
      write_default = !settings_groups::Contains(*settings_, Root(), default_name);
    }
    loaded_layout_preset_ = settings_->contains(last_layout) ? settings_->value(last_layout).toString()
                                                             : QString::fromUtf8(kDefaultLayoutName);
  }
  if (write_default) {
    std::lock_guard<std::recursive_mutex> presets(presets_mutex_);
    __WritePreset(QString::fromUtf8(kDefaultSettingsName));
  }
}

config_preset::Values Backend::__CollectLivePreset() {
  config_preset::Values v;
  for (int i = 0; i < 2; ++i) {
    zandel_sdk::LucidCamera &camera = *cameras_[i];
    // Read from the device now; a camera that is not connected has no
    // values, so the file keeps the ones it has.
    if (camera.connected()) {
      v.cameras[i].exposure = camera.GetExposure();
      v.cameras[i].gain = camera.GetGain();
    } else {
      v.cameras[i] = config_preset::CameraValues{std::nullopt, std::nullopt};
    }
  }
  v.fps = GetCameraHz();
  v.user_trigger = user_trigger_;
  v.trigger_activation = trigger_activation_.load();
  v.ptp = camera_ptp_enabled_;
  v.manual_speed = mount_manual_speed_.load();
  for (int i = 0; i < 2; ++i) {
    const zandel_sdk::BeamImageProfiler &profiler = *profilers_[i];
    config_preset::ProfilerValues &p = v.profilers[i];
    p.clip_level = profiler.GetClipLevel();
    p.first_order_moment_only = profiler.GetFirstOrderMomentOnly();
    p.ip_x = profiler.GetIpX();
    p.ip_y = profiler.GetIpY();
    p.lowpass_filter_enabled = profiler.GetLowpassFilterEnabled();
    p.background_removal_enabled = profiler.GetBackgroundRemovalEnabled();
    p.median_filter_enabled = profiler.GetMedianFilterEnabled();
    p.threshold_enabled = profiler.GetThresholdEnabled();
    p.background_removal_factor = profiler.GetBackgroundRemovalFactor();
    p.median_filter_kernel_size = profiler.GetMedianFilterKernelSize();
    p.threshold_gaussian_sigma = profiler.GetThresholdGaussianSigma();
    p.sensor_threshold = profiler.GetSensorThreshold();
  }
  v.profiling_average_count = profiling_average_count_.load();
  v.real_metric = real_metric_;
  v.model_time_range_index = config_preset::StoredTimeRangeIndex(model_time_range_index_);
  v.near_margin_of_error = GetAutoAlignNearMarginOfError();
  v.far_margin_of_error = GetAutoAlignFarMarginOfError();
  v.near_step_scaling = GetAutoAlignNearStepScaling();
  v.far_step_scaling = GetAutoAlignFarStepScaling();
  v.error_scaling = GetAutoAlignErrorScaling();
  return v;
}

void Backend::__WritePreset(const QString &name) {
  // The devices are read before the settings lock is taken: a camera node
  // access may wait on the device, and no one waits on the lock meanwhile.
  const config_preset::Values values = __CollectLivePreset();
  std::lock_guard<std::mutex> lock(settings_mutex_);
  WriteConfigPreset(*settings_, Root(), name, values);
  settings_->sync();
  if (settings_->status() != QSettings::NoError) {
    qCritical() << "Backend::SaveConfigSettings error: cannot write" << settings_->fileName();
  }
}

int Backend::__ApplyLoadedPreset() {
  const int current_range = model_time_range_index_;
  config_preset::Values read;
  QStringList unusable;
  QString name;
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    name = loaded_settings_name_;
    read = ReadConfigPreset(*settings_, Root(), name, config_preset::Defaults(current_range), &unusable);
    settings_->setValue(QString::fromUtf8(kLastConfigNameKey), name);
    settings_->sync();
    for (auto it = unusable.begin(); it != unusable.end();) {
      const QString told = name + QLatin1Char('/') + *it;
      if (unusable_preset_values_told_.contains(told)) {
        it = unusable.erase(it);
      } else {
        unusable_preset_values_told_ << told;
        ++it;
      }
    }
  }
  for (const QString &key : unusable) {
    qWarning().noquote() << QStringLiteral(
                                "Backend::LoadConfigSettings error: \"%1\" of preset \"%2\" is not a finite "
                                "number; the current value stays")
                                .arg(key, name);
  }
  const config_preset::Values v = config_preset::Applicable(read);

  // 1. Exposure and gain of each connected camera (clamped to its range,
  // automatic control off, announced by the camera).
  for (int i = 0; i < 2; ++i) {
    zandel_sdk::LucidCamera &camera = *cameras_[i];
    if (!camera.connected()) continue;
    if (v.cameras[i].exposure) camera.SetExposure(*v.cameras[i].exposure);
    if (v.cameras[i].gain) camera.SetGain(*v.cameras[i].gain);
  }
  // 2. Frame rate, trigger and PTP through their setters (the trigger and
  // PTP setters act only on a change).
  if (v.fps) SetCameraHz(*v.fps);
  SetUserTrigger(v.user_trigger);
  if (v.trigger_activation) SetTriggerActivation(*v.trigger_activation);
  SetCameraPtpEnabled(v.ptp);
  // 3. The mount.
  if (v.manual_speed) SetMountManualSpeed(*v.manual_speed);
  mount_->SetCommandInterval(config_preset::kAppliedCommandInterval);
  // 4. The profilers; each setter announces a change only.
  for (int i = 0; i < 2; ++i) {
    zandel_sdk::BeamImageProfiler &profiler = *profilers_[i];
    const config_preset::ProfilerValues &p = v.profilers[i];
    if (p.clip_level) profiler.SetClipLevel(*p.clip_level);
    profiler.SetFirstOrderMomentOnly(p.first_order_moment_only);
    if (p.ip_x) profiler.SetIpX(*p.ip_x);
    if (p.ip_y) profiler.SetIpY(*p.ip_y);
    profiler.SetLowpassFilterEnabled(p.lowpass_filter_enabled);
    profiler.SetBackgroundRemovalEnabled(p.background_removal_enabled);
    profiler.SetMedianFilterEnabled(p.median_filter_enabled);
    profiler.SetThresholdEnabled(p.threshold_enabled);
    if (p.background_removal_factor) profiler.SetBackgroundRemovalFactor(*p.background_removal_factor);
    if (p.median_filter_kernel_size) profiler.SetMedianFilterKernelSize(*p.median_filter_kernel_size);
    if (p.threshold_gaussian_sigma) profiler.SetThresholdGaussianSigma(*p.threshold_gaussian_sigma);
    if (p.sensor_threshold) profiler.SetSensorThreshold(*p.sensor_threshold);
  }
  // 5. Averaging and units; the statistics window is the caller's.
  if (v.profiling_average_count) SetProfilingAverageCount(*v.profiling_average_count);
  SetRealMetric(v.real_metric);
  // 6. The alignment settings, each announced on change.
  if (v.near_margin_of_error) SetAutoAlignNearMarginOfError(*v.near_margin_of_error);
  if (v.far_margin_of_error) SetAutoAlignFarMarginOfError(*v.far_margin_of_error);
  if (v.near_step_scaling) SetAutoAlignNearStepScaling(*v.near_step_scaling);
  if (v.far_step_scaling) SetAutoAlignFarStepScaling(*v.far_step_scaling);
  if (v.error_scaling) SetAutoAlignErrorScaling(*v.error_scaling);
  return v.model_time_range_index.value_or(current_range);
}

void Backend::__MarkLoadedPresetSaved() {
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    loaded_preset_last_saved_time_ = QDateTime::fromMSecsSinceEpoch(RealClock().WallMs());
  }
  emit loadedPresetLastSavedTimeChanged();
}

void Backend::LoadConfigSettings(QString name) {
  qInfo().noquote() << "Trying to load preset named " + name;
  if (name.isEmpty()) {
    qCritical() << "Failed to load empty preset.";
    return;
  }
  if (!__CheckPresetName("LoadConfigSettings", name)) return;
  if (IsAutoAligning()) {
    qCritical() << "Failed to load preset since auto-aligning is running.";
    return;
  }
  int time_range = 0;
  {
    std::lock_guard<std::recursive_mutex> presets(presets_mutex_);
    {
      std::lock_guard<std::mutex> lock(settings_mutex_);
      loaded_settings_name_ = name;
    }
    time_range = __ApplyLoadedPreset();
  }
  // Outside both locks: on the GUI thread the setter waits for a running job.
  SetModelTimeRangeIndex(time_range);
  emit settingsLoaded(name);
  __MarkLoadedPresetSaved();
}

void Backend::SaveConfigSettings() {
  QString name;
  {
    std::lock_guard<std::recursive_mutex> presets(presets_mutex_);
    name = GetLoadedSettingsName();
    __WritePreset(name);
  }
  __MarkLoadedPresetSaved();
  emit settingsSaved(name);
}

void Backend::SaveConfigSettings(QString name) {
  qInfo().noquote() << "Save preset as " + name;
  if (!__CheckPresetName("SaveConfigSettings", name)) return;
  bool loaded = false;
  {
    std::lock_guard<std::recursive_mutex> presets(presets_mutex_);
    __WritePreset(name);
    loaded = name == GetLoadedSettingsName();
  }
  if (loaded) __MarkLoadedPresetSaved();
  emit availableSettingsNameListChanged(GetAvailableSettingsNameList());
  emit settingsSaved(name);
}

QStringList Backend::GetAvailableSettingsNameList() const {
  QStringList names;
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    names = settings_groups::Children(*settings_, Root());
  }
  qDebug().nospace() << "Backend::GetAvailableSettingsNameList() called: " << names;
  return names;
}

QDateTime Backend::GetLoadedPresetLastSavedTime() const {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  return loaded_preset_last_saved_time_;
}

void Backend::RemoveConfigSetting(QString name) {
  qInfo().noquote() << "Remove config setting " + name;
  if (!__CheckPresetName("RemoveConfigSetting", name)) return;
  {
    std::lock_guard<std::recursive_mutex> presets(presets_mutex_);
    std::lock_guard<std::mutex> lock(settings_mutex_);
    if (name == loaded_settings_name_) return;
    settings_groups::Remove(*settings_, Root(), name);
    settings_->sync();
  }
  emit availableSettingsNameListChanged(GetAvailableSettingsNameList());
}

bool Backend::RenameSettingsPreset(QString before, QString after) {
  if (!__CheckPresetName("RenameSettingsPreset", before) ||
      !__CheckPresetName("RenameSettingsPreset", after)) {
    return false;
  }
  bool was_loaded = false;
  {
    std::lock_guard<std::recursive_mutex> presets(presets_mutex_);
    std::lock_guard<std::mutex> lock(settings_mutex_);
    const QStringList names = settings_groups::Children(*settings_, Root());
    if (!names.contains(before) || names.contains(after)) return false;
    settings_groups::Move(*settings_, Root(), before, after);
    // The loaded preset follows its new name; else the next save would
    // write the old name back.
    was_loaded = loaded_settings_name_ == before;
    if (was_loaded) {
      loaded_settings_name_ = after;
      settings_->setValue(QString::fromUtf8(kLastConfigNameKey), after);
    }
    settings_->sync();
  }
  emit availableSettingsNameListChanged(GetAvailableSettingsNameList());
  if (was_loaded) emit settingsLoaded(after);
  return true;
}

void Backend::AddConfigSettingsGUIKeyValue(QString config_set_register, QString key, QVariant value) {
  if (!__CheckPresetName("AddConfigSettingsGUIKeyValue", config_set_register)) return;
  // A script value from QML (an array, an object) is stored as plain lists
  // and maps: the file is also written on the busy-work thread, where the
  // script engine that owns the value must not be touched.
  if (value.userType() == qMetaTypeId<QJSValue>()) value = value.value<QJSValue>().toVariant();
  std::lock_guard<std::mutex> lock(settings_mutex_);
  settings_->setValue(QStringLiteral("%1/%2/gui/%3").arg(Root(), config_set_register, key), value);
}

QVariant Backend::GetConfigSettingsGUIValue(QString config_set_register, QString type, QString key) {
  if (!__CheckPresetName("GetConfigSettingsGUIValue", config_set_register)) return {};
  QVariant value;
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    value = settings_->value(QStringLiteral("%1/%2/gui/%3").arg(Root(), config_set_register, key));
  }
  return ConvertSettingValue(type, value);
}

void Backend::ResetNoiseReductionSettings() {
  std::lock_guard<std::recursive_mutex> presets(presets_mutex_);
  const config_preset::ProfilerValues d;
  for (const auto &profiler : profilers_) {
    profiler->SetLowpassFilterEnabled(d.lowpass_filter_enabled);
    profiler->SetBackgroundRemovalEnabled(d.background_removal_enabled);
    profiler->SetMedianFilterEnabled(d.median_filter_enabled);
    profiler->SetThresholdEnabled(d.threshold_enabled);
    profiler->SetBackgroundRemovalFactor(*d.background_removal_factor);
    profiler->SetMedianFilterKernelSize(*d.median_filter_kernel_size);
    profiler->SetThresholdGaussianSigma(*d.threshold_gaussian_sigma);
    profiler->SetSensorThreshold(*d.sensor_threshold);
  }
  SetProfilingAverageCount(*config_preset::Values().profiling_average_count);
}

void Backend::ResetBeamControlSettings() {
  std::lock_guard<std::recursive_mutex> presets(presets_mutex_);
  QVariant x;
  QVariant y;
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    x = settings_->value(QString::fromUtf8(kResetTargetXKey));
    y = settings_->value(QString::fromUtf8(kResetTargetYKey));
  }
  for (int i = 0; i < 2; ++i) {
    const config_preset::ProfilerValues d =
        config_preset::BeamControlDefaults(i, FiniteOrNone(x), FiniteOrNone(y));
    zandel_sdk::BeamImageProfiler &profiler = *profilers_[i];
    profiler.SetClipLevel(*d.clip_level);
    profiler.SetFirstOrderMomentOnly(d.first_order_moment_only);
    if (d.ip_x) profiler.SetIpX(*d.ip_x);
    if (d.ip_y) profiler.SetIpY(*d.ip_y);
  }
  const config_preset::Values d;
  SetAutoAlignNearMarginOfError(*d.near_margin_of_error);
  SetAutoAlignFarMarginOfError(*d.far_margin_of_error);
  SetAutoAlignNearStepScaling(*d.near_step_scaling);
  SetAutoAlignFarStepScaling(*d.far_step_scaling);
  SetAutoAlignErrorScaling(*d.error_scaling);
}

void Backend::__ConnectAutoSave() {
  // Queued both: the handler runs after the property change has returned,
  // and each timeout saves exactly once, whatever turned the switch.
  connect(this, &Backend::autoSavePresetChanged, this, &Backend::__OnAutoSavePresetChanged,
          Qt::QueuedConnection);
  connect(
      &auto_save_timer_, &QTimer::timeout, this, [this] { SaveConfigSettings(); }, Qt::QueuedConnection);
}

void Backend::__OnAutoSavePresetChanged() {
  if (!auto_save_preset_) {
    auto_save_timer_.stop();
  } else if (!auto_save_timer_.isActive()) {
    auto_save_timer_.setInterval(environment_.auto_save_interval_ms);
    auto_save_timer_.start();
  }
}
