// MountController against the emulator on a real pseudo-terminal: connection,
// every command of the four logical axes with its trace, the stored limits,
// statuses and cumulative steps, SteppingAll, connection loss, threads and
// the QML registration.
#include "mount_controller.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <atomic>
#include <functional>
#include <mutex>
#include <regex>
#include <thread>

#include "mount_qml_registration.h"
#include "mount_test_support.h"

namespace {

using bench::MountEmulatorFault;
using mount_test::HeardTexts;
using mount_test::Join;
using mount_test::milliseconds;
using mount_test::Steady;

// Every signal of the controller, in the order they were emitted.
class SignalLog {
 public:
  // The connections name no receiver object, so each lambda runs directly in the thread that
  // emits. That can be a thread of the controller and not the test's own, which is why the names
  // are kept under a lock.
  explicit SignalLog(MountController &c) {
    Attach(c, &MountController::connectedChanged, "connected");
    Attach(c, &MountController::commandIntervalChanged, "commandInterval");
    Attach(c, &MountController::limitChanged, "limit");
    Attach(c, &MountController::statusChanged, "status");
    Attach(c, &MountController::nxChannelChanged, "nxChannel");
    Attach(c, &MountController::nyChannelChanged, "nyChannel");
    Attach(c, &MountController::fxChannelChanged, "fxChannel");
    Attach(c, &MountController::fyChannelChanged, "fyChannel");
    Attach(c, &MountController::nxAxisChanged, "nxAxis");
    Attach(c, &MountController::nyAxisChanged, "nyAxis");
    Attach(c, &MountController::fxAxisChanged, "fxAxis");
    Attach(c, &MountController::fyAxisChanged, "fyAxis");
    Attach(c, &MountController::nxSignChanged, "nxSign");
    Attach(c, &MountController::nySignChanged, "nySign");
    Attach(c, &MountController::fxSignChanged, "fxSign");
    Attach(c, &MountController::fySignChanged, "fySign");
    Attach(c, &MountController::nxCumulativeStepsChanged, "nxCumulativeSteps");
    Attach(c, &MountController::nyCumulativeStepsChanged, "nyCumulativeSteps");
    Attach(c, &MountController::fxCumulativeStepsChanged, "fxCumulativeSteps");
    Attach(c, &MountController::fyCumulativeStepsChanged, "fyCumulativeSteps");
    Attach(c, &MountController::portNameChanged, "portName");
  }
  // The lambdas hold `this`, so they must be gone before the members are. Tests declare the log
  // after the controller, so the log goes first and signals from the controller's own destruction
  // do not reach it.
  ~SignalLog() {
    for (const auto &c : connections_) QObject::disconnect(c);
  }
  // Returns the names joined by spaces and empties the log in one locked step, so each expectation
  // covers only what was emitted since the previous Take. An empty string means no signal at all.
  std::string Take() {
    std::lock_guard<std::mutex> lock(lock_);
    std::string s = Join(names_);
    names_.clear();
    return s;
  }
  // Leaves the log as it is, so a wait can poll it again and again and a later Take still sees the
  // full sequence.
  std::string Peek() {
    std::lock_guard<std::mutex> lock(lock_);
    return Join(names_);
  }

 private:
  // All the logged signals take no arguments, so one member pointer type fits them. Only the
  // pointer `name` is captured, so it must be a string that outlives the log, as the literals in
  // the constructor do.
  void Attach(MountController &c, void (MountController::*signal)(), const char *name) {
    connections_.push_back(QObject::connect(&c, signal, [this, name] {
      std::lock_guard<std::mutex> lock(lock_);
      names_.push_back(name);
    }));
  }
  std::vector<QMetaObject::Connection> connections_;
  // Guards `names_` only; `connections_` is touched by the constructor and the destructor alone.
  std::mutex lock_;
  std::vector<std::string> names_;
};

// The device mapping of these tests: the near axes on channel 1, the far
// axes on channel 2; ny and fx run against the controller's direction.
const AxisConfig kNxConf{1, 1, true}, kNyConf{1, 2, false}, kFxConf{2, 1, false}, kFyConf{2, 2, true};

// Polls `done` until it holds or `limit` passed (a wait for another thread, not a timing).
bool WaitFor(const std::function<bool()> &done, milliseconds limit = milliseconds(5000)) {
  const auto end = Steady::now() + limit;
  while (Steady::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(milliseconds(1));
  }
  // One more look after the deadline: a condition that came true during the last sleep still
  // counts.
  return done();
}

// Short settle time and pacing keep the tests quick. The 50 ms interval is also what
// SettersEmitOnlyOnChange expects to read back, so changing it here breaks that test.
MountLinkTimings Timings(int reply_timeout_ms = 1000) {
  MountLinkTimings t;
  t.reply_timeout_ms = reply_timeout_ms;
  t.settle_ms = 10;
  t.command_interval_ms = 50;
  return t;
}

// The emulator runs in real time here, so moves end by themselves and the number of status polls
// varies from run to run. Tests that need a move to stay unfinished use the derived fixture with
// its hand-driven clock.
class MountControllerTest : public mount_test::EmulatorTest {
 protected:
  bench::MountEmulatorOptions Options() const override {
    bench::MountEmulatorOptions o;
    o.controller.step_rate = 20000.0;  // moves of a few steps end within a poll
    return o;
  }
  // A connected controller with the test mapping and 2 ms pacing.
  std::unique_ptr<MountController> Connected(int reply_timeout_ms = 1000) {
    // The mapping and the pacing are set before connecting, and the trace is cleared afterwards. A
    // test therefore starts with an empty trace, without the "VE MR TE" of the connection, and
    // with no channel selected yet: its first command for an axis brings a "CC".
    auto c = std::make_unique<MountController>(Timings(reply_timeout_ms));
    c->SetConfig(kNxConf, kNyConf, kFxConf, kFyConf);
    c->SetCommandInterval(2);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one.
    EXPECT_TRUE(c->Connect(Path()));
    emulator_->ClearTrace();
    return c;
  }
};

TEST_F(MountControllerTest, ConnectAndDisconnect) {
  MountController c(Timings());
  SignalLog log(c);
  EXPECT_FALSE(c.IsConnected());
  EXPECT_EQ(c.GetPortName(), "");
  ASSERT_TRUE(c.Connect(Path()));
  // Both on connecting and on disconnecting, the port name is announced before the connected
  // state.
  EXPECT_EQ(log.Take(), "portName connected");
  EXPECT_TRUE(c.IsConnected());
  EXPECT_EQ(c.GetPortName().toStdString(), Path());
  EXPECT_EQ(Join(HeardTexts(*emulator_)), "VE MR TE");
  EXPECT_TRUE(emulator_->RemoteMode());

  emulator_->ClearTrace();
  // A second Connect fails without disturbing the open connection: no command, no signal.
  EXPECT_FALSE(c.Connect(Path())) << "already connected";
  EXPECT_TRUE(emulator_->Trace().empty()) << "the port is not touched";
  EXPECT_EQ(log.Take(), "");

  c.Disconnect();
  EXPECT_EQ(log.Take(), "portName connected");
  EXPECT_FALSE(c.IsConnected());
  EXPECT_EQ(c.GetPortName(), "");
  // One descriptor on the terminal is left when the controller has closed its own; a port left
  // open would make it two.
  EXPECT_EQ(mount_test::CountDescriptorsOf(Path()), 1);
  c.Disconnect();
  // Disconnecting twice is allowed. The second call announces the port name again but not
  // `connected`, since that state did not change.
  EXPECT_EQ(log.Take(), "portName");
}

TEST_F(MountControllerTest, FallsBackTo115200) {
  emulator_->SetBaudRates({115200});
  // The first attempt has to run out its reply limit before the second rate is tried, so a limit
  // of 300 ms keeps the test short.
  MountController c(Timings(300));
  ASSERT_TRUE(c.Connect(Path()));
  // Reads the raw trace and not the heard texts, because the "VE" sent at the wrong rate is
  // recorded with `heard` false and would be missing there.
  const auto trace = emulator_->Trace();
  ASSERT_GE(trace.size(), 3u);
  EXPECT_EQ(trace[0].text, "VE");
  EXPECT_EQ(trace[0].baud, 921600);
  EXPECT_FALSE(trace[0].heard);
  EXPECT_EQ(trace[1].text, "VE");
  EXPECT_EQ(trace[1].baud, 115200);
  EXPECT_TRUE(trace[1].heard);
  EXPECT_EQ(trace[2].text, "MR");
}

TEST_F(MountControllerTest, NoControllerFoundTakesBothAttempts) {
  // With no accepted rate the emulator hears nothing, so both attempts must run out their time.
  emulator_->SetBaudRates({});
  MountController c;  // the controller's own time limits
  SignalLog log(c);
  // The port list stands for the emulator's terminal only.
  const QStringList ports = MountController::GetAvailableComPortNames();
  // ASSERT, since `front()` below needs a list that is not empty.
  ASSERT_EQ(ports, QStringList{QString::fromStdString(Path())});
  const auto start = Steady::now();
  EXPECT_FALSE(c.Connect(ports.front().toStdString()));
  const auto took = Steady::now() - start;
  // The lower bound shows that both attempts waited for a reply; the upper one that the search
  // ends soon after them.
  EXPECT_GE(took, milliseconds(2150));
  EXPECT_LT(took, milliseconds(5000));
  EXPECT_FALSE(c.IsConnected());
  EXPECT_EQ(c.GetPortName(), "");
  // A failed connection still announces the port name, but `connected` never rose and so is not
  // announced.
  EXPECT_EQ(log.Take(), "portName");
  const auto trace = emulator_->Trace();
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[0].baud, 921600);
  EXPECT_EQ(trace[1].baud, 115200);
  EXPECT_EQ(mount_test::CountDescriptorsOf(Path()), 1) << "closed again";
}

