#include "system_settings.h"

#include <limits>

namespace keys = system_settings_keys;

bool StreamNetworkSettings::operator==(const StreamNetworkSettings &other) const {
  return ip == other.ip && port == other.port && mtu == other.mtu && downscale == other.downscale &&
         auto_run == other.auto_run;
}

bool SystemSettings::operator==(const SystemSettings &other) const {
  return startup_background == other.startup_background && dark_mode == other.dark_mode &&
         auto_save == other.auto_save && database_maximum_bytes == other.database_maximum_bytes &&
         database_auto_remove_enabled == other.database_auto_remove_enabled && server_ip == other.server_ip &&
         server_port == other.server_port && server_auto_run == other.server_auto_run &&
         stream_near == other.stream_near && stream_far == other.stream_far &&
         device_type == other.device_type;
}

namespace {

class Reader {
 public:
  Reader(const QSettings &settings, QStringList *unconvertible)
      : settings_(settings), unconvertible_(unconvertible) {}

  bool Bool(const QString &key, bool fallback) {
    const QVariant value = settings_.value(key);
    if (!value.isValid()) return fallback;
    // QVariant reads every text but "", "0" and "false" as true; anything but
    // the words QSettings writes and numbers is reported.
    const QString text = value.toString().trimmed().toLower();
    bool is_number = false;
    text.toLongLong(&is_number);
    if (value.type() == QVariant::String && text != QLatin1String("true") && text != QLatin1String("false") &&
        !is_number)
      Report(key);
    return value.toBool();
  }

  // A whole number beyond the int range is reported and reads as
  // `out_of_range`: QVariant would wrap it silently (4294967299 reads as 3).
  int Int(const QString &key, int fallback, int out_of_range = 0) {
    const QVariant value = settings_.value(key);
    if (!value.isValid()) return fallback;
    bool wide_ok = false;
    const qlonglong wide = value.toString().trimmed().toLongLong(&wide_ok);
    if (wide_ok && (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())) {
      Report(key);
      return out_of_range;
    }
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok) Report(key);
    return number;
  }

  quint64 UInt64(const QString &key, quint64 fallback) {
    const QVariant value = settings_.value(key);
    if (!value.isValid()) return fallback;
    bool ok = false;
    const quint64 number = value.toULongLong(&ok);
    if (!ok) Report(key);
    return number;
  }

  QString Text(const QString &key, const QString &fallback) {
    const QVariant value = settings_.value(key);
    return value.isValid() ? value.toString() : fallback;
  }

  StreamNetworkSettings Stream(const QString &group, const StreamNetworkSettings &fallback) {
    const QString prefix = group + QLatin1Char('/');
    StreamNetworkSettings stream;
    stream.ip = Text(prefix + keys::kStreamIp, fallback.ip);
    stream.port = Int(prefix + keys::kStreamPort, fallback.port);
    stream.mtu = Int(prefix + keys::kStreamMtu, fallback.mtu);
    stream.downscale = Int(prefix + keys::kStreamDownscale, fallback.downscale);
    stream.auto_run = Bool(prefix + keys::kStreamAutoRun, fallback.auto_run);
    return stream;
  }

 private:
  void Report(const QString &key) {
    if (unconvertible_) *unconvertible_ << key;
  }

  const QSettings &settings_;
  QStringList *unconvertible_;
};

void WriteStream(QSettings &settings, const QString &group, const StreamNetworkSettings &stream) {
  const QString prefix = group + QLatin1Char('/');
  settings.setValue(prefix + keys::kStreamIp, stream.ip);
  settings.setValue(prefix + keys::kStreamPort, stream.port);
  settings.setValue(prefix + keys::kStreamMtu, stream.mtu);
  settings.setValue(prefix + keys::kStreamDownscale, stream.downscale);
  settings.setValue(prefix + keys::kStreamAutoRun, stream.auto_run);
}

}  // namespace

SystemSettings ReadSystemSettings(const QSettings &settings, QStringList *unconvertible) {
  const SystemSettings defaults;
  Reader read(settings, unconvertible);
  SystemSettings values;
  values.startup_background = read.Bool(keys::kStartupBackground, defaults.startup_background);
  values.dark_mode = read.Bool(keys::kDarkMode, defaults.dark_mode);
  values.auto_save = read.Bool(keys::kAutoSave, defaults.auto_save);
  values.database_maximum_bytes = read.UInt64(keys::kDatabaseMaximumBytes, *defaults.database_maximum_bytes);
  values.database_auto_remove_enabled =
      read.Bool(keys::kDatabaseAutoRemoveEnabled, defaults.database_auto_remove_enabled);
  values.server_ip = read.Text(keys::kServerIp, defaults.server_ip);
  values.server_port = read.Int(keys::kServerPort, defaults.server_port);
  values.server_auto_run = read.Bool(keys::kServerAutoRun, defaults.server_auto_run);
  values.stream_near = read.Stream(keys::kStreamNearGroup, defaults.stream_near);
  values.stream_far = read.Stream(keys::kStreamFarGroup, defaults.stream_far);
  values.device_type = read.Int(keys::kDeviceType, defaults.device_type, kOutOfRangeDeviceType);
  return values;
}

void WriteSystemSettings(QSettings &settings, const SystemSettings &values) {
  settings.setValue(keys::kStartupBackground, values.startup_background);
  settings.setValue(keys::kDarkMode, values.dark_mode);
  settings.setValue(keys::kAutoSave, values.auto_save);
  if (values.database_maximum_bytes)
    settings.setValue(keys::kDatabaseMaximumBytes, *values.database_maximum_bytes);
  settings.setValue(keys::kDatabaseAutoRemoveEnabled, values.database_auto_remove_enabled);
  settings.setValue(keys::kServerIp, values.server_ip);
  settings.setValue(keys::kServerPort, values.server_port);
  settings.setValue(keys::kServerAutoRun, values.server_auto_run);
  WriteStream(settings, keys::kStreamNearGroup, values.stream_near);
  WriteStream(settings, keys::kStreamFarGroup, values.stream_far);
  settings.setValue(keys::kDeviceType, values.device_type);
}
