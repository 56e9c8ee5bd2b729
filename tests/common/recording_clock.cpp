/*
 * Wraps a SimulatedClock and notes each wait before passing it on. WaitUntil stores the length and
 * copies the hook under the clock's own mutex, releases it, waits, and then calls the copy.
 */
#include "recording_clock.h"

#include <cmath>
#include <utility>

namespace app_test {

RecordingClock::RecordingClock(int64_t wall_origin_ms) : clock_(wall_origin_ms) {}

bool RecordingClock::WaitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv,
                               int64_t deadline_ns, const std::function<bool()> &wake) {
  // Rounded to the nearest millisecond: 100.4 ms ahead is stored as 100, and a deadline already
  // past as zero or less.
  const int ms = static_cast<int>(std::lround(static_cast<double>(deadline_ns - clock_.SteadyNs()) / 1e6));
  std::function<void(int)> hook;
  int n = 0;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    sleeps_.push_back(ms);
    n = static_cast<int>(sleeps_.size());
    // Calling a copy after the mutex is released lets the hook itself use Sleeps or SetOnSleep
    // without a deadlock.
    hook = on_sleep_;
  }
  const bool woken = clock_.WaitUntil(lock, cv, deadline_ns, wake);
  if (hook) hook(n);
  return woken;
}

std::vector<int> RecordingClock::Sleeps() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return sleeps_;
}

void RecordingClock::SetOnSleep(std::function<void(int)> hook) {
  std::lock_guard<std::mutex> guard(mutex_);
  on_sleep_ = std::move(hook);
}

}  // namespace app_test
