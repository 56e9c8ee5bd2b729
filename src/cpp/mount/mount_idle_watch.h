#pragma once
// A check that runs every period on a thread of its own: the mount
// controller's look at an idle link, so a port that hangs up while nothing is
// sent is noticed without waiting for the next call.
//
// Threads: constructed and destroyed on the owner's thread; `check` runs on
// the watch's thread. The destructor (or Stop) ends the wait at once and
// joins; after it `check` runs no more.
#include <functional>
#include <thread>

#include "clock.h"

class MountIdleWatch {
 public:
  MountIdleWatch(double period_ms, std::function<void()> check, Clock &clock = RealClock());
  ~MountIdleWatch();
  MountIdleWatch(const MountIdleWatch &) = delete;
  MountIdleWatch &operator=(const MountIdleWatch &) = delete;

  // Idempotent; not from within `check`.
  void Stop();

 private:
  StopSignal stop_;
  std::thread thread_;
};