TEST_F(MountControllerTest, PortLostWhileEnteringRemoteModeIsNoConnection) {
  MountController c(Timings());
  c.SetCommandInterval(300);  // a wide gap between "MR" and its "TE" for the cable to go
  SignalLog log(c);
  std::thread cable([&] {
    // Waits for "MR" to arrive and then pulls the cable inside the 300 ms pause before "TE". With
    // the usual short interval "TE" could go out first and the connection might succeed.
    emulator_->WaitForCommands(2, milliseconds(3000));  // "VE", "MR"
    emulator_->HangUp();
  });
  EXPECT_FALSE(c.Connect(Path())) << "the controller went away before it took remote mode";
  // Joined before the checks, so the hang-up is complete and the thread is no longer using the
  // emulator when the trace is read.
  cable.join();
  EXPECT_EQ(Join(HeardTexts(*emulator_)), "VE MR");
  EXPECT_FALSE(c.IsConnected());
  EXPECT_EQ(c.GetPortName(), "");
  EXPECT_EQ(log.Take(), "portName");
}

// --- every command of every logical axis -----------------------------------

class MountControllerCommandTest : public MountControllerTest {
 protected:
  // The clock is created by the member's initialiser, so it exists as soon as the fixture is
  // built. The options carry only a raw pointer to it; the fixture stays the owner.
  bench::MountEmulatorOptions Options() const override {
    bench::MountEmulatorOptions o;
    o.controller.step_rate = 1000.0;
    // Motion time is stepped by hand, so a move ends exactly when the test says.
    o.clock = motion_clock_.get();
    return o;
  }
  // 100000 ms at 1000 steps per second is time for 100000 steps, far more than the hundred or so
  // of the longest move in these tests, so a move under way is complete afterwards.
  void FinishMotion() { motion_clock_->AdvanceMs(100000); }

  // TearDown stops the emulator before the clock goes.
  std::unique_ptr<SimulatedClock> motion_clock_ = std::make_unique<SimulatedClock>();
};

struct Logical {
  const char *name;
  AxisConfig conf;
};
// The order nx, ny, fx, fy is the index that the member tables and the `logical` field of the next
// test rely on; reordering one means reordering them all.
const Logical kLogical[4] = {{"nx", kNxConf}, {"ny", kNyConf}, {"fx", kFxConf}, {"fy", kFyConf}};

