/*
 * Turns pointing errors into whole mount steps and derives the loop's rates and waiting times from
 * the camera rate. The functions keep no state: the caller passes in the previous mean and the
 * parameters. Values that can't become an int reject the whole cycle, and unusable rates or times
 * are replaced by a floor of 1.
 */
#include "control_law.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kIntMin = static_cast<double>(std::numeric_limits<int>::min());
constexpr double kIntMax = static_cast<double>(std::numeric_limits<int>::max());

// An already integral value that an int can hold.
bool FitsInt(double integral) {
  return std::isfinite(integral) && integral >= kIntMin && integral <= kIntMax;
}

// Outside the margin the full error counts, not just the excess: with margin 1 and scaling 2, an
// error of 1.0 gives 0 and 1.5 gives 3.0.
double DeadZoned(double error, int margin, double scaling) {
  // NaN fails the comparison and travels on; the row check catches it.
  if (std::fabs(error) <= static_cast<double>(margin)) return 0.0;
  return error * scaling;
}

}  // namespace

ControlLawResult ComputeAlignmentSteps(const ControlLawParameters &params, const PointingErrors &errors) {
  ControlLawResult result;
  if (params.policy != MOVE_BOTH_AXES) return result;

  const double s = params.error_scaling;
  const std::array<double, 4> e = {DeadZoned(errors.near_x, params.near_margin_of_error, s),
                                   DeadZoned(errors.near_y, params.near_margin_of_error, s),
                                   DeadZoned(errors.far_x, params.far_margin_of_error, s),
                                   DeadZoned(errors.far_y, params.far_margin_of_error, s)};
  result.scaled_errors = {e[0], e[1], e[2], e[3]};

  std::array<int, 4> steps{};
  for (int r = 0; r < 4; ++r) {
    const double sum =
        params.k[r][0] * e[0] + params.k[r][1] * e[1] + params.k[r][2] * e[2] + params.k[r][3] * e[3];
    const double u = std::floor(sum);
    // Checked before the cast, because converting a double outside int's range is undefined
    // behaviour.
    if (!FitsInt(u)) {
      result.rejected = true;
      result.rejected_axis = r;
      result.rejected_value = sum;
      break;
    }
    const double step_scaling = r < 2 ? params.near_step_scaling : params.far_step_scaling;
    // Floor rounds down but this rounds toward zero: a sum of -2.3 floors to -3, and a step
    // scaling of 0.5 makes it -1.5, then -1.
    const double scaled = std::trunc(static_cast<double>(static_cast<int>(u)) * step_scaling);
    if (!FitsInt(scaled)) {
      result.rejected = true;
      result.rejected_axis = r;
      result.rejected_value = static_cast<double>(static_cast<int>(u)) * step_scaling;
      break;
    }
    steps[r] = static_cast<int>(scaled);
  }
  if (result.rejected) return result;  // steps stay 0: never an arbitrary move
  result.steps = {steps[0], steps[1], steps[2], steps[3]};
  return result;
}

// Updates the mean without a history: a previous mean of 10 Hz, n = 4 and a 50 ms cycle (20 Hz)
// give 10 + 10 / 4 = 12.5 Hz.
CycleRate UpdateCycleRate(double previous_mean_hz, int n, double cycle_ms) {
  CycleRate rate;
  const double ms = (std::isfinite(cycle_ms) && cycle_ms >= 1.0) ? cycle_ms : 1.0;
  rate.current_hz = 1000.0 / ms;
  rate.mean_hz = n <= 1 ? rate.current_hz : previous_mean_hz + (rate.current_hz - previous_mean_hz) / n;
  return rate;
}

namespace {
double EffectiveHz(double camera_hz) {
  return (std::isfinite(camera_hz) && camera_hz >= 1.0) ? camera_hz : 1.0;
}
}  // namespace

int CycleSleepMs(double camera_hz) { return static_cast<int>(std::lround(1000.0 / EffectiveHz(camera_hz))); }

// At 0.5 Hz, which counts as 1 Hz, an average of 3 gives 5000 + 3000 = 8000 ms. An average below 1
// counts as one frame.
int ProfileWaitLimitMs(double camera_hz, int average_count) {
  const int n = average_count < 1 ? 1 : average_count;
  return 5000 + static_cast<int>(std::ceil(n * 1000.0 / EffectiveHz(camera_hz)));
}
