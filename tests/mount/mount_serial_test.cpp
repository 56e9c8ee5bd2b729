// MountSerial over the real asio serial port on the emulator's
// pseudo-terminal: connection, pacing, command and query framing, the "TE"
// check, late replies, hang-up and the exclusive open.
#include "mount_serial.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "mount_test_support.h"

namespace {

using bench::MountEmulatorFault;
using mount_test::HeardTexts;
using mount_test::Join;
using mount_test::milliseconds;
using mount_test::Steady;

// Short timings keep the tests quick. A test that depends on pacing or on a reply limit passes its
// own numbers or uses the default MountSerial.
MountLinkTimings Fast(int interval_ms = 5, int reply_timeout_ms = 300) {
  MountLinkTimings t;
  t.command_interval_ms = interval_ms;
  t.reply_timeout_ms = reply_timeout_ms;
  t.settle_ms = 10;
  return t;
}

class MountSerialTest : public mount_test::EmulatorTest {
 protected:
  // Clearing the trace drops the connection's own commands, so later trace checks begin with the
  // test's first command. A failed ASSERT here leaves only this helper, not the test that called
  // it.
  void Connect(MountSerial &serial) {
    ASSERT_TRUE(serial.Connect921600(Path()));
    ASSERT_TRUE(serial.EnterRemoteMode());
    emulator_->ClearTrace();
  }
};

TEST_F(MountSerialTest, ConnectsAt921600AndKeepsThePortOpen) {
  MountSerial serial(Fast());
  EXPECT_FALSE(serial.IsOpen());
  ASSERT_TRUE(serial.Connect921600(Path()));
  EXPECT_TRUE(serial.IsOpen());
  EXPECT_EQ(serial.PortName(), Path());
  EXPECT_EQ(mount_test::CountDescriptorsOf(Path()), 2) << "ours and the emulator's";
  const auto trace = emulator_->Trace();
  // One entry means that connecting sends only the probe; remote mode is a separate call that the
  // caller has to make.
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0].text, "VE");
  EXPECT_EQ(trace[0].baud, 921600);
  serial.CloseLocked();
  EXPECT_FALSE(serial.IsOpen());
  // An explicit close clears the name, whereas a failed connect attempt keeps the one it had.
  EXPECT_EQ(serial.PortName(), "");
  EXPECT_EQ(mount_test::CountDescriptorsOf(Path()), 1);
}

TEST_F(MountSerialTest, EachFailedAttemptClosesThePort) {
  // The emulator answers only at the rates listed here, and an empty list makes it answer at none.
  // The port itself still opens, so these attempts fail at the probe, after a descriptor exists
  // that has to be closed again.
  emulator_->SetBaudRates({115200});
  MountSerial serial(Fast());
  EXPECT_FALSE(serial.Connect921600(Path()));
  EXPECT_FALSE(serial.IsOpen());
  EXPECT_EQ(mount_test::CountDescriptorsOf(Path()), 1);
  EXPECT_TRUE(serial.Connect115200(Path()));
  emulator_->SetBaudRates({});
  serial.CloseLocked();
  EXPECT_FALSE(serial.Connect115200(Path()));
  EXPECT_EQ(mount_test::CountDescriptorsOf(Path()), 1);
  EXPECT_EQ(serial.PortName(), "");
  // Here the open itself fails, so there is no probe.
  EXPECT_FALSE(serial.Connect921600("/dev/nonexistent-mount-port"));
}

TEST_F(MountSerialTest, ProbeNeedsAWholeLine) {
  MountSerial serial(Fast());
  // The last argument limits the fault to one hit, which is why the second attempt below gets a
  // whole line and connects.
  emulator_->AddFault(MountEmulatorFault::NoCrLf("VE", 1));
  EXPECT_FALSE(serial.Connect921600(Path())) << "bytes without CR LF prove nothing";
  EXPECT_TRUE(serial.Connect921600(Path()));
}

TEST_F(MountSerialTest, NothingIsSentWhileClosed) {
  MountSerial serial(Fast());
  int value = 0;
  bool a = false, b = false;
  EXPECT_FALSE(serial.EnterRemoteMode());
  EXPECT_FALSE(serial.SelectChannel(1));
  EXPECT_FALSE(serial.MoveRelative(1, true, 5));
  EXPECT_FALSE(serial.Jog(1, true, 2));
  EXPECT_FALSE(serial.StopAxis(1));
  EXPECT_FALSE(serial.QueryStatus(1, value));
  EXPECT_FALSE(serial.QueryLimits(a, b));
  // The false results alone could also come from commands that were sent and went unanswered; the
  // empty trace shows that no byte left.
  EXPECT_TRUE(emulator_->Trace().empty());
}

