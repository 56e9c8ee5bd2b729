// Stopping and restarting runs under a watchdog: a stop ends the cycle pause
// and the profile wait at once, a restart never waits on the GUI thread for
// the previous run, and two runs never drive the mount at the same time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>

#include "alignment_fixture.h"

namespace control_test {
namespace {

using namespace std::chrono_literals;

class RestartFixture : public AlignmentFixture {
 protected:
  int Inits() {
    const auto log = world.mount.CallLog();
    return static_cast<int>(std::count(log.begin(), log.end(), "init Nx"));
  }
};

// The stop is raised on the alignment thread at the start of a wait: a wait
// that did not watch the run's stop would let the simulated clock run to its
// deadline, so the world's time tells whether the wait ended at once.
TEST_F(RestartFixture, StopEndsTheCyclePauseAtOnce) {
  settings.SetCameraHz(1);  // a 1 s cycle pause, the first wait of a run
  std::atomic<double> stopped_at{-1.0};
  world.SetBeforeWait([&](double ms) {
    if (ms != 1000.0 || stopped_at.load() >= 0) return;
    stopped_at = world.Now();
    loop->Stop();
  });
  Watchdog dog(10s, "stopping a run in its cycle pause");
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitUntil([&] { return stopped_at.load() >= 0 && !loop->IsAutoAligning(); }));
  loop->WaitForThreads();
  EXPECT_EQ(world.Now(), stopped_at.load());
  EXPECT_EQ(ReportCount(), 0u);
}

TEST_F(RestartFixture, StopEndsTheProfileWaitAtOnce) {
  settings.SetCameraHz(1000);  // a 1 ms pause, then the polls of the profile wait
  world.near_field.SetFramesFlowing(false);
  world.far_field.SetFramesFlowing(false);
  std::atomic<int> waits{0};
  std::atomic<double> stopped_at{-1.0};
  world.SetBeforeWait([&](double) {
    if (waits.fetch_add(1) != 3) return;  // the pause, then two polls, then this one
    stopped_at = world.Now();
    loop->Stop();
  });
  Watchdog dog(10s, "stopping a run in its profile wait");
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitUntil([&] { return stopped_at.load() >= 0 && !loop->IsAutoAligning(); }));
  loop->WaitForThreads();
  EXPECT_DOUBLE_EQ(stopped_at.load(), 3.0);  // 1 ms pause and two 1 ms polls
  EXPECT_EQ(world.Now(), stopped_at.load());
  EXPECT_EQ(waits.load(), 4);
}

TEST_F(RestartFixture, RestartRightAfterStopNeitherBlocksNorLosesTheNewRun) {
  Watchdog dog(15s, "restart after stop");
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitUntil([&] { return Inits() == 1 && ReportCount() >= 2; }));  // cycling
  loop->Stop();
  ASSERT_TRUE(StartRun());  // the old thread may still be leaving
  EXPECT_TRUE(loop->IsAutoAligning());
  // The new run really runs: its own set-up, and it is not stopped by the
  // request that ended the old one.
  ASSERT_TRUE(WaitUntil([&] { return Inits() == 2; }));
  const size_t before = ReportCount();
  ASSERT_TRUE(WaitUntil([&] { return ReportCount() >= before + 3; }));  // cycles of the new run
  EXPECT_TRUE(loop->IsAutoAligning());
  EXPECT_TRUE(world.far_field.HasBeamNotFoundHandler());
  StopRun();
  EXPECT_EQ(aligning_signals, (std::vector<bool>{true, false, true, false}));
}

TEST_F(RestartFixture, ManyQuickRestartsEndCleanly) {
  Watchdog dog(20s, "many restarts");
  for (int i = 0; i < 25; ++i) {
    const int inits = Inits();
    ASSERT_TRUE(StartRun()) << i;
    // Every third run gets as far as its set-up; the others stop at once.
    if (i % 3 == 0) {
      ASSERT_TRUE(WaitUntil([&] { return Inits() > inits; })) << i;
    }
    loop->Stop();
  }
  loop->WaitForThreads();
  EXPECT_FALSE(loop->IsAutoAligning());
  EXPECT_FALSE(world.near_field.HasBeamNotFoundHandler());
}

TEST_F(RestartFixture, RestartDuringAMoveWaitsOnTheAlignmentThreadNotTheCaller) {
  // The first SteppingAll blocks until released: a start that waited for the
  // old thread on the caller's thread would never return.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> in_move{false};
  std::atomic<bool> first{true};
  world.mount.SetBeforeStepping([&] {
    if (first.exchange(false)) {
      in_move = true;
      released.wait();
    }
  });
  Watchdog dog(15s, "restart during a move");
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitUntil([&] { return in_move.load(); }));
  loop->Stop();
  ASSERT_TRUE(StartRun());
  std::this_thread::sleep_for(20ms);
  // The new run has not touched the mount while the old move runs.
  EXPECT_EQ(Inits(), 1);
  release.set_value();
  ASSERT_TRUE(WaitUntil([&] { return Inits() == 2; }));
  const auto log = world.mount.CallLog();
  const auto first_move = std::find(log.begin(), log.end(), "stepping");
  const auto second_init = std::find(std::find(log.begin(), log.end(), "init Nx") + 1, log.end(), "init Nx");
  EXPECT_LT(first_move - log.begin(), second_init - log.begin());
  StopRun();
}

TEST_F(RestartFixture, DestructorStopsAndWaits) {
  Watchdog dog(10s, "destroying a running loop");
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitUntil([&] { return Inits() == 1; }));
  loop.reset();
  EXPECT_FALSE(world.near_field.HasBeamNotFoundHandler());
}

}  // namespace
}  // namespace control_test
