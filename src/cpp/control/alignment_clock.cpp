#include "alignment_clock.h"

#include <chrono>

int64_t SteadyAlignmentClock::WallMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

double SteadyAlignmentClock::SteadyMs() const {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool SteadyAlignmentClock::WaitFor(RunStopRequest &stop, double ms) {
  if (!(ms > 0)) return stop.IsRequested();
  return stop.WaitFor(std::chrono::duration<double, std::milli>(ms));
}
