#pragma once
// Watches a device's control channel: a probe (for GigE Vision a register
// read, which also serves the camera as its heartbeat) every period; the
// device counts as gone once it has not answered for the whole time-out, and
// stays gone. A probe of a device that is gone may block in its own retries:
// the time since the last answer is what counts, so the loss is seen within
// the time-out whatever the probe's waits.
//
// Threads: the watch's own thread runs the probe; Lost() from any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "clock.h"

namespace zandel_sdk {

class ControlWatch {
 public:
  // probe returns true when the device answered. Starts the thread; the
  // device counts as answering at construction.
  ControlWatch(std::function<bool()> probe, double period_ms, double timeout_ms, Clock &clock = RealClock());
  // Stops the thread; waits for a probe in progress to return.
  ~ControlWatch();
  ControlWatch(const ControlWatch &) = delete;
  ControlWatch &operator=(const ControlWatch &) = delete;

  // True once the device has not answered for the time-out. Any thread.
  bool Lost() const;
  double TimeoutMs() const { return timeout_ms_; }

 private:
  void __Run();

  const std::function<bool()> probe_;
  const double period_ms_;
  const double timeout_ms_;
  Clock &clock_;
  StopSignal stop_;
  std::atomic<int64_t> last_answer_ns_;
  mutable std::atomic<bool> lost_{false};
  std::thread thread_;  // last: started once everything above is set
};

}  // namespace zandel_sdk