// A command has no reply of its own, so each one is followed by "TE" and counts as done only when
// that reads 0. This makes two trace entries per command.
TEST_F(MountSerialTest, CommandsAreCheckedWithTheErrorQuery) {
  MountSerial serial(Fast());
  Connect(serial);
  EXPECT_TRUE(serial.SelectChannel(3));
  EXPECT_TRUE(serial.MoveRelative(1, false, 35));
  EXPECT_TRUE(serial.SetStepAmplitude(2, false, 50));
  EXPECT_TRUE(serial.StopAxis(1));
  EXPECT_EQ(Join(HeardTexts(*emulator_)), "CC3 TE 1PR-35 TE 2SU-50 TE 1ST TE");
  EXPECT_EQ(emulator_->SelectedChannel(), 3);
  // The amplitude is stored under channel 3, which SelectChannel set just before: axis commands
  // carry no channel and act on the selected one.
  EXPECT_EQ(emulator_->Amplitude(3, 2, false), 50);

  // The refusal is tied to "1ST" but becomes visible only in the "TE" that follows it.
  emulator_->AddFault(MountEmulatorFault::ErrorCode(37, "1ST", 1));
  EXPECT_FALSE(serial.StopAxis(1)) << "TE37";
  emulator_->AddFault(MountEmulatorFault::NoEcho("TE", 1));
  EXPECT_FALSE(serial.StopAxis(1)) << "a TE reply without its echo is not success";
  EXPECT_FALSE(serial.SelectChannel(7)) << "no text exists";
  EXPECT_FALSE(serial.MoveRelative(3, true, 1));
  EXPECT_FALSE(serial.MoveRelative(1, true, -1));
  // A refused command, a bad echo and calls without a text all leave the link usable.
  EXPECT_TRUE(serial.StopAxis(1));
}

TEST_F(MountSerialTest, JogGoesOutWithoutReplyOrErrorQuery) {
  MountSerial serial(Fast());
  Connect(serial);
  EXPECT_TRUE(serial.Jog(1, false, 4));
  // With no "TE" round trip, Jog can return before the emulator has read the bytes. Without this
  // wait the status check could run too early.
  ASSERT_TRUE(emulator_->WaitForCommands(1, milliseconds(1000)));
  EXPECT_EQ(emulator_->Status(1, 1), 2);
  EXPECT_TRUE(serial.StopAxis(1));
  EXPECT_EQ(Join(HeardTexts(*emulator_)), "1JA-4 1ST TE");
}

TEST_F(MountSerialTest, QueriesReadTheirValue) {
  MountSerial serial(Fast());
  Connect(serial);
  // The counter is set for channel 1, axis 2, and QuerySteps(2) reads it without any
  // SelectChannel, so the emulator starts out on channel 1.
  emulator_->SetCounter(1, 2, -1234);
  int steps = 0, status = -5;
  EXPECT_TRUE(serial.QuerySteps(2, steps));
  EXPECT_EQ(steps, -1234);
  EXPECT_TRUE(serial.QueryStatus(2, status));
  EXPECT_EQ(status, 0);
  // Both flags start true so that the false results prove the query wrote them.
  bool a1 = true, a2 = true;
  EXPECT_TRUE(serial.QueryLimits(a1, a2));
  EXPECT_FALSE(a1);
  EXPECT_FALSE(a2);
  emulator_->AddFault(MountEmulatorFault::LimitsHeld(2, 1, 1));
  EXPECT_TRUE(serial.QueryLimits(a1, a2));
  EXPECT_FALSE(a1);
  EXPECT_TRUE(a2);
  // A limits value outside the vocabulary is a failed query, not "no limit".
  emulator_->AddFault(MountEmulatorFault::LimitsHeld(4, 1, 1));
  // Set back to true so that the checks after the failed query show the flags were left alone.
  a1 = a2 = true;
  EXPECT_FALSE(serial.QueryLimits(a1, a2));
  EXPECT_TRUE(a1);
  EXPECT_TRUE(a2);

  emulator_->AddFault(MountEmulatorFault::NoEcho("2TP", 1));
  steps = 99;
  EXPECT_FALSE(serial.QuerySteps(2, steps));
  EXPECT_EQ(steps, 99) << "written only on success";
  emulator_->AddFault(MountEmulatorFault::NoCrLf("2TS", 1));
  const auto start = Steady::now();
  EXPECT_FALSE(serial.QueryStatus(2, status));
  // The reply's bytes do arrive, but without CR LF the read goes on until the 300 ms limit that
  // Fast() sets.
  EXPECT_GE(Steady::now() - start, milliseconds(300)) << "waited for the line end";
  EXPECT_TRUE(serial.QueryStatus(2, status)) << "the link recovers";
}

