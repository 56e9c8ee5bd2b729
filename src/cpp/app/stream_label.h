#pragma once
// The unit and scale that label lengths in a field's streamed picture: with
// real metric units the near field in micrometres (camera pixel size times the
// near pixel scale) and the far field in microradians (pixel size times the
// far pixel scale over the micrometre-to-microradian factor); otherwise pixels
// at scale 1. Pure; any thread.
#include <string>

struct StreamLabel {
  std::string unit;
  float scale = 1.0f;
};

// `field` 0 near, 1 far. The scale is computed in double precision.
StreamLabel StreamLabelFor(int field, bool real_metric, double pixel_size, double near_pixel_scale,
                           double far_pixel_scale, double micrometer_to_microradian_divide_factor);