// Runs each jog, stop, step, absolute move, limit check, status check and zeroing once per axis or
// direction, and compares the exact command sequence. Commands and expectations are built side by
// side, so their order matters throughout.
TEST_F(MountControllerCommandTest, EveryCommandOfEveryAxis) {
  auto c = Connected();
  int current = -1;  // the channel the trace has selected so far
  // Mirrors the controller's memory of the selected channel. For nx and then ny, both on channel
  // 1, the first call gives "CC1 TE" and the second nothing. It changes `current`, so call it once
  // for each expected command and in the order the commands are made.
  auto select = [&](int channel) {
    std::vector<std::string> t;
    if (channel != current) t = {"CC" + std::to_string(channel), "TE"};
    current = channel;
    return t;
  };
  auto expect = [&](const std::string &what, const std::function<bool()> &call, bool result,
                    std::vector<std::string> texts) {
    // Each call is judged on its own trace. The wait comes before the comparison because a jog
    // returns before the emulator has necessarily read it.
    emulator_->ClearTrace();
    EXPECT_EQ(call(), result) << what;
    emulator_->WaitForCommands(texts.size(), milliseconds(1000));  // a jog has no reply to wait for
    EXPECT_EQ(Join(HeardTexts(*emulator_)), Join(texts)) << what;
  };
  auto digit = [](const AxisConfig &a) { return std::to_string(a.axis); };
  // Indexed directly by channel 1 to 4 and axis 1 to 2; row 0 and column 0 stay unused.
  int64_t expected_counter[5][3] = {};

  using C = MountController;
  // One row per direction button: which logical axis it drives and whether it follows that axis's
  // sign or reverses it.
  struct Directional {
    const char *name;
    int logical;
    bool with_sign;  // right/up: the sign; left/down: its opposite
    bool (C::*jog)(C::JogSpeed);
    bool (C::*step)(int);
  };
  const Directional directions[] = {
      {"NRight", 0, true, &C::JoggingNRight, &C::SteppingNRight},
      {"NLeft", 0, false, &C::JoggingNLeft, &C::SteppingNLeft},
      {"NUp", 1, true, &C::JoggingNUp, &C::SteppingNUp},
      {"NDown", 1, false, &C::JoggingNDown, &C::SteppingNDown},
      {"FRight", 2, true, &C::JoggingFRight, &C::SteppingFRight},
      {"FLeft", 2, false, &C::JoggingFLeft, &C::SteppingFLeft},
      {"FUp", 3, true, &C::JoggingFUp, &C::SteppingFUp},
      {"FDown", 3, false, &C::JoggingFDown, &C::SteppingFDown},
  };
  // These tables are parallel to `kLogical`: entry i of each belongs to the same axis.
  bool (C::*stops[4])() = {&C::StopNx, &C::StopNy, &C::StopFx, &C::StopFy};
  bool (C::*absolutes[4])(int) = {&C::AbsoluteMovingNx, &C::AbsoluteMovingNy, &C::AbsoluteMovingFx,
                                  &C::AbsoluteMovingFy};
  void (C::*limit_checks[4])() = {&C::CheckLimitNx, &C::CheckLimitNy, &C::CheckLimitFx, &C::CheckLimitFy};
  bool (C::*status_checks[4])() = {&C::CheckStatusNx, &C::CheckStatusNy, &C::CheckStatusFx,
                                   &C::CheckStatusFy};
  bool (C::*inits[4])() = {&C::InitCumulativeStepsNx, &C::InitCumulativeStepsNy, &C::InitCumulativeStepsFx,
                           &C::InitCumulativeStepsFy};
  bool (C::*jogging[4])() const = {&C::IsJoggingNx, &C::IsJoggingNy, &C::IsJoggingFx, &C::IsJoggingFy};

  // The count grows by 10 with each direction, so left and right do not cancel out and a swapped
  // pair shows in the counters.
  int steps = 10;
  for (const Directional &d : directions) {
    const AxisConfig &a = kLogical[d.logical].conf;
    // Example: "up" on ny follows the sign, and that sign is false, so `positive` is false and the
    // texts are "2JA-4" and "2PR-30". "Down" reverses it and gives "2JA4" and "2PR40".
    const bool positive = d.with_sign ? a.sign : !a.sign;
    const std::string sign = positive ? "" : "-";
    std::vector<std::string> t = select(a.channel);
    t.push_back(digit(a) + "TS");
    t.push_back(digit(a) + "JA" + sign + "4");  // JOGSPEED_666 is speed number 4
    expect(
        std::string("Jogging") + d.name, [&] { return (c.get()->*d.jog)(C::JOGSPEED_666); }, true, t);
    EXPECT_TRUE((c.get()->*jogging[d.logical])()) << d.name;
    // The jog has already selected this channel, so this adds nothing. The stop has to come before
    // the next round, because a jog is refused while another one runs.
    t = select(a.channel);
    t.insert(t.end(), {digit(a) + "ST", "TE", "PH"});
    expect(
        std::string("Stop after ") + d.name, [&] { return (c.get()->*stops[d.logical])(); }, true, t);
    EXPECT_FALSE((c.get()->*jogging[d.logical])()) << d.name;
    // Whatever the jog moved is not counted below: the motion clock stood still.

    t = select(a.channel);
    t.push_back(digit(a) + "TS");
    t.push_back(digit(a) + "PR" + sign + std::to_string(steps));
    t.push_back("TE");
    expect(
        std::string("Stepping") + d.name, [&] { return (c.get()->*d.step)(steps); }, true, t);
    // The next round starts with a status read of an axis that must be ready; without this the
    // move would still be under way and the jog refused.
    FinishMotion();
    // Counted in the controller's direction, as the emulator does, and not in the direction of the
    // button.
    expected_counter[a.channel][a.axis] += positive ? steps : -steps;
    steps += 10;
  }
  // With the counts 10 to 80 this comes to 10 - 20 = -10 for nx, -30 + 40 = 10 for ny, -50 + 60 =
  // 10 for fx and 70 - 80 = -10 for fy.
  for (int i = 0; i < 4; ++i) {
    const AxisConfig &a = kLogical[i].conf;
    EXPECT_EQ(emulator_->Counter(a.channel, a.axis), expected_counter[a.channel][a.axis]) << kLogical[i].name;
  }

  for (int i = 0; i < 4; ++i) {
    const AxisConfig &a = kLogical[i].conf;
    const std::string d = digit(a);
    std::vector<std::string> t = select(a.channel);
    // The sign of the axis does not touch an absolute target: ny runs reversed, yet -101 goes out
    // as "2PA-101" and the counter ends at -101. The targets differ by axis, so a mix-up would
    // show.
    t.insert(t.end(), {d + "TS", d + "PA-" + std::to_string(100 + i), "TE"});
    expect(
        std::string("AbsoluteMoving ") + kLogical[i].name, [&] { return (c.get()->*absolutes[i])(-100 - i); },
        true, t);
    FinishMotion();
    EXPECT_EQ(emulator_->Counter(a.channel, a.axis), -100 - i);

    t = select(a.channel);
    // "PH" carries no axis digit: one reply covers both axes of the selected channel.
    t.push_back("PH");
    expect(
        std::string("CheckLimit ") + kLogical[i].name,
        [&] {
          (c.get()->*limit_checks[i])();
          // The limit checks return nothing, so the wrapper supplies the result that `expect`
          // compares; only the trace is tested here.
          return true;
        },
        true, t);
    t = select(a.channel);
    t.push_back(d + "TS");
    expect(
        std::string("CheckStatus ") + kLogical[i].name,
        [&] {
          (c.get()->*status_checks[i])();
          return true;
        },
        true, t);
    t = select(a.channel);
    t.insert(t.end(), {d + "ZP", "TE"});
    expect(
        std::string("InitCumulativeSteps ") + kLogical[i].name, [&] { return (c.get()->*inits[i])(); }, true,
        t);
    // The absolute move left about -100 on the counter, so the zero can only come from "ZP".
    EXPECT_EQ(emulator_->Counter(a.channel, a.axis), 0);
  }
}

