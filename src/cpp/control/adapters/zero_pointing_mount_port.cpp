#include "zero_pointing_mount_port.h"

#include "mount_controller.h"

namespace {
using C = MountController;
using Jog = bool (C::*)(C::JogSpeed);
// Indexed by MountAxis: the jog of an even count, then of an odd count.
constexpr Jog kJogs[4][2] = {{&C::JoggingNLeft, &C::JoggingNRight},
                             {&C::JoggingNUp, &C::JoggingNDown},
                             {&C::JoggingFLeft, &C::JoggingFRight},
                             {&C::JoggingFUp, &C::JoggingFDown}};
constexpr bool (C::*kStops[4])() = {&C::StopNx, &C::StopNy, &C::StopFx, &C::StopFy};
constexpr bool (C::*kLimits[4])() const = {&C::GetLimitNx, &C::GetLimitNy, &C::GetLimitFx, &C::GetLimitFy};
constexpr bool (C::*kMoves[4])(int) = {&C::AbsoluteMovingNx, &C::AbsoluteMovingNy, &C::AbsoluteMovingFx,
                                       &C::AbsoluteMovingFy};
constexpr bool (C::*kChecks[4])() = {&C::CheckStatusNx, &C::CheckStatusNy, &C::CheckStatusFx,
                                     &C::CheckStatusFy};
constexpr int (C::*kStatuses[4])() const = {&C::GetStatusNx, &C::GetStatusNy, &C::GetStatusFx,
                                            &C::GetStatusFy};
}  // namespace

bool ZeroPointingMountPort::IsConnected() const { return mount_.IsConnected(); }
bool ZeroPointingMountPort::StopAxis(MountAxis axis) { return (mount_.*kStops[axis])(); }
bool ZeroPointingMountPort::Limit(MountAxis axis) const { return (mount_.*kLimits[axis])(); }
bool ZeroPointingMountPort::JogOffLimit(MountAxis axis, bool reverse) {
  return (mount_.*kJogs[axis][reverse ? 1 : 0])(C::JOGSPEED_666);
}
bool ZeroPointingMountPort::StopCurrentChannel() { return mount_.StopCurrentChannel(); }
bool ZeroPointingMountPort::MoveAbsolute(MountAxis axis, int position) {
  return (mount_.*kMoves[axis])(position);
}
bool ZeroPointingMountPort::RefreshStatus(MountAxis axis) { return (mount_.*kChecks[axis])(); }
int ZeroPointingMountPort::Status(MountAxis axis) const { return (mount_.*kStatuses[axis])(); }
