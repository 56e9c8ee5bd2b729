// The mount emulator on its pseudo-terminal, spoken to by a bare POSIX
// terminal client written here (not the application's link, so that the two
// sides stay independent readings of the protocol).
#include "mount_emulator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "axis_counter_source.h"

namespace {

using bench::MountEmulator;
using bench::MountEmulatorFault;
using Steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A raw terminal client: opens the terminal at a baud rate, writes framed
// commands, reads bytes with a time limit.
class RawTerminal {
 public:
  // `framing`: the character size, parity and stop bits of c_cflag (8N1 by default).
  RawTerminal(const std::string &path, speed_t speed, tcflag_t framing = CS8) {
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, where a hang-up
    // could raise SIGHUP. With O_NONBLOCK, waiting is left to poll in ReadLine, which has a time
    // limit.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    termios tio{};
    ::tcgetattr(fd_, &tio);
    ::cfmakeraw(&tio);
    // The size, parity and stop bits are cleared first so that `framing` alone decides them;
    // otherwise a CSTOPB set by an earlier client of the same terminal could remain.
    tio.c_cflag = (tio.c_cflag & ~(CSIZE | PARENB | PARODD | CSTOPB)) | framing;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    ::tcsetattr(fd_, TCSANOW, &tio);
  }
  ~RawTerminal() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  bool Send(const std::string &command) {
    const std::string framed = command + "\r\n";
    // A short write counts as a failure, since the emulator would get a command without its end.
    return ::write(fd_, framed.data(), framed.size()) == static_cast<ssize_t>(framed.size());
  }
  // Reads until CR LF or `ms` passed; returns what arrived.
  std::string ReadLine(int ms) {
    // Stops at the first CR LF but returns everything read so far, which can include the start of
    // a following line or all of it. Nothing is kept for the next call.
    std::string got;
    const auto deadline = Steady::now() + milliseconds(ms);
    while (got.find("\r\n") == std::string::npos) {
      // Recomputed each time round, so bytes that trickle in cannot stretch the total wait beyond
      // `ms`.
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - Steady::now()).count();
      if (left <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      // On a time-out the partial text is still returned; the test of a reply without CR LF relies
      // on this.
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
      char c[256];
      const ssize_t n = ::read(fd_, c, sizeof c);
      // A hang-up also wakes poll, and the read then gives 0 for end of file. Errors are stored as
      // negative errno, so the two can be told apart.
      if (n <= 0) {
        last_read_ = n == 0 ? 0 : -errno;
        break;
      }
      got.append(c, static_cast<std::size_t>(n));
    }
    return got;
  }
  std::string Ask(const std::string &command, int ms = 1000) {
    if (!Send(command)) return "<write failed>";
    return ReadLine(ms);
  }
  int last_read() const { return last_read_; }

 private:
  int fd_ = -1;
  // 1 means that no read has ended in end of file or an error yet.
  int last_read_ = 1;
};

// Each test gets a running emulator with default options; tests that need others stop it and put a
// new one in emulator_.
class MountEmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emulator_ = std::make_shared<MountEmulator>();
    std::string error;
    ASSERT_TRUE(emulator_->Start(&error)) << error;
  }
  // Asks emulator_ for its path at the time of the call, so a client opened after emulator_ is
  // replaced reaches the new one.
  std::unique_ptr<RawTerminal> Open(speed_t speed = B921600, tcflag_t framing = CS8) {
    auto t = std::make_unique<RawTerminal>(emulator_->TerminalPath(), speed, framing);
    EXPECT_TRUE(t->ok());
    return t;
  }
  SimulatedClock motion_clock_;  // declared first: it outlives the emulator
  std::shared_ptr<MountEmulator> emulator_;
};

TEST_F(MountEmulatorTest, AnswersQueriesOnItsTerminal) {
  // rfind with position 0 matches only at the start, so this is a prefix check.
  EXPECT_EQ(emulator_->TerminalPath().rfind("/dev/pts/", 0), 0u);
  auto t = Open();
  EXPECT_EQ(t->Ask("VE"), "VE1\r\n");
  EXPECT_EQ(t->Ask("TE"), "TE0\r\n");
  EXPECT_TRUE(t->Send("MR"));
  EXPECT_TRUE(t->Send("CC2"));
  EXPECT_TRUE(t->Send("1PR25"));
  // Commands are handled in order, so the TE reply also shows that MR, CC2 and 1PR25 are done;
  // only then can SelectedChannel be read without a race.
  EXPECT_EQ(t->Ask("TE"), "TE0\r\n");
  EXPECT_EQ(t->ReadLine(50), "") << "commands send nothing back";
  EXPECT_EQ(emulator_->SelectedChannel(), 2);
  // 25 steps at 2000 steps/s take 12.5 ms.
  std::this_thread::sleep_for(milliseconds(30));
  EXPECT_EQ(t->Ask("1TP"), "1TP25\r\n");
  // Read through the interface, which names the channel explicitly: the move went to channel 2 and
  // channel 1 stayed at 0.
  const bench::AxisCounterSource &counters = *emulator_;
  EXPECT_EQ(counters.Counter(2, 1), 25);
  EXPECT_EQ(counters.Counter(1, 1), 0);
}