TEST_F(MountControllerCommandTest, JogRules) {
  auto c = Connected();
  EXPECT_TRUE(c->JoggingFUp(MountController::JOGSPEED_5));
  // The jog has no reply, so the call can return before the emulator has read it; clearing the
  // trace too early would leave a late "2JA1" in the next check.
  ASSERT_TRUE(emulator_->WaitForCommands(4, milliseconds(1000)));  // CC2 TE 2TS 2JA1
  EXPECT_EQ(Join(HeardTexts(*emulator_)), "CC2 TE 2TS 2JA1");
  emulator_->ClearTrace();
  // The rule holds across axes and channels: fy jogs on channel 2, and nx on channel 1 is refused
  // as well.
  EXPECT_FALSE(c->JoggingNLeft(MountController::JOGSPEED_100)) << "one jog at a time";
  EXPECT_FALSE(c->JoggingFUp(MountController::JOGSPEED_100));
  EXPECT_TRUE(emulator_->Trace().empty()) << "a refused jog sends nothing";
  EXPECT_TRUE(c->StopCurrentChannel());
  // Stops both axes of the channel selected last, not just the one that jogs, and reads the limits
  // once at the end. No "CC" goes out, as channel 2 is still selected.
  EXPECT_EQ(Join(HeardTexts(*emulator_)), "1ST TE 2ST TE PH");
  EXPECT_FALSE(c->IsJoggingFy());

  emulator_->ClearTrace();
  // Speeds outside the enumeration and negative counts are refused before anything is sent, not
  // even a status read. The direction comes from the method, so the number itself must carry no
  // sign.
  EXPECT_FALSE(c->JoggingNRight(static_cast<MountController::JogSpeed>(-4))) << "would send a reversed jog";
  EXPECT_FALSE(c->JoggingNRight(static_cast<MountController::JogSpeed>(9)));
  EXPECT_FALSE(c->SteppingNRight(-5)) << "would send 1PR--5";
  EXPECT_TRUE(emulator_->Trace().empty());

  // An axis that is not ready refuses a jog and a step after reading its status.
  EXPECT_TRUE(c->SteppingNRight(50));
  // The 50 steps sent just before cannot end, because the motion clock stands still. The axis
  // stays busy for all three calls below.
  emulator_->ClearTrace();
  EXPECT_FALSE(c->JoggingNRight(MountController::JOGSPEED_100));
  EXPECT_FALSE(c->SteppingNRight(5));
  EXPECT_FALSE(c->AbsoluteMovingNx(5));
  // One status read per refused call and no motion command. Channel 1 was selected by the step
  // before the trace was cleared.
  EXPECT_EQ(Join(HeardTexts(*emulator_)), "1TS 1TS 1TS");
  // A refused jog must not leave the jogging flag up, or the next one would be refused too.
  EXPECT_FALSE(c->IsJoggingNx());
}

TEST_F(MountControllerCommandTest, ReconnectionSelectsTheChannelAgain) {
  auto c = Connected();
  EXPECT_TRUE(c->StopNx());
  EXPECT_TRUE(c->StopNx());
  // "CC1" goes out only for the first stop; the second finds the channel remembered.
  EXPECT_EQ(Join(HeardTexts(*emulator_)), "CC1 TE 1ST TE PH 1ST TE PH");
  c->Disconnect();
  ASSERT_TRUE(c->Connect(Path()));
  emulator_->ClearTrace();
  EXPECT_TRUE(c->StopNx());
  // The remembered channel ends with the connection. Were it kept, the first command could go to
  // whatever channel the controller has selected by then.
  EXPECT_EQ(Join(HeardTexts(*emulator_)), "CC1 TE 1ST TE PH");
}

TEST_F(MountControllerCommandTest, FailedSelectionSendsNothingElse) {
  auto c = Connected();
  // The error hits a single "CC2", so the second stop below can succeed without clearing the
  // fault.
  emulator_->AddFault(MountEmulatorFault::ErrorCode(37, "CC2", 1));
  EXPECT_FALSE(c->StopFx());
  EXPECT_EQ(Join(HeardTexts(*emulator_)), "CC2 TE");
  // The controller is still on channel 1. Sending "1ST" now would stop nx instead of fx, which is
  // why a failed selection must end the operation.
  EXPECT_EQ(emulator_->SelectedChannel(), 1);
  emulator_->ClearTrace();
  EXPECT_TRUE(c->StopFx());
  EXPECT_EQ(Join(HeardTexts(*emulator_)), "CC2 TE 1ST TE PH") << "the failed selection was not remembered";
}

TEST_F(MountControllerCommandTest, SetAmplitudeOnEveryChannel) {
  auto c = Connected();
  EXPECT_TRUE(c->SetAmplitude(50));
  std::vector<std::string> expected;
  for (int ch = 1; ch <= 4; ++ch) {
    // Ten commands per channel, forty in all. The sign in "1SU50" and "1SU-50" picks the direction
    // the amplitude is for; the emulator keeps 50 for both.
    expected.insert(expected.end(), {"CC" + std::to_string(ch), "TE", "1SU50", "TE", "1SU-50", "TE", "2SU50",
                                     "TE", "2SU-50", "TE"});
    for (int ax = 1; ax <= 2; ++ax) {
      EXPECT_EQ(emulator_->Amplitude(ch, ax, true), 50);
      EXPECT_EQ(emulator_->Amplitude(ch, ax, false), 50);
    }
  }
  EXPECT_EQ(Join(HeardTexts(*emulator_)), Join(expected));

  emulator_->ClearTrace();
  emulator_->AddFault(MountEmulatorFault::ErrorCode(37, "CC3", 1));
  // The first channel that fails ends the loop: channels 1 and 2 may already have the new
  // amplitude, so a false result does not mean nothing changed.
  EXPECT_FALSE(c->SetAmplitude(20));
  const std::string trace = Join(HeardTexts(*emulator_));
  EXPECT_NE(trace.find("CC3"), std::string::npos);
  EXPECT_EQ(trace.find("CC4"), std::string::npos) << "later channels untouched";
}

TEST_F(MountControllerCommandTest, InitCumulativeStepsAnnouncesZeroBeforeTheCommand) {
  auto c = Connected();
  // Start values that the signal cannot produce, so a signal that never came is told apart from
  // one that came too early.
  std::string trace_at_signal = "<none>";
  int steps_at_signal = -1;
  // Without a receiver object the lambda runs inside the emitting call, so it sees the trace
  // exactly as it was when the signal went out.
  QObject::connect(c.get(), &MountController::fxCumulativeStepsChanged, [&] {
    trace_at_signal = Join(HeardTexts(*emulator_));
    steps_at_signal = c->GetFxCumulativeSteps();
  });
  emulator_->AddFault(MountEmulatorFault::ErrorCode(37, "1ZP", 1));
  // The command is refused, yet the stored steps read 0 and the signal has gone out: the zero is
  // not taken back on failure.
  EXPECT_FALSE(c->InitCumulativeStepsFx());
  EXPECT_EQ(trace_at_signal, "CC2 TE") << "announced before 1ZP went out";
  EXPECT_EQ(steps_at_signal, 0);
  EXPECT_EQ(Join(HeardTexts(*emulator_)), "CC2 TE 1ZP TE");
}

