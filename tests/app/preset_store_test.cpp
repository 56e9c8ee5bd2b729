// The presets as plain values and as keys of "conf.ini": the name rule, the
// apply rules, every key of a configuration preset through the file, values
// a hand-edited file may hold, the layout arrays and the group moves.
#include <gtest/gtest.h>

#include <QPointF>
#include <QSettings>
#include <QSizeF>

#include "app_test_support.h"
#include "config_preset.h"
#include "config_preset_file.h"
#include "layout_preset.h"
#include "preset_names.h"
#include "preset_test_values.h"
#include "settings_groups.h"

namespace {

QString IniPath() { return QString::fromStdString(app_test::MakeTempDir("ini") + "/conf.ini"); }
const QString kRoot = QStringLiteral("config");

}  // namespace

TEST(PresetNamesTest, SeparatorsAndTheEmptyNameAreRefusedEverythingElseIsKept) {
  struct Case {
    const char *name;
    bool valid;
  };
  const Case cases[] = {
      {"", false},    {"/", false},    {"a/b", false},     {"default/", false},
      {"\\", false},  {"a\\b", false}, {"default", true},  {" a b ", true},
      {"Case", true}, {"case", true},  {"Ünï 名前", true}, {"x=y;#z", true},
      {"%41", true},  {"size", true},  {"General", true},  {".", true},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(preset_names::IsValid(c.name), c.valid) << "\"" << c.name << "\"";
    EXPECT_EQ(preset_names::Problem(c.name).empty(), c.valid) << "\"" << c.name << "\"";
  }
}

TEST(ConfigPresetTest, ApplyRulesDropOutOfRangeValuesAndForceTheFarMoments) {
  struct Case {
    double clip_level;
    int average_count;
    bool clip_kept;
    bool count_kept;
  };
  const Case cases[] = {
      {-0.01, 0, false, false}, {0.0, 1, true, true},    {0.135, 5, true, true},
      {1.0, 10, true, true},    {1.5, 11, false, false}, {1.0000001, -3, false, false},
  };
  for (const Case &c : cases) {
    config_preset::Values read;
    read.profilers[0].clip_level = c.clip_level;
    read.profilers[1].clip_level = c.clip_level;
    read.profilers[0].first_order_moment_only = false;
    read.profilers[1].first_order_moment_only = false;
    read.profiling_average_count = c.average_count;
    const config_preset::Values v = config_preset::Applicable(read);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(v.profilers[i].clip_level.has_value(), c.clip_kept) << c.clip_level;
      if (c.clip_kept) {
        EXPECT_EQ(*v.profilers[i].clip_level, c.clip_level);
      }
    }
    EXPECT_EQ(v.profiling_average_count.has_value(), c.count_kept) << c.average_count;
    EXPECT_FALSE(v.profilers[0].first_order_moment_only);
    EXPECT_TRUE(v.profilers[1].first_order_moment_only);
  }
}

TEST(ConfigPresetTest, TheWholeHistoryWindowIsStoredAsTheLastDayAndIsTheDefaultOnlyThen) {
  for (int current = 0; current <= 9; ++current) {
    EXPECT_EQ(config_preset::StoredTimeRangeIndex(current), current == 9 ? 8 : current) << current;
    EXPECT_EQ(config_preset::Defaults(current).model_time_range_index, current == 9 ? 8 : 0) << current;
  }
}

TEST(ConfigPresetFileTest, EveryKeyRoundTripsUnderItsNameAndNoOther) {
  const QString path = IniPath();
  const config_preset::Values values = app_test::DistinctPresetValues();
  ASSERT_FALSE(values == config_preset::Values());
  {
    QSettings settings(path, QSettings::IniFormat);
    WriteConfigPreset(settings, kRoot, "bench one", values);
  }
  QSettings settings(path, QSettings::IniFormat);
  EXPECT_TRUE(ReadConfigPreset(settings, kRoot, "bench one", config_preset::Values()) == values);
  // The keys as the file holds them, for the tools and the views that read it.
  QStringList expected = {"camera/1/exposure",
                          "camera/1/gain",
                          "camera/2/exposure",
                          "camera/2/gain",
                          "camera/fps",
                          "camera/userTrigger",
                          "camera/triggerActivation",
                          "camera/ptp",
                          "mount/manualSpeed",
                          "profiler/profilingAverageCount",
                          "profiler/realMetric",
                          "profiler/modelTimeRangeIndex",
                          "control/nearMarginOfError",
                          "control/farMarginOfError",
                          "control/nearStepScaling",
                          "control/farStepScaling",
                          "control/errorScaling"};
  for (const char *n : {"1", "2"}) {
    for (const char *key :
         {"clipLevel", "firstOrderMomentOnly", "ipX", "ipY", "lowpassFilterEnabled",
          "backgroundRemovalEnabled", "medianFilterEnabled", "thresholdEnabled", "backgroundRemovalFactor",
          "medianFilterKernelSize", "thresholdGaussianSigma", "sensorThreshold"}) {
      expected << QStringLiteral("profiler/%1/%2").arg(n, key);
    }
  }
  settings.beginGroup("config/bench one");
  QStringList keys = settings.allKeys();
  settings.endGroup();
  keys.sort();
  expected.sort();
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(settings.value("config/bench one/profiler/2/ipY").toDouble(), -14.5);
  EXPECT_EQ(settings.value("config/bench one/camera/2/exposure").toDouble(), 3202.0);
}