TEST_F(MountEmulatorTest, RecordsEveryCommandWithItsArrival) {
  auto t = Open();
  // `before` and `after` bracket the arrival: WaitForCommands returns only once the command is
  // recorded, so its time must lie between them.
  const auto before = Steady::now();
  t->Send("VE");
  ASSERT_TRUE(emulator_->WaitForCommands(1, milliseconds(1000)));
  const auto after = Steady::now();
  // Text the controller does not know is recorded like any other command.
  t->Send("garbage");
  t->Send("1TS");
  ASSERT_TRUE(emulator_->WaitForCommands(3, milliseconds(1000)));
  const auto trace = emulator_->Trace();
  ASSERT_EQ(trace.size(), 3u);
  EXPECT_EQ(trace[0].text, "VE");
  EXPECT_EQ(trace[0].baud, 921600);
  EXPECT_TRUE(trace[0].heard);
  EXPECT_GE(trace[0].time, before);
  EXPECT_LE(trace[0].time, after);
  EXPECT_EQ(trace[1].text, "garbage");
  EXPECT_EQ(trace[2].text, "1TS");
  // Not strictly less, as two commands sent back to back may carry the same time.
  EXPECT_LE(trace[1].time, trace[2].time);
  emulator_->ClearTrace();
  EXPECT_TRUE(emulator_->Trace().empty());
}

TEST_F(MountEmulatorTest, TraceKeepsTheMostRecentCommands) {
  emulator_->Stop();
  bench::MountEmulatorOptions options;
  options.trace_limit = 10;
  emulator_ = std::make_shared<MountEmulator>(options);
  ASSERT_TRUE(emulator_->Start());
  auto t = Open();
  // Waiting for each reply makes sure that all 25 commands are counted before the totals are read.
  for (int i = 0; i < 25; ++i) EXPECT_EQ(t->Ask("VE"), "VE1\r\n") << i;
  EXPECT_EQ(emulator_->TotalCommands(), 25u);
  std::size_t first = 0;
  // `first` receives the position of the oldest kept entry among all commands. With 10 kept it is
  // 15, and 15 + 10 = 25. The test allows fewer than 10 to be kept.
  const auto trace = emulator_->Trace(&first);
  ASSERT_FALSE(trace.empty());
  EXPECT_LE(trace.size(), 10u);
  EXPECT_EQ(first + trace.size(), 25u);
  // The wait counts all commands received, not those still in the trace, so 25 is met although at
  // most 10 are kept.
  EXPECT_TRUE(emulator_->WaitForCommands(25, milliseconds(10)));
}

TEST_F(MountEmulatorTest, AnswersOnlyAtTheBaudRatesItIsTold) {
  {
    // The line settings belong to the terminal, not to the client, so each client is closed by its
    // scope before the next sets another rate.
    auto slow = Open(B115200);
    EXPECT_EQ(slow->Ask("VE", 200), "") << "921600 only by default";
  }
  emulator_->SetBaudRates({115200});
  {
    auto fast = Open(B921600);
    EXPECT_EQ(fast->Ask("VE", 200), "");
  }
  {
    auto slow = Open(B115200);
    EXPECT_EQ(slow->Ask("VE"), "VE1\r\n");
  }
  // An empty list means that no rate is answered, not that every rate is.
  emulator_->SetBaudRates({});
  {
    auto slow = Open(B115200);
    EXPECT_EQ(slow->Ask("VE", 200), "");
  }
  const auto trace = emulator_->Trace();
  // Commands at a rate not answered are traced too, with `heard` false, so a test can tell a
  // command that was ignored from one never sent.
  ASSERT_EQ(trace.size(), 4u);
  EXPECT_EQ(trace[0].baud, 115200);
  EXPECT_FALSE(trace[0].heard);
  EXPECT_EQ(trace[1].baud, 921600);
  EXPECT_FALSE(trace[1].heard);
  EXPECT_TRUE(trace[2].heard);
  EXPECT_FALSE(trace[3].heard);
}