TEST_F(MountControllerCommandTest, LimitsAndStatusesAreTracked) {
  auto c = Connected();
  SignalLog log(*c);
  emulator_->AddFault(MountEmulatorFault::LimitsHeld(2, 2));  // channel 2, axis 2: fy
  c->CheckLimitFy();
  EXPECT_TRUE(c->GetLimitFy());
  EXPECT_FALSE(c->GetLimitFx());
  EXPECT_FALSE(c->GetLimitNx());
  EXPECT_FALSE(c->GetLimitNy());
  // One signal stands for the limits of all four axes; a receiver has to read them to learn which
  // changed.
  EXPECT_EQ(log.Take(), "limit");
  c->CheckLimitFx();
  EXPECT_EQ(log.Take(), "") << "nothing changed";
  emulator_->ClearFaults();
  c->CheckLimitNx();
  // The fault is gone, but nx is on channel 1 and its "PH" says nothing of channel 2, so fy keeps
  // its old value until a check on its own channel.
  EXPECT_TRUE(c->GetLimitFy()) << "only the axes of the checked channel are updated";
  c->CheckLimitFx();
  // The check was asked for fx, yet it lowers the limit of fy, since both are on channel 2.
  EXPECT_FALSE(c->GetLimitFy());
  EXPECT_EQ(log.Take(), "limit");

  EXPECT_TRUE(c->AbsoluteMovingNy(40));
  c->CheckStatusNy();
  // The clock stands still, so ny is certainly still stepping at this read.
  EXPECT_EQ(c->GetStatusNy(), MountController::AXISSTATUS_STEPPING);
  EXPECT_EQ(c->GetStatusNx(), MountController::AXISSTATUS_READY);
  EXPECT_EQ(log.Take(), "status");
  FinishMotion();
  c->CheckStatusNy();
  EXPECT_EQ(c->GetStatusNy(), MountController::AXISSTATUS_READY);
  EXPECT_EQ(log.Take(), "status");
  // A failed status read keeps the stored value.
  EXPECT_TRUE(c->JoggingNUp(MountController::JOGSPEED_5));
  // Spoils one status read only. The stored value stays at ready although the axis jogs, and the
  // next check reads the true state.
  emulator_->AddFault(MountEmulatorFault::NoEcho("2TS", 1));
  c->CheckStatusNy();
  EXPECT_EQ(c->GetStatusNy(), MountController::AXISSTATUS_READY);
  c->CheckStatusNy();
  EXPECT_EQ(c->GetStatusNy(), MountController::AXISSTATUS_JOGGING);
}

// --- SteppingAll -------------------------------------------------------------

TEST_F(MountControllerTest, SteppingAllWithZeroCountsSendsNothing) {
  auto c = Connected();
  SignalLog log(*c);
  // All counts zero is a success and not an error: no channel is selected and no limit is read,
  // but the four step signals are still emitted.
  EXPECT_TRUE(c->SteppingAll(0, 0, 0, 0, 5000));
  EXPECT_TRUE(emulator_->Trace().empty());
  EXPECT_EQ(log.Take(), "nxCumulativeSteps nyCumulativeSteps fxCumulativeSteps fyCumulativeSteps");
}

TEST_F(MountControllerTest, SteppingAllMovesEachPairOnItsChannel) {
  auto c = Connected();
  SignalLog log(*c);
  // A value that would show up if fy were read: its stored steps must stay 0, not become 7.
  emulator_->SetCounter(2, 2, 7);
  ASSERT_TRUE(c->SteppingAll(100, -50, 30, 0, 5000));
  const std::string trace = Join(HeardTexts(*emulator_));
  // ny and fx run against the controller: -50 is 2PR50, 30 is 1PR-30.
  const std::regex expected(
      "CC1 TE PH 1PR100 TE 2PR50 TE (1TS 2TS )+1TP 2TP "
      "CC2 TE PH 1PR-30 TE (1TS )+1TP");
  // The number of status polls depends on timing, so the pattern allows one or more rounds. The
  // rest is fixed: limits, then both moves, then polling, then the positions of the axes that
  // moved.
  EXPECT_TRUE(std::regex_match(trace, expected)) << trace;
  EXPECT_EQ(emulator_->Counter(1, 1), 100);
  EXPECT_EQ(emulator_->Counter(1, 2), 50);
  EXPECT_EQ(emulator_->Counter(2, 1), -30);
  EXPECT_EQ(c->GetNxCumulativeSteps(), 100);
  // Steps are reported in the controller's direction: ny was asked for -50 and reads 50.
  EXPECT_EQ(c->GetNyCumulativeSteps(), 50);
  EXPECT_EQ(c->GetFxCumulativeSteps(), -30);
  EXPECT_EQ(c->GetFyCumulativeSteps(), 0) << "fy did not move and was not read";
  EXPECT_EQ(log.Take(), "nxCumulativeSteps nyCumulativeSteps fxCumulativeSteps fyCumulativeSteps");

  // The cumulative steps follow the controller's counter, zeroed at the start of a run.
  EXPECT_TRUE(c->InitCumulativeStepsNx());
  ASSERT_TRUE(c->SteppingAll(-20, 0, 0, 0, 5000));
  // Without the zeroing above this would read 100 - 20 = 80.
  EXPECT_EQ(c->GetNxCumulativeSteps(), -20);
  EXPECT_EQ(emulator_->Counter(1, 1), -20);
}

TEST_F(MountControllerTest, SteppingAllSkipsAPairAtItsLimit) {
  auto c = Connected();
  emulator_->AddFault(MountEmulatorFault::LimitsHeld(1, 1));
  // A limit on nx holds back ny too, as the pair is handled as a whole. The far pair still moves,
  // and the call as a whole succeeds.
  ASSERT_TRUE(c->SteppingAll(10, 10, 10, 10, 5000));
  const std::string trace = Join(HeardTexts(*emulator_));
  EXPECT_TRUE(
      std::regex_match(trace, std::regex("CC1 TE PH CC2 TE PH 1PR-10 TE 2PR10 TE (1TS 2TS )+1TP 2TP")))
      << trace;
  EXPECT_TRUE(c->GetLimitNx());
  EXPECT_FALSE(c->GetLimitNy());
  EXPECT_EQ(emulator_->Counter(1, 1), 0);
  EXPECT_EQ(emulator_->Counter(2, 2), 10);
}

TEST_F(MountControllerTest, SteppingAllFailsWhenTheLimitsCannotBeRead) {
  auto c = Connected(300);
  emulator_->AddFault(MountEmulatorFault::NoEcho("PH", 1));
  // Limits that cannot be read are a failure, unlike a limit that is reached, which only skips the
  // pair. The far pair is not tried either.
  EXPECT_FALSE(c->SteppingAll(10, 10, 10, 10, 5000));
  EXPECT_EQ(Join(HeardTexts(*emulator_)), "CC1 TE PH") << "nothing moves after a failed PH";
  emulator_->AddFault(MountEmulatorFault::LimitsHeld(8, 1, 1));
  emulator_->ClearTrace();
  EXPECT_FALSE(c->SteppingAll(10, 10, 10, 10, 5000)) << "a limits value it does not know";
  // No "CC1" this time: the earlier call selected the channel successfully before it failed.
  EXPECT_EQ(Join(HeardTexts(*emulator_)), "PH");
}

