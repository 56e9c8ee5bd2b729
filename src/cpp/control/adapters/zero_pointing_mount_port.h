#pragma once
// Zero-pointing's view of the real mount: forwards ZeroPointingMount to a
// MountController. Holds no state; every call runs on the caller's thread
// under the controller's own lock.
#include "zero_pointing_mount.h"

class MountController;

class ZeroPointingMountPort : public ZeroPointingMount {
 public:
  // `mount` must outlive the port.
  explicit ZeroPointingMountPort(MountController &mount) : mount_(mount) {}

  bool IsConnected() const override;
  bool StopAxis(MountAxis axis) override;
  bool Limit(MountAxis axis) const override;
  bool JogOffLimit(MountAxis axis, bool reverse) override;
  bool StopCurrentChannel() override;
  bool MoveAbsolute(MountAxis axis, int position) override;
  bool RefreshStatus(MountAxis axis) override;
  int Status(MountAxis axis) const override;

 private:
  MountController &mount_;
};
