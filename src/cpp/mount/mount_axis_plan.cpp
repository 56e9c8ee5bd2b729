/*
 * Works out, from configuration values alone, which axes pair up, which move together and how a
 * signed count becomes a direction and a magnitude. RebuildAxisPairs supplies the pairs that
 * PlanMoveGroups walks.
 */
#include "mount_axis_plan.h"

#include <climits>

namespace mount_plan {

AxisPairs RebuildAxisPairs(const AxisConfigs &configs, const AxisPairs &previous) {
  const int nx_channel = configs[kNx].channel;
  // The first match wins: with channels nx 1, ny 2, fx 1, fy 2 the result is nx, fx, ny, fy.
  if (configs[kNy].channel == nx_channel) return {kNx, kNy, kFx, kFy};
  if (configs[kFx].channel == nx_channel) return {kNx, kFx, kNy, kFy};
  if (configs[kFy].channel == nx_channel) return {kNx, kFy, kNy, kFx};
  return previous;
}

std::vector<MoveGroup> PlanMoveGroups(const AxisConfigs &configs, const AxisPairs &pairs,
                                      const std::array<int, kAxisCount> &counts) {
  std::vector<MoveGroup> groups;
  for (int p = 0; p < kAxisCount; p += 2) {
    const int first = pairs[p];
    const int second = pairs[p + 1];
    if (counts[first] == 0 && counts[second] == 0) continue;
    if (configs[first].channel == configs[second].channel) {
      MoveGroup g{configs[first].channel, {}};
      if (counts[first] != 0) g.axes.push_back(first);
      if (counts[second] != 0) g.axes.push_back(second);
      groups.push_back(g);
      continue;
    }
    // Different channels need a selection each, so each moving axis gets its own group.
    for (int a : {first, second}) {
      if (counts[a] != 0) groups.push_back(MoveGroup{configs[a].channel, {a}});
    }
  }
  return groups;
}

bool ControllerMove(int count, bool sign, bool &positive, int &magnitude) {
  // Widened before negating, because -INT_MIN overflows an int. Count 20 with a false sign gives
  // positive false and magnitude 20.
  const int64_t signed_count = sign ? static_cast<int64_t>(count) : -static_cast<int64_t>(count);
  const int64_t abs_count = signed_count < 0 ? -signed_count : signed_count;
  if (abs_count > INT_MAX) return false;
  positive = signed_count >= 0;
  magnitude = static_cast<int>(abs_count);
  return true;
}

bool DecodeLimits(int value, bool &axis1, bool &axis2) {
  if (value < 0 || value > 3) return false;
  axis1 = (value & 1) != 0;
  axis2 = (value & 2) != 0;
  return true;
}

}  // namespace mount_plan
