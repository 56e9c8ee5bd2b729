// Zero-pointing on the real MountController over a pseudo-terminal to the
// mount emulator, all on one simulated clock: the routine's 2000 ms waits and
// 60 s limit and the emulator's motion run in simulated time. The port is
// wrapped so the tests see every call the routine makes and can act at a
// chosen one (a stop during a jog, a hang-up mid-routine).
#include "mount_zero_pointing.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control_test_support.h"
#include "mount_controller.h"
#include "mount_emulator.h"
#include "zero_pointing_mount_port.h"

namespace control_test {
namespace {

constexpr const char *kAxis[4] = {"nx", "ny", "fx", "fy"};

// Forwards to the real port and records each call as "<op> <axis>".
class RecordingPort : public ZeroPointingMount {
 public:
  explicit RecordingPort(ZeroPointingMount &inner) : inner_(inner) {}
  bool IsConnected() const override { return inner_.IsConnected(); }
  bool StopAxis(MountAxis a) override { return __Note("stop", a), inner_.StopAxis(a); }
  bool Limit(MountAxis a) const override { return inner_.Limit(a); }
  bool JogOffLimit(MountAxis a, bool reverse) override {
    __Note(reverse ? "jog2" : "jog1", a);
    if (on_jog) on_jog();
    return inner_.JogOffLimit(a, reverse);
  }
  bool StopCurrentChannel() override { return __Note("stopcur", -1), inner_.StopCurrentChannel(); }
  bool MoveAbsolute(MountAxis a, int position) override {
    __Note("move" + std::to_string(position), a);
    if (on_move) on_move(a);
    return inner_.MoveAbsolute(a, position);
  }
  bool RefreshStatus(MountAxis a) override { return __Note("poll", a), inner_.RefreshStatus(a); }
  int Status(MountAxis a) const override { return inner_.Status(a); }

  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> l(mutex_);
    return calls_;
  }
  int Count(const std::string &call) const {
    int n = 0;
    for (const auto &c : Calls()) n += c == call;
    return n;
  }
  std::function<void()> on_jog;
  std::function<void(MountAxis)> on_move;

 private:
  void __Note(const std::string &op, int axis) {
    std::lock_guard<std::mutex> l(mutex_);
    calls_.push_back(axis < 0 ? op : op + " " + kAxis[axis]);
  }
  ZeroPointingMount &inner_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

class ZeroPointing : public ::testing::Test {
 protected:
  void SetUp() override {
    bench::MountEmulatorOptions o;
    o.controller.step_rate = 20000.0;
    o.clock = &clock;
    emulator = std::make_unique<bench::MountEmulator>(o);
    std::string error;
    ASSERT_TRUE(emulator->Start(&error)) << error;
    MountLinkTimings t;
    t.settle_ms = 10;
    t.command_interval_ms = 1;
    t.reply_timeout_ms = 300;
    mount = std::make_unique<MountController>(t);
    ASSERT_TRUE(mount->Connect(emulator->TerminalPath()));
    mount->SetCommandInterval(5);
    // Device type 3: nx (3, 1), ny (4, 1), fx (4, 2), fy (3, 2).
    mount->SetConfig({3, 1, true}, {4, 1, false}, {4, 2, false}, {3, 2, false});
    real_port = std::make_unique<ZeroPointingMountPort>(*mount);
    port = std::make_unique<RecordingPort>(*real_port);
    zero = std::make_unique<MountZeroPointing>(*port, clock);
    QObject::connect(zero.get(), &MountZeroPointing::mountZeroPointingFinished, [this](bool ok) {
      std::lock_guard<std::mutex> l(mutex);
      finished.push_back(ok);
    });
    QObject::connect(zero.get(), &MountZeroPointing::mountIsZeroPointingChanged, [this](bool on) {
      std::lock_guard<std::mutex> l(mutex);
      changes.push_back(on);
    });
    QObject::connect(zero.get(), &MountZeroPointing::infoMessageInvoked, [this](QString m) {
      std::lock_guard<std::mutex> l(mutex);
      infos.push_back(m);
    });
    emulator->ClearTrace();
  }
  void TearDown() override {
    zero.reset();
    if (mount) mount->Disconnect();
    if (emulator) emulator->Stop();
  }
  // Runs one routine to its end; returns its simulated duration in ms.
  double RunToEnd() {
    const double start = clock.SteadyMs();
    EXPECT_TRUE(zero->Start());
    EXPECT_TRUE(WaitUntil([&] { return !zero->IsZeroPointing(); }, std::chrono::seconds(60)));
    zero->WaitForThread();
    return clock.SteadyMs() - start;
  }
  std::vector<bool> Finished() {
    std::lock_guard<std::mutex> l(mutex);
    return finished;
  }
  std::vector<std::string> Commands() {
    std::vector<std::string> out;
    for (const auto &c : emulator->Trace()) out.push_back(c.text);
    return out;
  }

