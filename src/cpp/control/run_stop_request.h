#pragma once
// The stop request of one alignment run. Each run has its own, so a restart
// can never clear the request an earlier run is still waiting to see. Raising
// it wakes every wait made through it at once.
//
// Any thread may raise or test it.
#include <chrono>
#include <condition_variable>
#include <mutex>

class RunStopRequest {
 public:
  void Request() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requested_ = true;
    }
    cv_.notify_all();
  }

  bool IsRequested() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requested_;
  }

  // Waits `duration` or until the request is raised; true when raised.
  template <typename Rep, typename Period>
  bool WaitFor(std::chrono::duration<Rep, Period> duration) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, duration, [this] { return requested_; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool requested_ = false;
};
