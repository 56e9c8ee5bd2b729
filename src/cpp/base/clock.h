#pragma once
// The one seam for time. Everything that tells time or waits takes a Clock:
// the application the SteadyClock, tests and benchmarks a SimulatedClock, so
// no test sleeps on the wall clock and a simulation runs at full speed.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// A stop that cuts a clock's waits short. Raising it wakes every wait made
// through it at once. Any thread raises, clears or tests it.
class StopSignal {
 public:
  void Raise();
  void Clear();
  bool IsRaised() const;

 private:
  friend class Clock;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool raised_ = false;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the epoch (system time). Any thread.
  virtual int64_t WallMs() const = 0;
  // Monotonic nanoseconds from an origin of the clock's own. Any thread.
  virtual int64_t SteadyNs() const = 0;
  double SteadyMs() const { return static_cast<double>(SteadyNs()) / 1e6; }

  // Waits, with `lock` held by the caller and released while waiting, until
  // SteadyNs() reaches deadline_ns or wake() holds; whoever changes what
  // wake() reads notifies cv. Returns wake(). Any thread.
  virtual bool WaitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, int64_t deadline_ns,
                         const std::function<bool()> &wake) = 0;

  // Waits `ms` or until `stop` is raised; true when it was raised. Any thread.
  bool SleepFor(StopSignal &stop, double ms);
  // Waits `ms`; nothing cuts it short. Any thread.
  void SleepFor(double ms);
};

// Real time: system_clock and steady_clock, waits on the condition variable.
class SteadyClock final : public Clock {
 public:
  int64_t WallMs() const override;
  int64_t SteadyNs() const override;
  bool WaitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, int64_t deadline_ns,
                 const std::function<bool()> &wake) override;
};

// The process-wide real clock, for owners that are given no other.
Clock &RealClock();

// Simulated time. A wait that wake() does not end moves the clock to its
// deadline at once (time never goes back), so a simulation runs as fast as
// it is computed while every timestamp keeps its spacing. Advance() moves
// time by hand. Wall time is the wall origin plus the steady time.
class SimulatedClock final : public Clock {
 public:
  static constexpr int64_t kDefaultWallOriginMs = 1767225600000;  // 2026-01-01T00:00:00Z

  explicit SimulatedClock(int64_t wall_origin_ms = kDefaultWallOriginMs);

  int64_t WallMs() const override;
  int64_t SteadyNs() const override { return now_ns_.load(); }
  bool WaitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, int64_t deadline_ns,
                 const std::function<bool()> &wake) override;

  void Advance(int64_t ns);
  void AdvanceMs(double ms) { Advance(static_cast<int64_t>(ms * 1e6)); }

 private:
  void __MoveTo(int64_t ns);

  const int64_t wall_origin_ms_;
  std::atomic<int64_t> now_ns_{0};
};
