// The dotted-key Get and Set through the wire: parsing and matching, the
// answers' content, the type, range and state checks in order, and two
// clients racing one check.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "remote_test_support.h"

namespace {

using namespace remote_test;
using grpc::StatusCode;

// The text for a key that splits into parts but matches no row. The table keeps it apart from
// "invalid key", the answer to one part, four parts or an empty string.
std::string NotValid(const std::string &key) { return "key " + key + " is not valid"; }

// Asks each key twice, once as a Get and once as a Set that carries no value. Matching is exact: a
// different case, an extra part, a missing part or a part too many each turns a real key into an
// unknown one.
TEST(GetSetTest, KeysAreSplitAndMatchedExactlyOnGetAndSet) {
  ServerRig rig;
  Watchdog watchdog("matching");
  LogCapture log;
  // No camera is connected in this rig: camera Gets meet the precondition first.
  const struct {
    std::string key;
    // Get and Set have their own expectations because they check in a different order. A camera
    // Get meets the device check before the name, so "camera..fps" fails as not connected, while a
    // Set of the same key is matched first and ends as not valid.
    StatusCode get_code;
    std::string get_message;
    StatusCode set_code;
    std::string set_message;
  } cases[] = {
      {"camera", StatusCode::NOT_FOUND, "invalid key", StatusCode::NOT_FOUND, "invalid key"},
      {"camera.near.exposure.extra", StatusCode::NOT_FOUND, "invalid key", StatusCode::NOT_FOUND,
       "invalid key"},
      {"", StatusCode::NOT_FOUND, "invalid key", StatusCode::NOT_FOUND, "invalid key"},
      {"Camera.fps", StatusCode::NOT_FOUND, NotValid("Camera.fps"), StatusCode::NOT_FOUND,
       NotValid("Camera.fps")},
      {"camera..fps", StatusCode::FAILED_PRECONDITION, "device is not connected", StatusCode::NOT_FOUND,
       NotValid("camera..fps")},
      {"camera.middle.exposure", StatusCode::FAILED_PRECONDITION, "device is not connected",
       StatusCode::NOT_FOUND, NotValid("camera.middle.exposure")},
      {"camera.fps", StatusCode::FAILED_PRECONDITION, "device is not connected", StatusCode::INVALID_ARGUMENT,
       "the value of camera.fps must be of type float"},
      {"noise.near.profilesToAverage", StatusCode::NOT_FOUND, NotValid("noise.near.profilesToAverage"),
       StatusCode::NOT_FOUND, NotValid("noise.near.profilesToAverage")},
      {"noise.lowpassFilterEnabled", StatusCode::NOT_FOUND, NotValid("noise.lowpassFilterEnabled"),
       StatusCode::NOT_FOUND, NotValid("noise.lowpassFilterEnabled")},
      {"control.far.clipLevel", StatusCode::NOT_FOUND, NotValid("control.far.clipLevel"),
       StatusCode::NOT_FOUND, NotValid("control.far.clipLevel")},
      {"control.middle.targetX", StatusCode::NOT_FOUND, NotValid("control.middle.targetX"),
       StatusCode::NOT_FOUND, NotValid("control.middle.targetX")},
      {"Noise.profilesToAverage", StatusCode::NOT_FOUND, NotValid("Noise.profilesToAverage"),
       StatusCode::NOT_FOUND, NotValid("Noise.profilesToAverage")},
      {"noise.profilesToaverage", StatusCode::NOT_FOUND, NotValid("noise.profilesToaverage"),
       StatusCode::NOT_FOUND, NotValid("noise.profilesToaverage")},
      // A listed name without a row is not offered.
      {"noise.far.thresholdFactor", StatusCode::NOT_FOUND, NotValid("noise.far.thresholdFactor"),
       StatusCode::NOT_FOUND, NotValid("noise.far.thresholdFactor")},
      {"image.centroid", StatusCode::NOT_FOUND, NotValid("image.centroid"), StatusCode::NOT_FOUND,
       NotValid("image.centroid")},
      {"image.middle.centroid", StatusCode::NOT_FOUND, NotValid("image.middle.centroid"),
       StatusCode::NOT_FOUND, NotValid("image.middle.centroid")},
      // The view is looked up before the name: even an unknown name meets it.
      {"image.near.nothing", StatusCode::INTERNAL, "internal error", StatusCode::INTERNAL, "internal error"},
      {"image.far.centroid", StatusCode::INTERNAL, "internal error", StatusCode::INTERNAL, "internal error"},
      {"camera.connected", StatusCode::OK, "", StatusCode::NOT_FOUND, NotValid("camera.connected")},
  };
  for (const auto &c : cases) {
    const Answer got = Get(rig.port, c.key);
    EXPECT_EQ(got.code, c.get_code) << "Get " << c.key;
    EXPECT_EQ(got.message, c.get_message) << "Get " << c.key;
    // Leaving the value out keeps the sweep free of effects: a key that does match, such as
    // camera.fps, still stops at the type check with INVALID_ARGUMENT.
    const Answer set = SetWithoutValue(rig.port, c.key);
    EXPECT_EQ(set.code, c.set_code) << "Set " << c.key;
    EXPECT_EQ(set.message, c.set_message) << "Set " << c.key;
  }
  // The key stands once in the table, so a count of 1 per direction shows that even a refused
  // request is logged, and logged once.
  EXPECT_EQ(log.Count(QStringLiteral("gRPC Get( \"camera..fps\" ) requested")), 1);
  EXPECT_EQ(log.Count(QStringLiteral("gRPC Set( \"camera..fps\" ) requested")), 1);
  // The client sees only "internal error"; which view was missing is told in the log alone.
  EXPECT_EQ(
      log.Count(QStringLiteral("gRPC Get \"image.near.nothing\" error: unable to find 'nearImaging' in QML")),
      1);
  EXPECT_EQ(
      log.Count(QStringLiteral("gRPC Set \"image.far.centroid\" error: unable to find 'farImaging' in QML")),
      1);
  EXPECT_EQ(rig.settings.actions, 0);
}

// Reads one key of each type after planting known values in the rig's settings, then checks that
// value, bounds and step come back in the key's own type.
TEST(GetSetTest, AGetAnswersTheValueItsBoundsAndItsStepInTheKeysType) {
  ServerRig rig;
  Watchdog watchdog("get content");
  LogCapture log;
  rig.settings.profiles = 7;
  rig.settings.error_scaling = 0.3;  // held as double, read as float
  rig.settings.lowpass = true;
  const Answer ints = Get(rig.port, "noise.profilesToAverage");
  ASSERT_EQ(ints.code, StatusCode::OK);
  EXPECT_EQ(ints.response.key(), "noise.profilesToAverage");
  EXPECT_EQ(ints.response.value().int_value(), 7);
  EXPECT_EQ(ints.response.min().int_value(), 1);
  EXPECT_EQ(ints.response.max().int_value(), 10);
  EXPECT_EQ(ints.response.unit(), "1");
  const Answer floats = Get(rig.port, "control.errorScaling");
  ASSERT_EQ(floats.code, StatusCode::OK);
  // Exact equality holds here: the double nearest 0.3, narrowed to float, is the same number as
  // the literal 0.3f.
  EXPECT_EQ(floats.response.value().float_value(), 0.3f);
  // A protobuf getter for an alternative that is not set returns its default, so the kind is
  // checked as well as the number.
  EXPECT_EQ(floats.response.min().kind_case(), zandel::v4::Value::kFloatValue);
  EXPECT_EQ(floats.response.min().float_value(), 0.01f);
  EXPECT_EQ(floats.response.max().float_value(), 1.0f);
  EXPECT_EQ(floats.response.unit(), "0.01");
  const Answer bools = Get(rig.port, "noise.near.lowpassFilterEnabled");
  ASSERT_EQ(bools.code, StatusCode::OK);
  EXPECT_TRUE(bools.response.value().bool_value());
  // Bool keys leave the bounds and the step out altogether. Presence has to be tested, since
  // reading an absent field would give a default and not an error.
  EXPECT_FALSE(bools.response.has_min());
  EXPECT_FALSE(bools.response.has_max());
  EXPECT_FALSE(bools.response.has_unit());
  // Bounds and step are independent: this key has both bounds but no step.
  const Answer no_step = Get(rig.port, "mount.manualSpeed");
  EXPECT_TRUE(no_step.response.has_min() && no_step.response.has_max());
  EXPECT_FALSE(no_step.response.has_unit());
  // One allocation line per value made, naming the type in words.
  EXPECT_EQ(log.Count(QStringLiteral("Alloc called, typeid(T).name()== int")), 3 + 3);
  // Value, minimum and maximum of control.errorScaling make three. The six ints above are the same
  // three for noise.profilesToAverage and for mount.manualSpeed; the bool key has no bounds and
  // makes one.
  EXPECT_EQ(log.Count(QStringLiteral("Alloc called, typeid(T).name()== float")), 3);
  EXPECT_EQ(log.Count(QStringLiteral("Alloc called, typeid(T).name()== bool")), 1);
  // A Get changes nothing.
  EXPECT_EQ(rig.settings.actions, 0);
}

// Even a value that would convert cleanly, such as int 5 for a float key with the range 1 to 20,
// is refused, and the message names the type the key wants.
TEST(GetSetTest, AValueOfAnotherTypeOrNoneIsRefusedWithoutConversion) {
  ServerRig rig;
  Watchdog watchdog("types");
  const struct {
    std::string key;
    // Two kinds of "nothing" are kept apart: an empty Value is sent as a present field with no
    // alternative chosen, while nullopt leaves the field out of the request. Both must get the
    // same refusal.
    std::optional<zandel::v4::Value> value;
    std::string type;
  } cases[] = {
      {"control.statsPeriod", IntValue(5), "float"},
      {"control.statsPeriod", BoolValue(true), "float"},
      {"control.statsPeriod", StringValue("5.0"), "float"},
      {"control.statsPeriod", zandel::v4::Value(), "float"},
      {"control.statsPeriod", std::nullopt, "float"},
      {"noise.profilesToAverage", FloatValue(3.0f), "int"},
      {"noise.profilesToAverage", StringValue("3"), "int"},
      {"noise.near.lowpassFilterEnabled", IntValue(1), "bool"},
      {"noise.near.lowpassFilterEnabled", std::nullopt, "bool"},
  };
  for (const auto &c : cases) {
    const Answer set = c.value ? Set(rig.port, c.key, *c.value) : SetWithoutValue(rig.port, c.key);
    EXPECT_EQ(set.code, StatusCode::INVALID_ARGUMENT) << c.key;
    EXPECT_EQ(set.message, "the value of " + c.key + " must be of type " + c.type) << c.key;
  }
  // This count is the stronger check: converting int 5 or the string "5.0" would store 5.0, which
  // the setting holds already, so the comparison below could not show it.
  EXPECT_EQ(rig.settings.actions, 0);
  EXPECT_EQ(rig.settings.stats_period, 5.0f);
}

// Sends values at, just inside and just outside the bounds. Bounds print in the form of their key:
// "1 and 10" for ints, "0.010000 and 1.000000" for floats, while control.near.targetX prints whole
// bounds beside a value with six decimals.
TEST(GetSetTest, RangeMessagesPrintEachNumberFormAndRefuseWhatIsNotANumber) {
  ServerRig rig;
  Watchdog watchdog("ranges");
  // Every ordered comparison with NaN is false, so a check that only asks "below the minimum or
  // above the maximum" would let it pass. Its row demands a refusal.
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  const struct {
    std::string key;
    zandel::v4::Value value;
    // Holds only the tail of the message; the loop puts "the value of <key> must be within " in
    // front.
    std::string refusal;  // empty: accepted
  } cases[] = {
      {"noise.profilesToAverage", IntValue(11), "1 and 10 (yours: 11)"},
      {"noise.profilesToAverage", IntValue(0), "1 and 10 (yours: 0)"},
      {"noise.profilesToAverage", IntValue(std::numeric_limits<int32_t>::min()),
       "1 and 10 (yours: -2147483648)"},
      {"noise.profilesToAverage", IntValue(10), ""},
      {"control.errorScaling", FloatValue(2.0f), "0.010000 and 1.000000 (yours: 2.000000)"},
      // Double precision: the float nearest 0.01 lies just below the bound.
      {"control.errorScaling", FloatValue(0.01f), "0.010000 and 1.000000 (yours: 0.010000)"},
      {"control.errorScaling", FloatValue(0.0100001f), ""},
      {"control.errorScaling", FloatValue(kNan), "0.010000 and 1.000000 (yours: nan)"},
      {"control.statsPeriod", FloatValue(std::nextafter(1.0f, 0.0f)),
       "1.000000 and 20.000000 (yours: 1.000000)"},
      {"control.statsPeriod", FloatValue(kInf), "1.000000 and 20.000000 (yours: inf)"},
      {"control.statsPeriod", FloatValue(-kInf), "1.000000 and 20.000000 (yours: -inf)"},
      {"control.statsPeriod", FloatValue(20.0f), ""},
      {"control.near.targetX", FloatValue(2000.5f), "-1224 and 1224 (yours: 2000.500000)"},
      {"control.near.targetX", FloatValue(-1224.0f), ""},
      {"noise.near.medianFilterKernelSize", IntValue(33), "1 and 31 (yours: 33)"},
  };
  for (const auto &c : cases) {
    // Taken anew for each row, because every accepted row raises the count by one.
    const int actions = rig.settings.actions;
    const Answer set = Set(rig.port, c.key, c.value);
    if (c.refusal.empty()) {
      EXPECT_EQ(set.code, StatusCode::OK) << c.key << " " << set.message;
      EXPECT_EQ(rig.settings.actions, actions + 1);
      continue;
    }
    EXPECT_EQ(set.code, StatusCode::INVALID_ARGUMENT) << c.key;
    // NaN may print with a sign; the rest of the text is fixed.
    std::string message = set.message;
    // Erasing one character at the match turns "(yours: -nan)" into "(yours: nan)". The search is
    // for "-nan", so the sign of "-inf" stays and is still compared.
    const auto minus_nan = message.find("-nan");
    if (minus_nan != std::string::npos) message.erase(minus_nan, 1);
    EXPECT_EQ(message, "the value of " + c.key + " must be within " + c.refusal) << c.key;
    EXPECT_EQ(rig.settings.actions, actions) << c.key;
  }
  // The accepted values arrived, widened to double where the setting is one.
  EXPECT_EQ(rig.settings.profiles, 10);
  // The expected number goes through float first. Widening keeps the float's rounding, so the
  // plain double 0.0100001 would not be equal.
  EXPECT_EQ(rig.settings.error_scaling, static_cast<double>(0.0100001f));
  EXPECT_EQ(rig.settings.stats_period, 20.0f);
  EXPECT_EQ(rig.settings.target_x, -1224.0);
  // Odd values only.
  const Answer even = Set(rig.port, "noise.near.medianFilterKernelSize", IntValue(4));
  // 4 lies within 1 and 31, so it passes the range and fails on parity alone, with a message of
  // its own.
  EXPECT_EQ(even.code, StatusCode::INVALID_ARGUMENT);
  EXPECT_EQ(even.message, "noise.near.medianFilterKernelSize should be odd value");
  // This is -2147483647, an odd number far below 1: parity has nothing against it, so the range
  // has to refuse it.
  EXPECT_EQ(Set(rig.port, "noise.near.medianFilterKernelSize", IntValue(-0x7fffffff)).code,
            StatusCode::INVALID_ARGUMENT);
  EXPECT_EQ(Set(rig.port, "noise.near.medianFilterKernelSize", IntValue(5)).code, StatusCode::OK);
  EXPECT_EQ(rig.settings.kernel, 5);
}

// Rows go from many failing conditions to none. Each of the first rows mends just the condition
// that the row before was refused for and leaves the later ones failing, so the message tells
// which check spoke first.
TEST(GetSetTest, TheFirstFailingCheckDecidesAndAFailedSetChangesNothing) {
  ServerRig rig;
  Watchdog watchdog("check order");
  const std::string kPeriod = "control.statsPeriod";                 // type range history busy
  const std::string kOffset = "noise.near.backgroundRemovalOffset";  // type range prerequisite
  const struct {
    std::string key;
    zandel::v4::Value value;
    // The rig's state for the row. Removal matters to the offset key only; the period rows leave
    // it on, and the offset rows keep history and busy off so that nothing hides the prerequisite.
    bool history, busy, removal;
    StatusCode code;
    std::string message;
  } cases[] = {
      {kPeriod, IntValue(50), true, true, true, StatusCode::INVALID_ARGUMENT,
       "the value of control.statsPeriod must be of type float"},
      {kPeriod, FloatValue(50.0f), true, true, true, StatusCode::INVALID_ARGUMENT,
       "the value of control.statsPeriod must be within 1.000000 and 20.000000 (yours: 50.000000)"},
      {kPeriod, FloatValue(2.0f), true, true, true, StatusCode::FAILED_PRECONDITION,
       "control.statsPeriod cannot be changed in profiles log view mode"},
      {kPeriod, FloatValue(2.0f), false, true, true, StatusCode::FAILED_PRECONDITION, "app is busy"},
      {kOffset, FloatValue(300.0f), false, false, false, StatusCode::INVALID_ARGUMENT,
       "the value of noise.near.backgroundRemovalOffset must be within 0.000000 and 255.000000 (yours: "
       "300.000000)"},
      {kOffset, FloatValue(30.0f), false, false, false, StatusCode::FAILED_PRECONDITION,
       "to change noise.near.backgroundRemovalOffset, noise.near.backgroundRemovalEnabled should be enabled "
       "first"},
      {kOffset, FloatValue(30.0f), false, false, true, StatusCode::OK, ""},
      {kPeriod, FloatValue(2.0f), false, false, true, StatusCode::OK, ""},
  };
  for (const auto &c : cases) {
    // All three flags are written for every row, so no row inherits its state from the one before.
    rig.backend.history = c.history;
    rig.backend.busy = c.busy;
    rig.settings.background_removal = c.removal;
    const int actions = rig.settings.actions;
    const Answer set = Set(rig.port, c.key, c.value);
    EXPECT_EQ(set.code, c.code) << c.message;
    EXPECT_EQ(set.message, c.message);
    // One more action on OK and none otherwise. The final values below could not show a refused
    // Set that took effect, because a later row sets the same value.
    EXPECT_EQ(rig.settings.actions, actions + (c.code == StatusCode::OK ? 1 : 0)) << c.message;
  }
  EXPECT_EQ(rig.settings.offset, 30.0);
  EXPECT_EQ(rig.settings.stats_period, 2.0f);
  // The last row left history and busy off, and 0.5 has the right type and range, so auto-align is
  // the only condition left to refuse this Set.
  rig.backend.aligning = true;
  const Answer aligning = Set(rig.port, "control.errorScaling", FloatValue(0.5f));
  EXPECT_EQ(aligning.code, StatusCode::FAILED_PRECONDITION);
  EXPECT_EQ(aligning.message, "control.errorScaling cannot be changed during auto-align");
  EXPECT_EQ(rig.settings.error_scaling, 1.0);
}

// Eight clients send the same control.align at once, and a started alignment makes the next one
// fail. Exactly one may win, which holds only if the check and its action are one step to the
// other requests; with a gap between them, two clients could both pass.
TEST(GetSetTest, TwoClientsNeverBothPassACheckThatTheActionMakesFail) {
  ServerRig rig;
  Watchdog watchdog("racing clients");
  constexpr int kClients = 8;
  constexpr int kRounds = 25;
  for (int round = 0; round < kRounds; ++round) {
    // Without this reset the previous round's winner would leave aligning on, and all eight would
    // be refused.
    rig.backend.aligning = false;
    std::atomic<int> ok{0};
    std::atomic<int> refused{0};
    std::atomic<int> done{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
      // The lambda holds the round's locals by reference, so every thread has to be joined before
      // the round ends.
      clients.emplace_back([&] {
        auto stub = OrvantaStub(rig.port);
        // A ClientContext serves one call only, so each thread makes its own.
        grpc::ClientContext context;
        zandel::v4::SetRequest request;
        request.set_key("control.align");
        request.mutable_value()->set_bool_value(true);
        google::protobuf::Empty reply;
        const grpc::Status status = stub->Set(&context, request, &reply);
        if (status.ok()) {
          // Any other status raises neither counter. The two sums then fall short of eight and the
          // round fails.
          ++ok;
        } else if (status.error_code() == StatusCode::FAILED_PRECONDITION &&
                   status.error_message() == "control.align cannot be changed during auto-align") {
          ++refused;
        }
        // Raised last and for every outcome, so that done == 8 means the other two counters are
        // final, and an unexpected status cannot stall the wait.
        ++done;
      });
    }
    // Pumps before joining: join blocks this thread, and a request that needs its event loop could
    // then never finish.
    PumpUntil([&] { return done == kClients; });
    for (auto &client : clients) client.join();
    EXPECT_EQ(ok, 1) << "round " << round;
    EXPECT_EQ(refused, kClients - 1) << "round " << round;
  }
  // The count runs on across rounds: 25 rounds with one winner each give 25, and the 175 refused
  // calls add nothing.
  EXPECT_EQ(rig.settings.actions, kRounds);
}

}  // namespace