  SimulatedClock clock;
  std::unique_ptr<bench::MountEmulator> emulator;
  std::unique_ptr<MountController> mount;
  std::unique_ptr<ZeroPointingMountPort> real_port;
  std::unique_ptr<RecordingPort> port;
  std::unique_ptr<MountZeroPointing> zero;
  std::mutex mutex;
  std::vector<bool> finished;
  std::vector<bool> changes;
  std::vector<QString> infos;
};

TEST_F(ZeroPointing, LimitAndStatusCasesAsATable) {
  struct Case {
    const char *name;
    int held_queries;  // "PH" answers on nx's channel with nx's switch held (-1: always)
    bool stuck;        // nx's status never reads ready
    std::vector<std::string> nx_jogs;
    bool succeed;
    const char *critical;  // the failure's message
    double duration_ms;    // simulated
  };
  const std::vector<Case> cases = {
      {"ready at the first poll", 0, false, {}, true, nullptr, 4 * (2000.0 + 2000.0)},
      {"leaves its limit after the third jog",
       3,
       false,
       {"jog1 nx", "jog2 nx", "jog1 nx"},
       true,
       nullptr,
       3 * 2000.0 + 4 * 4000.0},
      {"limit held for five jogs",
       -1,
       false,
       {"jog1 nx", "jog2 nx", "jog1 nx", "jog2 nx", "jog1 nx"},
       false,
       "The near field's horizontal axis did not move beyond the limit position.",
       5 * 2000.0},
      // Polls at 0, 2000, ..., 62000 ms of the axis timer: the first after
      // 60 s fails, 2000 ms after the move.
      {"never ready", 0, true, {}, false, "Near field's horizontal axis time out.", 2000.0 + 31 * 2000.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    finished.clear();
    changes.clear();
    SetUp();
    if (c.held_queries != 0) emulator->AddFault(bench::MountEmulatorFault::LimitsHeld(1, 3, c.held_queries));
    if (c.stuck) emulator->AddFault(bench::MountEmulatorFault::StuckStatus(1, "1TS", 3));
    LogCapture log;
    const double ms = RunToEnd();
    EXPECT_DOUBLE_EQ(ms, c.duration_ms);

    std::vector<std::string> jogs;
    for (const auto &call : port->Calls())
      if (call.rfind("jog", 0) == 0) jogs.push_back(call);
    EXPECT_EQ(jogs, c.nx_jogs);
    EXPECT_EQ(port->Count("stopcur"), static_cast<int>(c.nx_jogs.size()));
    EXPECT_EQ(Finished(), std::vector<bool>{c.succeed});
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    EXPECT_TRUE(log.Contains(QtInfoMsg, "Start mount zero point"));
    EXPECT_TRUE(log.Contains(QtInfoMsg, "End mount zero point"));
    for (size_t j = 0; j < c.nx_jogs.size(); ++j) {
      EXPECT_TRUE(log.Contains(QtDebugMsg,
                               QStringLiteral(" > Nx is limit so move count=%1 jogging time=2000").arg(j)));
    }
    if (c.succeed) {
      EXPECT_TRUE(log.Messages(QtCriticalMsg).isEmpty())
          << log.Messages(QtCriticalMsg).join("|").toStdString();
      for (const char *a : {"Nx", "Ny", "Fx", "Fy"}) {
        EXPECT_TRUE(log.Contains(QtDebugMsg, QStringLiteral(" > Start %1 to zero point").arg(a)));
        EXPECT_TRUE(log.Contains(QtDebugMsg, QStringLiteral(" > %1 zero point done").arg(a)));
      }
      // Every axis at 500 on the controller: nx (3,1), ny (4,1), fx (4,2), fy (3,2).
      EXPECT_EQ(emulator->Counter(3, 1), 500);
      EXPECT_EQ(emulator->Counter(4, 1), 500);
      EXPECT_EQ(emulator->Counter(4, 2), 500);
      EXPECT_EQ(emulator->Counter(3, 2), 500);
      // The four moves in order, each "<a>PA500" on its channel.
      std::vector<std::string> moves;
      for (const auto &call : port->Calls())
        if (call.rfind("move", 0) == 0) moves.push_back(call);
      EXPECT_EQ(moves, (std::vector<std::string>{"move500 nx", "move500 ny", "move500 fx", "move500 fy"}));
      const auto cmds = Commands();
      EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "1PA500"), 2);
      EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "2PA500"), 2);
    } else {
      EXPECT_TRUE(log.Contains(QtCriticalMsg, QString::fromUtf8(c.critical)));
      EXPECT_FALSE(log.Contains(QtCriticalMsg, " > Mirror-Mount connection lost."));
      if (c.held_queries < 0) {
        EXPECT_EQ(port->Count("move500 nx"), 0);  // the later steps are not taken
      }
      if (c.stuck) {
        EXPECT_EQ(port->Count("poll nx"), 32);
        EXPECT_EQ(port->Count("move500 ny"), 0);
      }
    }
  }
}

