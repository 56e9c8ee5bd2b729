#pragma once
// Pure rules of the camera management: which names belong to which field,
// the key under which a device is listed and connected, the choice of the
// field cameras among the listed devices, and the PTP packet delay. Plain
// values in and out; no Qt objects, no locks.
#include <string>
#include <vector>

#include "camera_layer.h"

namespace camera_names {

// Index 0: the name contains "Near", "NF", "near" or "nf"; index 1: "Far",
// "FF", "far" or "ff" (case-sensitive substrings); any other index: false.
bool IsNearOrFarName(int index, const std::string &name);

// The key a device is listed and connected by: its user-defined name, or its
// serial number when it has none.
std::string DeviceKey(const zandel_sdk::CameraLayerDeviceInfo &info);

// The field cameras found among the listed devices. Devices without a
// user-defined name are ignored; a name that is a near name counts as near
// only, else a far name as far. `*_name` is the last name of its kind,
// `*_count` how many of that kind were seen.
struct FieldCandidates {
  std::string near_name;
  int near_count = 0;
  std::string far_name;
  int far_count = 0;
};
FieldCandidates ChooseFieldCandidates(const std::vector<zandel_sdk::CameraLayerDeviceInfo> &devices);

// Packet delay of PTP streaming: the integer part of 1.1 x 8 x the smaller
// packet size (1500 and 9000 give 13200).
int PtpPacketDelay(int near_packet_size, int far_packet_size);

}  // namespace camera_names
