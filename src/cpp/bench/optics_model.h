#pragma once
// The bench optics: where each camera sees the beam. Pure values in, values
// out; the bench camera layer owns one and takes a copy for every frame.
//
// The beam centre of field f (0 near, 1 far) at time t, in sensor pixels
// (x right, y down):
//   centre + start_offset[f] + drift[f] * t + Plant rows of f * mirror
// where mirror[a] (a: 0 near-horizontal, 1 near-vertical, 2 far-horizontal,
// 3 far-vertical) is sign[a] * the controller's step counter of the channel
// and axis that wiring[a] names. The plant and wiring are the bench's own:
// the application's device types never enter here, so a wrong sign or axis
// in the application shows up as a loop that runs away.
#include <array>
#include <cstdint>

#include "axis_counter_source.h"

namespace bench {

struct BeamOffset {
  double x = 0.0;
  double y = 0.0;
};

struct MirrorWire {
  int channel = 1;  // controller channel 1..4
  int axis = 1;     // 1 or 2
  int sign = 1;     // +1 or -1
};

struct OpticsParameters {
  std::array<BeamOffset, 2> start_offset{{{-40.0, 25.0}, {30.0, -20.0}}};  // px from the sensor centre
  std::array<BeamOffset, 2> drift{{{0.05, -0.03}, {-0.04, 0.06}}};         // px per second
  // plant[r][a]: pixels of row r (near x, near y, far x, far y) per step of mirror axis a.
  std::array<std::array<double, 4>, 4> plant{{
      {0.020, 0.000, 0.004, 0.000},
      {0.000, 0.020, 0.000, 0.004},
      {0.050, 0.000, 0.035, 0.000},
      {0.000, 0.050, 0.000, 0.035},
  }};
  std::array<MirrorWire, 4> wiring{{{1, 1, 1}, {1, 2, -1}, {2, 1, 1}, {2, 2, -1}}};
};

class OpticsModel {
 public:
  OpticsModel() = default;
  explicit OpticsModel(const OpticsParameters &p) : params_(p) {}

  const OpticsParameters &Parameters() const { return params_; }
  void SetParameters(const OpticsParameters &p) { params_ = p; }

  // The four mirror-axis positions read through the wiring (0 without counters).
  std::array<double, 4> MirrorAxes(const AxisCounterSource *counters) const;
  // Beam centre of field 0 or 1 on a sensor of the given size at time t_s.
  BeamOffset BeamCentre(int field, double t_s, int sensor_width, int sensor_height,
                        const std::array<double, 4> &mirror) const;

 private:
  OpticsParameters params_;
};

}  // namespace bench
