#pragma once
// The hardware variants of the stabiliser. Each loads its default gain
// matrix, the mapping of the four logical mount axes onto the controller's
// channels and axes, and the pixel scales of the two optical paths.
#include <array>

#include "axis_config.h"
#include "control_law.h"

// The four logical mount axes in the order the system always takes them.
enum MountAxis : int {
  MOUNT_AXIS_NX = 0,  // near field horizontal
  MOUNT_AXIS_NY = 1,  // near field vertical
  MOUNT_AXIS_FX = 2,  // far field horizontal
  MOUNT_AXIS_FY = 3,  // far field vertical
};

struct DeviceTypeVariant {
  int type = -1;
  const char *code = "";  // UTF-8
  GainMatrix k{};
  std::array<AxisConfig, 4> mapping{};  // indexed by MountAxis: where each logical axis sits
  double near_pixel_scale = 0;
  double far_pixel_scale = 0;
  double micro_meter_to_micro_radian_divide_factor = 0;
};

// The type the settings file defaults to.
constexpr int kDefaultDeviceType = 3;
// The code logged for a type that is not in the table.
constexpr const char *kUndefinedDeviceTypeCode = "UNDEFINED";

// The variant of type t (0..3), or nullptr.
const DeviceTypeVariant *FindDeviceType(int t);
// The code of type t, or kUndefinedDeviceTypeCode.
const char *DeviceTypeCode(int t);
