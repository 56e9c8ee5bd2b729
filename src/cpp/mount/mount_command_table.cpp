/*
 * Builds the command texts by joining prefixes prepared in the constructor with a number where the
 * command takes one. Arguments are checked before any text is formed, and a refused one yields
 * nullopt.
 */
#include "mount_command_table.h"

MountCommandTable::MountCommandTable() {
  for (int c = 0; c <= kMaxChannel; ++c) channels_[c] = std::to_string(c);
  for (int a = 0; a <= kMaxAxis; ++a) {
    const std::string d = std::to_string(a);
    // The initialisers follow the member order of AxisPrefixes; reordering either side alone would
    // swap commands without a compile error.
    axes_[a] = AxisPrefixes{d + "JA", d + "PA", d + "PR", d + "ST", d + "SU", d + "TP", d + "TS", d + "ZP"};
  }
}

const MountCommandTable::AxisPrefixes *MountCommandTable::__Axis(int axis) const {
  // This check guards the array index for every axis command, so callers test the pointer before
  // use.
  if (axis < 0 || axis > kMaxAxis) return nullptr;
  return &axes_[axis];
}

std::optional<std::string> MountCommandTable::SelectChannel(int channel) const {
  if (channel < 0 || channel > kMaxChannel) return std::nullopt;
  return select_ + channels_[channel];
}

std::optional<std::string> MountCommandTable::MoveAbsolute(int axis, int position) const {
  const AxisPrefixes *p = __Axis(axis);
  if (!p) return std::nullopt;
  // The position carries its own sign, so negative values are accepted here.
  return p->move_absolute + std::to_string(position);
}

std::optional<std::string> MountCommandTable::MoveRelative(int axis, bool positive, int steps) const {
  const AxisPrefixes *p = __Axis(axis);
  if (!p || steps < 0) return std::nullopt;
  // The minus is added as text: axis 1, negative, 35 steps gives "1PR-35".
  return p->move_relative + (positive ? "" : "-") + std::to_string(steps);
}

std::optional<std::string> MountCommandTable::Jog(int axis, bool positive, int speed) const {
  const AxisPrefixes *p = __Axis(axis);
  if (!p || speed < 0) return std::nullopt;
  // Here the number itself is negated, so speed 0 gives "1JA0" in both directions.
  return p->jog + std::to_string(positive ? speed : -speed);
}

std::optional<std::string> MountCommandTable::StepAmplitude(int axis, bool positive, int amplitude) const {
  const AxisPrefixes *p = __Axis(axis);
  if (!p || amplitude < 0) return std::nullopt;
  return p->step_amplitude + (positive ? "" : "-") + std::to_string(amplitude);
}

std::optional<std::string> MountCommandTable::Stop(int axis) const {
  const AxisPrefixes *p = __Axis(axis);
  if (!p) return std::nullopt;
  return p->stop;
}

std::optional<std::string> MountCommandTable::ZeroPosition(int axis) const {
  const AxisPrefixes *p = __Axis(axis);
  if (!p) return std::nullopt;
  return p->zero;
}

std::optional<std::string> MountCommandTable::Status(int axis) const {
  const AxisPrefixes *p = __Axis(axis);
  if (!p) return std::nullopt;
  return p->status;
}

std::optional<std::string> MountCommandTable::Steps(int axis) const {
  const AxisPrefixes *p = __Axis(axis);
  if (!p) return std::nullopt;
  return p->steps;
}
