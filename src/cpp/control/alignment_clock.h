#pragma once
// The time seam of the alignment loop: wall-clock times for the run's row,
// a monotonic clock for the cycle timers, and the interruptible waits (the
// cycle pause and the 1 ms polls of the profile wait). Tests drive the loop
// with a simulated clock so no test sleeps for seconds.
#include <cstdint>

#include "run_stop_request.h"

class AlignmentClock {
 public:
  virtual ~AlignmentClock() = default;
  // Milliseconds since the epoch. Any thread.
  virtual int64_t WallMs() const = 0;
  // Monotonic milliseconds (fractional). Any thread.
  virtual double SteadyMs() const = 0;
  // Waits `ms` or until `stop` is raised; returns true when it was raised.
  // Called on the alignment thread.
  virtual bool WaitFor(RunStopRequest &stop, double ms) = 0;
};

// The real clock: system time, steady_clock, and waits on the request's
// condition variable.
class SteadyAlignmentClock : public AlignmentClock {
 public:
  int64_t WallMs() const override;
  double SteadyMs() const override;
  bool WaitFor(RunStopRequest &stop, double ms) override;
};
