// The camera, mount and noise keys on the application on the simulated
// bench with the mount emulator: per group one table of (key, value) ->
// (status, text), the state reached through the application, and the
// effects read back from the application and its devices.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app_test_support.h"
#include "backend.h"
#include "backend_bench.h"
#include "beam_image_profiler.h"
#include "loopback_port.h"
#include "lucid_camera.h"
#include "mount_controller.h"
#include "remote_test_support.h"

namespace {

using namespace remote_test;
using grpc::StatusCode;

// Owns one application and the loopback port its server listens on. Start is separate from the
// constructor so that a test can run the application's start-up first and open the server
// afterwards.
struct BackendRig {
  BackendRig() : backend(app_test::Argc(), app_test::Argv(), app_test::FastBenchEnvironment()) {
    // Only picks the port; nothing in the rig listens on it until Start passes it to the server.
    port = orvanta_test::FreeLoopbackPort();
  }
  // The destructor body runs before the members are destroyed, so the server is stopped while the
  // backend it belongs to is still whole.
  ~BackendRig() { backend.GetServer().Stop(); }
  void Start() { backend.GetServer().Start(QStringLiteral("127.0.0.1"), port); }
  Backend backend;
  int port = 0;
};

// A Set row: the key, its value (none: no value), the status and text.
struct SetRow {
  std::string key;
  // An empty optional makes RunSets send the request through SetWithoutValue, which is a different
  // case from sending a zero or a false.
  std::optional<zandel::v4::Value> value;
  StatusCode code;
  std::string message;
};

// Sends the rows in order to one running application, so a row sees the state left by the rows
// before it and moving a row can change its result. The checks are EXPECTs: a row that fails is
// reported with its key and the rest still run.
void RunSets(int port, const std::vector<SetRow> &rows) {
  for (const SetRow &row : rows) {
    const Answer got = row.value ? Set(port, row.key, *row.value) : SetWithoutValue(port, row.key);
    EXPECT_EQ(got.code, row.code) << row.key;
    EXPECT_EQ(got.message, row.message) << row.key;
  }
}

// Builds the expected refusal of a value out of bounds. The numbers come in as text because the
// form depends on the type: floats show six decimals ("0.500000") or "nan" and "inf", ints are
// plain ("3").
std::string Range(const std::string &key, const std::string &min, const std::string &max,
                  const std::string &yours) {
  return "the value of " + key + " must be within " + min + " and " + max + " (yours: " + yours + ")";
}
std::string Type(const std::string &key, const char *type) {
  return "the value of " + key + " must be of type " + type;
}

// NaN compares false with every number, so a check written as "below min or above max" would let
// it through. The rows using it pin that it is refused like a value out of range.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(DeviceKeysTest, CameraKeys) {
  BackendRig rig;
  ASSERT_TRUE(app_test::RunStartUp(rig.backend));
  rig.Start();
  Watchdog watchdog("camera keys", std::chrono::seconds(60));
  Backend &b = rig.backend;
  // The upper limit is read from the application and formatted with remote::FloatText, so the
  // expected messages follow the limit instead of repeating a number here.
  const std::string hz_max = remote::FloatText(b.GetCameraHzMax());
  const std::string fps = "camera.fps";
  // The int 3 lies inside the range of the frame rate and is still refused: an int is not
  // converted to a float. A missing value gets the same message as a wrong type. 1.0 is accepted,
  // so the lower bound is inclusive. The accepted 5.0 comes last because the checks below read it
  // back.
  RunSets(
      rig.port,
      {
          {fps, IntValue(3), StatusCode::INVALID_ARGUMENT, Type(fps, "float")},
          {fps, std::nullopt, StatusCode::INVALID_ARGUMENT, Type(fps, "float")},
          {fps, BoolValue(true), StatusCode::INVALID_ARGUMENT, Type(fps, "float")},
          {fps, FloatValue(0.5f), StatusCode::INVALID_ARGUMENT, Range(fps, "1.000000", hz_max, "0.500000")},
          {fps, FloatValue(kNaN), StatusCode::INVALID_ARGUMENT, Range(fps, "1.000000", hz_max, "nan")},
          {fps, FloatValue(kInf), StatusCode::INVALID_ARGUMENT, Range(fps, "1.000000", hz_max, "inf")},
          {fps, FloatValue(-kInf), StatusCode::INVALID_ARGUMENT, Range(fps, "1.000000", hz_max, "-inf")},
          {fps, FloatValue(1.0f), StatusCode::OK, ""},
          {fps, FloatValue(5.0f), StatusCode::OK, ""},
          {"camera.triggerActivation", IntValue(3), StatusCode::INVALID_ARGUMENT,
           Range("camera.triggerActivation", "0", "2", "3")},
          {"camera.triggerActivation", IntValue(-1), StatusCode::INVALID_ARGUMENT,
           Range("camera.triggerActivation", "0", "2", "-1")},
          {"camera.triggerActivation", IntValue(2), StatusCode::OK, ""},
          {"camera.triggerMode", BoolValue(true), StatusCode::OK, ""},
          {"camera.near.autoExposureProcess", BoolValue(true), StatusCode::FAILED_PRECONDITION,
           "camera.near.autoExposureProcess cannot be changed during camera is not streaming"},
          // A stop passes with the type check alone and does nothing when nothing runs.
          {"camera.near.autoExposureProcess", BoolValue(false), StatusCode::OK, ""},
          {"camera.near.autoGainProcess", IntValue(0), StatusCode::INVALID_ARGUMENT,
           Type("camera.near.autoGainProcess", "bool")},
          {"camera.far.autoGainProcess", BoolValue(false), StatusCode::NOT_FOUND,
           "key camera.far.autoGainProcess is not valid"},
          {"camera.middle.gain", FloatValue(1), StatusCode::NOT_FOUND, "key camera.middle.gain is not valid"},
      });
  // Reads back the last accepted value of each key from the application itself, so an OK that
  // changed nothing would show up here.
  EXPECT_DOUBLE_EQ(b.GetCameraHz(), 5.0);
  EXPECT_EQ(b.GetTriggerActivation(), 2);
  EXPECT_TRUE(b.GetUserTrigger());
  // Sent after the true was read back, so both directions of the switch are seen. It also leaves
  // the mode off for the streaming rows further down.
  RunSets(rig.port, {{"camera.triggerMode", BoolValue(false), StatusCode::OK, ""}});
  EXPECT_FALSE(b.GetUserTrigger());

