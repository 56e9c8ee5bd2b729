/*
 * Supplies real and simulated time behind one waiting interface. Both clocks return the final
 * wake() result, so false means the deadline passed first.
 */
#include "bench_clock.h"

#include <chrono>

namespace bench {
namespace {
int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

SteadyBenchClock::SteadyBenchClock() : start_ns_(SteadyNs()) {}

int64_t SteadyBenchClock::NowNs() const { return SteadyNs() - start_ns_; }

bool SteadyBenchClock::WaitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv,
                                 int64_t deadline_ns, const std::function<bool()> &wake) {
  const auto deadline =
      std::chrono::steady_clock::time_point(std::chrono::nanoseconds(start_ns_ + deadline_ns));
  return cv.wait_until(lock, deadline, wake);
}

bool SimulatedBenchClock::WaitUntil(std::unique_lock<std::mutex> &, std::condition_variable &,
                                    int64_t deadline_ns, const std::function<bool()> &wake) {
  if (wake()) return true;
  int64_t now = now_ns_.load();
  // A failed exchange reloads now, so the loop ends once another thread has moved time to or past
  // the deadline. Time therefore never runs backwards here.
  while (now < deadline_ns && !now_ns_.compare_exchange_weak(now, deadline_ns)) {
  }
  return wake();
}

void SimulatedBenchClock::Advance(int64_t ns) { now_ns_.fetch_add(ns); }

}  // namespace bench
