// The System service's presets and image-stream control: the check order on
// the application stand-in's flags, and the presets and the two pipes of the
// real application on the simulated bench, called by the C++ stubs and by
// Debian's python3-grpcio.
#include <gtest/gtest.h>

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

// Both texts are compared whole with the server's reply, so the odd grammar counts: a changed word
// on either side fails the tests. Loading and removing an unregistered name share the first text.
const char kUnknown[] = "the settings name is not exist in registered settings list";
const char kBadName[] = "preset name must not be empty or contain a slash or a backslash";

// Holds the code and text copied out of a grpc::Status, so a test can compare them with a table
// row. Within this namespace the plain name means this struct, which is why gRPC's own type is
// always written with its prefix.
struct Status {
  StatusCode code;
  std::string message;
};

enum class PresetCall { kLoad, kAdd, kRemove };

// Makes one blocking preset call through CallOffGui and returns its outcome without judging it,
// since many callers expect a refusal. The lambda writes to the local status by reference, so this
// relies on CallOffGui returning only after the lambda has run.
Status CallPreset(int port, PresetCall call, const std::string &name) {
  grpc::Status status;
  CallOffGui([&] {
    auto stub = SystemStub(port);
    // A ClientContext serves a single RPC, so each call builds a new one.
    grpc::ClientContext context;
    zandel::v4::PresetRequest request;
    request.set_name(name);
    google::protobuf::Empty reply;
    switch (call) {
      case PresetCall::kLoad:
        status = stub->LoadPreset(&context, request, &reply);
        break;
      case PresetCall::kAdd:
        status = stub->AddPreset(&context, request, &reply);
        break;
      case PresetCall::kRemove:
        status = stub->RemovePreset(&context, request, &reply);
        break;
    }
  });
  return {status.error_code(), status.error_message()};
}

// Returns the names in the order the server sent them. A failed call is recorded as a test failure
// but does not stop the test, and the caller then gets an empty list.
std::vector<std::string> PresetList(int port) {
  std::vector<std::string> names;
  CallOffGui([&] {
    grpc::ClientContext context;
    zandel::v4::PresetListResponse list;
    EXPECT_TRUE(SystemStub(port)->GetPresetList(&context, google::protobuf::Empty(), &list).ok());
    names.assign(list.name_list().begin(), list.name_list().end());
  });
  return names;
}

std::string CurrentPreset(int port) {
  std::string name;
  CallOffGui([&] {
    grpc::ClientContext context;
    zandel::v4::PresetResponse preset;
    EXPECT_TRUE(SystemStub(port)->GetCurrentPreset(&context, google::protobuf::Empty(), &preset).ok());
    name = preset.name();
  });
  return name;
}

// Sends the request to the near field for field 0 and to the far field for any other number. As
// with the preset calls, a refusal is returned to the caller and not reported as a failure here.
Status SetStream(int port, int field, const zandel::v4::ImageStreamServerRequest &request) {
  grpc::Status status;
  CallOffGui([&] {
    auto stub = SystemStub(port);
    grpc::ClientContext context;
    google::protobuf::Empty reply;
    status = field == 0 ? stub->SetNearFieldImageStreamServer(&context, request, &reply)
                        : stub->SetFarFieldImageStreamServer(&context, request, &reply);
  });
  return {status.error_code(), status.error_message()};
}

// Here the call itself must succeed: a failure is recorded with the server's text, and the caller
// goes on with whatever the response then holds.
zandel::v4::ImageStreamServerResponse StreamInfo(int port, int field) {
  zandel::v4::ImageStreamServerResponse info;
  CallOffGui([&] {
    auto stub = SystemStub(port);
    grpc::ClientContext context;
    const grpc::Status status = field == 0 ? stub->GetNearFieldImageStreamServerInfo(&context, {}, &info)
                                           : stub->GetFarFieldImageStreamServerInfo(&context, {}, &info);
    EXPECT_TRUE(status.ok()) << status.error_message();
  });
  return info;
}

