#pragma once
// The remote tests' rig: a GrpcServer on a free 127.0.0.1 port with an
// application stand-in whose flags the test sets, generated C++ clients that
// call from their own threads while the test turns the GUI thread's loop,
// the rows of the test keys, a log capture, a hang watchdog and a clock
// whose time moves only when the test moves it.
#include <grpcpp/grpcpp.h>

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "external_stream_manager.h"
#include "grpc_server.h"
#include "orvanta_remote.grpc.pb.h"
#include "remote_backend.h"

namespace remote_test {

// The application as the services see it, with flags the test sets and a
// record of the requests handed to the main window (and the thread each
// came on).
class FakeRemoteBackend : public RemoteBackend {
 public:
  std::atomic<bool> history{false};
  std::atomic<bool> brightness{false};
  std::atomic<bool> aligning{false};
  std::atomic<bool> zero_pointing{false};
  std::atomic<bool> busy{false};
  std::atomic<int> start_streaming{0};
  std::atomic<int> stop_streaming{0};
  std::atomic<int> start_aligning{0};
  std::atomic<int> stop_aligning{0};
  std::atomic<bool> delegated_off_gui{false};

  bool IsHistoryViewMode() const override { return history; }
  bool IsOptimizingCameraBrightness() const override { return brightness; }
  bool IsAutoAligning() const override { return aligning; }
  bool MountIsZeroPointing() const override { return zero_pointing; }
  bool IsBusyWorkRunning() const override { return busy; }
  QObject *FindQmlObject(const QString &) const override { return nullptr; }
  void DelegateStartCameraStreaming() override;
  void DelegateStopCameraStreaming() override;
  void DelegateStartAutoAligning() override;
  void DelegateStopAutoAligning() override;

  // Presets as a list of names under a lock; a name is valid when it is not
  // empty and holds no slash or backslash.
  QStringList AvailableSettingsNames() const override;
  QString LoadedSettingsName() const override;
  bool IsValidPresetName(const QString &name) const override;
  void LoadConfigSettings(const QString &name) override;
  void SaveConfigSettings() override;
  void SaveConfigSettingsAs(const QString &name) override;
  void RemoveConfigSetting(const QString &name) override;
  bool ExternalStreamAutoRun(int field) const override { return auto_run[field]; }
  void SetExternalStreamAutoRun(int field, bool on) override { auto_run[field] = on; }
  std::atomic<bool> auto_run[2] = {{false}, {false}};
  bool RealMetric() const override { return real_metric; }
  double NearPixelScale() const override { return near_pixel_scale; }
  double FarPixelScale() const override { return far_pixel_scale; }
  double MicroMeterToMicroRadianDivideFactor() const override { return divide_factor; }
  std::atomic<bool> real_metric{false};
  std::atomic<double> near_pixel_scale{1.0};
  std::atomic<double> far_pixel_scale{1.0};
  std::atomic<double> divide_factor{1.0};

 private:
  void __Note();
  mutable std::mutex presets_mutex_;
  QStringList presets_{QStringLiteral("default")};
  QString loaded_{QStringLiteral("default")};
};

// Aborts the process with a message when not destroyed within `limit`: a
// hang is a failed test, never a stalled run.
class Watchdog {
 public:
  explicit Watchdog(const char *what, std::chrono::seconds limit = std::chrono::seconds(30));
  ~Watchdog();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

// Every message of this process, as Qt's default format would print it
// ("text"), while the capture lives. Chains to the previous handler.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  QStringList Lines() const;
  int Count(const QString &needle) const;
  bool Has(const QString &needle) const { return Count(needle) > 0; }

 private:
  static void __Handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
};

// Simulated time that moves only by Advance: a wait ends when its wake
// condition holds (looked at every millisecond of real time) or the time
// has been moved past its deadline.
class GatedClock final : public Clock {
 public:
  int64_t WallMs() const override { return SimulatedClock::kDefaultWallOriginMs + now_ns_ / 1000000; }
  int64_t SteadyNs() const override { return now_ns_; }
  bool WaitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, int64_t deadline_ns,
                 const std::function<bool()> &wake) override;
  void AdvanceMs(double ms) { now_ns_ += static_cast<int64_t>(ms * 1e6); }
  // How many waits have begun.
  int Waits() const { return waits_; }

