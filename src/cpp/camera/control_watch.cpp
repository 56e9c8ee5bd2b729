/*
 * A thread stamps the time of a probe's answer, and Lost() measures the silence since then. The
 * caller of Lost() latches the loss itself, so it shows even while a probe blocks. The loop ends
 * at a stop or a loss.
 */
#include "control_watch.h"

namespace zandel_sdk {

ControlWatch::ControlWatch(std::function<bool()> probe, double period_ms, double timeout_ms, Clock &clock)
    : probe_(std::move(probe)),
      period_ms_(period_ms),
      timeout_ms_(timeout_ms),
      clock_(clock),
      last_answer_ns_(clock.SteadyNs()),
      thread_([this] { __Run(); }) {}

ControlWatch::~ControlWatch() {
  stop_.Raise();
  thread_.join();
}

bool ControlWatch::Lost() const {
  if (lost_.load()) return true;
  const double silent_ms = static_cast<double>(clock_.SteadyNs() - last_answer_ns_.load()) / 1e6;
  // A silence of exactly the time-out still passes: with 3000 ms, 3000 is not lost and 3001 is.
  if (silent_ms <= timeout_ms_) return false;
  lost_.store(true);
  return true;
}

void ControlWatch::__Run() {
  while (!stop_.IsRaised() && !Lost()) {
    // An answer that comes after the time-out ran out does not undo the loss.
    if (probe_() && !Lost()) last_answer_ns_.store(clock_.SteadyNs());
    if (clock_.SleepFor(stop_, period_ms_)) return;
  }
}

}  // namespace zandel_sdk