TEST_F(MountControllerTest, SteppingAllTimesOutWhileAxesStillStep) {
  auto c = Connected();
  // Ten steps take half a millisecond at this rate, so without the stuck status ny would be ready
  // long before the 300 ms are over.
  emulator_->AddFault(MountEmulatorFault::StuckStatus(1, "2TS", 1));
  const auto start = Steady::now();
  EXPECT_FALSE(c->SteppingAll(10, 10, 10, 10, 300));
  EXPECT_GE(Steady::now() - start, milliseconds(300));
  const std::string trace = Join(HeardTexts(*emulator_));
  EXPECT_EQ(trace.find("CC2"), std::string::npos) << "the second pair is not processed: " << trace;
}

TEST_F(MountControllerTest, SteppingAllNeverTakesAFailedPollForReady) {
  auto c = Connected(300);
  emulator_->AddFault(MountEmulatorFault::NoEcho("1TS"));
  // The axis has long arrived, but no status read succeeds. An unreadable status counts as not
  // ready, so the call runs into its time limit instead of reporting success.
  EXPECT_FALSE(c->SteppingAll(10, 0, 0, 0, 400));
  EXPECT_EQ(emulator_->Counter(1, 1), 10) << "the move itself was made";
}

TEST_F(MountControllerTest, SteppingAllFailsWhenAMoveIsRefused) {
  auto c = Connected();
  emulator_->AddFault(MountEmulatorFault::ErrorCode(37, "2PR", 1));
  // The first move of the pair has already gone out when the second is refused; the call reports
  // the failure even so.
  EXPECT_FALSE(c->SteppingAll(10, 10, 0, 0, 5000));
}

TEST_F(MountControllerTest, SteppingAllWithoutTimeLimitGivesUpAtTheFirstBusyPoll) {
  auto c = Connected();
  // 20000 steps at 20000 steps/s: still stepping at the first poll.
  EXPECT_FALSE(c->SteppingAll(20000, 0, 0, 0));
  // Exactly one poll, and no "1TP" after it: giving up skips the reading of the position.
  EXPECT_EQ(Join(HeardTexts(*emulator_)), "CC1 TE PH 1PR20000 TE 1TS");
}

TEST_F(MountControllerTest, SteppingAllWithAxesOnFourChannels) {
  auto c = Connected();
  // No axis shares nx's channel: each axis is moved on its own channel.
  c->SetConfig({1, 1, true}, {2, 1, true}, {3, 2, true}, {4, 1, false});
  // With every axis alone on its channel, no axis may be moved twice or left out for want of a
  // partner. The last axis has a false sign, so its 4 steps count as -4.
  ASSERT_TRUE(c->SteppingAll(1, 2, 3, 4, 5000));
  EXPECT_EQ(emulator_->Counter(1, 1), 1);
  EXPECT_EQ(emulator_->Counter(2, 1), 2);
  EXPECT_EQ(emulator_->Counter(3, 2), 3);
  EXPECT_EQ(emulator_->Counter(4, 1), -4);
  // The four remaining axes must not have moved, which would show a step sent on the wrong
  // channel.
  for (int ch = 1; ch <= 4; ++ch) {
    for (int ax = 1; ax <= 2; ++ax) {
      const bool moved =
          (ch == 1 && ax == 1) || (ch == 2 && ax == 1) || (ch == 3 && ax == 2) || (ch == 4 && ax == 1);
      if (moved) continue;
      EXPECT_EQ(emulator_->Counter(ch, ax), 0) << ch << " " << ax;
    }
  }
}

// --- connection loss ---------------------------------------------------------

TEST_F(MountControllerTest, HangUpDisconnectsAndNothingBlocks) {
  auto c = Connected();
  // Attached before the receiver below. Slots run in the order they were connected, so once
  // `reentered` is set, this log already holds both names.
  SignalLog log(*c);
  // Atomic, because the receiver can run in the controller's watching thread while the test waits
  // for it.
  std::atomic<bool> reentered{false};
  // A receiver that calls back into the controller: the lock is released
  // before the signal goes out, or this would deadlock.
  QObject::connect(c.get(), &MountController::connectedChanged, [&] {
    EXPECT_FALSE(c->IsConnected());
    EXPECT_FALSE(c->StopNx());
    reentered = true;
  });
  emulator_->HangUp();
  const auto start = Steady::now();
  EXPECT_FALSE(c->StopFy());
  EXPECT_LT(Steady::now() - start, milliseconds(1200));
  // The idle watch may have seen the hang-up first; its signals come from its thread.
  EXPECT_TRUE(WaitFor([&] { return reentered.load(); }));
  EXPECT_FALSE(c->IsConnected());
  EXPECT_EQ(c->GetPortName(), "");
  // Whichever noticed the loss first, the failing stop or the idle watch, the pair of signals
  // comes once.
  EXPECT_EQ(log.Take(), "portName connected");

  const auto again = Steady::now();
  EXPECT_FALSE(c->SteppingAll(10, 10, 10, 10, 5000));
  EXPECT_FALSE(c->JoggingNUp(MountController::JOGSPEED_100));
  EXPECT_FALSE(c->SetAmplitude(50));
  c->CheckLimitNx();
  // Once disconnected, calls fail at once instead of each waiting for a reply limit; four calls
  // together stay below one such limit of 1000 ms.
  EXPECT_LT(Steady::now() - again, milliseconds(500));
  EXPECT_EQ(log.Take(), "nxCumulativeSteps nyCumulativeSteps fxCumulativeSteps fyCumulativeSteps")
      << "disconnected only once";
}

TEST_F(MountControllerTest, IdleHangUpLowersConnectedWithoutACall) {
  auto c = Connected();
  SignalLog log(*c);
  const auto start = Steady::now();
  emulator_->HangUp();
  // No command is sent here, so only the controller's own watching can lower the state.
  ASSERT_TRUE(WaitFor([&] { return !c->IsConnected(); }, milliseconds(3000)));
  EXPECT_LT(Steady::now() - start, milliseconds(1000)) << "within about a second";
  EXPECT_EQ(c->GetPortName(), "");
  // The state can be seen as lowered before its signals have gone out, so the log is polled too,
  // with Peek, to leave it complete for the last check.
  ASSERT_TRUE(WaitFor([&] { return log.Peek() == "portName connected"; }));
  EXPECT_TRUE(emulator_->Trace().empty()) << "noticed without sending anything";
  EXPECT_FALSE(c->StopNx());
  // The failing stop finds the connection already ended and must not announce it a second time.
  EXPECT_EQ(log.Take(), "portName connected") << "disconnected once";
}

