// Device types and the control settings: the four variants, the setter's
// notifications, undefined types, and the wiring of a real MountController.
#include "device_type.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "control_settings.h"
#include "control_test_support.h"
#include "mount_controller.h"
#include "mount_controller_port.h"

namespace {

using control_test::LogCapture;

// Stands in for the mount. The call list shows even a write that repeats the same value, while the
// map keeps the last wiring of each axis.
struct RecordingMapper : MountAxisMapper {
  void SetAxisMapping(MountAxis axis, const AxisConfig &m) override {
    calls.emplace_back(axis, m);
    current[axis] = m;
  }
  std::vector<std::pair<MountAxis, AxisConfig>> calls;
  std::map<int, AxisConfig> current;
};

struct Counters {
  int device_type = 0, k = 0, near_scale = 0, far_scale = 0, um = 0;
  std::vector<double> near_scale_values;
};

// The callbacks hold the counters by reference, so the counters must still exist at the last
// setter call that can notify.
ControlSettingsNotifiers CountInto(Counters &c) {
  ControlSettingsNotifiers n;
  n.device_type_changed = [&c] { ++c.device_type; };
  n.k_constant_changed = [&c] { ++c.k; };
  n.near_pixel_scale_changed = [&c](double v) {
    ++c.near_scale;
    c.near_scale_values.push_back(v);
  };
  n.far_pixel_scale_changed = [&c](double) { ++c.far_scale; };
  n.micro_meter_to_micro_radian_changed = [&c] { ++c.um; };
  return n;
}

// The table as the product sheets give it (kept apart from the library's own).
struct Expected {
  int type;
  // The u8 prefix fixes the bytes as UTF-8 whatever the compiler's character set. Such literals
  // convert to const char pointers only up to C++17.
  const char *code;
  bool cube;
  AxisConfig nx, ny, fx, fy;
  double near_scale, far_scale, um;
};
const Expected kExpected[] = {
    {0,
     u8"OVT-F-202501<",
     false,
     {1, 2, false},
     {1, 1, false},
     {2, 1, false},
     {2, 2, false},
     2.0,
     1.0,
     0.125},
    {1, u8"OVT-C-202501<", true, {3, 1, true}, {3, 2, false}, {4, 2, false}, {4, 1, false}, 2.14, 1.0, 0.15},
    {2,
     u8"OVT-F-202501≥",
     false,
     {2, 1, false},
     {1, 1, false},
     {1, 2, false},
     {2, 2, false},
     2.0,
     1.0,
     0.125},
    {3, u8"OVT-C-202501≥", true, {3, 1, true}, {4, 1, false}, {4, 2, false}, {3, 2, false}, 2.14, 1.0, 0.15},
};
// Types 0 and 2 share this matrix, types 1 and 3 the next one, so a change within such a pair
// alters no entry.
const double kF[4][4] = {{2.6846, 0, 0, 0},
                         {-0.5542, -1.9363, 0.0843, -0.1365},
                         {0.3962, 1.384, 0.7384, 0.0975},
                         {-2.3805, 0, 0, -1.1442}};
const double kC[4][4] = {{2.32882277133412, 0, 0, 0},
                         {0, -2.8509082179037, 0, 0},
                         {0, 2.55070760635642, 0.841074450476946, 0},
                         {-1.78941796240255, 0, 0, -0.674360118444003}};

// Counts the entries that differ from a zero matrix, which is the number of notifications the
// first load must cause: 6 for kC.
int NonZero(const double (&m)[4][4]) {
  int n = 0;
  for (auto &row : m)
    for (double v : row) n += v != 0.0;
  return n;
}

TEST(DeviceType, EachVariantLoadsItsMatrixMappingAndScales) {
  for (const Expected &e : kExpected) {
    SCOPED_TRACE(e.code);
    ControlSettings settings;
    RecordingMapper mapper;
    // A new capture on each pass empties the log, so the message found below belongs to this type
    // and not to an earlier one.
    LogCapture log;
    EXPECT_EQ(settings.SetDeviceType(e.type, &mapper), e.type);
    EXPECT_EQ(settings.DeviceType(), e.type);
    const double(&k)[4][4] = e.cube ? kC : kF;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(settings.K(r, c), k[r][c]) << r << c;
    EXPECT_EQ(mapper.current[MOUNT_AXIS_NX], e.nx);
    EXPECT_EQ(mapper.current[MOUNT_AXIS_NY], e.ny);
    EXPECT_EQ(mapper.current[MOUNT_AXIS_FX], e.fx);
    EXPECT_EQ(mapper.current[MOUNT_AXIS_FY], e.fy);
    EXPECT_EQ(settings.NearPixelScale(), e.near_scale);
    EXPECT_EQ(settings.FarPixelScale(), e.far_scale);
    EXPECT_EQ(settings.MicroMeterToMicroRadianDivideFactor(), e.um);
    EXPECT_STREQ(DeviceTypeCode(e.type), e.code);
    EXPECT_TRUE(
        log.Contains(QtInfoMsg, QString::fromUtf8("Device type: \"%1\"").arg(QString::fromUtf8(e.code))))
        << log.Messages().join("\n").toStdString();
  }
}

TEST(DeviceType, EveryVariantWiresFourDistinctControllerAxesInTwoChannelPairs) {
  // SteppingAll moves the axes in channel pairs: each variant must use two
  // channels with both axes each, and no controller axis twice.
  for (int t = 0; t < 4; ++t) {
    const DeviceTypeVariant *v = FindDeviceType(t);
    ASSERT_NE(v, nullptr);
    std::map<int, std::vector<int>> per_channel;
    for (const AxisConfig &m : v->mapping) per_channel[m.channel].push_back(m.axis);
    EXPECT_EQ(per_channel.size(), 2u) << t;
    for (auto &kv : per_channel) {
      // The order in which the mapping lists the axes does not matter, hence the sort. An axis
      // used twice would leave {1, 1} and fail the comparison.
      std::sort(kv.second.begin(), kv.second.end());
      EXPECT_EQ(kv.second, (std::vector<int>{1, 2})) << t;
    }
  }
}

TEST(DeviceType, SettingTheSameTypeTwiceNotifiesOnlyRealChanges) {
  ControlSettings settings;
  Counters c;
  settings.SetNotifiers(CountInto(c));
  RecordingMapper mapper;
  settings.SetDeviceType(1, &mapper);
  EXPECT_EQ(c.device_type, 1);
  EXPECT_EQ(c.k, NonZero(kC));  // from the all-zero matrix of construction
  EXPECT_EQ(c.near_scale, 1);   // 2.0 -> 2.14
  EXPECT_EQ(c.far_scale, 1);    // 2.0 -> 1.0
  EXPECT_EQ(c.um, 1);           // 0.125 -> 0.15
  // Applying the same type again still announces the device type, but the matrix and the scales
  // stay silent because each compares its value first.
  settings.SetDeviceType(1, &mapper);
  EXPECT_EQ(c.device_type, 2);
  EXPECT_EQ(c.k, NonZero(kC));
  EXPECT_EQ(c.near_scale, 1);
  EXPECT_EQ(c.far_scale, 1);
  EXPECT_EQ(c.um, 1);
}

TEST(DeviceType, FromZeroToTwoOnlyTheNearAndFarHorizontalMappingsChange) {
  ControlSettings settings;
  Counters c;
  RecordingMapper mapper;
  settings.SetDeviceType(0, &mapper);
  // A copy is needed, since the next call overwrites the mapper's current wiring.
  const std::map<int, AxisConfig> before = mapper.current;
  // Installed only after type 0 is in place, so the counts cover the step from 0 to 2 alone.
  settings.SetNotifiers(CountInto(c));
  settings.SetDeviceType(2, &mapper);
  EXPECT_EQ(c.k, 0);
  EXPECT_EQ(c.near_scale + c.far_scale + c.um, 0);
  EXPECT_EQ(c.device_type, 1);
  EXPECT_NE(mapper.current[MOUNT_AXIS_NX], before.at(MOUNT_AXIS_NX));
  EXPECT_NE(mapper.current[MOUNT_AXIS_FX], before.at(MOUNT_AXIS_FX));
  EXPECT_EQ(mapper.current[MOUNT_AXIS_NY], before.at(MOUNT_AXIS_NY));
  EXPECT_EQ(mapper.current[MOUNT_AXIS_FY], before.at(MOUNT_AXIS_FY));
  // Type 2 swaps near x and far x onto each other's controller axes.
  EXPECT_EQ(mapper.current[MOUNT_AXIS_NX].channel, before.at(MOUNT_AXIS_FX).channel);
  // In numbers: type 0 has near x on channel 1 axis 2 and far x on channel 2 axis 1; type 2 has
  // near x on channel 2 axis 1 and far x on channel 1 axis 2.
  EXPECT_EQ(mapper.current[MOUNT_AXIS_NX].axis, before.at(MOUNT_AXIS_FX).axis);
}

TEST(DeviceType, UndefinedTypeAfterAValidOneKeepsEverythingButTheNumber) {
  // 4 is the first number past the table and -1 the first below it; 7 lies well outside.
  for (int bad : {7, 4, -1}) {
    SCOPED_TRACE(bad);
    ControlSettings settings;
    RecordingMapper mapper;
    settings.SetDeviceType(1, &mapper);
    const GainMatrix k = settings.Matrix();
    // Counting calls is stricter than comparing the wiring: it also catches a rewrite of the same
    // values.
    const size_t mapping_calls = mapper.calls.size();
    Counters c;
    settings.SetNotifiers(CountInto(c));
    LogCapture log;
    EXPECT_EQ(settings.SetDeviceType(bad, &mapper), bad);
    EXPECT_EQ(settings.DeviceType(), bad);
    EXPECT_EQ(settings.Matrix(), k);
    EXPECT_EQ(mapper.calls.size(), mapping_calls);
    EXPECT_EQ(settings.NearPixelScale(), 2.14);
    // The stored number did change from 1 to the bad one, so this one notification is due even
    // though nothing else moved.
    EXPECT_EQ(c.device_type, 1);
    EXPECT_EQ(c.k + c.near_scale + c.far_scale + c.um, 0);
    EXPECT_TRUE(log.Contains(QtCriticalMsg, QString("Undefined device type %1").arg(bad)))
        << log.Messages().join("\n").toStdString();
    EXPECT_TRUE(log.Contains(QtInfoMsg, "Device type: \"UNDEFINED\""));
  }
}

TEST(DeviceType, UndefinedTypeBeforeAnyValidOneAppliesTheDefault) {
  // A bad "deviceType" in the settings file must not leave the zero matrix
  // of construction, which would "align" without ever moving.
  ControlSettings settings;
  RecordingMapper mapper;
  Counters c;
  settings.SetNotifiers(CountInto(c));
  LogCapture log;
  EXPECT_FALSE(settings.ValidDeviceTypeApplied());
  // The return value is the type that is now set, not the one asked for: 9 comes back as the
  // default. Once a valid type has been applied, a bad number is returned as it was given.
  EXPECT_EQ(settings.SetDeviceType(9, &mapper), kDefaultDeviceType);
  EXPECT_EQ(settings.DeviceType(), 3);
  EXPECT_TRUE(settings.ValidDeviceTypeApplied());
  for (int r = 0; r < 4; ++r)
    for (int col = 0; col < 4; ++col) EXPECT_EQ(settings.K(r, col), kC[r][col]);
  EXPECT_EQ(mapper.current[MOUNT_AXIS_NY], (AxisConfig{4, 1, false}));
  EXPECT_EQ(settings.NearPixelScale(), 2.14);
  // Falling back from 9 to the default is one change to the outside, so listeners hear of it once
  // and never see the 9.
  EXPECT_EQ(c.device_type, 1);
  EXPECT_TRUE(log.Contains(QtCriticalMsg, "Undefined device type 9"));
  EXPECT_TRUE(log.Contains(QtInfoMsg, QString::fromUtf8("Device type: \"OVT-C-202501≥\"")));
  // Now a valid type has been applied: a later bad value keeps it.
  settings.SetDeviceType(-3, &mapper);
  // The number follows the bad request, while the matrix stays that of type 3, so DeviceType()
  // alone does not tell which matrix is in use.
  EXPECT_EQ(settings.DeviceType(), -3);
  EXPECT_EQ(settings.K(1, 1), kC[1][1]);
}

TEST(DeviceType, WithoutAMountOnlyTheSettingsChange) {
  ControlSettings settings;
  // A null mapper is allowed and skips the wiring; the matrix is loaded all the same.
  EXPECT_EQ(settings.SetDeviceType(0, nullptr), 0);
  EXPECT_EQ(settings.K(0, 0), kF[0][0]);
}

TEST(DeviceType, WiresARealMountControllerThroughItsSetters) {
  MountController mount;
  MountControllerPort port(mount);
  ControlSettings settings;
  int nx_channel_signals = 0, fy_sign_signals = 0;
  // Connected without a receiver object, the lambda runs directly inside the emitting call, so the
  // count is complete when SetDeviceType returns and no event loop is needed.
  QObject::connect(&mount, &MountController::nxChannelChanged, [&] { ++nx_channel_signals; });
  QObject::connect(&mount, &MountController::fySignChanged, [&] { ++fy_sign_signals; });
  settings.SetDeviceType(3, &port);
  EXPECT_EQ(mount.GetNxChannel(), 3);
  EXPECT_EQ(mount.GetNxAxis(), 1);
  EXPECT_TRUE(mount.GetNxSign());
  EXPECT_EQ(mount.GetNyChannel(), 4);
  EXPECT_EQ(mount.GetNyAxis(), 1);
  EXPECT_EQ(mount.GetFxChannel(), 4);
  EXPECT_EQ(mount.GetFxAxis(), 2);
  EXPECT_EQ(mount.GetFyChannel(), 3);
  EXPECT_EQ(mount.GetFyAxis(), 2);
  EXPECT_FALSE(mount.GetFySign());
  EXPECT_EQ(nx_channel_signals, 1);
  EXPECT_EQ(fy_sign_signals, 0);  // false before and after
  EXPECT_TRUE(port.Sign(MOUNT_AXIS_NX));
  EXPECT_FALSE(port.IsConnected());
  // Nothing to send: a disconnected mount still "moves" zero steps.
  EXPECT_TRUE(port.SteppingAll(AxisSteps{}, 5000));
  // With a nonzero step there is something to send, so the missing connection now makes the call
  // fail.
  EXPECT_FALSE(port.SteppingAll(AxisSteps{3, 0, 0, 0}, 5000));
  // Types 3 and 1 agree on near x but exchange the places of near y and far y: near y goes from
  // channel 4 axis 1 to channel 3 axis 2, far y the other way. Starting from type 3 shows that old
  // wiring is really replaced.
  settings.SetDeviceType(1, &port);
  EXPECT_EQ(nx_channel_signals, 1);  // still channel 3
  EXPECT_EQ(mount.GetNyChannel(), 3);
  EXPECT_EQ(mount.GetNyAxis(), 2);
  EXPECT_EQ(mount.GetFyChannel(), 4);
  EXPECT_EQ(mount.GetFyAxis(), 1);
}

TEST(ControlSettings, SettersNotifyOnlyOnChangeAndRefuseMistakes) {
  ControlSettings s;
  int policy = 0, near = 0, err = 0, k = 0;
  ControlSettingsNotifiers n;
  n.auto_align_policy_changed = [&](int) { ++policy; };
  n.near_margin_of_error_changed = [&](int) { ++near; };
  n.error_scaling_changed = [&] { ++err; };
  n.k_constant_changed = [&] { ++k; };
  s.SetNotifiers(n);
  LogCapture log;

  // The setters return true only for a real change. False means either that the value was already
  // set, as here, or that it was refused, as with policy 5 below; only a mistake is worth a
  // critical message.
  EXPECT_FALSE(s.SetAutoAlignPolicy(MOVE_BOTH_AXES));  // the default
  EXPECT_TRUE(s.SetAutoAlignPolicy(NO_MOVE));
  EXPECT_FALSE(s.SetAutoAlignPolicy(5));
  EXPECT_EQ(s.AutoAlignPolicy(), NO_MOVE);
  EXPECT_EQ(policy, 1);

  EXPECT_TRUE(s.SetNearMarginOfError(3));
  EXPECT_FALSE(s.SetNearMarginOfError(3));
  EXPECT_FALSE(s.SetNearMarginOfError(-1));
  EXPECT_EQ(s.NearMarginOfError(), 3);
  EXPECT_EQ(near, 1);

  EXPECT_TRUE(s.SetErrorScaling(0.8));
  // NaN differs from every number, itself included, so a plain check for a changed value would
  // accept it. It has to be refused on its own, or each later step sum would become NaN.
  EXPECT_FALSE(s.SetErrorScaling(std::nan("")));
  EXPECT_FALSE(s.SetErrorScaling(INFINITY));
  EXPECT_EQ(s.ErrorScaling(), 0.8);
  EXPECT_EQ(err, 1);

  EXPECT_TRUE(s.SetK(3, 3, -1.5));
  EXPECT_FALSE(s.SetK(3, 3, -1.5));
  EXPECT_FALSE(s.SetK(4, 0, 1.0));
  EXPECT_FALSE(s.SetK(0, 0, std::nan("")));
  EXPECT_EQ(s.K(3, 3), -1.5);
  // Reading outside the matrix gives 0.0 instead of touching other memory.
  EXPECT_EQ(s.K(-1, 0), 0.0);
  EXPECT_EQ(k, 1);
  // Six calls above pass a bad value or index: policy 5, margin -1, a NaN and an infinite scaling,
  // row 4 and a NaN entry.
  EXPECT_GE(log.Messages(QtCriticalMsg).size(), 5);

  // The law sees the accepted values only. The far margin was never set here, so its 1 is the
  // default and shows that setting the near margin left it alone.
  const ControlLawParameters p = s.LawParameters();
  EXPECT_EQ(p.policy, NO_MOVE);
  EXPECT_EQ(p.near_margin_of_error, 3);
  EXPECT_EQ(p.far_margin_of_error, 1);
  EXPECT_EQ(p.error_scaling, 0.8);
  EXPECT_EQ(p.k[3][3], -1.5);
}

}  // namespace
