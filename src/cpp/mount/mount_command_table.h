#pragma once
// The texts of the mount controller's commands, built once and never changed.
// A text is returned without its CR LF framing. Operations that cannot be
// expressed (axis outside 0..2, channel outside 0..4, a negative magnitude
// where the direction is given separately) give std::nullopt, so nothing
// malformed such as "1PR--5" is ever sent. Pure; any thread.
#include <array>
#include <optional>
#include <string>

class MountCommandTable {
 public:
  MountCommandTable();

  static constexpr int kMaxAxis = 2;
  static constexpr int kMaxChannel = 4;

  const std::string &Probe() const { return probe_; }             // "VE"
  const std::string &RemoteMode() const { return remote_mode_; }  // "MR"
  const std::string &Limits() const { return limits_; }           // "PH"
  const std::string &Error() const { return error_; }             // "TE"

  std::optional<std::string> SelectChannel(int channel) const;                             // "CC3"
  std::optional<std::string> MoveAbsolute(int axis, int position) const;                   // "1PA-20"
  std::optional<std::string> MoveRelative(int axis, bool positive, int steps) const;       // "1PR-35"
  std::optional<std::string> Jog(int axis, bool positive, int speed) const;                // "1JA-4"
  std::optional<std::string> StepAmplitude(int axis, bool positive, int amplitude) const;  // "2SU-50"
  std::optional<std::string> Stop(int axis) const;                                         // "1ST"
  std::optional<std::string> ZeroPosition(int axis) const;                                 // "1ZP"
  std::optional<std::string> Status(int axis) const;                                       // "1TS"
  std::optional<std::string> Steps(int axis) const;                                        // "1TP"

 private:
  struct AxisPrefixes {
    std::string jog, move_absolute, move_relative, stop, step_amplitude, steps, status, zero;
  };
  const AxisPrefixes *__Axis(int axis) const;

  std::array<std::string, kMaxChannel + 1> channels_;
  std::array<AxisPrefixes, kMaxAxis + 1> axes_;
  std::string probe_{"VE"};
  std::string remote_mode_{"MR"};
  std::string limits_{"PH"};
  std::string error_{"TE"};
  std::string select_{"CC"};
};
