// The pure core of the dotted keys: the split, the name lists, the number
// texts and the fourteen checks, each evaluated against a state and a row.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "key_names.h"
#include "key_row.h"
#include "key_value.h"
#include "remote_state.h"
#include "set_check.h"

namespace {

using remote::KeyField;
using remote::KeyGroup;
using remote::KeyOperation;
using remote::SetCheck;

// A key with n dots splits into n + 1 parts, and empty ones are kept: "camera..fps" has two dots
// and gives "camera", "" and "fps". Dropping the empty part would make it equal to "camera.fps",
// and a malformed key would then match a real one. The empty key still yields one part, itself
// empty.
TEST(KeyCoreTest, SplitKeepsEveryEmptyPart) {
  const struct {
    const char *key;
    std::vector<std::string> parts;
  } cases[] = {
      {"", {""}},
      {"camera", {"camera"}},
      {"camera.fps", {"camera", "fps"}},
      {"camera..fps", {"camera", "", "fps"}},
      {".", {"", ""}},
      {"camera.near.exposure.extra", {"camera", "near", "exposure", "extra"}},
      {"a.", {"a", ""}},
  };
  for (const auto &c : cases) EXPECT_EQ(remote::SplitKey(c.key), c.parts) << c.key;
}

// Whether a name is listed depends on the group, the field and the operation together. "exposure"
// can be set under kFar but not under kNone, "autoGainProcess" can be set under kNear but not
// under kFar, and "positionAsTarget" under kNear can be set but not read. The two sides therefore
// can't share one list, nor can get and set.
TEST(KeyCoreTest, NamesStandOnlyUnderTheirFormAndOperation) {
  const struct {
    KeyGroup group;
    KeyField field;
    const char *name;
    KeyOperation operation;
    bool listed;
  } cases[] = {
      {KeyGroup::kCamera, KeyField::kNone, "fps", KeyOperation::kGet, true},
      {KeyGroup::kCamera, KeyField::kNear, "fps", KeyOperation::kGet, false},
      {KeyGroup::kCamera, KeyField::kNone, "exposure", KeyOperation::kSet, false},
      {KeyGroup::kCamera, KeyField::kFar, "exposure", KeyOperation::kSet, true},
      {KeyGroup::kCamera, KeyField::kNear, "autoGainProcess", KeyOperation::kSet, true},
      {KeyGroup::kCamera, KeyField::kFar, "autoGainProcess", KeyOperation::kSet, false},
      {KeyGroup::kImage, KeyField::kNone, "centroid", KeyOperation::kGet, false},
      {KeyGroup::kImage, KeyField::kFar, "centroid", KeyOperation::kGet, true},
      {KeyGroup::kImage, KeyField::kFar, "diameter", KeyOperation::kGet, false},
      {KeyGroup::kControl, KeyField::kNear, "positionAsTarget", KeyOperation::kGet, false},
      {KeyGroup::kControl, KeyField::kNear, "positionAsTarget", KeyOperation::kSet, true},
      {KeyGroup::kControl, KeyField::kNone, "Align", KeyOperation::kGet, false},
      {KeyGroup::kMount, KeyField::kNone, "connected", KeyOperation::kGet, true},
      {KeyGroup::kNoise, KeyField::kNear, "profilesToAverage", KeyOperation::kGet, false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(remote::IsListedName(c.group, c.field, c.name, c.operation), c.listed) << c.name;
  }
  // Group names are case-sensitive. An empty field text gives no field rather than kNone, so the
  // middle of "camera..fps" doesn't pass for a key written without a field.
  EXPECT_FALSE(remote::GroupOf("Camera"));
  EXPECT_FALSE(remote::FieldOf(""));
  EXPECT_STREQ(remote::ImageViewName(KeyField::kFar), "farImaging");
}

// Floats are written with six decimals and no exponent, so the largest one takes 46 characters: 39
// digits, the point and six decimals.
TEST(KeyCoreTest, NumberTexts) {
  EXPECT_EQ(remote::IntText(-1224), "-1224");
  EXPECT_EQ(remote::FloatText(1.0), "1.000000");
  EXPECT_EQ(remote::FloatText(0.001), "0.001000");
  // Widened to double, 0.01f is about 0.0099999998; rounding to six decimals gives back
  // "0.010000".
  EXPECT_EQ(remote::FloatText(static_cast<double>(0.01f)), "0.010000");
  EXPECT_EQ(remote::FloatText(std::numeric_limits<double>::infinity()), "inf");
  // The largest float has 39 digits before the point.
  EXPECT_EQ(remote::FloatText(static_cast<double>(std::numeric_limits<float>::max())).size(), 39u + 7u);
}

// Every flag off and every device ready unless the case sets otherwise.
struct FakeState : remote::RemoteState {
  bool history = false, brightness = false, busy = false, aligning = false, zero_pointing = false;
  bool connected[2] = {true, true};
  // With both cameras idle, a fresh state passes kStopped but fails kOneStreaming, which the loop
  // below has to allow for.
  bool streaming[2] = {false, false};
  bool mount_connected = true, jogging = false;
  bool IsHistoryViewMode() const override { return history; }
  bool IsOptimizingCameraBrightness() const override { return brightness; }
  bool IsBusyWorkRunning() const override { return busy; }
  bool IsAutoAligning() const override { return aligning; }
  bool MountIsZeroPointing() const override { return zero_pointing; }
  bool IsCameraConnected(int i) const override { return connected[i]; }
  bool IsCameraStreaming(int i) const override { return streaming[i]; }
  bool IsMountConnected() const override { return mount_connected; }
  bool IsMountJogging() const override { return jogging; }
  bool HasImageView(const std::string &) const override { return true; }
};

// Each check in the table runs twice, on a state that must pass and on one that must fail. The
// failing state differs from the default by at most one flag, so a refusal can be put down to that
// flag alone.
TEST(KeyCoreTest, EachStateCheckFailsOnlyInItsStateWithItsStatusAndText) {
  remote::KeyRow row;
  row.key = "mount.manualSpeed";
  row.type = remote::ValueType::kInt;
  // The text starts with a comma because the refusal is put together as "to change ", the key and
  // then this text.
  row.prerequisite_text = ", mount.connected should be enabled first";
  bool prerequisite = true;
  // The flag is captured by reference, so changing it further down changes the row's answer
  // without building a new row.
  row.prerequisite = [&prerequisite] { return prerequisite; };
  const std::string key = row.key;
  zandel::v4::Value value;
  value.set_int_value(3);
  const grpc::StatusCode kPre = grpc::StatusCode::FAILED_PRECONDITION;
  // Messages are compared whole, so a changed word fails the test. Seven of them begin with the
  // key; the busy, zero-pointing and jogging ones don't name it. A single camera decides the
  // camera cases: losing index 1 fails kCameras, and streaming on index 1 fails kStopped.
  const struct {
    SetCheck check;
    std::function<void(FakeState &)> make_fail;
    grpc::StatusCode code;
    std::string message;
  } cases[] = {
      {SetCheck::kHistory, [](FakeState &s) { s.history = true; }, kPre,
       key + " cannot be changed in profiles log view mode"},
      {SetCheck::kBrightness, [](FakeState &s) { s.brightness = true; }, kPre,
       key + " cannot be changed during optimizing the brightness of the camera"},
      {SetCheck::kBusy, [](FakeState &s) { s.busy = true; }, kPre, "app is busy"},
      {SetCheck::kAligning, [](FakeState &s) { s.aligning = true; }, kPre,
       key + " cannot be changed during auto-align"},
      {SetCheck::kCameras, [](FakeState &s) { s.connected[1] = false; }, kPre,
       key + " cannot be changed because all cameras are not connected"},
      {SetCheck::kStopped, [](FakeState &s) { s.streaming[1] = true; }, kPre,
       key + " cannot be changed during camera is streaming"},
      {SetCheck::kOneStreaming, [](FakeState &) {}, kPre,
       key + " cannot be changed during camera is not streaming"},
      {SetCheck::kMountConnected, [](FakeState &s) { s.mount_connected = false; }, kPre,
       key + " cannot be changed because mount is not connected"},
      {SetCheck::kZeroPointing, [](FakeState &s) { s.zero_pointing = true; }, kPre,
       "it is not allowed during the mount is zero pointing"},
      {SetCheck::kJogging, [](FakeState &s) { s.jogging = true; }, kPre,
       "mount is already undergoing manual movement"},
  };
  for (const auto &c : cases) {
    FakeState ready;
    // The default state is the failing one for kOneStreaming, which is why its make_fail does
    // nothing. Here one streaming camera of the two is enough to pass.
    if (c.check == SetCheck::kOneStreaming) ready.streaming[0] = true;
    EXPECT_TRUE(remote::EvaluateCheck(c.check, key, value, row, ready).ok()) << c.message;
    FakeState failing;
    c.make_fail(failing);
    const grpc::Status status = remote::EvaluateCheck(c.check, key, value, row, failing);
    EXPECT_EQ(status.error_code(), c.code) << c.message;
    EXPECT_EQ(status.error_message(), c.message);
    EXPECT_TRUE(status.error_details().empty());
  }
  // kPrerequisite stays out of the table because it asks the row's callback, not the state: the
  // same state passes first and is refused once the flag is flipped.
  FakeState state;
  EXPECT_TRUE(remote::EvaluateCheck(SetCheck::kPrerequisite, key, value, row, state).ok());
  prerequisite = false;
  const grpc::Status refused = remote::EvaluateCheck(SetCheck::kPrerequisite, key, value, row, state);
  EXPECT_EQ(refused.error_code(), kPre);
  EXPECT_EQ(refused.error_message(), "to change mount.manualSpeed, mount.connected should be enabled first");
}

// Both bounds belong to the range. kDouble compares the widened value with the bounds as they
// stand, while kSingle compares in float, where the bound 0.01 becomes 0.01f and equals the value
// sent.
TEST(KeyCoreTest, RangeComparesInTheRowsPrecisionAndRefusesWhatIsNotANumber) {
  FakeState state;
  remote::KeyRow row;
  row.key = "control.errorScaling";
  row.type = remote::ValueType::kFloat;
  row.bounds = [] { return remote::KeyBounds{0.01, 1.0}; };
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  // 1.0 is exact in both precisions, so 1.0f is inside, and the next float above it, about
  // 1.00000012, is outside. NaN compares false with everything, so a check that only asked "below
  // the minimum or above the maximum" would let it through.
  const struct {
    remote::BoundsPrecision precision;
    float value;
    bool inside;
  } cases[] = {
      // The float nearest 0.01 lies just below it: outside in double, inside in single.
      {remote::BoundsPrecision::kDouble, 0.01f, false},
      {remote::BoundsPrecision::kSingle, 0.01f, true},
      {remote::BoundsPrecision::kDouble, 0.0100001f, true},
      {remote::BoundsPrecision::kDouble, 1.0f, true},
      {remote::BoundsPrecision::kSingle, std::nextafter(1.0f, 2.0f), false},
      {remote::BoundsPrecision::kSingle, kNan, false},
      {remote::BoundsPrecision::kDouble, kNan, false},
      {remote::BoundsPrecision::kSingle, kInf, false},
      {remote::BoundsPrecision::kDouble, -kInf, false},
  };
  for (const auto &c : cases) {
    row.precision = c.precision;
    zandel::v4::Value value;
    value.set_float_value(c.value);
    EXPECT_EQ(remote::EvaluateCheck(SetCheck::kRange, row.key, value, row, state).ok(), c.inside)
        << c.value << " precision " << static_cast<int>(c.precision);
  }
  // The first two cases rest on this. The comparison widens 0.01f to double, so the compiler
  // itself confirms that it is the smaller one.
  static_assert(0.01f < 0.01, "the float nearest 0.01 lies below it");
}

}  // namespace
