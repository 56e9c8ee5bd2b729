// Requests waiting for the GUI thread: a stop, a cancellation or a deadline
// releases them at once and what they asked for never happens; a hand-over
// waits on the server's clock and that wait ends early too. Each case runs
// under a hang watchdog; no case measures time.
#include <gtest/gtest.h>

#include <random>

#include "app_test_support.h"
#include "remote_test_support.h"

namespace {

using namespace remote_test;
using grpc::StatusCode;

// Polls, without turning the GUI thread's loop, until `done`.
bool WaitOffLoop(const std::function<bool()> &done) {
  return app_test::WaitUntil(done, std::chrono::seconds(20));
}

// A Set on a client thread of its own, cancellable by the test.
struct PendingSet {
  PendingSet(int port, const std::string &key, const zandel::v4::Value &value,
             std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
    context.set_deadline(std::chrono::system_clock::now() + deadline);
    thread = std::thread([this, port, key, value] {
      auto stub = OrvantaStub(port);
      zandel::v4::SetRequest request;
      request.set_key(key);
      *request.mutable_value() = value;
      google::protobuf::Empty reply;
      status = stub->Set(&context, request, &reply);
      done = true;
    });
  }
  ~PendingSet() {
    if (thread.joinable()) thread.join();
  }
  grpc::ClientContext context;
  grpc::Status status;
  std::atomic<bool> done{false};
  std::thread thread;
};

QString Requested(const char *key) { return QStringLiteral("gRPC Set( \"%1\" ) requested").arg(key); }
QString GivenUp(const char *key) { return QStringLiteral("gRPC Set( \"%1\" ) given up:").arg(key); }

TEST(TaskRunnerTest, StopWhileASetWaitsForTheGuiThreadReturnsAndNothingChanges) {
  ServerRig rig;
  Watchdog watchdog("stop while a Set waits");
  LogCapture log;
  PendingSet set(rig.port, "noise.profilesToAverage", IntValue(5));
  ASSERT_TRUE(WaitOffLoop([&] { return log.Has(Requested("noise.profilesToAverage")); }));
  // The GUI thread has not turned since: the request's task cannot have run.
  rig.server.Stop();
  EXPECT_FALSE(rig.server.IsRunning());
  set.thread.join();
  EXPECT_FALSE(set.status.ok());
  EXPECT_EQ(set.status.error_code(), StatusCode::UNAVAILABLE);
  // A task still queued is skipped when the loop gets to it.
  PumpUntil([] { return true; });
  QCoreApplication::processEvents();
  EXPECT_EQ(rig.settings.actions, 0);
  EXPECT_EQ(rig.settings.profiles, 1);
}

TEST(TaskRunnerTest, ASetCancelledOrPastItsDeadlineBeforeItsTaskRanChangesNothing) {
  ServerRig rig;
  Watchdog watchdog("given-up Sets");
  LogCapture log;
  {
    PendingSet set(rig.port, "noise.profilesToAverage", IntValue(5));
    ASSERT_TRUE(WaitOffLoop([&] { return log.Has(Requested("noise.profilesToAverage")); }));
    set.context.TryCancel();
    ASSERT_TRUE(WaitOffLoop([&] { return log.Has(GivenUp("noise.profilesToAverage")); }));
    set.thread.join();
    EXPECT_EQ(set.status.error_code(), StatusCode::CANCELLED);
  }
  {
    PendingSet set(rig.port, "control.statsPeriod", FloatValue(3.0f), std::chrono::milliseconds(200));
    ASSERT_TRUE(WaitOffLoop([&] { return log.Has(GivenUp("control.statsPeriod")); }));
    set.thread.join();
    EXPECT_EQ(set.status.error_code(), StatusCode::DEADLINE_EXCEEDED);
  }
  EXPECT_EQ(log.Count(QStringLiteral("given up:")), 2);
  // The loop turns now; both queued tasks are skipped.
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(rig.settings.actions, 0);
  EXPECT_EQ(rig.settings.profiles, 1);
  EXPECT_EQ(rig.settings.stats_period, 5.0f);
  // The server goes on serving.
  EXPECT_EQ(Set(rig.port, "noise.profilesToAverage", IntValue(6)).code, StatusCode::OK);
  EXPECT_EQ(rig.settings.profiles, 6);
}

TEST(TaskRunnerTest, AHandOverStartsInTheTaskWaitsOnTheServersClockAndAnswersFromTheState) {
  ServerRig rig;
  Watchdog watchdog("hand-over");
  GatedClock clock;
  rig.server.GetOrvanta().SetClock(clock);
  const struct {
    bool streaming_before;
    bool main_window_starts;
    int starts_requested;
    StatusCode code;
  } cases[] = {
      {false, true, 1, StatusCode::OK},
      {false, false, 1, StatusCode::FAILED_PRECONDITION},
      {true, true, 0, StatusCode::OK},
  };
  for (const auto &c : cases) {
    rig.settings.streaming = c.streaming_before;
    rig.backend.start_streaming = 0;
    const int follow_ups = rig.settings.follow_ups;
    const int waits = clock.Waits();
    PendingSet set(rig.port, "camera.streaming", BoolValue(true));
    // The start request is made in the GUI thread's task; the wait follows.
    ASSERT_TRUE(PumpUntil([&] { return clock.Waits() > waits; }));
    EXPECT_EQ(rig.backend.start_streaming, c.starts_requested);
    if (c.main_window_starts) rig.settings.streaming = true;
    EXPECT_FALSE(set.done);
    clock.AdvanceMs(3000);
    ASSERT_TRUE(PumpUntil([&] { return set.done.load(); }));
    EXPECT_EQ(set.status.error_code(), c.code);
    if (c.code != StatusCode::OK) {
      EXPECT_EQ(
          set.status.error_message(),
          "camera streaming cannot be started for some unknown reason; if PTP is activated earlier, try "
          "again later");
    }
    EXPECT_EQ(rig.settings.follow_ups, follow_ups + 1);
  }
  EXPECT_FALSE(rig.backend.delegated_off_gui);
  // A stop is asked for at once, with no wait.
  rig.settings.streaming = true;
  EXPECT_EQ(Set(rig.port, "camera.streaming", BoolValue(false)).code, StatusCode::OK);
  EXPECT_EQ(rig.backend.stop_streaming, 1);
}

TEST(TaskRunnerTest, TheHandOverWaitEndsEarlyOnCancellationAndOnStop) {
  ServerRig rig;
  Watchdog watchdog("hand-over wait cut short");
  GatedClock clock;  // never advanced: only a cancellation or a stop ends the wait
  rig.server.GetOrvanta().SetClock(clock);
  LogCapture log;
  {
    PendingSet set(rig.port, "camera.streaming", BoolValue(true));
    ASSERT_TRUE(PumpUntil([&] { return clock.Waits() > 0; }));
    set.context.TryCancel();
    ASSERT_TRUE(PumpUntil([&] { return log.Has(GivenUp("camera.streaming")); }));
    set.thread.join();
    EXPECT_EQ(set.status.error_code(), StatusCode::CANCELLED);
  }
  {
    PendingSet set(rig.port, "camera.streaming", BoolValue(true));
    const int waits = clock.Waits();
    ASSERT_TRUE(PumpUntil([&] { return clock.Waits() > waits; }));
    rig.server.Stop();
    set.thread.join();
    EXPECT_EQ(set.status.error_code(), StatusCode::UNAVAILABLE);
  }
  PumpUntil([] { return true; });
  EXPECT_EQ(rig.backend.start_streaming, 2);
  EXPECT_EQ(rig.settings.follow_ups, 0);
}

TEST(TaskRunnerTest, ClientsMixingGetAndSetWhileTheServerStopsAndStartsNeitherCrashNorHang) {
  ServerRig rig;
  Watchdog watchdog("stop and start under load", std::chrono::seconds(90));
  constexpr int kClients = 6;
  std::atomic<bool> running{true};
  std::atomic<int> answered{0};
  std::atomic<int> unexpected{0};
  std::atomic<int> finished{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      std::mt19937 random(static_cast<unsigned>(i + 1));
      auto stub = OrvantaStub(rig.port);
      const char *keys[] = {"noise.profilesToAverage", "control.statsPeriod", "camera", "control.align"};
      while (running) {
        const std::string key = keys[random() % 4];
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
        grpc::Status status;
        if (random() % 2) {
          zandel::v4::GetRequest request;
          request.set_key(key);
          zandel::v4::GetResponse response;
          status = stub->Get(&context, request, &response);
        } else {
          zandel::v4::SetRequest request;
          request.set_key(key);
          request.mutable_value()->set_int_value(static_cast<int>(random() % 12));
          google::protobuf::Empty reply;
          status = stub->Set(&context, request, &reply);
        }
        ++answered;
        // Every answer is one of the contract's, or the server's absence.
        switch (status.error_code()) {
          case StatusCode::OK:
          case StatusCode::NOT_FOUND:
          case StatusCode::INVALID_ARGUMENT:
          case StatusCode::FAILED_PRECONDITION:
          case StatusCode::UNAVAILABLE:
          case StatusCode::CANCELLED:
            break;
          default:
            ++unexpected;
        }
      }
      ++finished;
    });
  }
  for (int cycle = 0; cycle < 20; ++cycle) {
    const int before = answered;
    PumpUntil([&] { return answered >= before + 20; });
    rig.server.Stop();
    EXPECT_FALSE(rig.server.IsRunning());
    rig.server.Start();
    ASSERT_TRUE(rig.server.IsRunning()) << "cycle " << cycle;
  }
  running = false;
  // Clients still waiting for a task are answered while the loop turns.
  ASSERT_TRUE(PumpUntil([&] { return finished == kClients; }));
  for (auto &client : clients) client.join();
  EXPECT_EQ(unexpected, 0);
  EXPECT_GT(answered, 20 * 20);
}

}  // namespace