// A request with the given fields present (a negative number: absent).
zandel::v4::ImageStreamServerRequest StreamRequest(int run, int mtu, int downscale, int auto_run) {
  // The absent values differ by field. Any negative run or auto_run is left out, but mtu and
  // downscale are left out only at -100. So StreamRequest(-1, kAbsent, -1, -1) does send a
  // downscale of -1, which is how the rows below reach under the lower bound of 0.
  zandel::v4::ImageStreamServerRequest request;
  if (run >= 0) request.set_run(run != 0);
  if (mtu != -100) request.set_mtu(mtu);
  if (downscale != -100) request.set_downscale(downscale);
  if (auto_run >= 0) request.set_auto_run(auto_run != 0);
  return request;
}
// Must stay equal to the literal -100 tested in StreamRequest; otherwise rows meant to omit a
// field would send this number and be refused as out of range.
constexpr int kAbsent = -100;

TEST(SystemServiceTest, PresetChecksInOrderOnTheFlags) {
  ServerRig rig;
  Watchdog watchdog("preset checks");
  rig.backend.SaveConfigSettingsAs(QStringLiteral("alpha"));
  // The rows run in order on one server and keep their effects. The first three switch off one
  // more flag each, which shows the precedence: alignment, then brightness, then busy, and the
  // name only after these. "Alpha" is refused although "alpha" exists, so names are
  // case-sensitive. An empty name is refused for an add even with all three flags on.
  const struct {
    bool aligning, brightness, busy;
    PresetCall call;
    std::string name;
    StatusCode code;
    std::string message;
  } rows[] = {
      // An unknown name during an alignment answers the alignment's text.
      {true, true, true, PresetCall::kLoad, "nope", StatusCode::FAILED_PRECONDITION,
       "cannot load preset during auto-align"},
      {false, true, true, PresetCall::kLoad, "nope", StatusCode::FAILED_PRECONDITION,
       "cannot load preset during optimizing the brightness of the camera"},
      {false, false, true, PresetCall::kLoad, "alpha", StatusCode::FAILED_PRECONDITION, "app is busy"},
      {false, false, false, PresetCall::kLoad, "nope", StatusCode::FAILED_PRECONDITION, kUnknown},
      {false, false, false, PresetCall::kLoad, "Alpha", StatusCode::FAILED_PRECONDITION, kUnknown},
      // Adding is never refused by what runs.
      {true, true, true, PresetCall::kAdd, "beta", StatusCode::OK, ""},
      {true, false, false, PresetCall::kAdd, "gamma", StatusCode::OK, ""},
      {true, true, true, PresetCall::kAdd, "", StatusCode::INVALID_ARGUMENT, kBadName},
      {false, false, false, PresetCall::kAdd, "a/b", StatusCode::INVALID_ARGUMENT, kBadName},
      {false, false, false, PresetCall::kAdd, "a\\b", StatusCode::INVALID_ARGUMENT, kBadName},
      {false, false, false, PresetCall::kRemove, "default", StatusCode::FAILED_PRECONDITION,
       "target setting is loaded"},
      {false, false, false, PresetCall::kRemove, "nope", StatusCode::FAILED_PRECONDITION, kUnknown},
      {false, false, false, PresetCall::kLoad, "alpha", StatusCode::OK, ""},
  };
  // All three flags are set anew for each row, so none carries over from the row before.
  for (const auto &row : rows) {
    rig.backend.aligning = row.aligning;
    rig.backend.brightness = row.brightness;
    rig.backend.busy = row.busy;
    const Status got = CallPreset(rig.port, row.call, row.name);
    EXPECT_EQ(got.code, row.code) << row.name;
    EXPECT_EQ(got.message, row.message) << row.name;
  }
  // Proves that the adds made while the flags were on really took effect and that the refused
  // names left no entry. Only the last row loads a preset successfully, hence "alpha" as the
  // current one.
  EXPECT_EQ(PresetList(rig.port), (std::vector<std::string>{"default", "alpha", "beta", "gamma"}));
  EXPECT_EQ(CurrentPreset(rig.port), "alpha");
}

// The real application with its server on a free loopback port. The backend must be declared
// before access, because access is constructed from it and, members being destroyed in reverse
// order, has to go first.
struct BackendRig {
  BackendRig()
      : backend(app_test::Argc(), app_test::Argv(), app_test::FastBenchEnvironment()), access(backend) {
    port = orvanta_test::FreeLoopbackPort();
  }
  // Runs before any member is destroyed, so the server stops while the backend and access still
  // exist.
  ~BackendRig() { backend.GetServer().Stop(); }
  // Kept apart from the constructor so that a test can finish the application's start-up before
  // the server accepts calls.
  void Start() { backend.GetServer().Start(QStringLiteral("127.0.0.1"), port); }
  Backend backend;
  BackendRemoteAccess access;
  int port = 0;
};