TEST_F(MountControllerTest, StopAllAxesStopsFourAxesAndGivesUpOnASilentController) {
  auto c = Connected(300);
  EXPECT_TRUE(c->StopAllAxes());
  // Each channel is selected once for its two axes, and each stop is followed by its own reading
  // of the limits.
  EXPECT_EQ(Join(HeardTexts(*emulator_)), "CC1 TE 1ST TE PH 2ST TE PH CC2 TE 1ST TE PH 2ST TE PH");

  // A refused stop does not keep the others from going out.
  emulator_->ClearTrace();
  emulator_->AddFault(MountEmulatorFault::ErrorCode(37, "2ST", 1));
  EXPECT_FALSE(c->StopAllAxes());
  // The refused "2ST" has no "PH" after it, but the stops on channel 2 go out all the same. The
  // result is false if even one stop failed.
  EXPECT_EQ(Join(HeardTexts(*emulator_)), "CC1 TE 1ST TE PH 2ST TE CC2 TE 1ST TE PH 2ST TE PH");

  // A silent controller: one reply limit for the four stops together, not one each.
  emulator_->AddFault(MountEmulatorFault::Silence());
  const auto start = Steady::now();
  EXPECT_FALSE(c->StopAllAxes());
  // One shared limit of 300 ms plus 250 ms of slack; a limit for each stop would take up to 1200
  // ms.
  EXPECT_LT(Steady::now() - start, milliseconds(300 + 250));
  EXPECT_TRUE(c->IsConnected()) << "a silent controller is not a lost port";
}

TEST_F(MountControllerTest, HangUpDuringSteppingAllEndsIt) {
  auto c = Connected();
  emulator_->AddFault(MountEmulatorFault::StuckStatus(1, "1TS", 1));
  std::thread cable([&] {
    // The eighth command is the third poll: "CC1 TE PH 1PR10 TE" are five, then "1TS" three times.
    // The cable thus goes while the call is polling.
    emulator_->WaitForCommands(8, milliseconds(2000));
    emulator_->HangUp();
  });
  const auto start = Steady::now();
  EXPECT_FALSE(c->SteppingAll(10, 0, 0, 0, 5000));
  cable.join();
  EXPECT_LT(Steady::now() - start, milliseconds(2500)) << "does not poll a dead link until the time limit";
  EXPECT_FALSE(c->IsConnected());
}

// --- threads -------------------------------------------------------------------

TEST_F(MountControllerTest, ChannelBoundOperationsNeverInterleave) {
  auto c = Connected();
  c->SetCommandInterval(1);
  // Both threads drive axes on different channels, so each has to reselect its channel whenever
  // the other has been in between. A command slipping in between selection and move would move the
  // wrong axis.
  std::thread near([&] {
    for (int i = 0; i < 25; ++i) c->SteppingNRight(3);  // nx: channel 1, axis 1
  });
  std::thread far([&] {
    // A step followed by a stop, so that two kinds of operation compete with the other thread.
    for (int i = 0; i < 25; ++i) {
      c->SteppingFUp(3);  // fy: channel 2, axis 2
      c->StopFy();
    }
  });
  near.join();
  far.join();
  // The trace must be a sequence of whole operations, each on its channel.
  const std::vector<std::string> t = HeardTexts(*emulator_);
  std::size_t i = 0;
  // `channel` is kept from one operation to the next, because the controller leaves out the "CC"
  // when the channel is already selected.
  int channel = -1, near_ops = 0, far_ops = 0;
  // Reading past the end gives a text that matches no command, so the look-ahead by one or two
  // needs no checks of its own.
  auto at = [&](std::size_t k) { return k < t.size() ? t[k] : std::string("<end>"); };
  while (i < t.size()) {
    if (at(i).rfind("CC", 0) == 0) {
      ASSERT_EQ(at(i + 1), "TE") << "at " << i;
      channel = std::stoi(at(i).substr(2));
      i += 2;
      continue;
    }
    // The whole step is tested before the lone status read further down. If another thread broke
    // in after "1TS", that branch would take the "1TS", but the "1PR3" left behind matches nothing
    // and fails the test.
    if (at(i) == "1TS" && at(i + 1) == "1PR3" && at(i + 2) == "TE") {
      EXPECT_EQ(channel, 1) << "nx step on channel " << channel << " at " << i;
      ++near_ops;
      i += 3;
    } else if (at(i) == "2TS" && at(i + 1) == "2PR3" && at(i + 2) == "TE") {
      EXPECT_EQ(channel, 2) << "fy step on channel " << channel << " at " << i;
      ++far_ops;
      i += 3;
    } else if (at(i) == "2ST" && at(i + 1) == "TE" && at(i + 2) == "PH") {
      EXPECT_EQ(channel, 2) << "fy stop on channel " << channel << " at " << i;
      i += 3;
    } else if (at(i) == "1TS" || at(i) == "2TS") {
      ++i;  // a step refused because the axis was still moving
    } else {
      FAIL() << "unexpected " << at(i) << " at " << i << ": " << Join(t);
    }
  }
  // Steps can be refused while the axis still moves, so the number is not fixed; these only rule
  // out a trace without any completed step.
  EXPECT_GT(near_ops, 0);
  EXPECT_GT(far_ops, 0);
}

TEST_F(MountControllerTest, PropertyReadsDoNotWaitForSteppingAll) {
  auto c = Connected();
  // Keeps SteppingAll polling until the fault is cleared, so the reads below certainly fall into a
  // running call.
  emulator_->AddFault(MountEmulatorFault::StuckStatus(1, "1TS", 1));
  std::atomic<bool> finished{false};
  std::atomic<bool> result{false};
  std::thread align([&] {
    result = c->SteppingAll(10, 0, 0, 0, 10000);
    finished = true;
  });
  // Wait until it polls.
  for (int polls = 0; polls < 3;) {
    // Waits for one command more than there are now, then counts again; the loop ends at three
    // status reads, when the call is well into its polling.
    ASSERT_TRUE(emulator_->WaitForCommands(emulator_->Trace().size() + 1, milliseconds(2000)));
    // Reset on each pass, because the texts are always the whole trace and would otherwise be
    // counted twice.
    polls = 0;
    for (const auto &text : HeardTexts(*emulator_)) polls += text == "1TS";
  }
  const char *names[] = {"connected",
                         "commandInterval",
                         "nxLimit",
                         "nyLimit",
                         "fxLimit",
                         "fyLimit",
                         "nxStatus",
                         "nyStatus",
                         "fxStatus",
                         "fyStatus",
                         "nxChannel",
                         "nyChannel",
                         "fxChannel",
                         "fyChannel",
                         "nxAxis",
                         "nyAxis",
                         "fxAxis",
                         "fyAxis",
                         "nxSign",
                         "nySign",
                         "fxSign",
                         "fySign",
                         "nxCumulativeSteps",
                         "nyCumulativeSteps",
                         "fxCumulativeSteps",
                         "fyCumulativeSteps",
                         "portName"};
  for (int round = 0; round < 20; ++round) {
    // `property` gives an invalid value for an unknown name, so a renamed or missing property
    // fails here as well.
    for (const char *name : names) EXPECT_TRUE(c->property(name).isValid()) << name;
  }
  EXPECT_TRUE(c->IsConnected());
  c->SetNyChannel(1);  // a mapping change does not wait either
  // Must come before the fault is cleared; after that the call may finish at any moment and the
  // check would mean nothing.
  EXPECT_FALSE(finished) << "every read returned while SteppingAll was still polling";
  // The next poll now reads the axis as ready, so the call ends with success well inside its 10
  // seconds.
  emulator_->ClearFaults();
  align.join();
  EXPECT_TRUE(result);
}

