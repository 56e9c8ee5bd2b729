/*
 * Counters first become signed mirror positions, which the caller passes into the beam sum, so one
 * reading can serve both fields.
 */
#include "optics_model.h"

namespace bench {

std::array<double, 4> OpticsModel::MirrorAxes(const AxisCounterSource *counters) const {
  std::array<double, 4> m{0.0, 0.0, 0.0, 0.0};
  if (!counters) return m;
  for (int a = 0; a < 4; ++a) {
    const MirrorWire &w = params_.wiring[a];
    m[a] = static_cast<double>(w.sign) * static_cast<double>(counters->Counter(w.channel, w.axis));
  }
  return m;
}

BeamOffset OpticsModel::BeamCentre(int field, double t_s, int sensor_width, int sensor_height,
                                   const std::array<double, 4> &mirror) const {
  // Any field but 1 counts as near, which keeps the indexes below in range.
  const int f = field == 1 ? 1 : 0;
  BeamOffset c;
  c.x = 0.5 * sensor_width + params_.start_offset[f].x + params_.drift[f].x * t_s;
  c.y = 0.5 * sensor_height + params_.start_offset[f].y + params_.drift[f].y * t_s;
  for (int a = 0; a < 4; ++a) {
    // With the default plant, 100 steps of axis 0 move the far beam (row 2) 5 px in x.
    c.x += params_.plant[2 * f][a] * mirror[a];
    c.y += params_.plant[2 * f + 1][a] * mirror[a];
  }
  return c;
}

}  // namespace bench
