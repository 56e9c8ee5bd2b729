#pragma once
// The seam through which a device type re-wires the mount's logical axes.
// The application's adapter calls the mount controller's SetNxChannel,
// SetNxAxis, SetNxSign and their ny, fx and fy twins (each stores and notifies
// only on change, and re-pairs the axes for SteppingAll).
#include "device_type.h"

class MountAxisMapper {
 public:
  virtual ~MountAxisMapper() = default;
  // Thread of the caller of ControlSettings::SetDeviceType (GUI or busy-work).
  virtual void SetAxisMapping(MountAxis axis, const AxisConfig &mapping) = 0;
};