// --- properties, setters and QML -------------------------------------------------

TEST_F(MountControllerTest, MappingSettersOfOneAxisFromTwoThreadsLoseNothing) {
  // The options window writes the channel while the device-type code writes
  // the axis: neither write may undo the other.
  MountController c(Timings());
  constexpr int kRounds = 20000;
  // A starting gate for the two threads: each counts itself in and spins until both are there.
  // Sleeping instead would spread the two writes apart and they would rarely overlap.
  std::atomic<int> ready{0};
  int lost = 0;
  for (int round = 0; round < kRounds && lost == 0; ++round) {
    // Both values change every round: round 0 writes channel 1 and axis 2, round 1 channel 2 and
    // axis 1. A write undone by the other thread therefore leaves a value that differs from the
    // one expected.
    const int channel = 1 + round % 4, axis = 1 + (round + 1) % 2;
    ready = 0;
    std::thread other([&] {
      ++ready;
      while (ready < 2) {
      }
      c.SetNxAxis(axis);
    });
    ++ready;
    while (ready < 2) {
    }
    c.SetNxChannel(channel);
    other.join();
    // Read after the join, so both setters have returned and a wrong value is a lost write, not a
    // late one.
    if (c.GetNxChannel() != channel || c.GetNxAxis() != axis) ++lost;
  }
  EXPECT_EQ(lost, 0);
}

TEST_F(MountControllerTest, SettersEmitOnlyOnChange) {
  MountController c(Timings());
  SignalLog log(c);
  c.SetConfig({}, {}, {}, {});
  EXPECT_EQ(log.Take(),
            "nxChannel nyChannel fxChannel fyChannel nxAxis nyAxis fxAxis fyAxis nxSign nySign fxSign fySign")
      << "all twelve, changed or not";
  // After the empty configuration the channel is 0 and the sign false, so these two write what is
  // already there.
  c.SetNxChannel(0);
  c.SetFySign(false);
  EXPECT_EQ(log.Take(), "");
  c.SetNxChannel(3);
  c.SetNyAxis(2);
  c.SetFxSign(true);
  EXPECT_EQ(log.Take(), "nxChannel nyAxis fxSign");
  EXPECT_EQ(c.GetNxChannel(), 3);
  EXPECT_EQ(c.GetNyAxis(), 2);
  EXPECT_TRUE(c.GetFxSign());
  EXPECT_EQ(c.GetCommandInterval(), 50);
  c.SetCommandInterval(50);
  EXPECT_EQ(log.Take(), "");
  c.SetCommandInterval(10);
  EXPECT_EQ(log.Take(), "commandInterval");
  EXPECT_EQ(c.GetCommandInterval(), 10);
}

TEST_F(MountControllerTest, CommandIntervalReachesTheLink) {
  auto c = Connected();
  // Replaces the 2 ms from Connected() on an open connection, so the link has to take up the new
  // pacing without reconnecting.
  c->SetCommandInterval(40);
  // The pacing is a lower bound on the host's side: the five commands take at
  // least four intervals however late the emulator's thread reads them (the
  // gaps between arrivals shrink when one arrival is read late).
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(c->StopNx());
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const auto trace = emulator_->Trace();
  // The first use of the channel gives "CC1 TE 1ST TE PH", hence five commands.
  ASSERT_EQ(trace.size(), 5u);
  EXPECT_GE(elapsed, milliseconds(4 * 40));
}

TEST_F(MountControllerTest, QmlTypeAndProperties) {
  // Must run before the component is created, since its import names the type registered here.
  RegisterMountControllerQmlType();
  QQmlEngine engine;
  MountController c(Timings());
  // nx gets channel 1 here, so the 4 read back at the end can only come from the QML assignment.
  c.SetConfig(kNxConf, kNyConf, kFxConf, kFyConf);
  engine.rootContext()->setContextProperty("mount", &c);
  QQmlComponent component(&engine);
  component.setData(
      "import QtQml 2.0\n"
      "import MountController 1.0\n"
      "QtObject {\n"
      "  property int fast: MountController.JOGSPEED_666\n"
      "  property int express: MountController.JOGSPEED_1700\n"
      "  property int failed: MountController.AXISSTATUS_FAILED\n"
      "  property int toLimit: MountController.AXISSTATUS_MOVINGTOLIMIT\n"
      "  property bool connected: mount.connected\n"
      "  property int fyChannel: mount.fyChannel\n"
      "  property string port: mount.portName\n"
      "  property var jog: null\n"
      "  property var stop: null\n"
      "  Component.onCompleted: {\n"
      "    mount.nxChannel = 4\n"
      "    jog = mount.JoggingNUp(MountController.JOGSPEED_100)\n"
      "    stop = mount.StopCurrentChannel()\n"
      "  }\n"
      "}\n",
      QUrl());
  std::unique_ptr<QObject> object(component.create());
  // ASSERT, because the checks below use the object; the message shows the QML error when creation
  // fails.
  ASSERT_TRUE(object) << component.errorString().toStdString();
  // The enumeration follows the controller's speed numbers and not the size of the speed: 666 is 4
  // while 1700 is 3.
  EXPECT_EQ(object->property("fast").toInt(), 4);
  EXPECT_EQ(object->property("express").toInt(), 3);
  EXPECT_EQ(object->property("failed").toInt(), -1);
  EXPECT_EQ(object->property("toLimit").toInt(), 3);
  EXPECT_FALSE(object->property("connected").toBool());
  EXPECT_EQ(object->property("fyChannel").toInt(), 2);
  EXPECT_EQ(object->property("port").toString(), "");
  // The assignment in QML reaches the controller, so the mapping properties are writable and not
  // only readable.
  EXPECT_EQ(c.GetNxChannel(), 4);
  // The slots are callable from QML with an enum argument; not connected, they fail.
  EXPECT_EQ(object->property("jog").toString(), "false");
  // `jog` and `stop` start as null, which would not read as "false"; the text shows that the slot
  // ran and returned a bool.
  EXPECT_EQ(object->property("stop").toString(), "false");

  QQmlComponent creator(&engine);
  creator.setData("import MountController 1.0\nMountController {}\n", QUrl());
  std::unique_ptr<QObject> second(creator.create());
  EXPECT_FALSE(second) << "QML cannot make a second controller";
}

}  // namespace