TEST_F(ZeroPointing, StopDuringAJogStopsTheAxesAndTheNextRunWorks) {
  emulator->AddFault(bench::MountEmulatorFault::LimitsHeld(1, 3, -1));
  std::atomic<bool> jogged{false};
  port->on_jog = [&] { jogged = true; };
  LogCapture log;
  ASSERT_TRUE(zero->Start());
  EXPECT_TRUE(zero->IsZeroPointing());
  EXPECT_FALSE(zero->Start());  // a second start is refused at once
  ASSERT_TRUE(WaitUntil([&] { return jogged.load(); }));
  const size_t calls_before = port->Calls().size();
  zero->Stop();
  EXPECT_FALSE(zero->IsZeroPointing());
  // After the routine ended: the four stops, in order, and nothing else.
  const auto calls = port->Calls();
  ASSERT_GE(calls.size(), calls_before + 4);
  EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
            (std::vector<std::string>{"stop nx", "stop ny", "stop fx", "stop fy"}));
  EXPECT_TRUE(Finished().empty());
  EXPECT_EQ(infos, std::vector<QString>{"Mirror-mount zero pointing have been terminated by user."});
  EXPECT_TRUE(log.Contains(QtInfoMsg, "Stop mount zero pointing"));
  EXPECT_FALSE(log.Contains(QtInfoMsg, "End mount zero point"));
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));

  // The next run starts with its own stop request clear and completes.
  emulator->ClearFaults();
  port->on_jog = nullptr;
  RunToEnd();
  EXPECT_EQ(Finished(), std::vector<bool>{true});
}

TEST_F(ZeroPointing, HangUpMidRoutineFailsAtOnceAsConnectionLost) {
  port->on_move = [&](MountAxis a) {
    if (a == MOUNT_AXIS_NY) emulator->HangUp();
  };
  LogCapture log;
  const double ms = RunToEnd();
  EXPECT_EQ(Finished(), std::vector<bool>{false});
  EXPECT_FALSE(mount->IsConnected());
  EXPECT_TRUE(log.Contains(QtCriticalMsg, "Near field's vertical axis time out."));
  EXPECT_TRUE(log.Contains(QtCriticalMsg, " > Mirror-Mount connection lost."));
  // nx took its 4000 ms; ny fails at its first poll, not after 60 s.
  EXPECT_LE(ms, 4000.0 + 2000.0);
  EXPECT_EQ(port->Count("move500 fx"), 0);
}

}  // namespace
}  // namespace control_test
