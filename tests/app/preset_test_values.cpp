#include "preset_test_values.h"

namespace app_test {

using config_preset::Values;

Values DistinctPresetValues() {
  Values v;
  v.cameras[0] = {3101.0, 1.5};
  v.cameras[1] = {3202.0, 2.5};
  v.fps = 7.0;
  v.user_trigger = true;
  v.trigger_activation = 3;
  v.ptp = true;
  v.manual_speed = 4;
  for (int i = 0; i < 2; ++i) {
    config_preset::ProfilerValues &p = v.profilers[i];
    const double k = i + 1;
    p.clip_level = 0.2 * k;
    p.first_order_moment_only = true;
    p.ip_x = 11.5 * k;
    p.ip_y = -7.25 * k;
    p.lowpass_filter_enabled = i == 0;
    p.background_removal_enabled = i == 1;
    p.median_filter_enabled = true;
    p.threshold_enabled = false;
    p.background_removal_factor = 0.07 * k;
    p.median_filter_kernel_size = 5 + 2 * i;
    p.threshold_gaussian_sigma = 0.75 * k;
    p.sensor_threshold = 0.09 * k;
  }
  v.profiling_average_count = 6;
  v.real_metric = true;
  v.model_time_range_index = 5;
  v.near_margin_of_error = 3;
  v.far_margin_of_error = 4;
  v.near_step_scaling = 1.25;
  v.far_step_scaling = 0.5;
  v.error_scaling = 0.625;
  return v;
}

std::string PresetDifferences(const Values &a, const Values &b) {
  std::string out;
  const auto d = [&out](bool same, const char *what) {
    if (!same) out += std::string(what) + " ";
  };
  for (int i = 0; i < 2; ++i) {
    d(a.cameras[i] == b.cameras[i], i ? "camera2" : "camera1");
    d(a.profilers[i] == b.profilers[i], i ? "profiler2" : "profiler1");
  }
  d(a.fps == b.fps, "fps");
  d(a.user_trigger == b.user_trigger, "userTrigger");
  d(a.trigger_activation == b.trigger_activation, "triggerActivation");
  d(a.ptp == b.ptp, "ptp");
  d(a.manual_speed == b.manual_speed, "manualSpeed");
  d(a.profiling_average_count == b.profiling_average_count, "averageCount");
  d(a.real_metric == b.real_metric, "realMetric");
  d(a.model_time_range_index == b.model_time_range_index, "timeRange");
  d(a.near_margin_of_error == b.near_margin_of_error && a.far_margin_of_error == b.far_margin_of_error,
    "margins");
  d(a.near_step_scaling == b.near_step_scaling && a.far_step_scaling == b.far_step_scaling, "steps");
  d(a.error_scaling == b.error_scaling, "errorScaling");
  return out;
}

}  // namespace app_test
