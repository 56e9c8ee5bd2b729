#pragma once
// The seam between the emulated mirror-mount controller and the bench optics:
// the optics read the controller's step counters to place the beams.
#include <cstdint>

namespace bench {

class AxisCounterSource {
 public:
  virtual ~AxisCounterSource() = default;
  // Step counter of controller channel 1..4, axis 1..2. Any thread.
  virtual int64_t Counter(int channel, int axis) const = 0;
};

}  // namespace bench