TEST(SystemServiceTest, PresetsOfTheApplication) {
  BackendRig rig;
  ASSERT_TRUE(app_test::RunStartUp(rig.backend));
  rig.Start();
  Watchdog watchdog("application presets");
  EXPECT_EQ(CurrentPreset(rig.port), "default");
  // Created after start-up, so it counts only the loads made by this test.
  QSignalSpy loaded(&rig.backend, &Backend::settingsLoaded);
  for (const char *name : {"zeta", "alpha", "Mitte"}) {
    EXPECT_EQ(CallPreset(rig.port, PresetCall::kAdd, name).code, StatusCode::OK);
  }
  // The list as the application holds it, in its order.
  std::vector<std::string> expected;
  // Read from the backend and not written out here, so the test fixes no sorting rule; it only
  // requires that the remote list has the same order. The size of 4 is "default" plus the three
  // names added above.
  for (const QString &name : rig.backend.GetAvailableSettingsNameList())
    expected.push_back(name.toStdString());
  EXPECT_EQ(PresetList(rig.port), expected);
  EXPECT_EQ(expected.size(), 4u);
  // Refused names write nothing into the settings file.
  const std::string conf = app_test::AppDataDir() + "/conf.ini";
  // Taken after the three accepted adds, so any difference later can only stem from the refused
  // names. Comparing the whole file also catches stray keys that the preset list would not show.
  const std::string before = app_test::ReadFile(conf);
  for (const char *name : {"", "x/y", "x\\y", "/", "config\\..\\default"}) {
    const Status got = CallPreset(rig.port, PresetCall::kAdd, name);
    EXPECT_EQ(got.code, StatusCode::INVALID_ARGUMENT) << name;
    EXPECT_EQ(got.message, kBadName) << name;
  }
  EXPECT_EQ(app_test::ReadFile(conf), before);
  EXPECT_EQ(PresetList(rig.port), expected);

  EXPECT_EQ(CallPreset(rig.port, PresetCall::kLoad, "alpha").code, StatusCode::OK);
  EXPECT_EQ(CurrentPreset(rig.port), "alpha");
  // The loaded preset loads again.
  EXPECT_EQ(CallPreset(rig.port, PresetCall::kLoad, "alpha").code, StatusCode::OK);
  // Two loads of the same name give two signals: loading the current preset again is carried out,
  // not skipped.
  EXPECT_EQ(loaded.count(), 2);
  // "alpha" is registered but loaded, "omega" is not registered, and "zeta" is registered and not
  // loaded; only the last may be removed.
  EXPECT_EQ(CallPreset(rig.port, PresetCall::kRemove, "alpha").message, "target setting is loaded");
  EXPECT_EQ(CallPreset(rig.port, PresetCall::kRemove, "omega").message, kUnknown);
  EXPECT_EQ(CallPreset(rig.port, PresetCall::kRemove, "zeta").code, StatusCode::OK);
  EXPECT_FALSE(rig.backend.GetAvailableSettingsNameList().contains(QStringLiteral("zeta")));
  // SavePreset writes the loaded one from the live values.
  QSignalSpy saved(&rig.backend, &Backend::settingsSaved);
  CallOffGui([&] {
    grpc::ClientContext context;
    google::protobuf::Empty reply;
    EXPECT_TRUE(SystemStub(rig.port)->SavePreset(&context, {}, &reply).ok());
  });
  // Waits for the signal instead of checking the count right after the reply, so the test holds
  // whichever of the two comes first.
  ASSERT_TRUE(app_test::PumpUntil([&] { return saved.count() == 1; }));
  EXPECT_EQ(saved.first().at(0).toString(), QStringLiteral("alpha"));
}

// Compares a reply field by field with the values read directly from the pipe manager. The
// auto-run switch is the exception: it belongs to the backend, not to the pipe. The two sides are
// read one after the other, so call this only while nothing is changing the pipe.
void ExpectInfoIsThePipes(Backend &backend, int port, int field) {
  const QString pipe = QString::fromUtf8(field == 0 ? "NearRes" : "FarRes");
  zandel_sdk::ExternalStreamManager &pipes = backend.GetStreamPipes();
  const auto info = StreamInfo(port, field);
  EXPECT_EQ(info.ip(), pipes.GetNetworkIpAddress(pipe).toStdString());
  EXPECT_EQ(info.port(), pipes.GetNetworkPort(pipe));
  EXPECT_EQ(info.mtu(), pipes.GetNetworkMtu(pipe));
  EXPECT_EQ(info.downscale(), pipes.GetSourceDownscaleLevel(pipe));
  EXPECT_EQ(info.running(), pipes.IsRunning(pipe));
  EXPECT_EQ(info.auto_run(),
            field == 0 ? backend.GetExternalStreamNearAutoRun() : backend.GetExternalStreamFarAutoRun());
  EXPECT_EQ(info.sdp(), pipes.GetSdpString(pipe).toStdString());
}

