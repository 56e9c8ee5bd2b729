#pragma once
// The control law of the alignment loop: four pointing errors in, four mount
// step counts out. Plain values, no locks, no logging: the loop logs what the
// result reports.
//
// Error flow: error -> dead zone -> error scaling -> gain matrix -> floor ->
// step scaling (truncated) -> steps.
#include <array>

#include "auto_alignment_policy.h"

// The pointing errors of one cycle in pixels, as the profiles report them:
// x is target minus centroid, y is centroid minus target (centred, y-up).
struct PointingErrors {
  double near_x = 0;
  double near_y = 0;
  double far_x = 0;
  double far_y = 0;
};

// Step counts of the four logical mount axes: near horizontal and vertical,
// far horizontal and vertical.
struct AxisSteps {
  int nx = 0;
  int ny = 0;
  int fx = 0;
  int fy = 0;

  bool operator==(const AxisSteps &o) const { return nx == o.nx && ny == o.ny && fx == o.fx && fy == o.fy; }
  bool operator!=(const AxisSteps &o) const { return !(*this == o); }
  bool IsZero() const { return nx == 0 && ny == 0 && fx == 0 && fy == 0; }
};

// Row r of `k` gives the steps of axis r (nx, ny, fx, fy); column c weighs
// error c (near x, near y, far x, far y).
using GainMatrix = std::array<std::array<double, 4>, 4>;

// Everything the law reads, taken once per cycle.
struct ControlLawParameters {
  int policy = MOVE_BOTH_AXES;
  int near_margin_of_error = 1;  // dead zone, pixels; |error| <= margin counts as 0
  int far_margin_of_error = 1;
  double error_scaling = 1.0;
  double near_step_scaling = 1.0;  // rows 1 and 2
  double far_step_scaling = 1.0;   // rows 3 and 4
  GainMatrix k{};
};

struct ControlLawResult {
  AxisSteps steps;
  // The errors after the dead zone and the error scaling.
  PointingErrors scaled_errors;
  // Set when a row's floored sum or its scaled step was not finite or did not
  // fit an int; then every step of the cycle is 0.
  bool rejected = false;
  int rejected_axis = -1;       // 0..3 (nx, ny, fx, fy) of the first bad row
  double rejected_value = 0.0;  // the offending value (may be NaN or infinite)
};

// Pure. With NO_MOVE (or any policy other than MOVE_BOTH_AXES) every step is 0.
ControlLawResult ComputeAlignmentSteps(const ControlLawParameters &params, const PointingErrors &errors);

// The rates a cycle reports: `currentHz` of the last cycle and the running
// mean `meanHz` over the run's n cycles (n counts from 1).
struct CycleRate {
  double current_hz = 0;
  double mean_hz = 0;
};
// A cycle shorter than 1 ms (only seen with a simulated clock) counts as 1 ms,
// so the rate stays finite.
CycleRate UpdateCycleRate(double previous_mean_hz, int n, double cycle_ms);

// The pause at the start of each cycle: 1000 / cameraHz ms rounded; a rate
// below 1 Hz (or not a number) counts as 1 Hz.
int CycleSleepMs(double camera_hz);

// How long a cycle waits for fresh profiles of both fields before it asks why
// none came: 5000 ms plus `average_count` frame periods at `camera_hz`
// (again at least 1 Hz), so a slow camera with a long average is not reported
// as stalled on every cycle.
int ProfileWaitLimitMs(double camera_hz, int average_count);
