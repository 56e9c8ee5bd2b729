// The server inside the application on the simulated bench: the camera
// group's precondition with both cameras connected and with one not, a
// hand-over the main window's connection answers, the auto-run switch, and
// the destructor's stop while a request waits for a loop that has ended.
#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QSignalSpy>

#include "app_test_support.h"
#include "backend.h"
#include "backend_bench.h"
#include "backend_remote_access.h"
#include "loopback_port.h"
#include "lucid_camera.h"
#include "remote_test_support.h"

namespace {

using namespace remote_test;
using grpc::StatusCode;

// The test rows on the application's own server, on a free port.
struct BackendRig {
  // The rows are added in the body, once the members they are given have been constructed. The
  // server is not started here, so a test can still add rows or set the address first.
  BackendRig()
      : backend(app_test::Argc(), app_test::Argv(), app_test::FastBenchEnvironment()), access(backend) {
    AddTestRows(backend.GetServer(), access, aligning, settings);
    port = orvanta_test::FreeLoopbackPort();
  }
  // No request can reach `access` once it is gone.
  ~BackendRig() { backend.GetServer().Stop(); }
  void Start() { backend.GetServer().Start(QStringLiteral("127.0.0.1"), port); }
  // Declaration order matters: `settings` and `aligning` stand before `backend`, so they outlive
  // it and the rows its server holds. `access` is built from `backend`, so it must come after it
  // and is destroyed first.
  TestSettings settings;
  std::atomic<bool> aligning{false};
  Backend backend;
  BackendRemoteAccess access;
  int port = 0;
};

std::string NotValid(const std::string &key) { return "key " + key + " is not valid"; }

// The same gets run with both cameras connected and again with one disconnected, so each key shows
// whether the precondition applies to it.
TEST(RemoteBackendTest, CameraKeysNeedBothCamerasOnGetOnly) {
  BackendRig rig;
  ASSERT_TRUE(app_test::RunStartUp(rig.backend));
  rig.Start();
  Watchdog watchdog("camera precondition");
  // With a camera missing, the refusal comes before the name is looked at: "camera..fps" changes
  // from NOT_FOUND to FAILED_PRECONDITION. "camera.connected" is exempt and still answers.
  // "Camera.fps" is not in the group, because case counts, and stays NOT_FOUND in both rounds.
  const struct {
    std::string key;
    StatusCode both_code;
    std::string both_message;
    StatusCode one_code;
    std::string one_message;
  } gets[] = {
      {"camera..fps", StatusCode::NOT_FOUND, NotValid("camera..fps"), StatusCode::FAILED_PRECONDITION,
       "device is not connected"},
      {"camera.middle.exposure", StatusCode::NOT_FOUND, NotValid("camera.middle.exposure"),
       StatusCode::FAILED_PRECONDITION, "device is not connected"},
      {"camera.fps", StatusCode::OK, "", StatusCode::FAILED_PRECONDITION, "device is not connected"},
      {"camera.connected", StatusCode::OK, "", StatusCode::OK, ""},
      {"Camera.fps", StatusCode::NOT_FOUND, NotValid("Camera.fps"), StatusCode::NOT_FOUND,
       NotValid("Camera.fps")},
  };
  for (const auto &c : gets) {
    const Answer got = Get(rig.port, c.key);
    EXPECT_EQ(got.code, c.both_code) << c.key;
    EXPECT_EQ(got.message, c.both_message) << c.key;
  }
  ASSERT_TRUE(rig.backend.DisconnectCamera(2));
  for (const auto &c : gets) {
    const Answer got = Get(rig.port, c.key);
    EXPECT_EQ(got.code, c.one_code) << c.key;
    EXPECT_EQ(got.message, c.one_message) << c.key;
  }
  // Set has no such precondition: the key is matched as it stands.
  EXPECT_EQ(Set(rig.port, "camera..fps", FloatValue(3)).message, NotValid("camera..fps"));
  EXPECT_EQ(Set(rig.port, "camera.middle.exposure", FloatValue(3)).message,
            NotValid("camera.middle.exposure"));
  // One camera is still disconnected here, yet the value reaches the row and is stored.
  EXPECT_EQ(Set(rig.port, "camera.fps", FloatValue(3)).code, StatusCode::OK);
  EXPECT_EQ(rig.settings.fps, 3.0f);
}

TEST(RemoteBackendTest, AHandedOverStartReachesTheMainWindowsConnectionOnTheGuiThread) {
  BackendRig rig;
  ASSERT_TRUE(app_test::RunStartUp(rig.backend));
  SimulatedClock clock;
  rig.backend.GetServer().GetOrvanta().SetClock(clock);
  // The streaming key on the real cameras.
  remote::KeyRow row;
  row.key = "camera.streaming";
  row.type = remote::ValueType::kBool;
  // The follow-up runs after the setter has returned, so it holds its own copy of this lambda. The
  // rig is held by reference and has to outlive the calls.
  auto both_stream = [&rig] {
    return rig.backend.GetCamera(0)->isStreaming() && rig.backend.GetCamera(1)->isStreaming();
  };
  row.get = [both_stream] { return remote::KeyValue(both_stream()); };
  // With the type check alone, the second Set, sent while the cameras already stream, still
  // reaches the setter.
  row.checks = {remote::SetCheck::kType};
  // The start is handed over only when neither camera streams. The setter doesn't report success
  // itself: it returns a follow-up that looks at both cameras and gives OK or FAILED_PRECONDITION.
  row.set = [&rig, both_stream](const remote::KeyValue &) {
    if (!rig.backend.GetCamera(0)->isStreaming() && !rig.backend.GetCamera(1)->isStreaming()) {
      rig.access.DelegateStartCameraStreaming();
    }
    remote::SetOutcome outcome;
    outcome.follow_up_ms = 3000;
    outcome.follow_up = [both_stream] {
      return both_stream() ? grpc::Status::OK
                           : grpc::Status(StatusCode::FAILED_PRECONDITION, "not streaming");
    };
    return outcome;
  };
  ASSERT_TRUE(rig.backend.GetServer().GetOrvanta().Keys().Add(std::move(row)));
  // As the main window answers it.
  std::atomic<bool> off_gui{false};
  // The backend is the context object, so a signal emitted on another thread is queued to the
  // backend's own thread. `off_gui` would record a call made anywhere else.
  QObject::connect(&rig.backend, &Backend::delegateQmlStartCameraStreaming, &rig.backend, [&] {
    if (QThread::currentThread() != rig.backend.thread()) off_gui = true;
    rig.backend.StartCameraStreaming();
  });
  QSignalSpy starts(&rig.backend, &Backend::delegateQmlStartCameraStreaming);
  rig.Start();
  Watchdog watchdog("hand-over on the bench");
  const Answer set = Set(rig.port, "camera.streaming", BoolValue(true));
  EXPECT_EQ(set.code, StatusCode::OK) << set.message;
  EXPECT_EQ(starts.count(), 1);
  EXPECT_FALSE(off_gui);
  EXPECT_TRUE(Get(rig.port, "camera.streaming").response.value().bool_value());
  // Already streaming: nothing more is asked of the window.
  EXPECT_EQ(Set(rig.port, "camera.streaming", BoolValue(true)).code, StatusCode::OK);
  EXPECT_EQ(starts.count(), 1);
  rig.backend.StopCameraStreaming();
}

TEST(RemoteBackendTest, AutoRunStartsTheServerOnceAndTurningItOffLeavesItRunning) {
  BackendRig rig;
  Watchdog watchdog("auto-run");
  LogCapture log;
  GrpcServer &server = rig.backend.GetServer();
  server.SetIp(QStringLiteral("127.0.0.1"));
  // Auto-run is switched on without an address or port, so both have to be set on the server
  // beforehand.
  server.SetPort(rig.port);
  int announcements = 0;
  QObject::connect(&server, &GrpcServer::runningChanged, &server, [&] { ++announcements; });
  rig.backend.SetServerAutoRun(true);
  rig.backend.SetServerAutoRun(true);
  EXPECT_TRUE(server.IsRunning());
  PumpUntil([&] { return announcements >= 1; });
  // One more pass of the loop delivers a second announcement if one is queued; without it, a count
  // of 1 could just mean "not yet".
  QCoreApplication::processEvents();
  EXPECT_EQ(announcements, 1);
  EXPECT_EQ(log.Count(QStringLiteral("Server listening on 127.0.0.1:%1").arg(rig.port)), 1);
  rig.backend.SetServerAutoRun(false);
  EXPECT_TRUE(server.IsRunning());
  // A real request shows that the server still serves, beyond what its running flag says.
  EXPECT_EQ(Get(rig.port, "noise.profilesToAverage").code, StatusCode::OK);
  QCoreApplication::processEvents();
  EXPECT_EQ(announcements, 1);
}

// The rig is on the heap so that it can be destroyed in mid-test, while the call is pending on a
// thread of its own.
TEST(RemoteBackendTest, TheDestructorsStopReturnsWhileARequestWaitsForTheEndedLoop) {
  std::unique_ptr<BackendRig> rig = std::make_unique<BackendRig>();
  rig->Start();
  LogCapture log;
  // Copied because the client thread must not touch the rig, which is destroyed while the call is
  // in flight.
  const int port = rig->port;
  grpc::Status status;
  std::thread client([&] {
    auto stub = OrvantaStub(port);
    grpc::ClientContext context;
    zandel::v4::SetRequest request;
    request.set_key("noise.profilesToAverage");
    request.mutable_value()->set_int_value(4);
    google::protobuf::Empty reply;
    status = stub->Set(&context, request, &reply);
  });
  // The log line shows that the request has reached the server. Destroying the rig sooner could
  // leave the stop with no pending request to deal with.
  ASSERT_TRUE(app_test::WaitUntil(
      [&] { return log.Has(QStringLiteral("gRPC Set( \"noise.profilesToAverage\" ) requested")); },
      std::chrono::seconds(20)));
  {
    Watchdog watchdog("the Backend's destructor");
    rig.reset();
  }
  // `status` is written by the client thread, so it may be read only after the join.
  client.join();
  EXPECT_EQ(status.error_code(), StatusCode::UNAVAILABLE);
}

}  // namespace

namespace {

// The walk starts at methodOffset(), which leaves out the signals inherited from QObject, and
// stops at the fifth signal found. Qt numbers signals in the order the class declares them, so one
// inserted above or among the four fails this test. The fifth name marks where the hand-over
// signals end.
TEST(RemoteBackendTest, TheFourHandOverSignalsComeFirstAmongBackendsSignals) {
  const QMetaObject &meta = Backend::staticMetaObject;
  QStringList first;
  for (int i = meta.methodOffset(); i < meta.methodCount() && first.size() < 5; ++i) {
    if (meta.method(i).methodType() == QMetaMethod::Signal) {
      first << QString::fromLatin1(meta.method(i).methodSignature());
    }
  }
  EXPECT_EQ(first, QStringList({"delegateQmlStartAutoAligning()", "delegateQmlStopAutoAligning()",
                                "delegateQmlStartCameraStreaming()", "delegateQmlStopCameraStreaming()",
                                "deviceTypeChanged()"}));
}

}  // namespace
