#pragma once
// Pure planning helpers of the mount controller: the pairing of the four
// logical axes by channel, the move groups of a four-axis step, and the
// decoding of a limit-switch reply. No I/O, no locks; any thread.
#include <array>
#include <cstdint>
#include <vector>

#include "axis_config.h"

namespace mount_plan {

// Logical axes, also the index into every per-axis array.
enum LogicalAxis { kNx = 0, kNy = 1, kFx = 2, kFy = 3 };
constexpr int kAxisCount = 4;

using AxisConfigs = std::array<AxisConfig, kAxisCount>;
// Four logical-axis indices: entries 0 and 1 form the first pair, 2 and 3 the second.
using AxisPairs = std::array<int, kAxisCount>;

// The pairing before any configuration change: near x, near y, far x, far y.
constexpr AxisPairs kInitialPairs{kNx, kNy, kFx, kFy};

// Entry 0 is nx; the axis that shares nx's channel (first of ny, fx, fy) follows
// it and the other two form the second pair. When no axis shares nx's channel,
// the previous list is kept.
AxisPairs RebuildAxisPairs(const AxisConfigs &configs, const AxisPairs &previous);

// One group of a four-axis step: the axes moved together on one channel.
struct MoveGroup {
  int channel = 0;
  std::vector<int> axes;  // logical axes with a non-zero count, pair order
};

// The groups of a four-axis step: per pair of `pairs`, the axes with a non-zero
// count. A pair whose two axes sit on different channels is split into one
// group per channel (moving the second axis on the first one's channel would
// move the wrong motor). Pairs without a non-zero count give no group.
std::vector<MoveGroup> PlanMoveGroups(const AxisConfigs &configs, const AxisPairs &pairs,
                                      const std::array<int, kAxisCount> &counts);

// The relative move that carries out a logical count: direction and magnitude
// on the controller (a false sign reverses the direction). False when the
// magnitude does not fit an int.
bool ControllerMove(int count, bool sign, bool &positive, int &magnitude);

// Limit-switch reply of a channel: 0 none, 1 axis 1, 2 axis 2, 3 both. Other
// values are not understood: returns false and leaves the outputs alone.
bool DecodeLimits(int value, bool &axis1, bool &axis2);

}  // namespace mount_plan
