/*
 * Compares presets and settles which of their values take effect. Defaults supplies the starting
 * values, StoredTimeRangeIndex converts the window for a save, and Applicable filters what was
 * read. The functions work on copies and keep no state, so no call depends on an earlier one.
 */
#include "config_preset.h"

namespace config_preset {

bool CameraValues::operator==(const CameraValues &o) const {
  // Two empty optionals are equal and an empty one differs from a held number; held doubles
  // compare exactly, with no tolerance.
  return exposure == o.exposure && gain == o.gain;
}

bool ProfilerValues::operator==(const ProfilerValues &o) const {
  return clip_level == o.clip_level && first_order_moment_only == o.first_order_moment_only &&
         ip_x == o.ip_x && ip_y == o.ip_y && lowpass_filter_enabled == o.lowpass_filter_enabled &&
         background_removal_enabled == o.background_removal_enabled &&
         median_filter_enabled == o.median_filter_enabled && threshold_enabled == o.threshold_enabled &&
         background_removal_factor == o.background_removal_factor &&
         median_filter_kernel_size == o.median_filter_kernel_size &&
         threshold_gaussian_sigma == o.threshold_gaussian_sigma && sensor_threshold == o.sensor_threshold;
}

bool Values::operator==(const Values &o) const {
  return cameras == o.cameras && fps == o.fps && user_trigger == o.user_trigger &&
         trigger_activation == o.trigger_activation && ptp == o.ptp && manual_speed == o.manual_speed &&
         profilers == o.profilers && profiling_average_count == o.profiling_average_count &&
         real_metric == o.real_metric && model_time_range_index == o.model_time_range_index &&
         near_margin_of_error == o.near_margin_of_error && far_margin_of_error == o.far_margin_of_error &&
         near_step_scaling == o.near_step_scaling && far_step_scaling == o.far_step_scaling &&
         error_scaling == o.error_scaling;
}

Values Defaults(int current_time_range) {
  Values values;
  // Only the "all" window has an effect here: 9 gives 8, while a window of 5 gives 0, not 5.
  values.model_time_range_index = current_time_range == kTimeRangeAll ? kTimeRangeLast24Hours : 0;
  return values;
}

int StoredTimeRangeIndex(int current_time_range) {
  // Unlike in Defaults, the other windows pass through: 9 is stored as 8, but 5 stays 5.
  return current_time_range == kTimeRangeAll ? kTimeRangeLast24Hours : current_time_range;
}

Values Applicable(Values read) {
  for (ProfilerValues &p : read.profilers) {
    // The range test is negated as a whole so that NaN, which fails both comparisons, is dropped
    // too.
    if (p.clip_level && !(*p.clip_level >= 0.0 && *p.clip_level <= 1.0)) p.clip_level.reset();
  }
  read.profilers[1].first_order_moment_only = true;
  const std::optional<int> count = read.profiling_average_count;
  if (count && (*count < kMinAverageCount || *count > kMaxAverageCount)) read.profiling_average_count.reset();
  return read;
}

ProfilerValues BeamControlDefaults(int profiler_index, std::optional<double> ip_x,
                                   std::optional<double> ip_y) {
  ProfilerValues values;
  values.first_order_moment_only = profiler_index == 1;
  // An empty target replaces the 0.0 the struct starts with, so the caller's "no value" is kept.
  values.ip_x = ip_x;
  values.ip_y = ip_y;
  return values;
}

}  // namespace config_preset
