// The control keys on the application on the simulated bench with the mount
// emulator, a real "conf.ini" and database file: one table of (state, key,
// value) -> (status, text, effect), each state reached through the
// application; every key's Get and its bounds, number forms and wrong
// values; the Python client on the group's first rows; and alignment runs
// handed to the main window's answer, one converging on the bench's targets.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "app_test_support.h"
#include "backend.h"
#include "backend_bench.h"
#include "beam_data_container.h"
#include "beam_data_model.h"
#include "beam_image_profiler.h"
#include "bench_camera_layer.h"
#include "bench_plant.h"
#include "data_index.h"
#include "loopback_port.h"
#include "lucid_camera.h"
#include "mount_controller.h"
#include "python_client.h"
#include "remote_test_support.h"

namespace {

using namespace remote_test;
using grpc::StatusCode;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The application with its server on a free port, the waits of
// zero-pointing and brightness optimisation on a clock that never moves (so
// a started run holds until it is stopped), and the main window's answers
// to the four hand-over signals, as main.qml gives them.
struct ControlRig {
  // The handlers stand in for the QML side: the application only emits the signal, and what
  // follows is done here. They capture this, so the rig must stay at one address for as long as
  // the backend can emit.
  explicit ControlRig(BackendEnvironment environment = Environment())
      : backend(app_test::Argc(), app_test::Argv(), environment) {
    // Picked per rig, so that rigs in different tests do not depend on one fixed port. Nothing
    // listens on it until StartUp starts the server.
    port = orvanta_test::FreeLoopbackPort();
    QObject::connect(&backend, &Backend::delegateQmlStartAutoAligning, &backend, [this] {
      // Counted before the check below, so a second hand-over during a run shows up in starts
      // although it begins no second run.
      ++starts;
      if (!backend.IsAutoAligning())
        backend.StartAutoAligning(QDateTime::currentDateTime().toString(QStringLiteral("yyMMddhhmmss")));
    });
    QObject::connect(&backend, &Backend::delegateQmlStopAutoAligning, &backend, [this] {
      // Counted for each hand-over, with a run or without one. This is how the table can tell a
      // stop that was handed over from one the server answered by itself.
      ++stops;
      backend.StopAutoAligning();
    });
    QObject::connect(&backend, &Backend::delegateQmlStartCameraStreaming, &backend,
                     [this] { backend.StartCameraStreaming(); });
    QObject::connect(&backend, &Backend::delegateQmlStopCameraStreaming, &backend,
                     [this] { backend.StopCameraStreaming(); });
  }
  // The body runs before any member is destroyed, so the run is ended first, then the server,
  // while the backend and server_clock still exist.
  ~ControlRig() {
    if (backend.IsAutoAligning()) backend.StopAutoAligning();
    backend.GetServer().Stop();
  }
  // Static, so that a test can take the environment and change it before the rig is built from it;
  // the alignment test adds its bench optics this way.
  static BackendEnvironment Environment() {
    BackendEnvironment e = app_test::FastBenchEnvironment();
    e.control_clock = std::make_shared<GatedClock>();
    return e;
  }
  // Must succeed before any request is sent; the tests assert on it. The server starts last, after
  // the application is up and the clock is set, so the first request already meets both.
  bool StartUp() {
    if (!app_test::RunStartUp(backend)) return false;
    // The hand-over's 3000 ms wait of "camera.streaming" passes at once.
    backend.GetServer().GetOrvanta().SetClock(server_clock);
    backend.GetServer().Start(QStringLiteral("127.0.0.1"), port);
    return backend.GetServer().IsRunning();
  }
  // Declared before backend and so destroyed after it: the backend's server is given this clock in
  // StartUp and must not outlast it.
  SimulatedClock server_clock;
  Backend backend;
  int port = 0;
  // Hand-overs seen so far, not runs in progress. Take copies both counters into each snapshot, so
  // an unexpected hand-over fails the row that caused it.
  int starts = 0;
  int stops = 0;
};

// Holds the database lock on a thread of its own until released: a busy
// job that reloads the live models (a new statistics period) waits on it,
// so the application stays busy while the test asks.
class DatabaseHold {
 public:
  // Returns once the thread owns the database lock. Without that handshake a job started right
  // after construction could take the lock first and finish, and the busy state would be gone
  // before the first row.
  DatabaseHold() {
    thread_ = std::thread([this] {
      // Taken on this thread because a mutex must be unlocked by the thread that locked it.
      // Release therefore just sets a flag, and the unlock happens here when the lambda ends.
      std::lock_guard<std::recursive_mutex> database(*BeamDataContainer::GetDatabaseLock());
      std::unique_lock<std::mutex> lock(mutex_);
      held_ = true;
      cv_.notify_all();
      // Waiting gives up mutex_ but keeps the database lock, which is the point of the class. The
      // predicate covers spurious wake-ups and a release that came before the wait.
      cv_.wait(lock, [this] { return released_; });
    });
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return held_; });
  }
  ~DatabaseHold() { Release(); }
  // Can be called more than once: after the first join the thread is no longer joinable, so the
  // destructor's call does nothing further. On return the database lock has been given up, because
  // the join waits for the thread's end.
  void Release() {
    {
      // The flag changes under the mutex, so the change cannot fall between the thread's test of
      // the predicate and its sleep, where the notification would be lost.
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool held_ = false;
  bool released_ = false;
  std::thread thread_;
};

// Everything the control keys change, read from the application.
struct Snapshot {
  // Field 0 is near and field 1 is far, here and in margin and step, as in the application's
  // profiler index.
  double ip[2][2] = {};  // [field][x, y]
  int margin[2] = {};
  double step[2] = {};
  double error_scaling = 0;
  bool real_metric = false;
  int range = 0;
  bool position_only = false;
  double clip = 0;
  bool aligning = false;
  int starts = 0;  // hand-overs to the main window
  int stops = 0;
  // Compares exactly, without a tolerance. This works because the accepted values in the table,
  // such as 0.25, 0.5 and 7.5, have exact binary forms and pass through float unchanged; a row
  // that accepts 0.7 would need the float's value as its expectation. A new member must be added
  // here, in Take and in the printing, or a change to it goes unnoticed.
  bool operator==(const Snapshot &o) const {
    for (int f = 0; f < 2; ++f) {
      if (ip[f][0] != o.ip[f][0] || ip[f][1] != o.ip[f][1] || margin[f] != o.margin[f] ||
          step[f] != o.step[f])
        return false;
    }
    return error_scaling == o.error_scaling && real_metric == o.real_metric && range == o.range &&
           position_only == o.position_only && clip == o.clip && aligning == o.aligning &&
           starts == o.starts && stops == o.stops;
  }
};

// GoogleTest uses this to print both snapshots when a comparison fails; without it the failure
// would show raw bytes.
std::ostream &operator<<(std::ostream &out, const Snapshot &s) {
  return out << "near target (" << s.ip[0][0] << ", " << s.ip[0][1] << ") far target (" << s.ip[1][0] << ", "
             << s.ip[1][1] << ") dead zones " << s.margin[0] << "/" << s.margin[1] << " step scalings "
             << s.step[0] << "/" << s.step[1] << " error scaling " << s.error_scaling << " metric "
             << s.real_metric << " range " << s.range << " position only " << s.position_only << " clip "
             << s.clip << " aligning " << s.aligning << " starts " << s.starts << " stops " << s.stops;
}

// Reads the application directly and not through the server's Get, so a wrong Set cannot be hidden
// by a Get that is wrong in the same way.
Snapshot Take(ControlRig &rig) {
  Backend &b = rig.backend;
  Snapshot s;
  for (int f = 0; f < 2; ++f) {
    s.ip[f][0] = b.GetProfiler(f)->GetIpX();
    s.ip[f][1] = b.GetProfiler(f)->GetIpY();
  }
  s.margin[0] = b.GetAutoAlignNearMarginOfError();
  s.margin[1] = b.GetAutoAlignFarMarginOfError();
  s.step[0] = b.GetAutoAlignNearStepScaling();
  s.step[1] = b.GetAutoAlignFarStepScaling();
  s.error_scaling = b.GetAutoAlignErrorScaling();
  s.real_metric = b.GetRealMetric();
  s.range = b.GetModelTimeRangeIndex();
  // Tracking mode and clip level are read from the near profiler alone, because the far field has
  // no such keys.
  s.position_only = b.GetProfiler(0)->GetFirstOrderMomentOnly();
  s.clip = b.GetProfiler(0)->GetClipLevel();
  s.aligning = b.IsAutoAligning();
  s.starts = rig.starts;
  s.stops = rig.stops;
  return s;
}

// The centroid of a field's latest profile, as its model holds it.
std::pair<double, double> LatestCentroid(Backend &b, int field) {
  const auto latest = b.GetProfiler(field)->GetModel()->GetRecent();
  return {latest->data[zandel_sdk::INDEX_CENTROID_X], latest->data[zandel_sdk::INDEX_CENTROID_Y]};
}

using Effect = std::function<void(Snapshot &, ControlRig &)>;

// One row: the key, its value (none: no value), the answer and what the
// application holds afterwards (none: nothing changed).
struct Row {
  std::string key;
  // An empty optional sends a request with no value in it, which differs from sending false or 0
  // and is answered as a wrong type.
  std::optional<zandel::v4::Value> value;
  StatusCode code;
  std::string message;
  // Edits the snapshot taken before the request into the one expected after it. It runs once the
  // answer is in, so it may also read the rig for a value known only then.
  Effect effect;
};

// The application's states, each reached through the application, with the
// rows asked in it.
struct StateRows {
  std::string state;
  // Brings the application into the state. An ASSERT in it returns from the lambda alone, so
  // RunTable looks for a fatal failure afterwards.
  std::function<void(ControlRig &)> enter;
  std::vector<Row> rows;
  // Undoes what the next state must not inherit. It is skipped when enter failed, and left null
  // where the next state builds on this one.
  std::function<void(ControlRig &)> leave;
};

// Bounds and value come in as text because keys print them differently: a target gives "-1224" and
// "1224" but the value as "1300.000000", while the period gives all three as integers.
std::string Range(const std::string &key, const std::string &min, const std::string &max,
                  const std::string &yours) {
  return "the value of " + key + " must be within " + min + " and " + max + " (yours: " + yours + ")";
}
std::string Type(const std::string &key, const char *type) {
  return "the value of " + key + " must be of type " + type;
}
// The second argument carries its own joining word, as in "during auto-align" or "because mount is
// not connected", since the refusals do not share one.
std::string During(const std::string &key, const std::string &what) {
  return key + " cannot be changed " + what;
}

const std::string kAlign = "control.align";
const std::string kNearX = "control.near.targetX", kNearY = "control.near.targetY";
const std::string kFarX = "control.far.targetX", kFarY = "control.far.targetY";
const std::string kClip = "control.near.clipLevel", kTracking = "control.near.trackingMode";
const std::string kPeriod = "control.statsPeriod", kErrorScaling = "control.errorScaling";

// Sets both coordinates although a key changes one, so a row must also state the coordinate it
// expects to be kept: after x = 100, the row that sends y = 50 expects (100, 50).
Effect NearTarget(double x, double y) {
  return [x, y](Snapshot &s, ControlRig &) {
    s.ip[0][0] = x;
    s.ip[0][1] = y;
  };
}
// The centroid is read when the effect is applied, after the request. It equals what the
// application used only if no new profile arrived in between, so the rows with this effect need
// stopped cameras.
Effect FieldTargetIsItsCentroid(int field) {
  return [field](Snapshot &s, ControlRig &rig) {
    const auto c = LatestCentroid(rig.backend, field);
    s.ip[field][0] = c.first;
    s.ip[field][1] = c.second;
  };
}
// A start that went through: one more hand-over and a run in progress. A start sent during a run
// has no effect instead, so an extra hand-over there would fail the row.
Effect Started() {
  return [](Snapshot &s, ControlRig &) {
    s.starts += 1;
    s.aligning = true;
  };
}
// The counterpart for a stop that reaches a run. With no run in progress the rows expect no
// hand-over, and so a null effect.
Effect Stopped() {
  return [](Snapshot &s, ControlRig &) {
    s.stops += 1;
    s.aligning = false;
  };
}

// Plays the states in order on one rig. Nothing is reset between them, so targets, period and
// counters carry over and the rows' expectations depend on the order.
void RunTable(ControlRig &rig, std::vector<StateRows> &table) {
  for (StateRows &state : table) {
    SCOPED_TRACE("state: " + state.state);
    if (state.enter) state.enter(rig);
    // Ends the table, because rows asked in a state that was not reached would fail for misleading
    // reasons. It also catches a fatal failure in the previous state's leave, after this state's
    // enter has run.
    if (::testing::Test::HasFatalFailure()) return;
    for (const Row &row : state.rows) {
      // Taken anew for each row, so a row states just its own change, and a difference left by a
      // failed row does not spread to the rows after it.
      const Snapshot before = Take(rig);
      const Answer got = row.value ? Set(rig.port, row.key, *row.value) : SetWithoutValue(rig.port, row.key);
      EXPECT_EQ(got.code, row.code) << row.key;
      EXPECT_EQ(got.message, row.message) << row.key;
      // A new statistics period rebuilds the models as busy work.
      if (state.state.rfind("busy", 0) != 0) {
        // Skipped for a state whose name begins with "busy": its job waits for the database until
        // leave releases it, so waiting here could not succeed. Renaming that state changes this
        // test.
        EXPECT_TRUE(PumpUntil([&] { return !rig.backend.IsBusyWorkRunning(); }));
      }
      Snapshot expected = before;
      if (row.effect) row.effect(expected, rig);
      // Compares everything in the snapshot and not the key's own value alone, so a refused
      // request that changed something, or an accepted one that changed too much, is caught.
      EXPECT_EQ(Take(rig), expected) << row.key;
    }
    if (state.leave) state.leave(rig);
  }
}

// The states lean on each other: y = 1100 set while idle is still there in the first streaming
// row, and the cameras and the mount must be brought back after the states that take them away, or
// a later start could be refused for the earlier reason. States that leave something off for good
// stand at the end.
TEST(ControlKeysTest, OneTableOverTheApplicationsStates) {
  ControlRig rig;
  ASSERT_TRUE(rig.StartUp());
  Watchdog watchdog("control key table", std::chrono::seconds(120));
  Backend &b = rig.backend;
  b.SetAutoAlignPolicy(Backend::MOVE_BOTH_AXES);
  b.SetCameraHz(20);
  // Lives outside the table because one lambda creates it and another releases it. Declared after
  // the rig, it is destroyed first, so an early return gives the database back before the
  // application is torn down.
  std::unique_ptr<DatabaseHold> hold;
  // Checks the pointer before the flag, since there may be no recent image yet just after
  // streaming starts.
  auto beam_found = [&b] {
    const auto r = b.GetProfiler(0)->GetRecentMetaImage();
    return r && r->beamFound;
  };
  std::vector<StateRows> table = {
      {"idle, before the first profile",
       nullptr,
       {
           {kNearX, FloatValue(100.0f), StatusCode::OK, "", NearTarget(100, 0)},
           {kNearY, FloatValue(50.0f), StatusCode::OK, "", NearTarget(100, 50)},
           // No profile yet: the latest sample is zeroed and the target becomes (0, 0).
           {"control.near.positionAsTarget", BoolValue(true), StatusCode::OK, "", NearTarget(0, 0)},
           {kAlign, BoolValue(true), StatusCode::FAILED_PRECONDITION,
            During(kAlign, "during camera is not streaming"), nullptr},
           // Nothing runs: a stop hands nothing over.
           {kAlign, BoolValue(false), StatusCode::OK, "", nullptr},
           {kAlign, IntValue(1), StatusCode::INVALID_ARGUMENT, Type(kAlign, "bool"), nullptr},
           {"control.pixelToMetric", BoolValue(true), StatusCode::OK, "",
            [](Snapshot &s, ControlRig &) { s.real_metric = true; }},
           {kPeriod, IntValue(9), StatusCode::INVALID_ARGUMENT, Range(kPeriod, "0", "8", "9"), nullptr},
           {kPeriod, IntValue(3), StatusCode::OK, "", [](Snapshot &s, ControlRig &) { s.range = 3; }},
           {kErrorScaling, FloatValue(2.0f), StatusCode::INVALID_ARGUMENT,
            Range(kErrorScaling, "0.010000", "1.000000", "2.000000"), nullptr},
           {kErrorScaling, FloatValue(0.5f), StatusCode::OK, "",
            [](Snapshot &s, ControlRig &) { s.error_scaling = 0.5; }},
           {kNearY, FloatValue(1100.0f), StatusCode::OK, "", NearTarget(0, 1100)},
           {kNearY, FloatValue(1300.0f), StatusCode::INVALID_ARGUMENT,
            Range(kNearY, "-1224", "1224", "1300.000000"), nullptr},
           {"control.far.deadZone", IntValue(4), StatusCode::OK, "",
            [](Snapshot &s, ControlRig &) { s.margin[1] = 4; }},
           {"control.far.controlScaling", FloatValue(0.25f), StatusCode::OK, "",
            [](Snapshot &s, ControlRig &) { s.step[1] = 0.25; }},
       },
       nullptr},
      {"streamed, then stopped",
       [&](ControlRig &r) {
         ASSERT_EQ(Set(r.port, "camera.streaming", BoolValue(true)).code, StatusCode::OK);
         // Waits on the far model, because the far target is the one the rows move; its centroid
         // then comes from real frames and not from the zeroed sample of the idle state.
         ASSERT_TRUE(PumpUntil([&] { return b.GetProfiler(1)->GetModel()->GetSampleCount() >= 3; }));
         // Stopped, so the latest profile stays what it is while the rows read it.
         ASSERT_EQ(Set(r.port, "camera.streaming", BoolValue(false)).code, StatusCode::OK);
       },
       {
           // False moves the far target as true would.
           {"control.far.positionAsTarget", BoolValue(false), StatusCode::OK, "", FieldTargetIsItsCentroid(1)},
           {"control.far.positionAsTarget", IntValue(0), StatusCode::INVALID_ARGUMENT,
            Type("control.far.positionAsTarget", "bool"), nullptr},
           {"control.near.positionAsTarget", std::nullopt, StatusCode::INVALID_ARGUMENT,
            Type("control.near.positionAsTarget", "bool"), nullptr},
       },
       [&](ControlRig &) {
         // The far target is where the bench puts the far beam (centred, y up).
         const bench::BeamOffset c = b.GetBenchCameraLayer()->BeamCentreNow(1);
         // The rows compared the target with the model's own centroid; this compares it with the
         // bench, which does not depend on the profiler. A centre at (130, 90) would be (2, 6) in
         // the target's frame: 130 - 128 and 96 - 90.
         EXPECT_NEAR(b.GetProfiler(1)->GetIpX(), c.x - 128.0, 0.5);
         EXPECT_NEAR(b.GetProfiler(1)->GetIpY(), 96.0 - c.y, 0.5);
       }},
      {"streaming",
       [&](ControlRig &r) { ASSERT_EQ(Set(r.port, "camera.streaming", BoolValue(true)).code, StatusCode::OK); },
       {
           {kNearX, FloatValue(0.0f), StatusCode::OK, "", NearTarget(0, 1100)},
           {kNearY, FloatValue(0.0f), StatusCode::OK, "", NearTarget(0, 0)},
           {kAlign, BoolValue(true), StatusCode::OK, "", Started()},
       },
       nullptr},
      {"aligning",
       nullptr,
       {
           // Already aligning: nothing more is handed over.
           {kAlign, BoolValue(true), StatusCode::OK, "", nullptr},
           {kNearX, FloatValue(3.0f), StatusCode::FAILED_PRECONDITION, During(kNearX, "during auto-align"),
            nullptr},
           {kFarY, FloatValue(3.0f), StatusCode::FAILED_PRECONDITION, During(kFarY, "during auto-align"),
            nullptr},
           {"control.near.positionAsTarget", BoolValue(true), StatusCode::FAILED_PRECONDITION,
            During("control.near.positionAsTarget", "during auto-align"), nullptr},
           {"control.near.deadZone", IntValue(2), StatusCode::FAILED_PRECONDITION,
            During("control.near.deadZone", "during auto-align"), nullptr},
           {"control.near.controlScaling", FloatValue(0.5f), StatusCode::FAILED_PRECONDITION,
            During("control.near.controlScaling", "during auto-align"), nullptr},
           // The range check comes after the aligning check for the targets.
           {kFarX, FloatValue(5000.0f), StatusCode::FAILED_PRECONDITION, During(kFarX, "during auto-align"),
            nullptr},
           // ... and before it for the error scaling.
           {kErrorScaling, FloatValue(5.0f), StatusCode::INVALID_ARGUMENT,
            Range(kErrorScaling, "0.010000", "1.000000", "5.000000"), nullptr},
           {kErrorScaling, FloatValue(0.7f), StatusCode::FAILED_PRECONDITION,
            During(kErrorScaling, "during auto-align"), nullptr},
           // Tracking mode and clip level have no aligning check.
           {kTracking, IntValue(1), StatusCode::OK, "",
            [](Snapshot &s, ControlRig &) { s.position_only = true; }},
           {kTracking, IntValue(0), StatusCode::OK, "",
            [](Snapshot &s, ControlRig &) { s.position_only = false; }},
           {kClip, FloatValue(0.25f), StatusCode::OK, "", [](Snapshot &s, ControlRig &) { s.clip = 0.25; }},
           {kPeriod, IntValue(2), StatusCode::OK, "", [](Snapshot &s, ControlRig &) { s.range = 2; }},
           {kAlign, BoolValue(false), StatusCode::OK, "", Stopped()},
       },
       nullptr},
      {"aligning, then the cameras stopped",
       [&](ControlRig &r) {
         // This start is handed over before the first row takes its snapshot, so it is already in
         // the count and the rows below account for the stop alone.
         ASSERT_EQ(Set(r.port, kAlign, BoolValue(true)).code, StatusCode::OK);
         ASSERT_TRUE(b.IsAutoAligning());
         // At once, while the run may still be in its set-up: the stop wins
         // and the set-up leaves the cameras stopped.
         b.StopCameraStreaming();
       },
       {
           {kAlign, BoolValue(true), StatusCode::FAILED_PRECONDITION,
            During(kAlign, "during camera is not streaming"), nullptr},
           // A stop reaches the run although a start would be refused.
           {kAlign, BoolValue(false), StatusCode::OK, "", Stopped()},
       },
       [&](ControlRig &) { b.StartCameraStreaming(); }},
      {"aligning, then the mount disconnected",
       [&](ControlRig &r) {
         // Again a fresh run, since the previous state ended with a stop. It needs the cameras
         // that the previous state's leave started again.
         ASSERT_EQ(Set(r.port, kAlign, BoolValue(true)).code, StatusCode::OK);
         ASSERT_TRUE(b.IsAutoAligning());
         b.DisconnectMount();
       },
       {
           {kAlign, BoolValue(true), StatusCode::FAILED_PRECONDITION,
            During(kAlign, "because mount is not connected"), nullptr},
           {kAlign, BoolValue(false), StatusCode::OK, "", Stopped()},
       },
       [&](ControlRig &) { ASSERT_TRUE(b.ConnectMount(QString())); }},
      {"busy (a new statistics period waits for the database)",
       [&](ControlRig &r) {
         // The lock must be held before the period is sent, or the job could finish at once.
         // Period 1 differs from the 2 left by the aligning rows, so there is a new period to wait
         // for below.
         hold = std::make_unique<DatabaseHold>();
         ASSERT_EQ(Set(r.port, kPeriod, IntValue(1)).code, StatusCode::OK);
         ASSERT_TRUE(b.IsBusyWorkRunning());
         // The job takes the new period before it waits for the database.
         ASSERT_TRUE(PumpUntil([&] { return b.GetModelTimeRangeIndex() == 1; }));
       },
       {
           {kAlign, BoolValue(true), StatusCode::FAILED_PRECONDITION, "app is busy", nullptr},
           // The near target's x has no busy check; the other target keys have one.
           {kNearX, FloatValue(7.5f), StatusCode::OK, "", NearTarget(7.5, 0)},
           {kFarX, FloatValue(7.5f), StatusCode::FAILED_PRECONDITION, "app is busy", nullptr},
           {kNearY, FloatValue(7.5f), StatusCode::FAILED_PRECONDITION, "app is busy", nullptr},
           {kFarY, FloatValue(7.5f), StatusCode::FAILED_PRECONDITION, "app is busy", nullptr},
           {"control.far.positionAsTarget", BoolValue(true), StatusCode::FAILED_PRECONDITION, "app is busy",
            nullptr},
           {"control.pixelToMetric", BoolValue(false), StatusCode::FAILED_PRECONDITION, "app is busy", nullptr},
           {kPeriod, IntValue(4), StatusCode::FAILED_PRECONDITION, "app is busy", nullptr},
           // The range check comes first for the period, after busy for the clip level.
           {kPeriod, IntValue(-1), StatusCode::INVALID_ARGUMENT, Range(kPeriod, "0", "8", "-1"), nullptr},
           {kClip, FloatValue(1.5f), StatusCode::FAILED_PRECONDITION, "app is busy", nullptr},
           {kTracking, IntValue(1), StatusCode::FAILED_PRECONDITION, "app is busy", nullptr},
           {"control.near.deadZone", IntValue(9), StatusCode::FAILED_PRECONDITION, "app is busy", nullptr},
           {"control.far.controlScaling", FloatValue(0.5f), StatusCode::FAILED_PRECONDITION, "app is busy",
            nullptr},
           {kErrorScaling, FloatValue(0.5f), StatusCode::FAILED_PRECONDITION, "app is busy", nullptr},
       },
       [&](ControlRig &) {
         // The job can go on only after this. The wait then also asks for period 1, which shows
         // that the refused 4 and -1 were not kept for later.
         hold->Release();
         EXPECT_TRUE(PumpUntil([&] { return !b.IsBusyWorkRunning() && b.GetModelTimeRangeIndex() == 1; }));
       }},
      {"optimising the near camera's exposure",
       [&](ControlRig &) {
         // The optimisation is started once the near camera has shown a beam, as it works on that
         // camera's picture; the cameras are still streaming from the earlier states.
         ASSERT_TRUE(PumpUntil(beam_found));
         ASSERT_EQ(b.StartExposureOptimized(), 0);
         // The state lasts through the rows because the control clock stands still; with a running
         // clock the optimisation could end between two of them.
         ASSERT_TRUE(b.IsOptimizingCameraBrightness());
       },
       {
           {kAlign, BoolValue(true), StatusCode::FAILED_PRECONDITION,
            During(kAlign, "during optimizing the brightness of the camera"), nullptr},
           {kNearX, FloatValue(1.0f), StatusCode::OK, "", NearTarget(1, 0)},
       },
       [&](ControlRig &) {
         // The wait matters because the optimisation may end a little after the call, and the next
         // state's start must be refused for zero-pointing and not for this.
         b.StopBrightnessOptimized();
         EXPECT_TRUE(PumpUntil([&] { return !b.IsOptimizingCameraBrightness(); }));
       }},
      {"zero-pointing the mount",
       [&](ControlRig &) {
         b.SetMountZeroPoint();
         // Held by the same still clock as the exposure state, until leave stops it.
         ASSERT_TRUE(b.IsMountZeroPointing());
       },
       {
           {kAlign, BoolValue(true), StatusCode::FAILED_PRECONDITION,
            "it is not allowed during the mount is zero pointing", nullptr},
       },
       [&](ControlRig &) {
         b.StopMountZeroPointing();
         EXPECT_TRUE(PumpUntil([&] { return !b.IsMountZeroPointing(); }));
       }},
      {"jogging the near axis",
       [&](ControlRig &) {
         // Jogging goes on until StopNy, so this state needs no clock to hold it. The stop in
         // leave is required, or the jog would still be running in the states that follow.
         ASSERT_TRUE(b.GetMount()->JoggingNUp(MountController::JOGSPEED_5));
         ASSERT_TRUE(b.GetMount()->IsJoggingNy());
       },
       {
           {kAlign, BoolValue(true), StatusCode::FAILED_PRECONDITION,
            "mount is already undergoing manual movement", nullptr},
       },
       [&](ControlRig &) { EXPECT_TRUE(b.GetMount()->StopNy()); }},
      {"mount disconnected",
       [&](ControlRig &) { b.DisconnectMount(); },
       {
           {kAlign, BoolValue(true), StatusCode::FAILED_PRECONDITION,
            During(kAlign, "because mount is not connected"), nullptr},
       },
       nullptr},
      {"mount disconnected, runs only recording",
       [&](ControlRig &) { b.SetAutoAlignPolicy(Backend::NO_MOVE); },
       {
           // Refused whatever the policy, although such a run needs no mount.
           {kAlign, BoolValue(true), StatusCode::FAILED_PRECONDITION,
            During(kAlign, "because mount is not connected"), nullptr},
       },
       [&](ControlRig &) {
         // Restores for two states: the one before left the mount disconnected on purpose, so that
         // this one could differ from it in the policy alone.
         b.SetAutoAlignPolicy(Backend::MOVE_BOTH_AXES);
         ASSERT_TRUE(b.ConnectMount(QString()));
       }},
      {"near field profiling position only",
       [&](ControlRig &r) { ASSERT_EQ(Set(r.port, kTracking, IntValue(1)).code, StatusCode::OK); },
       {
           {kClip, FloatValue(0.5f), StatusCode::FAILED_PRECONDITION,
            "to change control.near.clipLevel, control.near.trackingMode should be Full Profile(0) first",
            nullptr},
           {kClip, FloatValue(1.5f), StatusCode::INVALID_ARGUMENT, Range(kClip, "0.000000", "1.000000", "1.500000"),
            nullptr},
           {kTracking, IntValue(2), StatusCode::INVALID_ARGUMENT, Range(kTracking, "0", "1", "2"), nullptr},
           {kTracking, IntValue(0), StatusCode::OK, "",
            [](Snapshot &s, ControlRig &) { s.position_only = false; }},
           {kClip, FloatValue(0.5f), StatusCode::OK, "", [](Snapshot &s, ControlRig &) { s.clip = 0.5; }},
       },
       nullptr},
      {"far camera disconnected",
       [&](ControlRig &) { ASSERT_TRUE(b.DisconnectCamera(2)); },
       {
           {kAlign, BoolValue(true), StatusCode::FAILED_PRECONDITION,
            During(kAlign, "because all cameras are not connected"), nullptr},
       },
       nullptr},
      {"profiles log view",
       [&](ControlRig &) {
         // Opening the view can start busy work, and the rows would then be answered "app is
         // busy"; the wait below lets it end first.
         b.SwitchAppToAutoAlignHistoryViewer();
         ASSERT_TRUE(b.IsHistoryViewMode());
         EXPECT_TRUE(PumpUntil([&] { return !b.IsBusyWorkRunning(); }));
       },
       {
           {kAlign, BoolValue(true), StatusCode::FAILED_PRECONDITION,
            During(kAlign, "in profiles log view mode"), nullptr},
           {kPeriod, IntValue(5), StatusCode::FAILED_PRECONDITION, During(kPeriod, "in profiles log view mode"),
            nullptr},
           // The other keys have no history check.
           {"control.near.deadZone", IntValue(6), StatusCode::OK, "",
            [](Snapshot &s, ControlRig &) { s.margin[0] = 6; }},
       },
       nullptr},
  };
  RunTable(rig, table);
}

// Every control key as a client sees it: its Get (value type, bounds, step
// text) and its Set with each wrong alternative, no value, NaN, the
// infinities, just past each bound and at each bound.
struct KeySpec {
  std::string key;
  remote::ValueType type = remote::ValueType::kBool;
  // False for a key that can be set but not read, whose Get is answered as if the name did not
  // exist.
  bool get = true;
  // Kept apart from the Set bounds because they can differ: targetY reports -1024 to 1024 and yet
  // accepts 1100.
  double get_min = 0, get_max = 0;  // numeric keys
  double set_min = 0, set_max = 0;
  // The step text a Get carries in its unit field. None means that the field must be absent, not
  // empty.
  std::optional<std::string> unit;
  // Concerns the message of a float key: the bound reads "-1224" and not "-1224.000000", while the
  // refused value still has six decimals.
  bool integer_bounds = false;  // the range message prints the bounds as integers
  bool double_min = false;      // the lower bound is compared in double precision
};

// Six decimals hide small differences, so a refused value can read like its bound: the float just
// above 1 gives "1.000000", and the one just below 0 gives "-0.000000".
std::string Six(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", v);
  return text;
}

// Gives "-1224" for a target and "8" for the period, but "0.010000" for a scaling. The cast drops
// a fraction, so integer bounds must be whole numbers.
std::string BoundText(const KeySpec &k, double bound) {
  if (k.type == remote::ValueType::kInt || k.integer_bounds) return std::to_string(static_cast<int>(bound));
  return Six(bound);
}

// Leaves the bounds and the unit at their defaults; the test does not read bounds for a bool and
// expects no unit.
KeySpec BoolKey(const std::string &key, bool get = true) {
  KeySpec k;
  k.key = key;
  k.type = remote::ValueType::kBool;
  k.get = get;
  return k;
}

KeySpec NumberKey(const std::string &key, remote::ValueType type, double get_min, double get_max,
                  double set_min, double set_max, std::optional<std::string> unit) {
  KeySpec k;
  k.key = key;
  k.type = type;
  k.get_min = get_min;
  k.get_max = get_max;
  k.set_min = set_min;
  k.set_max = set_max;
  k.unit = std::move(unit);
  return k;
}

// Shared by the error scaling and both fields' control scalings, so all three are held to the same
// range and the same behaviour at the lower bound.
KeySpec Scaling(const std::string &key) {
  KeySpec k = NumberKey(key, remote::ValueType::kFloat, 0.01, 1, 0.01, 1, "0.01");
  k.double_min = true;
  return k;
}

// Takes just the Get bound, since the Set bounds are the same for both axes and both fields.
KeySpec TargetKey(const std::string &key, double get_bound) {
  KeySpec k = NumberKey(key, remote::ValueType::kFloat, -get_bound, get_bound, -1224, 1224, "0.1");
  k.integer_bounds = true;
  return k;
}

// The order counts, because each key's last accepted value stays set while the later keys are
// tried. A new key must go where the values left before it do not refuse it.
std::vector<KeySpec> ControlKeySpecs() {
  using remote::ValueType;
  std::vector<KeySpec> specs = {
      BoolKey("control.align"),
      BoolKey("control.pixelToMetric"),
      Scaling("control.errorScaling"),
      NumberKey("control.statsPeriod", ValueType::kInt, 0, 8, 0, 8, std::nullopt),
      // Before the tracking mode, whose last accepted value (1) would refuse it.
      NumberKey("control.near.clipLevel", ValueType::kFloat, 0, 1, 0, 1, "0.001"),
      NumberKey("control.near.trackingMode", ValueType::kInt, 0, 1, 0, 1, std::nullopt),
  };
  for (const std::string field : {"near", "far"}) {
    const std::string g = "control." + field + ".";
    specs.push_back(TargetKey(g + "targetX", 1224));
    // A Get reports -1024..1024; a Set takes -1224..1224.
    specs.push_back(TargetKey(g + "targetY", 1024));
    specs.push_back(NumberKey(g + "deadZone", ValueType::kInt, 0, 2448, 0, 2448, "1"));
    specs.push_back(Scaling(g + "controlScaling"));
    // Can be set but not read: it is an action on the target and has no value of its own to
    // report.
    specs.push_back(BoolKey(g + "positionAsTarget", false));
  }
  return specs;
}

const char *TypeText(remote::ValueType t) {
  return t == remote::ValueType::kBool ? "bool" : t == remote::ValueType::kInt ? "int" : "float";
}

// Runs with no cameras streaming and no alignment, so no refusal for the application's state gets
// in the way of the value checks. Each key goes through its Get, the wrong types and then, for
// numbers, the bounds.
TEST(ControlKeysTest, EveryKeysGetBoundsAndWrongValues) {
  ControlRig rig;
  ASSERT_TRUE(rig.StartUp());
  Watchdog watchdog("control key values", std::chrono::seconds(120));
  using remote::ValueType;
  for (const KeySpec &k : ControlKeySpecs()) {
    SCOPED_TRACE(k.key);
    const Answer got = Get(rig.port, k.key);
    // Such a key goes on to the wrong values below, which shows that Set knows the name that Get
    // denies.
    if (!k.get) {
      EXPECT_EQ(got.code, StatusCode::NOT_FOUND);
      EXPECT_EQ(got.message, "key " + k.key + " is not valid");
    } else {
      ASSERT_EQ(got.code, StatusCode::OK) << got.message;
      EXPECT_EQ(got.response.key(), k.key);
      const zandel::v4::GetResponse &r = got.response;
      EXPECT_EQ(r.has_unit(), k.unit.has_value());
      if (k.unit) {
        EXPECT_EQ(r.unit(), *k.unit);
      }
      switch (k.type) {
        case ValueType::kBool:
          // Checks which alternative is set, because reading a protobuf oneof by the wrong
          // accessor returns a default such as 0 or false and would hide a wrong type.
          EXPECT_EQ(r.value().kind_case(), zandel::v4::Value::kBoolValue);
          EXPECT_FALSE(r.has_min() || r.has_max());
          break;
        case ValueType::kInt:
          EXPECT_EQ(r.value().kind_case(), zandel::v4::Value::kIntValue);
          EXPECT_EQ(r.min().int_value(), static_cast<int>(k.get_min));
          EXPECT_EQ(r.max().int_value(), static_cast<int>(k.get_max));
          break;
        case ValueType::kFloat:
          EXPECT_EQ(r.value().kind_case(), zandel::v4::Value::kFloatValue);
          // The expected bound is narrowed first: 0.01 as a float is about 0.00999999978, so
          // comparing it with the double 0.01 would fail although the answer is right.
          EXPECT_EQ(r.min().float_value(), static_cast<float>(k.get_min));
          EXPECT_EQ(r.max().float_value(), static_cast<float>(k.get_max));
          break;
      }
    }
    // Every alternative that is not the key's, and none at all.
    std::vector<std::optional<zandel::v4::Value>> wrong = {std::nullopt, StringValue("1")};
    // Each key thus gets four wrong requests. An int sent to a float key is among them, so numbers
    // are not converted between the two types.
    if (k.type != ValueType::kBool) wrong.push_back(BoolValue(true));
    if (k.type != ValueType::kInt) wrong.push_back(IntValue(1));
    if (k.type != ValueType::kFloat) wrong.push_back(FloatValue(1.0f));
    for (const auto &value : wrong) {
      const Answer set = value ? Set(rig.port, k.key, *value) : SetWithoutValue(rig.port, k.key);
      EXPECT_EQ(set.code, StatusCode::INVALID_ARGUMENT);
      EXPECT_EQ(set.message, Type(k.key, TypeText(k.type)));
    }
    // For control.align this also means that no valid bool is sent, so the test starts no
    // alignment.
    if (k.type == ValueType::kBool) continue;
    const std::string lo = BoundText(k, k.set_min), hi = BoundText(k, k.set_max);
    struct Try {
      zandel::v4::Value value;
      // The refused value as the message prints it. It doubles as the switch between the two
      // outcomes, so a refused entry must not leave it empty.
      std::string yours;  // empty: accepted
    };
    std::vector<Try> tries;
    if (k.type == ValueType::kInt) {
      // For the period this gives -1 and 9 refused and 0 and 8 accepted. The maximum comes last
      // and is what stays set.
      const int min = static_cast<int>(k.set_min), max = static_cast<int>(k.set_max);
      tries = {{IntValue(min - 1), std::to_string(min - 1)},
               {IntValue(max + 1), std::to_string(max + 1)},
               {IntValue(min), ""},
               {IntValue(max), ""}};
    } else {
      const float min = static_cast<float>(k.set_min), max = static_cast<float>(k.set_max);
      // The nearest floats outside the range, the tightest test of the comparison: around 1224
      // they lie about 0.000122 away, so the message shows 1224.000122.
      const float below = std::nextafter(min, -kInf), above = std::nextafter(max, kInf);
      // NaN needs its own entry because it is neither less than the minimum nor greater than the
      // maximum; a check made of those two comparisons alone would let it through.
      tries = {{FloatValue(kNaN), "nan"},       {FloatValue(kInf), "inf"},       {FloatValue(-kInf), "-inf"},
               {FloatValue(below), Six(below)}, {FloatValue(above), Six(above)}, {FloatValue(max), ""}};
      if (k.double_min) {
        // The float nearest the bound lies below it in double precision.
        tries.push_back({FloatValue(min), Six(min)});
        // Just above the bound in double precision as well, and so the smallest value tried here
        // that is accepted.
        tries.push_back({FloatValue(0.0100001f), ""});
      } else {
        tries.push_back({FloatValue(min), ""});
      }
    }
    for (const Try &t : tries) {
      const Answer set = Set(rig.port, k.key, t.value);
      // A new period starts busy work, and the next request would be refused as busy if it were
      // sent before that ends.
      EXPECT_TRUE(PumpUntil([&] { return !rig.backend.IsBusyWorkRunning(); }));
      if (t.yours.empty()) {
        EXPECT_EQ(set.code, StatusCode::OK) << set.message;
        // The value reads back as sent.
        const Answer back = Get(rig.port, k.key);
        if (k.type == ValueType::kInt) {
          EXPECT_EQ(back.response.value().int_value(), t.value.int_value());
        } else {
          // Exact equality is right here: the value travels as a float both ways, so nothing
          // should be rounded on the path.
          EXPECT_EQ(back.response.value().float_value(), t.value.float_value());
        }
      } else {
        EXPECT_EQ(set.code, StatusCode::INVALID_ARGUMENT) << t.yours;
        EXPECT_EQ(set.message, Range(k.key, lo, hi, t.yours));
      }
    }
  }
  // Names that are not keys of the group.
  for (const std::string key : {"control.far.trackingMode", "control.far.clipLevel", "control.targetX",
                                "control.near.align", "control.middle.targetX", "Control.align"}) {
    // The list holds far keys that exist for near alone, a missing and an unknown field, a key in
    // the wrong group and a capital letter, so names are matched by case too. The Set sends a bool
    // and still gets the name's message, not one about the type.
    EXPECT_EQ(Get(rig.port, key).message, "key " + key + " is not valid");
    EXPECT_EQ(Set(rig.port, key, BoolValue(true)).message, "key " + key + " is not valid");
  }
}

// The group's first rows through Debian's python3-grpcio, a client that
// shares no code with the server.
TEST(ControlKeysTest, ThePythonClientSeesTheFirstRows) {
  ControlRig rig;
  ASSERT_TRUE(rig.StartUp());
  Watchdog watchdog("control keys from Python", std::chrono::seconds(60));
  // The calls run in this order on one application, and the answers are matched to them by
  // position, so a call put in between shifts every index below.
  const QJsonArray calls = {
      Call({{"op", "get"}, {"key", "control.align"}}),
      Call({{"op", "set"}, {"key", "control.align"}, {"value", QJsonObject{{"int", 1}}}}),
      Call({{"op", "set"}, {"key", "control.align"}, {"value", QJsonObject{{"bool", true}}}}),
      Call({{"op", "get"}, {"key", "control.near.targetY"}}),
      Call({{"op", "set"}, {"key", "control.near.targetY"}, {"value", QJsonObject{{"float", 1100.0}}}}),
      Call({{"op", "set"}, {"key", "control.near.targetY"}, {"value", QJsonObject{{"float", 1300.0}}}}),
      Call({{"op", "get"}, {"key", "control.near.positionAsTarget"}}),
      Call({{"op", "set"}, {"key", "control.errorScaling"}, {"value", QJsonObject{{"float", 0.01}}}}),
      Call({{"op", "set"}, {"key", "control.statsPeriod"}}),
  };
  const QJsonArray a = PythonCalls(rig.port, calls);
  ASSERT_EQ(a.size(), calls.size());
  // The script reports gRPC's numeric status codes: 0 is OK, 3 INVALID_ARGUMENT, 5 NOT_FOUND and 9
  // FAILED_PRECONDITION.
  EXPECT_EQ(a[0].toObject()["code"].toInt(), 0);
  // The default of true makes a missing field fail: without it an absent value would read as false
  // and pass. The has_unit check below works the same way.
  EXPECT_EQ(a[0].toObject()["value"].toObject()["bool"].toBool(true), false);
  // An explicit JSON null is expected for a bound the answer lacks. A member left out altogether
  // would be undefined in Qt, for which isNull is false.
  EXPECT_TRUE(a[0].toObject()["min"].isNull());
  EXPECT_FALSE(a[0].toObject()["has_unit"].toBool(true));
  EXPECT_EQ(a[1].toObject()["code"].toInt(), 3);
  EXPECT_EQ(a[1].toObject()["message"].toString(), "the value of control.align must be of type bool");
  EXPECT_EQ(a[2].toObject()["code"].toInt(), 9);
  EXPECT_EQ(a[2].toObject()["message"].toString(),
            "control.align cannot be changed during camera is not streaming");
  const QJsonObject y = a[3].toObject();
  EXPECT_EQ(y["code"].toInt(), 0);
  // The reported bound is 1024, yet the next call's 1100 is accepted, so a client cannot take the
  // limit of a Set from the Get.
  EXPECT_EQ(y["min"].toObject()["float"].toDouble(), -1024.0);
  EXPECT_EQ(y["max"].toObject()["float"].toDouble(), 1024.0);
  EXPECT_EQ(y["unit"].toString(), "0.1");
  EXPECT_EQ(a[4].toObject()["code"].toInt(), 0);
  EXPECT_EQ(a[5].toObject()["code"].toInt(), 3);
  EXPECT_EQ(a[5].toObject()["message"].toString(),
            "the value of control.near.targetY must be within -1224 and 1224 (yours: 1300.000000)");
  EXPECT_EQ(a[6].toObject()["code"].toInt(), 5);
  EXPECT_EQ(a[6].toObject()["message"].toString(), "key control.near.positionAsTarget is not valid");
  // The script's 0.01 becomes a float on the wire, slightly below the bound in double precision,
  // so a client that sends the printed minimum is refused.
  EXPECT_EQ(a[7].toObject()["code"].toInt(), 3);
  EXPECT_EQ(a[7].toObject()["message"].toString(),
            "the value of control.errorScaling must be within 0.010000 and 1.000000 (yours: 0.010000)");
  EXPECT_EQ(a[8].toObject()["message"].toString(), "the value of control.statsPeriod must be of type int");
  // Read from the application itself: the accepted 1100 arrived, and the refused 1300 after it did
  // not replace it.
  EXPECT_DOUBLE_EQ(rig.backend.GetProfiler(0)->GetIpY(), 1100.0);
  EXPECT_FALSE(rig.backend.IsAutoAligning());
}

// Both beams where the bench puts them now, in the profiler's centred frame
// (x right, y up), against the targets: within `allowance` pixels.
bool BeamsAtTargets(Backend &b, const double target[2][2], double allowance) {
  for (int f = 0; f < 2; ++f) {
    const bench::BeamOffset c = b.GetBenchCameraLayer()->BeamCentreNow(f);
    // Each axis is judged by itself, not by distance. For the near target (6.5, -4) a beam at
    // (134.5, 100) is exact: 134.5 - 128 - 6.5 and 96 - 100 + 4 are both 0.
    if (std::fabs(c.x - 128.0 - target[f][0]) > allowance || std::fabs(96.0 - c.y - target[f][1]) > allowance)
      return false;
  }
  return true;
}

// Targets, dead zones, streaming and the start all set remotely; the main
// window's answer starts the run, which moves the mount emulator until the
// bench's beams sit on the targets; the stop through the key ends it and
// its row keeps the steps.
TEST(ControlKeysTest, AnAlignmentStartedRemotelyBringsBothBeamsToTheTargetsSet) {
  // The optics must be in the environment before the rig is built, because the backend is
  // constructed from it.
  BackendEnvironment e = ControlRig::Environment();
  bench::BenchPlantOptions plant;
  // The application is given the same number below; the two belong together and must be changed
  // together.
  plant.device_type = 3;
  plant.start_offset = {{{-20.0, 10.0}, {15.0, -12.0}}};
  ASSERT_TRUE(bench::MakeBenchPlant(plant, &e.bench_options.optics));
  ControlRig rig(e);
  ASSERT_TRUE(rig.StartUp());
  Watchdog watchdog("remote alignment on the bench", std::chrono::seconds(120));
  Backend &b = rig.backend;
  b.SetDeviceType(3);
  b.SetAutoAlignPolicy(Backend::MOVE_BOTH_AXES);
  b.SetCameraHz(20);
  // Signs and sizes differ between axes and fields, so swapped axes, swapped fields or a wrong
  // sign would put a beam several pixels outside the allowance.
  const double target[2][2] = {{6.5, -4.0}, {-5.0, 3.5}};
  const int dead_zone = 1;
  // The profiled centroid against the bench's own centre.
  const double allowance = dead_zone + 0.5;
  // Everything is set before the start, since the targets, dead zones and scalings are refused
  // during a run. A vector keeps the order, with streaming last.
  for (const auto &set : std::vector<std::pair<std::string, zandel::v4::Value>>{
           {"control.near.targetX", FloatValue(6.5f)},
           {"control.near.targetY", FloatValue(-4.0f)},
           {"control.far.targetX", FloatValue(-5.0f)},
           {"control.far.targetY", FloatValue(3.5f)},
           {"control.near.deadZone", IntValue(dead_zone)},
           {"control.far.deadZone", IntValue(dead_zone)},
           {"control.errorScaling", FloatValue(1.0f)},
           {"control.near.controlScaling", FloatValue(1.0f)},
           {"control.far.controlScaling", FloatValue(1.0f)},
           {"camera.streaming", BoolValue(true)},
       }) {
    const Answer got = Set(rig.port, set.first, set.second);
    ASSERT_EQ(got.code, StatusCode::OK) << set.first << ": " << got.message;
  }
  // Makes sure that there is something to align: if both beams were already close, the waits below
  // would pass without the mount having done anything.
  ASSERT_FALSE(BeamsAtTargets(b, target, 10.0));
  ASSERT_EQ(Set(rig.port, "control.align", BoolValue(true)).code, StatusCode::OK);
  // The hand-over is complete when the Set returns, so the count and the Get below need no wait.
  EXPECT_EQ(rig.starts, 1);
  EXPECT_TRUE(Get(rig.port, "control.align").response.value().bool_value());
  // The condition asks for two cycles as well as the position, so it cannot hold before the run
  // has done any work.
  ASSERT_TRUE(PumpUntil([&] { return b.GetImageCount() >= 2 && BeamsAtTargets(b, target, allowance); }))
      << "no rest after " << b.GetImageCount() << " cycles";
  // At rest: three more cycles leave the beams on the targets.
  const int rest = b.GetImageCount();
  // A beam merely crossing its target would pass the first wait; after three more cycles it would
  // have moved on, and the check that follows would fail.
  ASSERT_TRUE(PumpUntil([&] { return b.GetImageCount() >= rest + 3; }));
  EXPECT_TRUE(BeamsAtTargets(b, target, allowance));
  std::printf("[measured] at rest after %d cycles\n", rest);
  const auto mount = b.GetMount();
  // The counters are signed, so the absolute value is taken per axis; otherwise moves in opposite
  // directions on two axes could cancel out to 0.
  const int64_t steps = std::llabs(mount->GetNxCumulativeSteps()) +
                        std::llabs(mount->GetNyCumulativeSteps()) +
                        std::llabs(mount->GetFxCumulativeSteps()) + std::llabs(mount->GetFyCumulativeSteps());
  EXPECT_GT(steps, 0);
  // The cameras are stopped before the run is. The key's stop is accepted in that order too, as
  // the table's state for it shows.
  b.StopCameraStreaming();
  ASSERT_EQ(Set(rig.port, "control.align", BoolValue(false)).code, StatusCode::OK);
  EXPECT_EQ(rig.stops, 1);
  EXPECT_FALSE(b.IsAutoAligning());
  EXPECT_FALSE(Get(rig.port, "control.align").response.value().bool_value());
  // Reads the database itself and not the application's view of it, so the row has to have been
  // written by the time the stop returns.
  app_test::RawDatabase raw;
  // The latest start time picks this test's run, whatever other rows the table holds.
  const auto rows = raw.IntegerRows(
      "SELECT near_h_final_steps, near_v_final_steps, far_h_final_steps, far_v_final_steps FROM "
      "align_information ORDER BY start_time DESC LIMIT 1");
  ASSERT_EQ(rows.size(), 1u);
  // Pairs h with x and v with y, near before far. The values are compared with their signs, unlike
  // the sum above, so a saved step count with the wrong direction fails.
  EXPECT_EQ(rows[0][0], mount->GetNxCumulativeSteps());
  EXPECT_EQ(rows[0][1], mount->GetNyCumulativeSteps());
  EXPECT_EQ(rows[0][2], mount->GetFxCumulativeSteps());
  EXPECT_EQ(rows[0][3], mount->GetFyCumulativeSteps());
}

}  // namespace
