// The system settings of "conf.ini" as plain values: defaults, wrong types,
// the round trip through the file, bytes and pages.
#include "system_settings.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>
#include <functional>

#include "app_test_support.h"
#include "backend.h"
#include "backend_bench.h"
#include "database_page_limit.h"

namespace {

QString IniPath() { return QString::fromStdString(app_test::MakeTempDir("ini") + "/conf.ini"); }

}  // namespace

TEST(SystemSettingsTest, AbsentFileReadsAsTheDefaults) {
  QSettings settings(IniPath(), QSettings::IniFormat);
  QStringList unconvertible;
  const SystemSettings s = ReadSystemSettings(settings, &unconvertible);
  EXPECT_TRUE(unconvertible.isEmpty());
  EXPECT_FALSE(s.startup_background);
  EXPECT_FALSE(s.dark_mode);
  EXPECT_TRUE(s.auto_save);
  EXPECT_EQ(s.database_maximum_bytes, std::optional<quint64>(2147483648ULL));
  EXPECT_TRUE(s.database_auto_remove_enabled);
  EXPECT_EQ(s.server_ip, "127.0.0.1");
  EXPECT_EQ(s.server_port, 50051);
  EXPECT_FALSE(s.server_auto_run);
  EXPECT_EQ(s.stream_near.ip, "127.0.0.1");
  EXPECT_EQ(s.stream_near.port, 24576);
  EXPECT_EQ(s.stream_near.mtu, 1316);
  EXPECT_EQ(s.stream_near.downscale, 1);
  EXPECT_FALSE(s.stream_near.auto_run);
  EXPECT_EQ(s.stream_far.ip, "127.0.0.1");
  EXPECT_EQ(s.stream_far.port, 24578);
  EXPECT_EQ(s.stream_far.mtu, 1316);
  EXPECT_EQ(s.stream_far.downscale, 1);
  EXPECT_FALSE(s.stream_far.auto_run);
  EXPECT_EQ(s.device_type, 3);
}

TEST(SystemSettingsTest, ValuesOfTheWrongTypeConvertAsQVariantDoes) {
  // Numbers: a non-number reads as 0. Flags: QVariant reads every text but
  // "", "0" and "false" as true. Texts are taken as they are. Each number or
  // flag that does not convert is reported.
  struct Case {
    const char *key;
    const char *text;
    std::function<QVariant(const SystemSettings &)> field;
    QVariant expected;
    bool reported;
  };
  const Case cases[] = {
      {"startupBackground", "maybe", [](auto &s) { return QVariant(s.startup_background); }, true, true},
      {"darkMode", "0", [](auto &s) { return QVariant(s.dark_mode); }, false, false},
      {"autoSave", "false", [](auto &s) { return QVariant(s.auto_save); }, false, false},
      {"databaseMaximumBytes", "lots",
       [](auto &s) { return QVariant(s.database_maximum_bytes.value_or(99)); }, QVariant(quint64(0)), true},
      {"databaseMaximumBytes", "-4096",
       [](auto &s) { return QVariant(s.database_maximum_bytes.value_or(99)); }, QVariant(quint64(0)), true},
      {"databaseAutoRemoveEnabled", "", [](auto &s) { return QVariant(s.database_auto_remove_enabled); },
       false, true},
      {"network/server/ip", "not an address", [](auto &s) { return QVariant(s.server_ip); }, "not an address",
       false},
      {"network/server/port", "fifty", [](auto &s) { return QVariant(s.server_port); }, 0, true},
      {"network/server/autoRun", "1", [](auto &s) { return QVariant(s.server_auto_run); }, true, false},
      {"network/stream/near/ip", "", [](auto &s) { return QVariant(s.stream_near.ip); }, "", false},
      {"network/stream/near/port", "12ab", [](auto &s) { return QVariant(s.stream_near.port); }, 0, true},
      {"network/stream/near/mtu", "x", [](auto &s) { return QVariant(s.stream_near.mtu); }, 0, true},
      {"network/stream/near/downscale", "half", [](auto &s) { return QVariant(s.stream_near.downscale); }, 0,
       true},
      {"network/stream/near/autoRun", "yes", [](auto &s) { return QVariant(s.stream_near.auto_run); }, true,
       true},
      {"network/stream/far/ip", "10.0.0.9", [](auto &s) { return QVariant(s.stream_far.ip); }, "10.0.0.9",
       false},
      {"network/stream/far/port", "2.5", [](auto &s) { return QVariant(s.stream_far.port); }, 0, true},
      {"network/stream/far/mtu", "mtu", [](auto &s) { return QVariant(s.stream_far.mtu); }, 0, true},
      {"network/stream/far/downscale", "-", [](auto &s) { return QVariant(s.stream_far.downscale); }, 0,
       true},
      {"network/stream/far/autoRun", "true", [](auto &s) { return QVariant(s.stream_far.auto_run); }, true,
       false},
      {"deviceType", "cube", [](auto &s) { return QVariant(s.device_type); }, 0, true},
      // Whole numbers beyond the int range: never wrapped onto a real value
      // (4294967299 would wrap to the device type 3).
      {"deviceType", "4294967299", [](auto &s) { return QVariant(s.device_type); }, kOutOfRangeDeviceType,
       true},
      {"deviceType", "99999999999", [](auto &s) { return QVariant(s.device_type); }, kOutOfRangeDeviceType,
       true},
      {"deviceType", "-2147483649", [](auto &s) { return QVariant(s.device_type); }, kOutOfRangeDeviceType,
       true},
      {"deviceType", "2147483647", [](auto &s) { return QVariant(s.device_type); }, 2147483647, false},
      {"network/server/port", "4294967296", [](auto &s) { return QVariant(s.server_port); }, 0, true},
  };
  for (const Case &c : cases) {
    const QString path = IniPath();
    app_test::WriteFile(path.toStdString(), std::string("[General]\n") + "x=1\n");
    {
      QSettings writer(path, QSettings::IniFormat);
      writer.setValue(c.key, QString::fromUtf8(c.text));
    }
    QSettings settings(path, QSettings::IniFormat);
    QStringList unconvertible;
    const SystemSettings s = ReadSystemSettings(settings, &unconvertible);
    EXPECT_EQ(c.field(s), c.expected) << c.key << " = " << c.text;
    EXPECT_EQ(unconvertible.contains(c.key), c.reported) << c.key << " = " << c.text;
  }
}

