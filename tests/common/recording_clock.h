#pragma once
// A SimulatedClock that keeps the length of every wait made through it and
// runs a hook after each one, so a test sees which pauses the code under test
// made and can act during a chosen one (a device plugged back during the
// third reconnection attempt). Time is the SimulatedClock's: a wait passes at
// once and moves the clock to its deadline.
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "clock.h"

namespace app_test {

class RecordingClock final : public Clock {
 public:
  explicit RecordingClock(int64_t wall_origin_ms = SimulatedClock::kDefaultWallOriginMs);

  int64_t WallMs() const override { return clock_.WallMs(); }
  int64_t SteadyNs() const override { return clock_.SteadyNs(); }
  // Records the wait's length, waits on the SimulatedClock, then runs the
  // hook (if set) with the number of the wait (from 1), with the caller's
  // `lock` held and no lock of this clock.
  bool WaitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, int64_t deadline_ns,
                 const std::function<bool()> &wake) override;

  // The simulated time underneath (to advance it by hand).
  SimulatedClock &Simulated() { return clock_; }
  // The length of every wait so far, in whole milliseconds. Any thread.
  std::vector<int> Sleeps() const;
  // Any thread; the hook runs on the waiting thread.
  void SetOnSleep(std::function<void(int)> hook);

 private:
  SimulatedClock clock_;
  mutable std::mutex mutex_;
  std::vector<int> sleeps_;
  std::function<void(int)> on_sleep_;
};

}  // namespace app_test
