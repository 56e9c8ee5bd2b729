/*
 * Models the controller's axes and command language without a timer: a motion is stored as start
 * counter, start time and rate, and the position is worked out whenever someone asks. Handle()
 * answers queries itself and passes the rest to __Command(), whose result is kept as the error
 * that "TE" reads. Time comes in with each call, and there is no locking here, so the caller has
 * to serialise access.
 */
#include "mount_emulator_core.h"

#include <climits>
#include <cmath>

namespace bench {

namespace {
double Seconds(MountEmulatorCore::TimePoint from, MountEmulatorCore::TimePoint to) {
  return std::chrono::duration<double>(to - from).count();
}
}  // namespace

MountEmulatorCore::MountEmulatorCore(MountEmulatorSettings settings, TimePoint now) : settings_(settings) {
  for (auto &channel : axes_) {
    for (Axis &a : channel) {
      a.low = settings_.travel_low;
      a.high = settings_.travel_high;
      a.since = now;
    }
  }
}

// Channel and axis count from 1. A digit 0 or one beyond the last axis gives nullptr, which the
// command paths turn into kMountErrorBadAxis.
MountEmulatorCore::Axis *MountEmulatorCore::__Axis(int channel, int axis) {
  if (channel < 1 || channel > kChannels || axis < 1 || axis > kAxes) return nullptr;
  return &axes_[channel - 1][axis - 1];
}

// Ends a motion whose time is up, and otherwise changes nothing. Storing the position on every
// call would lose fractions: at 100 steps/s polled every 15 ms, each 1.5 steps would be cut to 1.
void MountEmulatorCore::__Advance(Axis &a, TimePoint now) {
  if (a.motion == Motion::kIdle) return;
  const double moved = now > a.since ? std::floor(std::fabs(a.rate) * Seconds(a.since, now)) : 0.0;
  if (a.motion == Motion::kStepping) {
    const int64_t left = a.target > a.counter ? a.target - a.counter : a.counter - a.target;
    // Compared as double, since a long pause can give a distance too large for int64_t; Counter()
    // converts it only once it is known to be shorter than the way left.
    if (moved >= static_cast<double>(left)) {
      a.counter = a.target;
      a.motion = Motion::kIdle;
      a.since = now;
    }
    return;  // in between, Counter() interpolates
  }
  // Jogging: runs until it reaches an end of the travel.
  const int64_t end = a.rate > 0 ? a.high : a.low;
  const int64_t left = a.rate > 0 ? end - a.counter : a.counter - end;
  if (moved >= static_cast<double>(left)) {
    a.counter = end;
    a.motion = Motion::kIdle;
    a.since = now;
  }
}

// Example: from 100 to target 40 at 1000 steps/s, 20.5 ms after the start, 20 whole steps are done
// and the result is 80.
int64_t MountEmulatorCore::Counter(int channel, int axis, TimePoint now) {
  Axis *a = __Axis(channel, axis);
  if (!a) return 0;
  __Advance(*a, now);
  if (a->motion == Motion::kIdle || now <= a->since) return a->counter;
  const auto moved = static_cast<int64_t>(std::floor(std::fabs(a->rate) * Seconds(a->since, now)));
  const bool up = a->motion == Motion::kStepping ? a->target > a->counter : a->rate > 0;
  return up ? a->counter + moved : a->counter - moved;
}

int MountEmulatorCore::Status(int channel, int axis, TimePoint now) {
  Axis *a = __Axis(channel, axis);
  if (!a) return 0;
  __Advance(*a, now);
  switch (a->motion) {
    case Motion::kStepping:
      return 1;
    case Motion::kJogging:
      return 2;
    default:
      return 0;
  }
}

int MountEmulatorCore::Limits(int channel, TimePoint now) {
  int bits = 0;
  for (int axis = 1; axis <= kAxes; ++axis) {
    Axis *a = __Axis(channel, axis);
    if (!a) return 0;
    const int64_t c = Counter(channel, axis, now);
    // Either end of the travel sets the same bit: axis 1 gives 1, axis 2 gives 2, both give 3.
    if (c <= a->low || c >= a->high) bits |= 1 << (axis - 1);
  }
  return bits;
}

int MountEmulatorCore::Amplitude(int channel, int axis, bool positive) const {
  if (channel < 1 || channel > kChannels || axis < 1 || axis > kAxes) return 0;
  const Axis &a = axes_[channel - 1][axis - 1];
  return positive ? a.amplitude_positive : a.amplitude_negative;
}

void MountEmulatorCore::SetCounter(int channel, int axis, int64_t value, TimePoint now) {
  Axis *a = __Axis(channel, axis);
  if (!a) return;
  a->counter = value;
  a->motion = Motion::kIdle;
  a->since = now;
}

void MountEmulatorCore::SetTravel(int channel, int axis, int64_t low, int64_t high, TimePoint now) {
  Axis *a = __Axis(channel, axis);
  if (!a || low > high) return;
  // Has to be read before the motion is set to idle, or the steps made so far would be lost.
  a->counter = Counter(channel, axis, now);
  a->motion = Motion::kIdle;
  a->since = now;
  a->low = low;
  a->high = high;
}

bool MountEmulatorCore::__Number(const std::string &text, int64_t &value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  // At most ten digits, so the sum below cannot overflow int64_t; the int range is checked
  // afterwards. "2147483648" fails, "-2147483648" passes, and a lone "-" fails here.
  if (i == text.size() || text.size() - i > 10) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  v = negative ? -v : v;
  if (v < INT_MIN || v > INT_MAX) return false;
  value = v;
  return true;
}

std::optional<MountEmulatorCore::Reply> MountEmulatorCore::Handle(const std::string &command, TimePoint now) {
  if (command == "VE") return Reply{command, settings_.version};
  if (command == "TE") {
    // Reading the error clears it, so a second "TE" in a row reports kMountErrorNone.
    const int code = error_;
    error_ = kMountErrorNone;
    return Reply{command, code};
  }
  if (command == "PH") return Reply{command, Limits(channel_, now)};
  if (command.size() == 3 && command[0] >= '0' && command[0] <= '9') {
    const std::string what = command.substr(1);
    if (what == "TS" || what == "TP") {
      const int axis = command[0] - '0';
      if (!__Axis(channel_, axis)) {
        error_ = kMountErrorBadAxis;
        return std::nullopt;
      }
      return Reply{command, what == "TS" ? Status(channel_, axis, now) : Counter(channel_, axis, now)};
    }
  }
  // Success is stored too, so an accepted command replaces the error of an earlier one.
  error_ = __Command(command, now);
  return std::nullopt;
}

int MountEmulatorCore::__Command(const std::string &command, TimePoint now) {
  if (command == "MR") {
    remote_ = true;
    return kMountErrorNone;
  }
  const bool is_channel = command.size() >= 2 && command.compare(0, 2, "CC") == 0;
  const bool is_axis = command.size() >= 3 && command[0] >= '0' && command[0] <= '9';
  if (!is_channel && !is_axis) return kMountErrorUnknownCommand;
  // "1PR-50" splits into axis 1, "PR" and "-50"; "CC2" into "CC" and "2".
  const std::string mnemonic = is_channel ? "CC" : command.substr(1, 2);
  static const char *const kKnown[] = {"CC", "PA", "PR", "JA", "SU", "ST", "ZP"};
  bool known = false;
  for (const char *k : kKnown) known = known || mnemonic == k;
  if (!known) return kMountErrorUnknownCommand;
  if (!remote_) return kMountErrorNotRemote;

  const std::string parameter = command.substr(is_channel ? 2 : 3);
  if (is_channel) {
    int64_t channel = 0;
    if (!__Number(parameter, channel)) return kMountErrorBadParameter;
    if (channel < 1 || channel > kChannels) return kMountErrorOutOfRange;
    channel_ = static_cast<int>(channel);
    return kMountErrorNone;
  }

  Axis *a = __Axis(channel_, command[0] - '0');
  if (!a) return kMountErrorBadAxis;
  const bool takes_number = mnemonic == "PA" || mnemonic == "PR" || mnemonic == "JA" || mnemonic == "SU";
  int64_t n = 0;
  if (takes_number && !__Number(parameter, n)) return kMountErrorBadParameter;
  if (!takes_number && !parameter.empty()) return kMountErrorBadParameter;

  const int64_t position = Counter(channel_, command[0] - '0', now);  // also advances the motion
  // Read after Counter(), so a move whose time has run out counts as finished and does not block
  // the next one.
  const bool moving = a->motion != Motion::kIdle;

  if (mnemonic == "ST") {
    a->counter = position;
    a->motion = Motion::kIdle;
    a->since = now;
    return kMountErrorNone;
  }
  if (mnemonic == "SU") {
    // The sign picks the direction and the size is the amplitude: -20 sets the negative amplitude
    // to 20.
    if (n == 0 || n > 50 || n < -50) return kMountErrorOutOfRange;
    (n > 0 ? a->amplitude_positive : a->amplitude_negative) = static_cast<int>(n > 0 ? n : -n);
    return kMountErrorNone;
  }
  // "ST" and "SU" have returned above and so work during a motion; what follows is refused, not
  // queued.
  if (moving) return kMountErrorMotionInProgress;
  if (mnemonic == "ZP") {
    a->counter = 0;
    a->since = now;
    return kMountErrorNone;
  }
  if (mnemonic == "JA") {
    if (n < -4 || n > 4) return kMountErrorOutOfRange;
    if (n == 0) return kMountErrorNone;
    const double rate = settings_.jog_rates[static_cast<std::size_t>(n < 0 ? -n : n)];
    a->motion = Motion::kJogging;
    a->rate = n > 0 ? rate : -rate;
    a->counter = position;
    a->since = now;
    __Advance(*a, now);  // a jog into an end it already sits on stops at once
    return kMountErrorNone;
  }
  // PR and PA: a move that stops at the end of the travel.
  int64_t target = mnemonic == "PR" ? position + n : n;
  // A target beyond the travel is shortened without an error: at 90 with the end at 100, "PR30"
  // aims at 120 and stops at 100.
  if (target < a->low) target = a->low;
  if (target > a->high) target = a->high;
  a->counter = position;
  a->since = now;
  // A step rate of zero or less makes the move instant; as a stepping motion it would never
  // arrive.
  if (target != position && settings_.step_rate > 0.0) {
    a->motion = Motion::kStepping;
    a->target = target;
    a->rate = settings_.step_rate;
  } else {
    a->counter = target;
  }
  return kMountErrorNone;
}

}  // namespace bench
