#include "mount_controller_port.h"

#include "mount_controller.h"

bool MountControllerPort::IsConnected() const { return mount_.IsConnected(); }

bool MountControllerPort::InitCumulativeSteps(MountAxis axis) {
  switch (axis) {
    case MOUNT_AXIS_NX:
      return mount_.InitCumulativeStepsNx();
    case MOUNT_AXIS_NY:
      return mount_.InitCumulativeStepsNy();
    case MOUNT_AXIS_FX:
      return mount_.InitCumulativeStepsFx();
    case MOUNT_AXIS_FY:
      return mount_.InitCumulativeStepsFy();
  }
  return false;
}

int MountControllerPort::CumulativeSteps(MountAxis axis) const {
  switch (axis) {
    case MOUNT_AXIS_NX:
      return mount_.GetNxCumulativeSteps();
    case MOUNT_AXIS_NY:
      return mount_.GetNyCumulativeSteps();
    case MOUNT_AXIS_FX:
      return mount_.GetFxCumulativeSteps();
    case MOUNT_AXIS_FY:
      return mount_.GetFyCumulativeSteps();
  }
  return 0;
}

bool MountControllerPort::Sign(MountAxis axis) const {
  switch (axis) {
    case MOUNT_AXIS_NX:
      return mount_.GetNxSign();
    case MOUNT_AXIS_NY:
      return mount_.GetNySign();
    case MOUNT_AXIS_FX:
      return mount_.GetFxSign();
    case MOUNT_AXIS_FY:
      return mount_.GetFySign();
  }
  return false;
}

bool MountControllerPort::SteppingAll(const AxisSteps &steps, int timeout_ms) {
  return mount_.SteppingAll(steps.nx, steps.ny, steps.fx, steps.fy, timeout_ms);
}

bool MountControllerPort::StopAllAxes() { return mount_.StopAllAxes(); }

void MountControllerPort::SetAxisMapping(MountAxis axis, const AxisConfig &m) {
  switch (axis) {
    case MOUNT_AXIS_NX:
      mount_.SetNxChannel(m.channel);
      mount_.SetNxAxis(m.axis);
      mount_.SetNxSign(m.sign);
      break;
    case MOUNT_AXIS_NY:
      mount_.SetNyChannel(m.channel);
      mount_.SetNyAxis(m.axis);
      mount_.SetNySign(m.sign);
      break;
    case MOUNT_AXIS_FX:
      mount_.SetFxChannel(m.channel);
      mount_.SetFxAxis(m.axis);
      mount_.SetFxSign(m.sign);
      break;
    case MOUNT_AXIS_FY:
      mount_.SetFyChannel(m.channel);
      mount_.SetFyAxis(m.axis);
      mount_.SetFySign(m.sign);
      break;
  }
}
