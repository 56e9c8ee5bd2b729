// Backend: system settings of "conf.ini" and the properties they feed.
#include <QDebug>
#include <QSettings>

#include "backend.h"
#include "setting_value_conversion.h"

void Backend::LoadSystemSettings() {
  qInfo() << "Load system settings";
  if (IsAutoAligning()) {
    qCritical() << "Failed to load preset since auto-aligning is running.";
    return;
  }
  SystemSettings values;
  QStringList unconvertible;
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    values = ReadSystemSettings(*settings_, &unconvertible);
  }
  for (const QString &key : unconvertible) {
    qWarning() << "Backend::LoadSystemSettings error: the value of" << key << "has the wrong type";
  }
  __ApplySystemSettings(values);
}

void Backend::__ApplySystemSettings(const SystemSettings &values) {
  // Called with the settings lock free: each setter emits its change signal to
  // receivers that may read a setting themselves.
  SetStartupBackground(values.startup_background);
  SetDarkMode(values.dark_mode);
  SetAutoSavePreset(values.auto_save);

  database_page_limit_->SetMaxPageCount(DatabaseBytesToPages(values.database_maximum_bytes.value_or(0)));
  SetDatabaseAutoRemoveEnabled(values.database_auto_remove_enabled);

  server_.SetIp(values.server_ip);
  server_.SetPort(values.server_port);
  SetServerAutoRun(values.server_auto_run);

  // Loading an auto-run flag does not start a stream.
  __ApplyStreamSettings(QString::fromUtf8(kNearPipeName), values.stream_near);
  SetExternalStreamNearAutoRun(values.stream_near.auto_run);
  __ApplyStreamSettings(QString::fromUtf8(kFarPipeName), values.stream_far);
  SetExternalStreamFarAutoRun(values.stream_far.auto_run);

  SetDeviceType(values.device_type);
}

void Backend::__ApplyStreamSettings(const QString &pipe, const StreamNetworkSettings &stream) {
  pipes_.SetNetworkIpAddress(pipe, stream.ip);
  pipes_.SetNetworkPort(pipe, stream.port);
  pipes_.SetNetworkMtu(pipe, stream.mtu);
  pipes_.SetSourceDownscaleLevel(pipe, stream.downscale);
}

SystemSettings Backend::__CollectSystemSettings() {
  SystemSettings values;
  values.startup_background = startup_background_;
  values.dark_mode = dark_mode_;
  values.auto_save = auto_save_preset_;
  // No limit from the database (no row) leaves the stored value as it is.
  const std::optional<quint64> pages = database_page_limit_->GetMaxPageCount();
  values.database_maximum_bytes =
      pages ? std::optional<quint64>(DatabasePagesToBytes(*pages)) : std::optional<quint64>();
  values.database_auto_remove_enabled = database_auto_remove_enabled_;
  values.server_ip = server_.GetIp();
  values.server_port = server_.GetPort();
  values.server_auto_run = server_auto_run_;
  const auto collect = [this](const QString &pipe, bool auto_run) {
    StreamNetworkSettings stream;
    stream.ip = pipes_.GetNetworkIpAddress(pipe);
    stream.port = pipes_.GetNetworkPort(pipe);
    stream.mtu = pipes_.GetNetworkMtu(pipe);
    stream.downscale = pipes_.GetSourceDownscaleLevel(pipe);
    stream.auto_run = auto_run;
    return stream;
  };
  values.stream_near = collect(QString::fromUtf8(kNearPipeName), external_stream_near_auto_run_);
  values.stream_far = collect(QString::fromUtf8(kFarPipeName), external_stream_far_auto_run_);
  values.device_type = GetDeviceType();
  return values;
}

void Backend::SaveSystemSettings() {
  // The live values and the database limit are read before the settings lock
  // is taken, so the database lock is never nested inside it here.
  const SystemSettings values = __CollectSystemSettings();
  std::lock_guard<std::mutex> lock(settings_mutex_);
  WriteSystemSettings(*settings_, values);
  settings_->sync();
  if (settings_->status() != QSettings::NoError) {
    qCritical() << "Backend::SaveSystemSettings error: cannot write" << settings_->fileName();
  }
}

QVariant Backend::GetConfigSettingsRootValue(const QString &type, const QString &key) {
  QVariant value;
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    value = settings_->value(key);
  }
  return ConvertSettingValue(type, value);
}

void Backend::ResetRemoteAccessSettings() {
  const SystemSettings defaults;
  server_.SetIp(defaults.server_ip);
  server_.SetPort(defaults.server_port);
  // Off through the setter: the signal only on a change, a running server keeps running.
  SetServerAutoRun(false);
  __ApplyStreamSettings(QString::fromUtf8(kNearPipeName), defaults.stream_near);
  SetExternalStreamNearAutoRun(false);
  __ApplyStreamSettings(QString::fromUtf8(kFarPipeName), defaults.stream_far);
  SetExternalStreamFarAutoRun(false);
}

QString Backend::GetLoadedSettingsName() const {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  return loaded_settings_name_;
}

QString Backend::GetLoadedLayoutPreset() const {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  return loaded_layout_preset_;
}

void Backend::SetDatabaseAutoRemoveEnabled(bool on) {
  if (database_auto_remove_enabled_.exchange(on) != on) emit databaseAutoRemoveEnabledChanged();
}

void Backend::SetServerAutoRun(bool on) {
  if (server_auto_run_.exchange(on) == on) return;
  emit serverAutoRunChanged();
  if (on && !server_.IsRunning()) server_.Start();
}

void Backend::SetExternalStreamNearAutoRun(bool on) {
  if (external_stream_near_auto_run_.exchange(on) != on) emit externalStreamNearAutoRunChanged();
}

void Backend::SetExternalStreamFarAutoRun(bool on) {
  if (external_stream_far_auto_run_.exchange(on) != on) emit externalStreamFarAutoRunChanged();
}

void Backend::SetMountManualSpeed(int speed) {
  if (mount_manual_speed_.exchange(speed) != speed) emit mountManualSpeedChanged();
}

void Backend::SetRealMetric(bool on) {
  if (real_metric_.exchange(on) != on) emit realMetricChanged(on);
}

void Backend::SetStartupBackground(bool on) {
  if (startup_background_.exchange(on) != on) emit startupBackgroundChanged();
}

void Backend::SetDarkMode(bool on) {
  if (dark_mode_.exchange(on) != on) emit darkModeChanged();
}

void Backend::SetAutoSavePreset(bool on) {
  if (auto_save_preset_.exchange(on) != on) emit autoSavePresetChanged();
}
