// The emulator's controller state machine, driven directly with chosen time
// points; expected counters come from the closed form steps = rate x time.
#include "mount_emulator_core.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using bench::MountEmulatorCore;
using bench::MountEmulatorSettings;
using Steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

// No test sleeps: t0_ is read once and each command carries its own offset from it, so counters
// come out exact. A new core per test starts in local mode with channel 1 selected, counters at
// zero and no error.
class MountEmulatorCoreTest : public ::testing::Test {
 protected:
  MountEmulatorCoreTest() : t0_(Steady::now()), core_(Settings(), t0_) {}
  static MountEmulatorSettings Settings() {
    MountEmulatorSettings s;
    s.step_rate = 1000.0;  // one step per ms
    s.version = 7;
    return s;
  }
  Steady::time_point At(int ms) const { return t0_ + milliseconds(ms); }
  // Sends a command that has no reply and returns its "TE" code.
  int Command(const std::string &text, int at_ms = 0) {
    // A refused command is silent too, so its error shows only through TE. Reading TE clears the
    // code, so nothing leaks into the next call, and using the same time point means no motion
    // passes in between.
    EXPECT_FALSE(core_.Handle(text, At(at_ms)).has_value()) << text;
    return static_cast<int>(core_.Handle("TE", At(at_ms))->value);
  }
  int64_t Query(const std::string &text, int at_ms = 0) {
    const auto r = core_.Handle(text, At(at_ms));
    EXPECT_TRUE(r.has_value()) << text;
    // Avoids dereferencing an empty optional; no test expects -999, so the caller's comparison
    // fails as well.
    if (!r) return -999;
    EXPECT_EQ(r->echo, text);
    return r->value;
  }

  // Must stay above core_: members are constructed in declaration order and core_ takes t0_ as its
  // start time.
  Steady::time_point t0_;
  MountEmulatorCore core_;
};

TEST_F(MountEmulatorCoreTest, QueriesEchoAndOnlyQueriesAnswer) {
  EXPECT_EQ(Query("VE"), 7);
  EXPECT_EQ(Query("TE"), 0);
  EXPECT_EQ(Query("1TS"), 0);
  EXPECT_EQ(Query("2TP"), 0);
  EXPECT_EQ(Query("PH"), 0);
  // All arrive at the same instant, so 1PR5 comes while the move of 1PA5 is still running; the
  // refusal gives no reply either.
  for (const char *silent : {"MR", "CC1", "1PA5", "1PR5", "1PR-5", "1SU10", "1ST", "1ZP", "1JA0"})
    EXPECT_FALSE(core_.Handle(silent, At(0)).has_value()) << silent;
}

TEST_F(MountEmulatorCoreTest, MotionNeedsRemoteMode) {
  // The refused CC2 must leave channel 1 selected; after MR the same text succeeds.
  EXPECT_EQ(Command("CC2"), bench::kMountErrorNotRemote);
  EXPECT_EQ(core_.SelectedChannel(), 1);
  EXPECT_EQ(Command("MR"), 0);
  EXPECT_TRUE(core_.RemoteMode());
  EXPECT_EQ(Command("CC2"), 0);
  EXPECT_EQ(core_.SelectedChannel(), 2);
}

TEST_F(MountEmulatorCoreTest, MalformedCommandsAreRefusedWithoutEffect) {
  // Remote mode first, so that the codes below come from the text itself and not from local mode.
  ASSERT_EQ(Command("MR"), 0);
  struct Case {
    const char *text;
    int error;
  };
  // Text that is no usable number is a bad parameter, including one too large to hold; a
  // well-formed number outside its limits (channels 1 to 4, amplitude up to 50) is out of range.
  // Only axes 1 and 2 exist.
  const std::vector<Case> cases = {
      {"1PR--5", bench::kMountErrorBadParameter},
      {"1PR", bench::kMountErrorBadParameter},
      {"1PR5x", bench::kMountErrorBadParameter},
      {"1PR 5", bench::kMountErrorBadParameter},
      {"1PR99999999999", bench::kMountErrorBadParameter},
      {"1STX", bench::kMountErrorBadParameter},
      {"CC5", bench::kMountErrorOutOfRange},
      {"CC0", bench::kMountErrorOutOfRange},
      {"CCx", bench::kMountErrorBadParameter},
      {"3PR5", bench::kMountErrorBadAxis},
      {"0ST", bench::kMountErrorBadAxis},
      {"1XX", bench::kMountErrorUnknownCommand},
      {"HELLO", bench::kMountErrorUnknownCommand},
      {"1SU0", bench::kMountErrorOutOfRange},
      {"1SU51", bench::kMountErrorOutOfRange},
      {"1JA5", bench::kMountErrorOutOfRange},
  };
  for (const Case &c : cases) EXPECT_EQ(Command(c.text), c.error) << c.text;
  // No refused move or jog may have started, not even in part.
  EXPECT_EQ(Query("1TP"), 0);
  EXPECT_EQ(Query("1TS"), 0);
  EXPECT_EQ(core_.SelectedChannel(), 1);
  // A query of an axis that does not exist gets no reply and sets the error.
  EXPECT_FALSE(core_.Handle("0TS", At(0)).has_value());
  EXPECT_EQ(Query("TE"), bench::kMountErrorBadAxis);
  EXPECT_EQ(Query("TE"), 0) << "reading the error clears it";
}

