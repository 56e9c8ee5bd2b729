#pragma once
// The mirror mount as an alignment run drives it. The application's adapter
// forwards to MountController (IsConnected, InitCumulativeStepsNx ...,
// GetNxCumulativeSteps ..., GetNxSign ..., SteppingAll, StopAllAxes).
#include "control_law.h"
#include "device_type.h"

class AlignmentMount {
 public:
  virtual ~AlignmentMount() = default;
  // Any thread.
  virtual bool IsConnected() const = 0;
  // Zeroes the axis's step counter. Alignment thread.
  virtual bool InitCumulativeSteps(MountAxis axis) = 0;
  // The axis's cumulative steps as last read. Any thread.
  virtual int CumulativeSteps(MountAxis axis) const = 0;
  // The axis's sign (true: logical right/up is the controller's positive
  // direction). Any thread.
  virtual bool Sign(MountAxis axis) const = 0;
  // Moves the four axes and waits until they report ready, at most
  // `timeout_ms`; false on a failed channel selection or a time-out.
  // Alignment thread.
  virtual bool SteppingAll(const AxisSteps &steps, int timeout_ms) = 0;
  // Stops nx, ny, fx and fy, giving up on the rest once the mount does not
  // answer (so a silent mount costs one reply limit, not four). Alignment
  // thread.
  virtual bool StopAllAxes() = 0;
};