  // Exposure and gain against the camera's own bounds.
  auto near = b.GetCamera(0);
  // The camera gives its bounds as doubles while the remote values are floats, hence the casts and
  // the float comparisons below.
  const double min_exposure = near->GetMinExposure(), max_exposure = near->GetMaxExposure();
  const Answer exposure = Get(rig.port, "camera.near.exposure");
  ASSERT_EQ(exposure.code, StatusCode::OK);
  EXPECT_FLOAT_EQ(exposure.response.min().float_value(), static_cast<float>(min_exposure));
  EXPECT_FLOAT_EQ(exposure.response.max().float_value(), static_cast<float>(max_exposure));
  EXPECT_EQ(exposure.response.unit(), "0.1");
  // The midpoint stays inside whatever bounds the camera reports: 10 and 1000 would give 505. The
  // read-back from the camera may differ by up to 1.0.
  const float inside = static_cast<float>((min_exposure + max_exposure) / 2);
  RunSets(rig.port, {{"camera.near.exposure", FloatValue(inside), StatusCode::OK, ""}});
  EXPECT_NEAR(near->GetExposure(), inside, 1.0);
  // Twice the maximum plus one is far enough out that rounding to float cannot bring it back to
  // the bound: 1000 would give 2001.
  const float above = static_cast<float>(max_exposure * 2 + 1);
  const Answer refused = Set(rig.port, "camera.near.exposure", FloatValue(above));
  EXPECT_EQ(refused.code, StatusCode::INVALID_ARGUMENT);
  EXPECT_EQ(refused.message, Range("camera.near.exposure", remote::FloatText(min_exposure),
                                   remote::FloatText(max_exposure), remote::FloatText(above)));

  // Still the 5.0 of the first table; this has to come before the streaming rows, which set 4.0.
  const Answer fps_get = Get(rig.port, fps);
  EXPECT_FLOAT_EQ(fps_get.response.value().float_value(), 5.0f);
  EXPECT_FLOAT_EQ(fps_get.response.min().float_value(), 1.0f);
  EXPECT_FLOAT_EQ(fps_get.response.max().float_value(), static_cast<float>(b.GetCameraHzMax()));
  const Answer activation = Get(rig.port, "camera.triggerActivation");
  // Presence is tested, not content: this int key reports bounds but no unit.
  EXPECT_TRUE(activation.response.has_min());
  EXPECT_FALSE(activation.response.has_unit());
  EXPECT_TRUE(Get(rig.port, "camera.connected").response.value().bool_value());
  EXPECT_FALSE(Get(rig.port, "camera.streaming").response.value().bool_value());
  // Streaming: the trigger mode and PTP are refused, the frame rate is not.
  b.StartCameraStreaming();
  // The refusals below depend on a running stream, so the test ends here if the camera did not
  // start.
  ASSERT_TRUE(near->isStreaming());
  RunSets(rig.port, {
                        {"camera.triggerMode", BoolValue(true), StatusCode::FAILED_PRECONDITION,
                         "camera.triggerMode cannot be changed during camera is streaming"},
                        {"camera.ptp", BoolValue(true), StatusCode::FAILED_PRECONDITION,
                         "camera.ptp cannot be changed during camera is streaming"},
                        {fps, FloatValue(4.0f), StatusCode::OK, ""},
                    });
  EXPECT_TRUE(Get(rig.port, "camera.streaming").response.value().bool_value());
  // The test ends the streaming itself, since the rig's destructor calls nothing but the server's
  // Stop.
  b.StopCameraStreaming();
}

