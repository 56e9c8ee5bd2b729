#include "clock.h"

#include <chrono>

void StopSignal::Raise() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    raised_ = true;
  }
  cv_.notify_all();
}

void StopSignal::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  raised_ = false;
}

bool StopSignal::IsRaised() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return raised_;
}

bool Clock::SleepFor(StopSignal &stop, double ms) {
  std::unique_lock<std::mutex> lock(stop.mutex_);
  if (!(ms > 0)) return stop.raised_;
  const int64_t deadline = SteadyNs() + static_cast<int64_t>(ms * 1e6);
  return WaitUntil(lock, stop.cv_, deadline, [&stop] { return stop.raised_; });
}

void Clock::SleepFor(double ms) {
  StopSignal never;
  SleepFor(never, ms);
}

int64_t SteadyClock::WallMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int64_t SteadyClock::SteadyNs() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool SteadyClock::WaitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv,
                            int64_t deadline_ns, const std::function<bool()> &wake) {
  const auto deadline = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline_ns));
  return cv.wait_until(lock, deadline, wake);
}

Clock &RealClock() {
  static SteadyClock clock;
  return clock;
}

SimulatedClock::SimulatedClock(int64_t wall_origin_ms) : wall_origin_ms_(wall_origin_ms) {}

int64_t SimulatedClock::WallMs() const { return wall_origin_ms_ + now_ns_.load() / 1000000; }

bool SimulatedClock::WaitUntil(std::unique_lock<std::mutex> &, std::condition_variable &, int64_t deadline_ns,
                               const std::function<bool()> &wake) {
  if (wake()) return true;
  __MoveTo(deadline_ns);
  return wake();
}

void SimulatedClock::Advance(int64_t ns) {
  if (ns > 0) now_ns_.fetch_add(ns);
}

void SimulatedClock::__MoveTo(int64_t ns) {
  int64_t now = now_ns_.load();
  while (now < ns && !now_ns_.compare_exchange_weak(now, ns)) {
  }
}
