#pragma once
// One configuration preset as plain values, and the rules that turn the
// values read from a preset into the values an apply uses. Pure: no Qt, no
// locks. An empty optional is "no value": a camera that was not connected at
// the save, or a stored number that is not a finite number; the file keeps
// its key and an apply keeps the live value.
#include <array>
#include <optional>

namespace config_preset {

// The statistics windows (TimeRange values) the preset rules name.
constexpr int kTimeRangeLast24Hours = 8;
constexpr int kTimeRangeAll = 9;
// The mount's command interval every apply sets (ms).
constexpr int kAppliedCommandInterval = 10;
// Averaging counts an apply accepts.
constexpr int kMinAverageCount = 1;
constexpr int kMaxAverageCount = 10;

// Camera n (index 0 near, 1 far): stored and applied only while connected.
struct CameraValues {
  std::optional<double> exposure = 2500.0;
  std::optional<double> gain = 0.0;

  bool operator==(const CameraValues &other) const;
};

// Profiler n: beam control (clip level, moments, target) and noise reduction.
struct ProfilerValues {
  std::optional<double> clip_level = 0.135;
  bool first_order_moment_only = false;
  std::optional<double> ip_x = 0.0;
  std::optional<double> ip_y = 0.0;
  bool lowpass_filter_enabled = false;
  bool background_removal_enabled = false;
  bool median_filter_enabled = false;
  bool threshold_enabled = true;
  std::optional<double> background_removal_factor = 0.05;
  std::optional<int> median_filter_kernel_size = 3;
  std::optional<double> threshold_gaussian_sigma = 0.5;
  std::optional<double> sensor_threshold = 0.05;

  bool operator==(const ProfilerValues &other) const;
};

// A default-constructed value holds the values an absent key reads as (with
// the time-range index of a current index other than kTimeRangeAll).
struct Values {
  std::array<CameraValues, 2> cameras;
  std::optional<double> fps = 5.0;
  bool user_trigger = false;
  std::optional<int> trigger_activation = 2;
  bool ptp = false;
  std::optional<int> manual_speed = 0;
  std::array<ProfilerValues, 2> profilers;
  std::optional<int> profiling_average_count = 1;
  bool real_metric = false;
  std::optional<int> model_time_range_index = 0;
  std::optional<int> near_margin_of_error = 1;
  std::optional<int> far_margin_of_error = 1;
  std::optional<double> near_step_scaling = 1.0;
  std::optional<double> far_step_scaling = 1.0;
  std::optional<double> error_scaling = 0.8;

  bool operator==(const Values &other) const;
};

// The values an absent key reads as while the statistics window is
// `current_time_range`: the time-range index is 8 when the window is "all"
// (9), else 0.
Values Defaults(int current_time_range);

// The time-range index a save stores: "all" (9) is stored as the last 24 hours (8).
int StoredTimeRangeIndex(int current_time_range);

// The values an apply uses from those read: a clip level outside 0..1 and an
// average count outside 1..10 are dropped (the live value stays), and the far
// profiler (index 1) always uses first-order moments only.
Values Applicable(Values read);

// The live values ResetBeamControlSettings and ResetNoiseReductionSettings
// put back: the preset defaults, with the targets (ip_x, ip_y) given.
ProfilerValues BeamControlDefaults(int profiler_index, std::optional<double> ip_x,
                                   std::optional<double> ip_y);

}  // namespace config_preset
