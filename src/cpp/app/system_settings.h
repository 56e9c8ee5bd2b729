#pragma once
// The system settings of "conf.ini" as plain values: their keys, their
// defaults, and their reading and writing on a QSettings object. No locks:
// Backend calls these with its settings lock held and applies the values to
// the live objects after releasing it.
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace system_settings_keys {
constexpr char kStartupBackground[] = "startupBackground";
constexpr char kDarkMode[] = "darkMode";
constexpr char kAutoSave[] = "autoSave";
constexpr char kDatabaseMaximumBytes[] = "databaseMaximumBytes";
constexpr char kDatabaseAutoRemoveEnabled[] = "databaseAutoRemoveEnabled";
constexpr char kServerIp[] = "network/server/ip";
constexpr char kServerPort[] = "network/server/port";
constexpr char kServerAutoRun[] = "network/server/autoRun";
constexpr char kStreamNearGroup[] = "network/stream/near";
constexpr char kStreamFarGroup[] = "network/stream/far";
// Keys inside a stream group.
constexpr char kStreamIp[] = "ip";
constexpr char kStreamPort[] = "port";
constexpr char kStreamMtu[] = "mtu";
constexpr char kStreamDownscale[] = "downscale";
constexpr char kStreamAutoRun[] = "autoRun";
constexpr char kDeviceType[] = "deviceType";
}  // namespace system_settings_keys

// Network settings of one outgoing image stream.
struct StreamNetworkSettings {
  QString ip;
  int port = 0;
  int mtu = 1316;
  int downscale = 1;
  bool auto_run = false;

  bool operator==(const StreamNetworkSettings &other) const;
};

// Every system setting; a default-constructed value holds the defaults that
// an absent key reads as.
struct SystemSettings {
  bool startup_background = false;
  bool dark_mode = false;
  bool auto_save = true;
  // Empty only when writing and the database gave no limit: the stored value
  // is then kept.
  std::optional<quint64> database_maximum_bytes = 2147483648ULL;
  bool database_auto_remove_enabled = true;
  QString server_ip = QStringLiteral("127.0.0.1");
  int server_port = 50051;
  bool server_auto_run = false;
  StreamNetworkSettings stream_near{QStringLiteral("127.0.0.1"), 24576, 1316, 1, false};
  StreamNetworkSettings stream_far{QStringLiteral("127.0.0.1"), 24578, 1316, 1, false};
  int device_type = 3;

  bool operator==(const SystemSettings &other) const;
};

// The "deviceType" that a whole number beyond the int range reads as: no
// device type has it, so the setter refuses it as it refuses any undefined
// type (instead of a wrapped number that might name a real variant).
constexpr int kOutOfRangeDeviceType = -1;

// Reads the system settings; absent keys give the defaults and values of the
// wrong type convert as QVariant converts them (a non-number reads as 0). A
// whole number beyond the int range is reported too and reads as 0
// ("deviceType": kOutOfRangeDeviceType).
// Each key whose text does not convert is named in `unconvertible` (when
// given), so the caller can report it.
SystemSettings ReadSystemSettings(const QSettings &settings, QStringList *unconvertible = nullptr);

// Writes every system setting; "databaseMaximumBytes" only when it holds a value.
void WriteSystemSettings(QSettings &settings, const SystemSettings &values);