TEST_F(MountEmulatorCoreTest, RelativeMoveTakesTimeInProportionToItsSteps) {
  ASSERT_EQ(Command("MR"), 0);
  // At 1000 steps/s the move ends at 100 ms. The 1PR5 refused at 50 ms must neither extend nor
  // replace it, so the counter still ends at 100.
  ASSERT_EQ(Command("1PR100", 0), 0);
  EXPECT_EQ(Query("1TS", 40), 1);
  EXPECT_EQ(Query("1TP", 40), 40);
  EXPECT_EQ(Command("1PR5", 50), bench::kMountErrorMotionInProgress);
  EXPECT_EQ(Query("1TS", 100), 0);
  EXPECT_EQ(Query("1TP", 100), 100);
  ASSERT_EQ(Command("1PR-30", 200), 0);
  // 15 ms into the backward move: 100 - 15 = 85.
  EXPECT_EQ(Query("1TP", 215), 85);
  EXPECT_EQ(Query("1TP", 300), 70);
  // Absolute: from 70 to -20 is 90 steps.
  ASSERT_EQ(Command("1PA-20", 300), 0);
  // The move ends at 300 + 90 = 390 ms; status is still 1 a millisecond earlier and 0 exactly at
  // the end.
  EXPECT_EQ(Query("1TS", 389), 1);
  EXPECT_EQ(Query("1TS", 390), 0);
  EXPECT_EQ(Query("1TP", 390), -20);
  EXPECT_EQ(Query("2TP", 390), 0) << "the other axis did not move";
}

TEST_F(MountEmulatorCoreTest, OnlyTheSelectedChannelMoves) {
  ASSERT_EQ(Command("MR"), 0);
  ASSERT_EQ(Command("CC3"), 0);
  ASSERT_EQ(Command("2PR10"), 0);
  // Counter reads any channel without changing the selection, whereas TP answers for the selected
  // one. The 10 steps ended long before 100 ms.
  EXPECT_EQ(core_.Counter(3, 2, At(100)), 10);
  for (int ch = 1; ch <= 4; ++ch) {
    for (int ax = 1; ax <= 2; ++ax) {
      if (ch == 3 && ax == 2) continue;
      EXPECT_EQ(core_.Counter(ch, ax, At(100)), 0) << ch << ax;
    }
  }
}

TEST_F(MountEmulatorCoreTest, JogRunsAtItsSpeedUntilStoppedOrAtTheEnd) {
  ASSERT_EQ(Command("MR"), 0);
  ASSERT_EQ(Command("1JA3"), 0);  // speed number 3: 1700 steps/s
  // Status 2 means jogging, where a counted move gives 1. After 0.5 s the counter is 1700 x 0.5 =
  // 850.
  EXPECT_EQ(Query("1TS", 500), 2);
  EXPECT_EQ(Query("1TP", 500), 850);
  ASSERT_EQ(Command("1ST", 1000), 0);
  EXPECT_EQ(Query("1TS", 2000), 0);
  EXPECT_EQ(Query("1TP", 2000), 1700);
  ASSERT_EQ(Command("1JA-1", 2000), 0);  // 5 steps/s backwards
  // Two seconds at 5 steps/s take 10 off 1700. This jog is not stopped, so axis 1 keeps running
  // while axis 2 is tested.
  EXPECT_EQ(Query("1TP", 4000), 1690);

  // Into a limit: travel ends at 2000.
  core_.SetTravel(1, 2, -100, 2000, At(4000));
  ASSERT_EQ(Command("2JA3", 4000), 0);
  // After 1 s axis 2 is at 1700, short of 2000; it gets there after about 1.18 s.
  EXPECT_EQ(Query("PH", 5000), 0);
  EXPECT_EQ(Query("2TS", 6000), 0) << "stopped at the end of its travel";
  EXPECT_EQ(Query("2TP", 6000), 2000);
  EXPECT_EQ(Query("PH", 6000), 2);
  // Accepted without an error although the axis has no room left; the counter just stays at 2000.
  ASSERT_EQ(Command("2PR50", 6000), 0);
  EXPECT_EQ(Query("2TP", 7000), 2000) << "a move cannot pass the end";
  ASSERT_EQ(Command("2PR-10", 7000), 0);
  EXPECT_EQ(Query("PH", 7100), 0) << "off the switch again";
}

TEST_F(MountEmulatorCoreTest, LimitBitsPerAxisOfTheSelectedChannel) {
  ASSERT_EQ(Command("MR"), 0);
  core_.SetTravel(2, 1, 0, 100, At(0));  // counter 0 sits on the lower switch
  EXPECT_EQ(Query("PH"), 0) << "channel 1 selected";
  ASSERT_EQ(Command("CC2"), 0);
  EXPECT_EQ(Query("PH"), 1);
  // PH adds 1 for axis 1 and 2 for axis 2, whichever end is reached: here axis 1 is at its lower
  // end and axis 2 at its upper, giving 3.
  core_.SetTravel(2, 2, -5, 0, At(0));
  EXPECT_EQ(Query("PH"), 3);
}

TEST_F(MountEmulatorCoreTest, AmplitudeAndZeroPosition) {
  ASSERT_EQ(Command("MR"), 0);
  ASSERT_EQ(Command("1SU50"), 0);
  // The sign picks the direction whose amplitude is set, so -40 leaves the forward 50 alone.
  ASSERT_EQ(Command("1SU-40"), 0);
  EXPECT_EQ(core_.Amplitude(1, 1, true), 50);
  EXPECT_EQ(core_.Amplitude(1, 1, false), 40);
  ASSERT_EQ(Command("1PR20"), 0);
  // The 20 steps take 20 ms, so zeroing is refused at 5 ms and accepted at 50 ms.
  EXPECT_EQ(Command("1ZP", 5), bench::kMountErrorMotionInProgress);
  ASSERT_EQ(Command("1ZP", 50), 0);
  EXPECT_EQ(Query("1TP", 50), 0);
}

}  // namespace
