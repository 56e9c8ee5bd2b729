// The one clock: simulated time moves only by waits and Advance, never back;
// a stop cuts the real clock's waits short.
#include "clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(SimulatedClock, WaitsJumpToTheirDeadlineAndTimeNeverGoesBack) {
  SimulatedClock clock(1000);
  EXPECT_EQ(clock.SteadyNs(), 0);
  EXPECT_EQ(clock.WallMs(), 1000);
  StopSignal stop;
  EXPECT_FALSE(clock.SleepFor(stop, 250.0));
  EXPECT_EQ(clock.SteadyNs(), 250000000);
  EXPECT_EQ(clock.WallMs(), 1250);
  // A deadline already passed leaves the time where it is.
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock<std::mutex> lock(m);
  EXPECT_FALSE(clock.WaitUntil(lock, cv, 100000000, [] { return false; }));
  EXPECT_EQ(clock.SteadyNs(), 250000000);
  clock.AdvanceMs(1.5);
  EXPECT_DOUBLE_EQ(clock.SteadyMs(), 251.5);
  // A wait whose condition already holds takes no time.
  EXPECT_TRUE(clock.WaitUntil(lock, cv, 999000000000, [] { return true; }));
  EXPECT_EQ(clock.SteadyNs(), 251500000);
  stop.Raise();
  EXPECT_TRUE(clock.SleepFor(stop, 1e9));
  EXPECT_EQ(clock.SteadyNs(), 251500000);
}

TEST(SteadyClock, StopCutsAWaitShortAndClears) {
  Clock &clock = RealClock();
  StopSignal stop;
  EXPECT_FALSE(clock.SleepFor(stop, 1.0));
  EXPECT_FALSE(clock.SleepFor(stop, 0.0));
  std::thread raiser([&stop] { stop.Raise(); });
  // Ends when the stop is raised, not after an hour.
  EXPECT_TRUE(clock.SleepFor(stop, 3600e3));
  raiser.join();
  EXPECT_TRUE(stop.IsRaised());
  stop.Clear();
  EXPECT_FALSE(stop.IsRaised());
  const int64_t a = clock.SteadyNs();
  EXPECT_GE(clock.SteadyNs(), a);
  EXPECT_GT(clock.WallMs(), 0);
}

}  // namespace
