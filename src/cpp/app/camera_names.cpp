/*
 * Sorts listed cameras into near and far by substrings of their user-defined names, and derives a
 * packet delay from two packet sizes. ChooseFieldCandidates tests each named device with
 * IsNearOrFarName, near first, and nothing is kept between calls.
 */
#include "camera_names.h"

#include <algorithm>
#include <cmath>

namespace camera_names {

bool IsNearOrFarName(int index, const std::string &name) {
  static const char *const kNear[] = {"Near", "NF", "near", "nf"};
  static const char *const kFar[] = {"Far", "FF", "far", "ff"};
  if (index != 0 && index != 1) return false;
  // Both arrays need the same length: otherwise the conditional would yield pointers, which a
  // range-for cannot walk.
  for (const char *word : index == 0 ? kNear : kFar) {
    if (name.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string DeviceKey(const zandel_sdk::CameraLayerDeviceInfo &info) {
  return info.user_defined_name.empty() ? info.serial_number : info.user_defined_name;
}

FieldCandidates ChooseFieldCandidates(const std::vector<zandel_sdk::CameraLayerDeviceInfo> &devices) {
  FieldCandidates c;
  for (const auto &info : devices) {
    const std::string &name = info.user_defined_name;
    if (name.empty()) continue;
    if (IsNearOrFarName(0, name)) {
      c.near_name = name;
      ++c.near_count;
    } else if (IsNearOrFarName(1, name)) {
      c.far_name = name;
      ++c.far_count;
    }
  }
  return c;
}

int PtpPacketDelay(int near_packet_size, int far_packet_size) {
  const int p = std::min(near_packet_size, far_packet_size);
  // 1.1 x 8 in exact integer steps: 88 / 10 of the packet size.
  return static_cast<int>((static_cast<long long>(p) * 88) / 10);
}

}  // namespace camera_names