// The steps build on each other: the speeds, then a jog started and stopped, then a speed off the
// remote scale, and the disconnection last because the jogs need the link.
TEST(DeviceKeysTest, MountKeys) {
  BackendRig rig;
  ASSERT_TRUE(app_test::RunStartUp(rig.backend));
  rig.Start();
  Watchdog watchdog("mount keys", std::chrono::seconds(60));
  Backend &b = rig.backend;
  auto mount = b.GetMount();
  ASSERT_TRUE(mount->IsConnected());
  // The remote speeds in order, and the mount's speed each maps to.
  const int jog[] = {MountController::JOGSPEED_5, MountController::JOGSPEED_100,
                     MountController::JOGSPEED_666, MountController::JOGSPEED_1700};
  for (int speed = 0; speed < 4; ++speed) {
    ASSERT_EQ(Set(rig.port, "mount.manualSpeed", IntValue(speed)).code, StatusCode::OK);
    EXPECT_EQ(b.GetMountManualSpeed(), jog[speed]);
    const Answer got = Get(rig.port, "mount.manualSpeed");
    EXPECT_EQ(got.response.value().int_value(), speed);
    EXPECT_EQ(got.response.min().int_value(), 0);
    EXPECT_EQ(got.response.max().int_value(), 3);
    EXPECT_FALSE(got.response.has_unit());
  }
  // The stop at rest and the connect while connected are both accepted. The near jog has to come
  // before the far one: the far row is refused because the near movement is still running, so one
  // movement blocks the other mirror too.
  RunSets(rig.port,
          {
              {"mount.manualSpeed", IntValue(4), StatusCode::INVALID_ARGUMENT,
               Range("mount.manualSpeed", "0", "3", "4")},
              {"mount.manualSpeed", FloatValue(1), StatusCode::INVALID_ARGUMENT,
               Type("mount.manualSpeed", "int")},
              {"mount.near.manualLeft", BoolValue(false), StatusCode::OK, ""},
              {"mount.connected", BoolValue(true), StatusCode::OK, ""},
              {"mount.manualUp", BoolValue(true), StatusCode::NOT_FOUND, "key mount.manualUp is not valid"},
              {"mount.near.manualUp", BoolValue(true), StatusCode::OK, ""},
              {"mount.far.manualLeft", BoolValue(true), StatusCode::FAILED_PRECONDITION,
               "mount is already undergoing manual movement"},
          });
  EXPECT_TRUE(mount->IsJoggingNy());
  // The jog was started with manualUp, yet manualDown reads true: the value tells that the axis is
  // moving, not in which direction.
  EXPECT_TRUE(Get(rig.port, "mount.near.manualDown").response.value().bool_value());
  // A false of the other direction stops the axis all the same.
  RunSets(rig.port, {{"mount.near.manualDown", BoolValue(false), StatusCode::OK, ""}});
  EXPECT_FALSE(mount->IsJoggingNy());
  // A speed outside the remote scale: the bounds alone.
  b.SetMountManualSpeed(MountController::JOGSPEED_0);
  const Answer none = Get(rig.port, "mount.manualSpeed");
  EXPECT_EQ(none.code, StatusCode::OK);
  // The Get still succeeds; the missing value is what tells a client that the current speed has no
  // remote number.
  EXPECT_FALSE(none.response.has_value());
  EXPECT_TRUE(none.response.has_min() && none.response.has_max());
  // The mount disconnected: a jog is refused, a stop too (the link is gone).
  RunSets(rig.port, {{"mount.connected", BoolValue(false), StatusCode::OK, ""}});
  EXPECT_FALSE(mount->IsConnected());
  RunSets(rig.port, {
                        {"mount.far.manualRight", BoolValue(true), StatusCode::FAILED_PRECONDITION,
                         "mount.far.manualRight cannot be changed because mount is not connected"},
                        {"mount.far.manualRight", BoolValue(false), StatusCode::FAILED_PRECONDITION,
                         "mount.far.manualRight cannot be changed because mount is not connected"},
                        {"mount.moveToZeroPoint", BoolValue(true), StatusCode::FAILED_PRECONDITION,
                         "mount.moveToZeroPoint cannot be changed because mount is not connected"},
                        // A stop of zero-pointing needs no link when nothing runs.
                        {"mount.moveToZeroPoint", BoolValue(false), StatusCode::OK, ""},
                    });
}