TEST_F(MountEmulatorTest, AnswersOnlyOnAnEightNOneLine) {
  struct Case {
    const char *name;
    tcflag_t framing;
    bool answered;
  };
  // A pseudo-terminal keeps only the stop bits of what is asked (the kernel
  // holds its character size at 8 and its parity off), so two stop bits are
  // the framing fault it can carry; the check reads all three settings.
  const Case cases[] = {{"8N1", CS8, true}, {"8N2", CS8 | CSTOPB, false}, {"8N1 again", CS8, true}};
  for (const Case &c : cases) {
    // Clearing the trace each time makes entry 0 this case's only command. The last case shows
    // that 8N1 is answered again after the 8N2 client.
    emulator_->ClearTrace();
    auto t = Open(B921600, c.framing);
    EXPECT_EQ(t->Ask("VE", c.answered ? 1000 : 200), c.answered ? "VE1\r\n" : "") << c.name;
    const auto trace = emulator_->Trace();
    ASSERT_EQ(trace.size(), 1u) << c.name;
    EXPECT_EQ(trace[0].baud, 921600) << c.name;
    EXPECT_EQ(trace[0].eight_n_one, c.answered) << c.name;
    EXPECT_EQ(trace[0].heard, c.answered) << c.name;
  }
}

TEST_F(MountEmulatorTest, WireFaultsTheHostMustSurvive) {
  struct Case {
    const char *name;
    MountEmulatorFault fault;
    const char *command;
    // A std::string because the long reply is built at run time. At 5002 bytes it takes ReadLine
    // at least 20 reads of 256 bytes.
    std::string reply;   // the bytes on the wire
    const char *normal;  // the next reply, once the fault has run out
  };
  const std::vector<Case> cases = {
      {"echo without digits", MountEmulatorFault::NoDigits("1TS", 1), "1TS", "1TS\r\n", "1TS0\r\n"},
      {"overflowing number", MountEmulatorFault::Overflow("1TP", 1), "1TP", "1TP99999999999\r\n", "1TP0\r\n"},
      {"garbage", MountEmulatorFault::Garbage("TE", 1), "TE", "#\x7f?%~\x01x\r\n", "TE0\r\n"},
      {"line over 4 kB", MountEmulatorFault::LongLine("PH", 1), "PH", std::string(5000, '7') + "\r\n",
       "PH0\r\n"},
      {"version text", MountEmulatorFault::VersionText("v2.1-beta", 1), "VE", "VEv2.1-beta\r\n", "VE1\r\n"},
      {"any reply text", MountEmulatorFault::ReplyText(" +7", "2TS", 1), "2TS", "2TS +7\r\n", "2TS0\r\n"},
  };
  auto t = Open();
  for (const Case &c : cases) {
    // Each fault has a count of 1: the first Ask uses it up and the second must get the normal
    // reply, so no fault carries over into the next case.
    emulator_->AddFault(c.fault);
    EXPECT_EQ(t->Ask(c.command), c.reply) << c.name;
    EXPECT_EQ(t->Ask(c.command), c.normal) << c.name << ": the fault ran out";
  }
}

TEST_F(MountEmulatorTest, TerminalSurvivesTheClientClosingAndReopening) {
  for (int round = 0; round < 3; ++round) {
    // The client closes at the end of each round, leaving the terminal without one; the same path
    // must open and answer again.
    auto t = Open();
    EXPECT_EQ(t->Ask("VE"), "VE1\r\n") << round;
  }
}

TEST_F(MountEmulatorTest, ScriptedReplyFaults) {
  auto t = Open();
  emulator_->AddFault(MountEmulatorFault::NoEcho("VE", 1));
  EXPECT_EQ(t->Ask("VE"), "1\r\n");
  EXPECT_EQ(t->Ask("VE"), "VE1\r\n") << "a fault with a count runs out";

  emulator_->AddFault(MountEmulatorFault::NoCrLf("1TS", 1));
  // With no CR LF to end the read, ReadLine waits out the full 200 ms and then returns what it
  // has.
  EXPECT_EQ(t->Ask("1TS", 200), "1TS0");
  EXPECT_EQ(t->Ask("1TS"), "1TS0\r\n");

  // The text is matched as a prefix, so "2T" catches 2TP. A silenced command counts as not heard
  // in the trace.
  emulator_->AddFault(MountEmulatorFault::Silence("2T", 1));
  EXPECT_EQ(t->Ask("2TP", 200), "");
  EXPECT_FALSE(emulator_->Trace().back().heard);
  EXPECT_EQ(t->Ask("2TP"), "2TP0\r\n");
}

TEST_F(MountEmulatorTest, LateReplyHoldsBackTheRepliesAfterIt) {
  auto t = Open();
  emulator_->AddFault(MountEmulatorFault::LateReply(300, "1TP", 1));
  // Taken before sending, so the 300 ms delay lies wholly inside the measured time.
  const auto start = Steady::now();
  t->Send("1TP");
  t->Send("VE");
  std::string got = t->ReadLine(1000);
  EXPECT_GE(Steady::now() - start, milliseconds(300));
  // The two replies are 6 + 5 = 11 bytes. They may arrive in one read or two, and a second
  // ReadLine after both had come would only wait out its second.
  if (got.size() < 11) got += t->ReadLine(1000);
  EXPECT_EQ(got, "1TP0\r\nVE1\r\n") << "in order, after the late one";
}