TEST(SystemSettingsTest, EverySettingRoundTripsThroughTheFile) {
  SystemSettings values;
  values.startup_background = true;
  values.dark_mode = true;
  values.auto_save = false;
  values.database_maximum_bytes = 8192;
  values.database_auto_remove_enabled = false;
  values.server_ip = "0.0.0.0";
  values.server_port = 6000;
  values.server_auto_run = true;
  values.stream_near = {"192.168.1.20", 30000, 1200, 2, true};
  values.stream_far = {"192.168.1.21", 30002, 1000, 3, true};
  values.device_type = 1;
  ASSERT_FALSE(values == SystemSettings());

  const QString path = IniPath();
  {
    QSettings settings(path, QSettings::IniFormat);
    WriteSystemSettings(settings, values);
  }
  QSettings settings(path, QSettings::IniFormat);
  EXPECT_TRUE(ReadSystemSettings(settings) == values);
  // The keys as other tools see them.
  EXPECT_EQ(settings.value("network/stream/far/port").toInt(), 30002);
  EXPECT_EQ(settings.value("databaseMaximumBytes").toULongLong(), 8192u);
  EXPECT_EQ(settings.value("autoSave").toString(), "false");
}

TEST(SystemSettingsTest, NoDatabaseLimitKeepsTheStoredBytes) {
  const QString path = IniPath();
  {
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue("databaseMaximumBytes", 8192);
  }
  SystemSettings values;
  values.database_maximum_bytes.reset();
  {
    QSettings settings(path, QSettings::IniFormat);
    WriteSystemSettings(settings, values);
  }
  QSettings settings(path, QSettings::IniFormat);
  EXPECT_EQ(settings.value("databaseMaximumBytes").toULongLong(), 8192u);
  EXPECT_EQ(settings.value("deviceType").toInt(), 3);
}

TEST(DatabasePageLimitTest, BytesToWholePages) {
  struct Case {
    quint64 bytes;
    quint64 pages;
  };
  const Case cases[] = {
      {0, 0},   {4095, 0}, {4096, 1}, {10000, 2}, {2147483648ULL, 524288}, {1ULL << 40, 268435456ULL},
      {8191, 1}};
  for (const Case &c : cases) {
    EXPECT_EQ(DatabaseBytesToPages(c.bytes), c.pages) << c.bytes;
    EXPECT_EQ(DatabasePagesToBytes(c.pages) % 4096, 0u);
    EXPECT_LE(DatabasePagesToBytes(c.pages), c.bytes);
  }
  EXPECT_EQ(MaxPageCountStatement(2), "PRAGMA max_page_count = 2");
}

TEST(SystemSettingsTest, ADeviceTypeBeyondTheIntRangeIsRefusedLikeAnUndefinedOne) {
  // 4294967298 wraps to 2 in QVariant, a real variant with its own matrix.
  Backend backend(app_test::Argc(), app_test::Argv(), app_test::FastBenchEnvironment());
  backend.SetDeviceType(1);
  const double k11 = backend.property("k11").toDouble();
  const double near_scale = backend.GetNearPixelScale();
  {
    QSettings settings(backend.GetSettingsFilePath(), QSettings::IniFormat);
    settings.setValue("deviceType", "4294967298");
  }
  QSignalSpy type(&backend, &Backend::deviceTypeChanged);
  backend.LoadSystemSettings();
  EXPECT_EQ(type.count(), 1);
  EXPECT_EQ(backend.GetDeviceType(), kOutOfRangeDeviceType);
  // The variant of type 1 stays: matrix and scales unchanged.
  EXPECT_DOUBLE_EQ(backend.property("k11").toDouble(), k11);
  EXPECT_DOUBLE_EQ(backend.GetNearPixelScale(), near_scale);
  const std::string log = app_test::LogText();
  EXPECT_NE(log.find("Undefined device type -1"), std::string::npos);
  EXPECT_NE(log.find("the value of \"deviceType\" has the wrong type"), std::string::npos);
}
