#pragma once
// Waits in real time, bounded, until a condition holds: for tests that watch
// another thread (an acquisition loop, a watch, a real camera process).
#include <chrono>
#include <thread>

namespace camera_test {

// True once cond() holds; false when timeout_ms passed first.
template <typename F>
bool WaitFor(F cond, int timeout_ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace camera_test