TEST(ConfigPresetFileTest, ACameraWithoutValuesKeepsItsKeysInTheFile) {
  const QString path = IniPath();
  {
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue("config/p/camera/2/exposure", 1234.5);
    settings.setValue("config/p/camera/2/gain", 3.0);
    config_preset::Values values = app_test::DistinctPresetValues();
    values.cameras[1] = {std::nullopt, std::nullopt};
    WriteConfigPreset(settings, kRoot, "p", values);
  }
  QSettings settings(path, QSettings::IniFormat);
  EXPECT_EQ(settings.value("config/p/camera/2/exposure").toDouble(), 1234.5);
  EXPECT_EQ(settings.value("config/p/camera/2/gain").toDouble(), 3.0);
  EXPECT_EQ(settings.value("config/p/camera/1/exposure").toDouble(), 3101.0);
}

TEST(ConfigPresetFileTest, HandEditedNumbersThatAreNoFiniteNumberGiveNoValueAndAreNamed) {
  struct Case {
    const char *key;
    const char *text;
    bool usable;
  };
  const Case cases[] = {
      {"camera/1/exposure", "nan", false},
      {"camera/1/exposure", "inf", false},
      {"camera/fps", "-inf", false},
      {"profiler/1/clipLevel", "abc", false},
      {"control/errorScaling", "", false},
      {"profiler/2/ipX", "1e400", false},
      {"mount/manualSpeed", "2.5", false},
      {"profiler/1/medianFilterKernelSize", "x", false},
      {"profiler/2/sensorThreshold", "0.25", true},
      {"control/farMarginOfError", "-7", true},
  };
  for (const Case &c : cases) {
    const QString path = IniPath();
    {
      QSettings settings(path, QSettings::IniFormat);
      settings.setValue(QStringLiteral("config/p/") + c.key, QString::fromUtf8(c.text));
    }
    QSettings settings(path, QSettings::IniFormat);
    QStringList unusable;
    const config_preset::Values v =
        ReadConfigPreset(settings, kRoot, "p", config_preset::Values(), &unusable);
    EXPECT_EQ(unusable, c.usable ? QStringList() : QStringList{c.key}) << c.key << " = " << c.text;
    // Every other key keeps its default.
    config_preset::Values others = v;
    config_preset::Values defaults;
    others.cameras[0].exposure = defaults.cameras[0].exposure;
    others.fps = defaults.fps;
    others.profilers[0].clip_level = defaults.profilers[0].clip_level;
    others.error_scaling = defaults.error_scaling;
    others.profilers[1].ip_x = defaults.profilers[1].ip_x;
    others.manual_speed = defaults.manual_speed;
    others.profilers[0].median_filter_kernel_size = defaults.profilers[0].median_filter_kernel_size;
    others.profilers[1].sensor_threshold = defaults.profilers[1].sensor_threshold;
    others.far_margin_of_error = defaults.far_margin_of_error;
    EXPECT_TRUE(others == defaults) << c.key;
  }
  // The values that do convert are taken as read.
  const QString path = IniPath();
  {
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue("config/p/profiler/2/sensorThreshold", "0.25");
    settings.setValue("config/p/control/farMarginOfError", "-7");
    settings.setValue("config/p/camera/ptp", "yes");  // a flag reads as QVariant reads it
  }
  QSettings settings(path, QSettings::IniFormat);
  const config_preset::Values v = ReadConfigPreset(settings, kRoot, "p", config_preset::Values());
  EXPECT_EQ(v.profilers[1].sensor_threshold, 0.25);
  EXPECT_EQ(v.far_margin_of_error, -7);
  EXPECT_TRUE(v.ptp);
}