TEST_F(MountSerialTest, SendsArePacedByTheCommandInterval) {
  MountSerial serial(Fast(40));
  Connect(serial);
  // The axes alternate 1, 2, 1. Each stop sends its command and a "TE", which makes the six
  // entries expected below, and the gap has to hold between a command and its own "TE" as well.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(serial.StopAxis(1 + i % 2));
  const auto trace = emulator_->Trace();
  ASSERT_EQ(trace.size(), 6u);
  // Times are taken where the emulator receives, so 30 ms is required of a 40 ms interval to allow
  // for delivery jitter.
  for (std::size_t i = 1; i < trace.size(); ++i)
    EXPECT_GE(trace[i].time - trace[i - 1].time, milliseconds(30)) << trace[i].text << " #" << i;
  serial.SetCommandInterval(0);
  EXPECT_EQ(serial.CommandInterval(), 0);
  // A negative interval is not stored as given; the setting reads 0 afterwards.
  serial.SetCommandInterval(-3);
  EXPECT_EQ(serial.CommandInterval(), 0);
}

TEST_F(MountSerialTest, FirstSendGoesOutAtOnce) {
  // The values are a 1000 ms reply limit, a 10 ms settling pause and a 400 ms command interval. A
  // probe that waited for the interval would break the 300 ms bound below.
  MountSerial serial(MountLinkTimings{1000, 10, 400});
  const auto start = Steady::now();
  ASSERT_TRUE(serial.Connect921600(Path()));
  // The probe is the link's first send; it does not wait for any interval.
  EXPECT_LT(Steady::now() - start, milliseconds(300));
  ASSERT_TRUE(serial.EnterRemoteMode());
  const auto trace = emulator_->Trace();
  ASSERT_GE(trace.size(), 2u);
  EXPECT_GE(trace[1].time - trace[0].time, milliseconds(380)) << "the second waits";
}

// A reply that comes after the time limit must not answer the next command
// with the same text.
TEST_F(MountSerialTest, LateErrorReplyIsNotTakenForTheNextCommand) {
  // StopAxis(1) gives up after 1000 ms, and its TE0 arrives about 300 ms later. The next call
  // therefore sends "VE" first and reads up to that answer, which discards the TE0. Without this
  // step the old TE0 would pass for the answer to 2ST and a refused stop would be reported as
  // done.
  MountSerial serial;  // the controller's own limits: 1000 ms replies, 50 ms pacing
  Connect(serial);
  emulator_->AddFault(MountEmulatorFault::LateReply(1300, "TE", 1));
  EXPECT_FALSE(serial.StopAxis(1)) << "its TE0 comes 1300 ms late";
  emulator_->AddFault(MountEmulatorFault::ErrorCode(37, "2ST", 1));
  EXPECT_FALSE(serial.StopAxis(2)) << "refused; the late TE0 must not read as its answer";
  EXPECT_TRUE(serial.StopAxis(2));
  const std::string trace = Join(HeardTexts(*emulator_));
  EXPECT_EQ(trace, "1ST TE VE 2ST TE 2ST TE") << "the drain asks VE before the next send";
}

TEST_F(MountSerialTest, LateQueryReplyIsNotTakenForTheNextQuery) {
  MountSerial serial(Fast(5, 300));
  Connect(serial);
  emulator_->AddFault(MountEmulatorFault::LateReply(500, "1TP", 1));
  int steps = -1;
  EXPECT_FALSE(serial.QuerySteps(1, steps));
  // The counter changes only after the first query has failed, so the late reply carries 0 and the
  // new one 500. The value read tells which of the two was taken.
  emulator_->SetCounter(1, 1, 500);
  EXPECT_TRUE(serial.QuerySteps(1, steps));
  EXPECT_EQ(steps, 500) << "the late 1TP0 was drained";
}

TEST_F(MountSerialTest, SilentControllerFailsEveryCallInBoundedTime) {
  MountSerial serial(Fast(5, 200));
  Connect(serial);
  emulator_->AddFault(MountEmulatorFault::Silence());
  // The first call meets a link that has just worked, while the later ones start on a link already
  // known to be silent and have to resync first. The time bound has to hold in both states.
  for (int i = 0; i < 3; ++i) {
    const auto start = Steady::now();
    int v = 0;
    EXPECT_FALSE(serial.QueryStatus(1, v));
    EXPECT_LT(Steady::now() - start, milliseconds(1500));
  }
  // The port stayed open through the failures, so the link recovers without a new connect.
  emulator_->ClearFaults();
  int v = -1;
  EXPECT_TRUE(serial.QueryStatus(1, v));
  EXPECT_EQ(v, 0);
}

