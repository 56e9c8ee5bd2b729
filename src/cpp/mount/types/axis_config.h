#pragma once
// The mapping of one logical mount axis (near x, near y, far x, far y) to a
// channel and axis of the serial motion controller. Plain value type.

struct AxisConfig {
  int channel = 0;    // controller channel, 1..4 in use
  int axis = 0;       // axis within the channel, 1 or 2 in use
  bool sign = false;  // true: the logical right/up direction is the controller's positive direction
};

inline bool operator==(const AxisConfig &a, const AxisConfig &b) {
  return a.channel == b.channel && a.axis == b.axis && a.sign == b.sign;
}
inline bool operator!=(const AxisConfig &a, const AxisConfig &b) { return !(a == b); }
