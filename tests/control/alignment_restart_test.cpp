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

// Real waits stretched a thousandfold: the cycle pause becomes minutes and
// each 1 ms poll a second, so only the stop request can end them in time.
class StretchedClock : public SteadyAlignmentClock {
 public:
  bool WaitFor(RunStopRequest &stop, double ms) override {
    waits_.fetch_add(1);
    return SteadyAlignmentClock::WaitFor(stop, ms * 1000.0);
  }
  int Waits() const { return waits_.load(); }

 private:
  std::atomic<int> waits_{0};
};

class RestartFixture : public AlignmentFixture {
 protected:
  void UseClock(AlignmentClock &clock) { MakeLoop(&clock); }
  // Members, so they outlive the loop's threads until TearDown has stopped them.
  StretchedClock stretched_;
  SteadyAlignmentClock steady_;

  int Inits() {
    const auto log = world.mount.CallLog();
    return static_cast<int>(std::count(log.begin(), log.end(), "init Nx"));
  }
};

TEST_F(RestartFixture, StopEndsTheCyclePauseAtOnce) {
  UseClock(stretched_);
  Watchdog dog(10s, "stopping a run in its cycle pause");
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitUntil([&] { return stretched_.Waits() >= 1; }));  // in the 100 s pause
  StopRun();
  EXPECT_FALSE(loop->IsAutoAligning());
}

TEST_F(RestartFixture, StopEndsTheProfileWaitAtOnce) {
  UseClock(stretched_);
  settings.SetCameraHz(1000);  // a 1 ms pause (1 s stretched), then the wait
  Watchdog dog(20s, "stopping a run in its profile wait");
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitUntil([&] { return stretched_.Waits() >= 2; }, 15000ms));  // pause done, polling
  StopRun();
}

TEST_F(RestartFixture, RestartRightAfterStopNeitherBlocksNorLosesTheNewRun) {
  UseClock(steady_);
  Watchdog dog(15s, "restart after stop");
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitUntil([&] { return Inits() == 1; }));
  std::this_thread::sleep_for(150ms);  // past the pause, polling for profiles that never come
  loop->Stop();
  ASSERT_TRUE(StartRun());  // the old thread may still be leaving
  EXPECT_TRUE(loop->IsAutoAligning());
  // The new run really runs: its own set-up, and it is not stopped by the
  // request that ended the old one.
  ASSERT_TRUE(WaitUntil([&] { return Inits() == 2; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(loop->IsAutoAligning());
  EXPECT_TRUE(world.far_field.HasBeamNotFoundHandler());
  StopRun();
  EXPECT_EQ(aligning_signals, (std::vector<bool>{true, false, true, false}));
}

TEST_F(RestartFixture, ManyQuickRestartsEndCleanly) {
  UseClock(steady_);
  Watchdog dog(20s, "many restarts");
  for (int i = 0; i < 25; ++i) {
    ASSERT_TRUE(StartRun()) << i;
    if (i % 3 == 0) std::this_thread::sleep_for(2ms);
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
  UseClock(steady_);
  Watchdog dog(10s, "destroying a running loop");
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitUntil([&] { return Inits() == 1; }));
  loop.reset();
  EXPECT_FALSE(world.near_field.HasBeamNotFoundHandler());
}

}  // namespace
}  // namespace control_test