// Each wire fault fails the one call it hits (the value stays as it was) and
// the link goes on: the same call succeeds right after.
TEST_F(MountSerialTest, WireFaultsFailTheCallAndTheLinkGoesOn) {
  // The faults that never complete a line end in the reply limit, the others in a refused parse.
  // In both cases nothing of the bad reply may be left to be read as part of the next one, which
  // the repeated call checks.
  struct Case {
    const char *name;
    MountEmulatorFault fault;
    bool query;  // true: "1TS" (QueryStatus of axis 1), false: "1ST" with its "TE" check
  };
  const std::vector<Case> cases = {
      {"status echo without digits", MountEmulatorFault::NoDigits("1TS", 1), true},
      {"status number overflowing", MountEmulatorFault::Overflow("1TS", 1), true},
      {"status garbage", MountEmulatorFault::Garbage("1TS", 1), true},
      {"status line over 4 kB", MountEmulatorFault::LongLine("1TS", 1), true},
      {"status echo without CR LF", MountEmulatorFault::NoCrLf("1TS", 1), true},
      {"error echo without digits", MountEmulatorFault::NoDigits("TE", 1), false},
      {"error number overflowing", MountEmulatorFault::Overflow("TE", 1), false},
      {"error garbage", MountEmulatorFault::Garbage("TE", 1), false},
      {"error line over 4 kB", MountEmulatorFault::LongLine("TE", 1), false},
  };
  MountSerial serial(Fast(5, 300));
  Connect(serial);
  for (const Case &c : cases) {
    emulator_->AddFault(c.fault);
    if (c.query) {
      // The real status is 0, so -7 shows whether a failed query wrote to the variable.
      int status = -7;
      EXPECT_FALSE(serial.QueryStatus(1, status)) << c.name;
      EXPECT_EQ(status, -7) << c.name;
      EXPECT_TRUE(serial.QueryStatus(1, status)) << c.name << ": the next query";
      EXPECT_EQ(status, 0) << c.name;
    } else {
      EXPECT_FALSE(serial.StopAxis(1)) << c.name;
      EXPECT_TRUE(serial.StopAxis(1)) << c.name << ": the next command";
    }
    EXPECT_TRUE(serial.IsOpen()) << c.name;
  }
  // Blanks and a sign before the digits are read as atoi reads them.
  emulator_->AddFault(MountEmulatorFault::ReplyText(" \t+2", "1TS", 1));
  int status = -7;
  EXPECT_TRUE(serial.QueryStatus(1, status));
  EXPECT_EQ(status, 2);
  emulator_->AddFault(MountEmulatorFault::ReplyText(" -1250", "1TP", 1));
  int steps = 0;
  EXPECT_TRUE(serial.QuerySteps(1, steps));
  EXPECT_EQ(steps, -1250);
}

// A controller whose version text is not a number: the probe proves it, and
// after a reply time-out the resync takes its "VE" line as the answer too.
TEST_F(MountSerialTest, VersionTextThatIsNoNumberConnectsAndResyncs) {
  emulator_->AddFault(MountEmulatorFault::VersionText("v2.1-beta"));
  MountSerial serial(Fast(5, 300));
  Connect(serial);
  emulator_->AddFault(MountEmulatorFault::LateReply(500, "1TP", 1));
  int steps = -1;
  EXPECT_FALSE(serial.QuerySteps(1, steps));
  // A reply time-out marks the link as silent. The next call sees this and sends "VE" before its
  // own command, and the answer clears the mark.
  EXPECT_TRUE(serial.IsSilent());
  emulator_->SetCounter(1, 1, 42);
  EXPECT_TRUE(serial.QuerySteps(1, steps)) << "the resync's VEv2.1-beta is the controller's answer";
  EXPECT_EQ(steps, 42);
  EXPECT_FALSE(serial.IsSilent());
  EXPECT_TRUE(serial.StopAxis(1));
  // The single "VE" stands before the repeated 1TP. The later stop has none, since the link was no
  // longer silent.
  EXPECT_EQ(Join(HeardTexts(*emulator_)), "1TP VE 1TP 1ST TE");
}

