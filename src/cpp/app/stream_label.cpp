/*
 * Picks the unit by metric flag first, then by field; a field other than 0 counts as far.
 */
#include "stream_label.h"

StreamLabel StreamLabelFor(int field, bool real_metric, double pixel_size, double near_pixel_scale,
                           double far_pixel_scale, double micrometer_to_microradian_divide_factor) {
  if (!real_metric) return {"pixel", 1.0f};
  if (field == 0) return {"micrometer", static_cast<float>(pixel_size * near_pixel_scale)};
  // Pixel size 5, far scale 2 and factor 4 give 2.5.
  return {"microradian",
          static_cast<float>(pixel_size * far_pixel_scale / micrometer_to_microradian_divide_factor)};
}
