#pragma once
// The mirror mount as zero-pointing drives it. The application's adapter
// (ZeroPointingMountPort) forwards to MountController's StopNx ...,
// GetLimitNx ..., the jogs at JOGSPEED_666, StopCurrentChannel,
// AbsoluteMovingNx ..., CheckStatusNx ... and GetStatusNx .... Every call
// runs on the zero-pointing thread or, for StopAxis, on the stopping thread
// once the routine has ended.
#include "device_type.h"

class ZeroPointingMount {
 public:
  virtual ~ZeroPointingMount() = default;
  virtual bool IsConnected() const = 0;
  // StopNx ... StopFy (which also refresh the channel's limit flags).
  virtual bool StopAxis(MountAxis axis) = 0;
  // The axis's limit flag as last read (GetLimitNx ...).
  virtual bool Limit(MountAxis axis) const = 0;
  // A continuous jog at JOGSPEED_666 off the limit: `reverse` false jogs nx
  // and fx left, ny and fy up; true jogs them right and down.
  virtual bool JogOffLimit(MountAxis axis, bool reverse) = 0;
  virtual bool StopCurrentChannel() = 0;
  // AbsoluteMovingNx ... to `position`.
  virtual bool MoveAbsolute(MountAxis axis, int position) = 0;
  // CheckStatusNx ...: false when the query failed (the stored status is
  // then stale and must not be read as ready).
  virtual bool RefreshStatus(MountAxis axis) = 0;
  // GetStatusNx ...: the status as last read (0: ready).
  virtual int Status(MountAxis axis) const = 0;
};