TEST(DeviceKeysTest, NoiseKeys) {
  BackendRig rig;
  ASSERT_TRUE(app_test::RunStartUp(rig.backend));
  rig.Start();
  Watchdog watchdog("noise keys", std::chrono::seconds(60));
  auto near = rig.backend.GetProfiler(0);
  auto far = rig.backend.GetProfiler(1);
  // Set on the profilers directly to give the table a known start: the first two rows are refused
  // because these two switches are off.
  near->SetThresholdEnabled(false);
  far->SetBackgroundRemovalEnabled(false);
  near->SetMedianFilterEnabled(true);
  const std::string tf = "noise.near.thresholdFactor", kernel = "noise.near.medianFilterKernelSize";
  // The 0.5 is within the factor's range, so only the disabled threshold can refuse it; once
  // thresholdEnabled is set, the same key is judged by its value. The bounds are inclusive: 0.001
  // and the sigma of 3.0 pass. A kernel of 6 is in range but even, while 22 is both even and too
  // large and gets the range message, so the range is checked before the oddness.
  RunSets(
      rig.port,
      {
          {tf, FloatValue(0.5f), StatusCode::FAILED_PRECONDITION,
           "to change noise.near.thresholdFactor, noise.near.thresholdEnabled should be enabled first"},
          {"noise.far.backgroundRemovalOffset", FloatValue(0.5f), StatusCode::FAILED_PRECONDITION,
           "to change noise.far.backgroundRemovalOffset, noise.far.backgroundRemovalEnabled should be "
           "enabled first"},
          {"noise.near.thresholdEnabled", BoolValue(true), StatusCode::OK, ""},
          {tf, FloatValue(0.0f), StatusCode::INVALID_ARGUMENT, Range(tf, "0.001000", "1.000000", "0.000000")},
          {tf, FloatValue(0.001f), StatusCode::OK, ""},
          {tf, FloatValue(kNaN), StatusCode::INVALID_ARGUMENT, Range(tf, "0.001000", "1.000000", "nan")},
          {tf, std::nullopt, StatusCode::INVALID_ARGUMENT, Type(tf, "float")},
          {"noise.near.thresholdGaussianSigma", FloatValue(3.0f), StatusCode::OK, ""},
          {"noise.near.thresholdGaussianSigma", FloatValue(3.1f), StatusCode::INVALID_ARGUMENT,
           Range("noise.near.thresholdGaussianSigma", "0.000000", "3.000000", "3.100000")},
          {kernel, IntValue(6), StatusCode::INVALID_ARGUMENT, kernel + " should be odd value"},
          {kernel, IntValue(22), StatusCode::INVALID_ARGUMENT, Range(kernel, "3", "21", "22")},
          {kernel, IntValue(5), StatusCode::OK, ""},
          {"noise.profilesToAverage", IntValue(11), StatusCode::INVALID_ARGUMENT,
           Range("noise.profilesToAverage", "1", "10", "11")},
          {"noise.profilesToAverage", IntValue(4), StatusCode::OK, ""},
      });
  EXPECT_TRUE(near->GetThresholdEnabled());
  // The factor travels as a float, and 0.001f widened to double is not the double 0.001. Comparing
  // with the plain literal would fail at this precision; 3.0 below is exact in both types.
  EXPECT_DOUBLE_EQ(near->GetSensorThreshold(), static_cast<double>(0.001f));
  EXPECT_DOUBLE_EQ(near->GetThresholdGaussianSigma(), 3.0);
  EXPECT_EQ(near->GetMedianFilterKernelSize(), 5);
  EXPECT_EQ(rig.backend.GetProfilingAverageCount(), 4);
  const Answer got = Get(rig.port, tf);
  // The minimum reported by a Get is 0, while a Set takes values from 0.001 up, as the refused 0.0
  // in the table shows.
  EXPECT_FLOAT_EQ(got.response.min().float_value(), 0.0f);
  EXPECT_EQ(got.response.unit(), "0.001");
}

}  // namespace
