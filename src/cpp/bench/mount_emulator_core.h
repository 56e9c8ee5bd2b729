#pragma once
// The controller side of the mirror mount's serial protocol, as a pure state
// machine: one command line in (without its CR LF) at a time point of the
// motion clock, at most one reply out. No I/O, no threads, no locks (the
// emulator serialises calls). Written apart from the host side on purpose: it
// is an independent reading of the protocol.
//
// State per channel 1..4 and axis 1..2: step counter, motion (idle, stepping
// towards a target, jogging at a rate), step amplitudes for both directions
// and the travel range whose ends are the limit switches. Moves take time in
// proportion to their steps; jogs run until "ST" or a limit.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace bench {

struct MountEmulatorSettings {
  double step_rate = 2000.0;  // steps per second of a relative or absolute move
  // Steps per second of a jog by speed number 0..4 (5, 100, 1700 and 666 steps/s).
  std::array<double, 5> jog_rates{0.0, 5.0, 100.0, 1700.0, 666.0};
  int64_t travel_low = -1000000;  // default travel range of every axis; its ends
  int64_t travel_high = 1000000;  // are the limit switches
  int version = 1;                // the value of the "VE" reply
};

// Error codes reported by "TE".
enum MountEmulatorError : int {
  kMountErrorNone = 0,
  kMountErrorUnknownCommand = 1,
  kMountErrorBadParameter = 2,
  kMountErrorOutOfRange = 3,
  kMountErrorBadAxis = 4,
  kMountErrorMotionInProgress = 5,
  kMountErrorNotRemote = 6,
};

class MountEmulatorCore {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  static constexpr int kChannels = 4;
  static constexpr int kAxes = 2;

  // A query's answer: the echoed command text and the value.
  struct Reply {
    std::string echo;
    int64_t value = 0;
  };

  explicit MountEmulatorCore(MountEmulatorSettings settings, TimePoint now);

  // Carries out one command. Queries ("VE", "<a>TS", "<a>TP", "PH", "TE")
  // return their reply; every other command returns nothing and records its
  // error code for "TE" (0 when it was carried out).
  std::optional<Reply> Handle(const std::string &command, TimePoint now);
  // Refuses a command as the controller would: no effect, `code` for "TE".
  void Refuse(int code) { error_ = code; }

  // Inspection and set-up (channel 1..4, axis 1..2; other numbers read 0).
  int64_t Counter(int channel, int axis, TimePoint now);
  int Status(int channel, int axis, TimePoint now);  // 0 ready, 1 stepping, 2 jogging
  int Limits(int channel, TimePoint now);            // bit 0 axis 1, bit 1 axis 2
  int Amplitude(int channel, int axis, bool positive) const;
  void SetCounter(int channel, int axis, int64_t value, TimePoint now);
  void SetTravel(int channel, int axis, int64_t low, int64_t high, TimePoint now);
  int SelectedChannel() const { return channel_; }
  bool RemoteMode() const { return remote_; }
  int PendingError() const { return error_; }

 private:
  enum class Motion { kIdle, kStepping, kJogging };
  struct Axis {
    int64_t counter = 0;  // at `since` while moving, else the position
    Motion motion = Motion::kIdle;
    int64_t target = 0;  // stepping: where it stops (inside the travel)
    double rate = 0.0;   // steps per second, signed for jogs
    TimePoint since{};
    int amplitude_positive = 16;
    int amplitude_negative = 16;
    int64_t low = 0, high = 0;
  };

  Axis *__Axis(int channel, int axis);
  void __Advance(Axis &a, TimePoint now);
  int __Command(const std::string &command, TimePoint now);
  static bool __Number(const std::string &text, int64_t &value);

  MountEmulatorSettings settings_;
  std::array<std::array<Axis, kAxes>, kChannels> axes_;
  int channel_ = 1;
  bool remote_ = false;
  int error_ = kMountErrorNone;
};

}  // namespace bench