TEST_F(MountSerialTest, AFailedConnectKeepsThePreviousPortName) {
  emulator_->SetBaudRates({115200});
  MountSerial serial(Fast());
  ASSERT_TRUE(serial.Connect115200(Path()));
  // A second attempt that finds no controller replaces the open port and
  // fails: the link is closed, the name it had stays.
  EXPECT_FALSE(serial.Connect921600(Path()));
  EXPECT_FALSE(serial.IsOpen());
  EXPECT_EQ(serial.PortName(), Path());
  EXPECT_FALSE(serial.Connect921600("/dev/nonexistent-mount-port"));
  EXPECT_EQ(serial.PortName(), Path());
  // The one descriptor left is the emulator's: the port opened at 115200 and the one from the
  // failed attempt are both closed.
  EXPECT_EQ(mount_test::CountDescriptorsOf(Path()), 1);
  ASSERT_TRUE(serial.Connect115200(Path()));
  EXPECT_EQ(serial.PortName(), Path());
}

TEST_F(MountSerialTest, HangUpClosesTheLinkAndNothingBlocks) {
  // The default reply limit of 1000 ms applies here, which is where the 1200 ms bound comes from.
  MountSerial serial;
  Connect(serial);
  emulator_->HangUp();
  const auto start = Steady::now();
  int v = 0;
  EXPECT_FALSE(serial.QueryStatus(1, v));
  EXPECT_LT(Steady::now() - start, milliseconds(1200));
  // TakeLost reads the mark and clears it, so a caller learns of each loss once and has to act on
  // it then.
  EXPECT_TRUE(serial.TakeLost());
  EXPECT_FALSE(serial.TakeLost()) << "reported once";
  EXPECT_FALSE(serial.IsOpen());
  EXPECT_EQ(serial.PortName(), "");
  // Three calls within 500 ms, half of one reply limit, show that none of them waits for an
  // answer.
  const auto again = Steady::now();
  EXPECT_FALSE(serial.StopAxis(1));
  EXPECT_FALSE(serial.Jog(1, true, 1));
  EXPECT_FALSE(serial.QueryStatus(1, v));
  EXPECT_LT(Steady::now() - again, milliseconds(500)) << "a closed link fails at once";
}

TEST_F(MountSerialTest, HangUpWhileWaitingForAReply) {
  MountSerial serial;
  Connect(serial);
  emulator_->AddFault(MountEmulatorFault::LateReply(800, "1TS", 1));
  std::thread cable([&] {
    // Waiting until the query has been received places the hang-up about 100 ms into the 800 ms
    // delay, while QueryStatus is still blocked on its reply.
    emulator_->WaitForCommands(1, milliseconds(1000));
    std::this_thread::sleep_for(milliseconds(100));
    emulator_->HangUp();
  });
  const auto start = Steady::now();
  int v = 0;
  EXPECT_FALSE(serial.QueryStatus(1, v));
  // The thread uses the fixture and has to be joined before it goes out of scope, since destroying
  // a joinable std::thread ends the program.
  cable.join();
  EXPECT_LT(Steady::now() - start, milliseconds(1200));
  EXPECT_TRUE(serial.TakeLost());
}

// The exclusive flag is a property of the terminal: it must be released
// before closing, or it outlives our descriptor while the emulator holds
// its own, and an unprivileged program can no longer open the port.
TEST_F(MountSerialTest, PortIsExclusiveWhileOpenAndFreeAfterClose) {
  // Opening up the permission bits leaves the exclusive flag as the reason for a refusal. The
  // check needs an unprivileged user because Linux lets a privileged process open a terminal in
  // spite of that flag.
  ASSERT_EQ(::chmod(Path().c_str(), 0666), 0);
  std::string why;
  const int before = mount_test::OpenAsUnprivilegedUser(Path(), &why);
  // A result of -1 means the check could not be carried out here, so the test is skipped; other
  // results are 0 for a successful open or the errno of a failed one.
  if (before == -1) GTEST_SKIP() << why;
  ASSERT_EQ(before, 0) << "an unprivileged open of a free terminal works: " << std::strerror(before);

  MountSerial serial(Fast());
  ASSERT_TRUE(serial.Connect921600(Path()));
  EXPECT_EQ(mount_test::OpenAsUnprivilegedUser(Path(), &why), EBUSY) << "taken exclusively while open";
  serial.CloseLocked();
  EXPECT_EQ(mount_test::OpenAsUnprivilegedUser(Path(), &why), 0) << "released before the close";

  // The same after a failed probe.
  emulator_->SetBaudRates({});
  EXPECT_FALSE(serial.Connect921600(Path()));
  EXPECT_EQ(mount_test::OpenAsUnprivilegedUser(Path(), &why), 0);
}

}  // namespace
