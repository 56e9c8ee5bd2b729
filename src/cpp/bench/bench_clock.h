#pragma once
// Time of the simulated bench. Frames, PTP status and beam drift follow this
// clock, so tests run in simulated time: nothing sleeps on the wall clock.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace bench {

class BenchClock {
 public:
  virtual ~BenchClock() = default;
  // Nanoseconds since the clock's start. Any thread.
  virtual int64_t NowNs() const = 0;
  // Waits (lock held by the caller, released while waiting) until the clock
  // reaches deadline_ns or wake() holds; others notify cv when wake() may
  // have changed. Returns wake().
  virtual bool WaitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, int64_t deadline_ns,
                         const std::function<bool()> &wake) = 0;
};

// Wall-clock pacing for the application (steady clock).
class SteadyBenchClock : public BenchClock {
 public:
  SteadyBenchClock();
  int64_t NowNs() const override;
  bool WaitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, int64_t deadline_ns,
                 const std::function<bool()> &wake) override;

 private:
  int64_t start_ns_;
};

// Simulated time for tests and benchmarks: a wait that nothing ends moves the
// clock to its deadline at once, so frames come as fast as they are taken,
// each stamped at the set frame rate. Advance() moves time by hand.
class SimulatedBenchClock : public BenchClock {
 public:
  int64_t NowNs() const override { return now_ns_.load(); }
  bool WaitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, int64_t deadline_ns,
                 const std::function<bool()> &wake) override;
  void Advance(int64_t ns);

 private:
  std::atomic<int64_t> now_ns_{0};
};

}  // namespace bench