TEST(SystemServiceTest, StreamControlOfTheApplicationsPipes) {
  BackendRig rig;
  ASSERT_TRUE(app_test::RunStartUp(rig.backend));
  rig.Start();
  Watchdog watchdog("stream control", std::chrono::seconds(60));
  zandel_sdk::ExternalStreamManager &pipes = rig.backend.GetStreamPipes();
  const QString near = QStringLiteral("NearRes");
  const int udp_port = orvanta_test::FreeLoopbackPort();
  // Set directly on the manager and remembered, as are the far pipe's address and port, so the end
  // of the test can show that no remote call changed them.
  pipes.SetNetworkPort(near, udp_port);
  const QString ip = pipes.GetNetworkIpAddress(near);
  ASSERT_EQ(ip, QStringLiteral("127.0.0.1"));
  const QString far_ip = pipes.GetNetworkIpAddress(QStringLiteral("FarRes"));
  const int far_port = pipes.GetNetworkPort(QStringLiteral("FarRes"));
  QSignalSpy started(&pipes, &zandel_sdk::ExternalStreamManager::started);
  QSignalSpy stopped(&pipes, &zandel_sdk::ExternalStreamManager::stopped);

  // Camera not streaming: bounds and the auto-run switch act, a start does not.
  const struct {
    // Each row starts from the state the previous one left, so the order matters. The mtu limits
    // are tried on both sides: 512 and 1500 pass, 511 and 1501 are refused and leave 1500 in
    // place. The same goes for downscale with 0 and 4 against -1 and 5. The first row sends no
    // downscale and expects 1, the level the pipe starts with.
    int run, mtu, downscale, auto_run;
    StatusCode code;
    std::string message;
    int mtu_after, downscale_after;
  } stopped_rows[] = {
      {-1, 512, kAbsent, -1, StatusCode::OK, "", 512, 1},
      {-1, 1500, kAbsent, -1, StatusCode::OK, "", 1500, 1},
      {-1, 511, kAbsent, -1, StatusCode::INVALID_ARGUMENT, "mtu should be in range of 512 and 1500", 1500, 1},
      {-1, 1501, kAbsent, -1, StatusCode::INVALID_ARGUMENT, "mtu should be in range of 512 and 1500", 1500,
       1},
      {-1, kAbsent, 0, -1, StatusCode::OK, "", 1500, 0},
      {-1, kAbsent, 4, -1, StatusCode::OK, "", 1500, 4},
      {-1, kAbsent, -1, -1, StatusCode::INVALID_ARGUMENT, "downscale should be in range of 0 and 4", 1500, 4},
      {-1, kAbsent, 5, -1, StatusCode::INVALID_ARGUMENT, "downscale should be in range of 0 and 4", 1500, 4},
      // The mtu is set before the downscale is refused: no rollback.
      {-1, 1316, 7, -1, StatusCode::INVALID_ARGUMENT, "downscale should be in range of 0 and 4", 1316, 4},
      {-1, kAbsent, 1, -1, StatusCode::OK, "", 1316, 1},
      {-1, kAbsent, kAbsent, -1, StatusCode::OK, "", 1316, 1},
      {1, kAbsent, kAbsent, 1, StatusCode::FAILED_PRECONDITION,
       "failed to start stream since the camera is not streaming", 1316, 1},
  };
  for (const auto &row : stopped_rows) {
    const Status got = SetStream(rig.port, 0, StreamRequest(row.run, row.mtu, row.downscale, row.auto_run));
    EXPECT_EQ(got.code, row.code) << row.mtu << " " << row.downscale;
    EXPECT_EQ(got.message, row.message) << row.mtu << " " << row.downscale;
    EXPECT_EQ(pipes.GetNetworkMtu(near), row.mtu_after);
    EXPECT_EQ(pipes.GetSourceDownscaleLevel(near), row.downscale_after);
  }
  // The last row asked for a start and for auto-run together. The start was refused, yet the
  // switch stays on: like the mtu above, it is not rolled back.
  EXPECT_TRUE(rig.backend.GetExternalStreamNearAutoRun());
  EXPECT_FALSE(pipes.IsRunning(near));
  EXPECT_EQ(started.count(), 0);
  ExpectInfoIsThePipes(rig.backend, rig.port, 0);
  ExpectInfoIsThePipes(rig.backend, rig.port, 1);

  // A stopped pipe told to stop closes all the same: the close is logged and `stopped` emitted.
  LogCapture log;
  EXPECT_EQ(SetStream(rig.port, 0, StreamRequest(0, kAbsent, kAbsent, -1)).code, StatusCode::OK);
  EXPECT_EQ(stopped.count(), 1);
  EXPECT_TRUE(log.Has(QStringLiteral("Stream pipeline closed: ")));

  // The camera streams: the pipe starts, sends to UDP on 127.0.0.1, and is running.
  rig.backend.SetExternalStreamNearAutoRun(false);
  // Auto-run, left on by the refused start, is switched off before this, so the single start
  // counted below is the one requested by the remote call.
  rig.backend.StartCameraStreaming();
  ASSERT_TRUE(rig.backend.GetCamera(0)->isStreaming());
  EXPECT_EQ(SetStream(rig.port, 0, StreamRequest(1, kAbsent, kAbsent, -1)).code, StatusCode::OK);
  // Fatal on purpose: the rows below mean something only with a running pipe.
  ASSERT_TRUE(pipes.IsRunning(near));
  EXPECT_EQ(started.count(), 1);
  const struct {
    // While the pipe runs, a value equal to the current one is accepted (mtu 1316, downscale 1),
    // and only a real change is refused (1400, 2). In the last row run is 0 and mtu 1400: the stop
    // is handled first, so the same 1400 that was refused before is now taken.
    int run, mtu, downscale;
    StatusCode code;
    std::string message;
    bool running_after;
    int mtu_after;
  } running_rows[] = {
      {-1, 1316, kAbsent, StatusCode::OK, "", true, 1316},
      {-1, 1400, kAbsent, StatusCode::FAILED_PRECONDITION,
       "unable to change mtu while the stream server is running", true, 1316},
      {-1, kAbsent, 1, StatusCode::OK, "", true, 1316},
      {-1, kAbsent, 2, StatusCode::FAILED_PRECONDITION,
       "unable to change downscale while the stream server is running", true, 1316},
      {1, kAbsent, kAbsent, StatusCode::OK, "", true, 1316},
      // A stop comes first, so the mtu may change.
      {0, 1400, kAbsent, StatusCode::OK, "", false, 1400},
  };
  for (const auto &row : running_rows) {
    const Status got = SetStream(rig.port, 0, StreamRequest(row.run, row.mtu, row.downscale, -1));
    EXPECT_EQ(got.code, row.code) << row.run << " " << row.mtu;
    EXPECT_EQ(got.message, row.message) << row.run << " " << row.mtu;
    EXPECT_EQ(pipes.IsRunning(near), row.running_after) << row.run << " " << row.mtu;
    EXPECT_EQ(pipes.GetNetworkMtu(near), row.mtu_after);
  }
  // Still one start, so asking a running pipe to run did not restart it. The two stops are the one
  // sent to the idle pipe and the one in the last row.
  EXPECT_EQ(started.count(), 1);
  EXPECT_EQ(stopped.count(), 2);
  ExpectInfoIsThePipes(rig.backend, rig.port, 0);
  rig.backend.StopCameraStreaming();

  // No call reaches a stream's address or port, nor the server's.
  EXPECT_EQ(pipes.GetNetworkIpAddress(near), ip);
  EXPECT_EQ(pipes.GetNetworkPort(near), udp_port);
  EXPECT_EQ(pipes.GetNetworkIpAddress(QStringLiteral("FarRes")), far_ip);
  EXPECT_EQ(pipes.GetNetworkPort(QStringLiteral("FarRes")), far_port);
  // The server's own address and port are checked as well, since the stream requests carry values
  // for neither.
  EXPECT_EQ(rig.backend.GetServer().GetPort(), rig.port);
  EXPECT_EQ(rig.backend.GetServer().GetIp(), QStringLiteral("127.0.0.1"));
}

}  // namespace
