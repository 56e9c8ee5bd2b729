#pragma once
// The alignment loop's and the device type's view of the real mount: forwards
// AlignmentMount and MountAxisMapper to a MountController. Holds no state of
// its own; every call runs on the caller's thread under the controller's own
// locks.
#include "alignment_mount.h"
#include "mount_axis_mapper.h"

class MountController;

class MountControllerPort : public AlignmentMount, public MountAxisMapper {
 public:
  // `mount` must outlive the port.
  explicit MountControllerPort(MountController &mount) : mount_(mount) {}

  bool IsConnected() const override;
  bool InitCumulativeSteps(MountAxis axis) override;
  int CumulativeSteps(MountAxis axis) const override;
  bool Sign(MountAxis axis) const override;
  bool SteppingAll(const AxisSteps &steps, int timeout_ms) override;
  bool StopAllAxes() override;

  // SetNxChannel, SetNxAxis, SetNxSign (or the ny, fx, fy twins), in this
  // order; each notifies only when its value changes.
  void SetAxisMapping(MountAxis axis, const AxisConfig &mapping) override;

 private:
  MountController &mount_;
};