TEST_F(MountEmulatorTest, ErrorCodeFaultRefusesTheCommand) {
  auto t = Open();
  t->Send("MR");
  // The fault replaces the command's effect: TE gives 37 and channel 1 stays selected. Its count
  // of 1 lets the second CC3 through.
  emulator_->AddFault(MountEmulatorFault::ErrorCode(37, "CC", 1));
  t->Send("CC3");
  EXPECT_EQ(t->Ask("TE"), "TE37\r\n");
  EXPECT_EQ(emulator_->SelectedChannel(), 1);
  t->Send("CC3");
  EXPECT_EQ(t->Ask("TE"), "TE0\r\n");
  EXPECT_EQ(emulator_->SelectedChannel(), 3);
}

TEST_F(MountEmulatorTest, StuckStatusAndHeldLimitsPerChannel) {
  auto t = Open();
  t->Send("MR");
  // Neither fault has a count, so both last until ClearFaults. The final 2 is the channel, so they
  // show only while channel 2 is selected, and the "2TS" prefix leaves axis 1 alone.
  emulator_->AddFault(MountEmulatorFault::StuckStatus(1, "2TS", 2));
  emulator_->AddFault(MountEmulatorFault::LimitsHeld(1, 2));
  EXPECT_EQ(t->Ask("2TS"), "2TS0\r\n") << "channel 1 is not stuck";
  EXPECT_EQ(t->Ask("PH"), "PH0\r\n");
  t->Send("CC2");
  EXPECT_EQ(t->Ask("2TS"), "2TS1\r\n");
  EXPECT_EQ(t->Ask("1TS"), "1TS0\r\n");
  EXPECT_EQ(t->Ask("PH"), "PH1\r\n");
  EXPECT_EQ(t->Ask("2TS"), "2TS1\r\n") << "stays stuck until cleared";
  emulator_->ClearFaults();
  EXPECT_EQ(t->Ask("2TS"), "2TS0\r\n");
  EXPECT_EQ(t->Ask("PH"), "PH0\r\n");
}

TEST_F(MountEmulatorTest, HangUpEndsTheClientsIo) {
  auto t = Open();
  // Shows that the line worked before the hang-up, so the failures below come from it.
  EXPECT_EQ(t->Ask("VE"), "VE1\r\n");
  emulator_->HangUp();
  EXPECT_TRUE(emulator_->IsHungUp());
  const std::string framed = "VE\r\n";
  // Cleared so that the EIO checked below can only come from this write.
  errno = 0;
  EXPECT_LT(::write(t->fd(), framed.data(), framed.size()), 0);
  EXPECT_EQ(errno, EIO);
  // Returns without waiting out the 500 ms, because poll reports the hang-up at once.
  EXPECT_EQ(t->ReadLine(500), "");
  EXPECT_EQ(t->last_read(), 0) << "end of file on a hung-up terminal";
}

TEST_F(MountEmulatorTest, MotionFollowsTheGivenClock) {
  emulator_->Stop();
  bench::MountEmulatorOptions options;
  // At 100 steps/s the 10 steps need 100 ms of the given clock.
  options.controller.step_rate = 100.0;
  options.clock = &motion_clock_;
  emulator_ = std::make_shared<MountEmulator>(options);
  ASSERT_TRUE(emulator_->Start());
  auto t = Open();
  t->Send("MR");
  t->Send("1PR10");
  EXPECT_EQ(t->Ask("1TS"), "1TS1\r\n");
  // Longer in real time than the whole move, so motion tied to real time would have ended by now.
  std::this_thread::sleep_for(milliseconds(150));
  EXPECT_EQ(t->Ask("1TS"), "1TS1\r\n") << "the motion clock did not move";
  motion_clock_.AdvanceMs(50);
  // Half the move: 50 ms at 100 steps/s is 5 steps.
  EXPECT_EQ(emulator_->Counter(1, 1), 5);
  motion_clock_.AdvanceMs(50);
  EXPECT_EQ(t->Ask("1TS"), "1TS0\r\n");
  EXPECT_EQ(emulator_->Counter(1, 1), 10);
}

TEST_F(MountEmulatorTest, StopIsImmediateAndIdempotent) {
  auto t = Open();
  const auto start = Steady::now();
  // Stopped while a client still has the terminal open; the limit covers both calls, and the
  // second must do no harm.
  emulator_->Stop();
  emulator_->Stop();
  EXPECT_LT(Steady::now() - start, milliseconds(500));
}

}  // namespace