TEST(LayoutPresetFileTest, EntriesRoundTripInOrderAndShorterListsLeaveTheirKeysOut) {
  const QString path = IniPath();
  const LayoutPresetLists full{{"Near", "Far", "Graph"},
                               {QPointF(0.1, 0.2), QPointF(0.5, 0.25), QPointF(0, 0.75)},
                               {QSizeF(0.4, 0.5), QSizeF(0.25, 0.125), QSizeF(1, 0.25)}};
  const LayoutPresetLists short_lists{{"Near", "Far", "Graph"}, {QPointF(0.3, 0.3)}, {}};
  {
    QSettings settings(path, QSettings::IniFormat);
    // An older, longer preset under the same name leaves nothing behind.
    WriteLayoutPreset(settings, "layout", "wide",
                      {{"A", "B", "C", "D"}, {QPointF(), QPointF(), QPointF(), QPointF()}, {}});
    WriteLayoutPreset(settings, "layout", "wide", full);
    WriteLayoutPreset(settings, "layout", "short", short_lists);
    WriteLayoutPreset(settings, "layout", "empty", {});
  }
  QSettings settings(path, QSettings::IniFormat);
  EXPECT_TRUE(ReadLayoutPreset(settings, "layout", "wide") == full);
  EXPECT_EQ(settings.value("layout/wide/size").toInt(), 3);
  EXPECT_FALSE(settings.contains("layout/wide/4/labelName"));
  EXPECT_EQ(settings.value("layout/wide/2/position").toPointF(), QPointF(0.5, 0.25));

  EXPECT_TRUE(settings.contains("layout/short/1/position"));
  EXPECT_FALSE(settings.contains("layout/short/2/position"));
  EXPECT_FALSE(settings.contains("layout/short/1/size"));
  const LayoutPresetLists read = ReadLayoutPreset(settings, "layout", "short");
  EXPECT_EQ(read.window_names, short_lists.window_names);
  EXPECT_EQ(read.positions, (QVariantList{QPointF(0.3, 0.3), QPointF(), QPointF()}));
  EXPECT_EQ(read.sizes, (QVariantList{QSizeF(), QSizeF(), QSizeF()}));

  // An empty preset is still listed; a missing one reads as empty lists.
  EXPECT_EQ(settings_groups::Children(settings, "layout"), (QStringList{"empty", "short", "wide"}));
  EXPECT_TRUE(ReadLayoutPreset(settings, "layout", "empty") == LayoutPresetLists());
  EXPECT_TRUE(ReadLayoutPreset(settings, "layout", "missing") == LayoutPresetLists());
}

TEST(SettingsGroupsTest, AMoveTakesEveryKeyAndNestingAndLeavesTheOthers) {
  QSettings settings(IniPath(), QSettings::IniFormat);
  settings.setValue("config/a/camera/fps", 3.0);
  settings.setValue("config/a/gui/BeamImaging/1/colormaptype", 4);
  settings.setValue("config/a/gui/BeamDataGraph/2/dataIndex", QVariantList{1, 2});
  settings.setValue("config/ab/camera/fps", 9.0);
  settings.setValue("lastConfigName", "a");
  settings_groups::Move(settings, "config", "a", "Ünï b");
  EXPECT_EQ(settings_groups::Children(settings, "config"), (QStringList{"ab", "Ünï b"}));
  EXPECT_EQ(settings.value("config/Ünï b/camera/fps").toDouble(), 3.0);
  EXPECT_EQ(settings.value("config/Ünï b/gui/BeamImaging/1/colormaptype").toInt(), 4);
  EXPECT_EQ(settings.value("config/Ünï b/gui/BeamDataGraph/2/dataIndex").toList(), (QVariantList{1, 2}));
  EXPECT_EQ(settings.value("config/ab/camera/fps").toDouble(), 9.0);
  EXPECT_FALSE(settings_groups::Contains(settings, "config", "a"));
  EXPECT_EQ(settings.group(), QString());
  settings_groups::Remove(settings, "config", "ab");
  EXPECT_EQ(settings_groups::Children(settings, "config"), (QStringList{"Ünï b"}));
  EXPECT_EQ(settings.value("lastConfigName").toString(), "a");
}