 private:
  std::atomic<int64_t> now_ns_{0};
  std::atomic<int> waits_{0};
};

// Settings the test rows read and change.
struct TestSettings {
  std::atomic<bool> lowpass{false};
  std::atomic<bool> background_removal{false};
  std::atomic<bool> camera_connected{true};
  std::atomic<bool> streaming{false};
  std::atomic<int> manual_speed{2};
  std::atomic<int> profiles{1};
  std::atomic<int> kernel{3};
  std::atomic<float> stats_period{5.0f};
  std::atomic<float> clip_level{0.5f};
  std::atomic<float> fps{5.0f};
  std::atomic<double> error_scaling{1.0};
  std::atomic<double> offset{0.0};
  std::atomic<double> target_x{0.0};
  // Actions of the Sets that passed their checks; follow-ups of hand-overs.
  std::atomic<int> actions{0};
  std::atomic<int> follow_ups{0};
};

// Adds the test rows to `server`'s key table (GUI thread, before Start):
//   "noise.near.lowpassFilterEnabled"     bool
//   "noise.near.backgroundRemovalEnabled" bool
//   "camera.connected"                    bool, Get only
//   "mount.manualSpeed"                   int 1..5, no step; checks type range
//   "noise.profilesToAverage"             int 1..10, step "1"; checks type range busy
//   "noise.near.medianFilterKernelSize"   int 1..31, step "2 (odd value)"; type range odd
//   "control.statsPeriod"                 float 1..20 single, step "0.1"; type range history busy
//   "control.near.clipLevel"              float 0..1 single, step "0.001"; type range
//   "camera.fps"                          float 1..20 single, step "0.1"; type range
//   "noise.near.backgroundRemovalOffset"  float 0..255 single, step "1";
//                                         type range prerequisite (background removal on)
//   "control.errorScaling"                float 0.01..1 double, step "0.01"; type range aligning
//   "control.near.targetX"                float -1224..1224 double, bounds printed as integers
//   "control.align"                       bool; type aligning; the action sets `aligning`
//                                         (which the backend's aligning check should read)
//   "camera.streaming"                    bool; hand-over: true emits the start, waits 3000 ms
//                                         on the server's clock, then answers from `streaming`
void AddTestRows(GrpcServer &server, RemoteBackend &backend, std::atomic<bool> &aligning,
                 TestSettings &settings);

// A stub of the OrvantaSystem service on 127.0.0.1:`port`.
std::unique_ptr<zandel::v4::OrvantaSystem::Stub> OrvantaStub(int port);
std::unique_ptr<zandel::v4::System::Stub> SystemStub(int port);

// The answer of one call.
struct Answer {
  grpc::StatusCode code = grpc::StatusCode::OK;
  std::string message;
  std::string details;
  zandel::v4::GetResponse response;
};

// Runs `call` on a thread of its own while this (the GUI) thread turns the
// event loop, until it has returned.
void CallOffGui(const std::function<void()> &call);
// One Get or Set from a client thread, the loop turning meanwhile.
Answer Get(int port, const std::string &key);
Answer Set(int port, const std::string &key, const zandel::v4::Value &value);
Answer SetWithoutValue(int port, const std::string &key);

zandel::v4::Value BoolValue(bool b);
zandel::v4::Value IntValue(int32_t i);
zandel::v4::Value FloatValue(float f);
zandel::v4::Value StringValue(const std::string &s);

// Turns the event loop until `done` (or 20 s pass); false on time-out.
bool PumpUntil(const std::function<bool()> &done);

}  // namespace remote_test

namespace remote_test {

// A server on a free 127.0.0.1 port, running, with the test rows and the
// application stand-in; the Qt application of the test process.
struct ServerRig {
  ServerRig();
  ~ServerRig();
  int argc = 1;
  char arg0[16] = "remote_tests";
  char *argv[2] = {arg0, nullptr};
  QCoreApplication app{argc, argv};
  FakeRemoteBackend backend;
  TestSettings settings;
  zandel_sdk::ExternalStreamManager pipes;
  GrpcServer server;
  int port = 0;
};

}  // namespace remote_test
