#pragma once
// MountEmulator: the mirror mount's motion controller on a pseudo-terminal.
//
// Opens a pseudo-terminal, keeps a descriptor of its terminal side open (so
// the terminal survives the application closing and reopening it) and plays
// the controller's side of the serial protocol on a thread of its own that
// reads the controller side promptly. It answers only at the baud rates it is
// told to and only with the line set to 8N1, both read from the terminal's
// settings when a command arrives. Faults
// can be scripted; every command is recorded with its arrival time. Its step
// counters feed the simulated bench's optics through AxisCounterSource.
//
// Threads: all public functions may be called from any thread; one internal
// lock guards the state, the faults and the trace. Stop() (and the
// destructor) ends the thread at once through a wake-up descriptor.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "axis_counter_source.h"
#include "clock.h"
#include "mount_emulator_core.h"

namespace bench {

// A scripted fault. It applies to the commands whose text begins with `match`
// (every command when empty), for `count` of them (-1: until cleared).
struct MountEmulatorFault {
  enum class Kind {
    kSilence,      // the command is not heard at all: no effect, no reply
    kLateReply,    // the reply goes out `value` ms late (later replies queue behind it)
    kNoEcho,       // the reply carries the value without the echoed command
    kNoCrLf,       // the reply is sent without its CR LF
    kErrorCode,    // the command is refused: no effect, "TE" then reports `value`
    kStuckStatus,  // status queries answer `value` (1: stepping) on `channel` (0: any)
    kLimitsHeld,   // "PH" on `channel` (0: any) reports the switches `value` (bits) held
    kReplyText,    // the reply carries `text` after the echo instead of the value
    kReplaceLine,  // the reply is the line `text` + CR LF, echo and value gone
  };
  Kind kind = Kind::kSilence;
  std::string match;
  int count = -1;
  int value = 0;
  int channel = 0;
  std::string text;

  static MountEmulatorFault Silence(std::string match = "", int count = -1);
  static MountEmulatorFault LateReply(int delay_ms, std::string match = "", int count = -1);
  static MountEmulatorFault NoEcho(std::string match = "", int count = -1);
  static MountEmulatorFault NoCrLf(std::string match = "", int count = -1);
  static MountEmulatorFault ErrorCode(int code, std::string match, int count = -1);
  static MountEmulatorFault StuckStatus(int status = 1, std::string match = "", int channel = 0,
                                        int count = -1);
  static MountEmulatorFault LimitsHeld(int bits, int channel = 0, int count = -1);
  // The wire faults a host must survive, each on the replies to `match`:
  static MountEmulatorFault ReplyText(std::string text, std::string match = "", int count = -1);
  static MountEmulatorFault NoDigits(std::string match = "", int count = -1);  // "1TS" CR LF
  static MountEmulatorFault Overflow(std::string match = "", int count = -1);  // "1TP99999999999" CR LF
  static MountEmulatorFault Garbage(std::string match = "", int count = -1);   // a line of noise
  static MountEmulatorFault LongLine(std::string match = "", int count = -1);  // 5000 bytes, then CR LF
  // The "VE" reply's version is `text` (a controller whose version is no number).
  static MountEmulatorFault VersionText(std::string text, int count = -1);
};

// One command as the emulator received it.
struct MountEmulatorCommand {
  std::chrono::steady_clock::time_point time;  // arrival, real monotonic time
  std::string text;                            // without CR LF
  int baud = 0;                                // the terminal's baud rate at arrival
  bool eight_n_one = false;                    // the terminal was set to 8 data bits, no parity, 1 stop bit
  bool heard = false;                          // false: wrong baud rate, not 8N1, or silenced
};

struct MountEmulatorOptions {
  MountEmulatorSettings controller;     // rates, travel, version
  std::vector<int> baud_rates{921600};  // rates it answers at (empty: none)
  uint64_t seed = 1;                    // drives the reply jitter
  int reply_jitter_ms = 0;              // extra reply delay, uniform in 0..this
  // Commands kept in the trace; the oldest go first (a long bench run must
  // not grow without bound). TotalCommands() still counts every one.
  std::size_t trace_limit = 100000;
  // The clock of the motion (null: RealClock()); it must outlive the
  // emulator. The trace and the reply delays always use real time, as the
  // host's time limits do.
  Clock *clock = nullptr;
};

class MountEmulator final : public AxisCounterSource {
 public:
  explicit MountEmulator(MountEmulatorOptions options = {});
  ~MountEmulator() override;
  MountEmulator(const MountEmulator &) = delete;
  MountEmulator &operator=(const MountEmulator &) = delete;

  // Opens the pseudo-terminal and starts the thread. False (with the reason in
  // `error`) when the terminal cannot be made.
  bool Start(std::string *error = nullptr);
  // Ends the thread and closes both sides. Idempotent.
  void Stop();
  // Path of the terminal side ("/dev/pts/N") that the application opens.
  std::string TerminalPath() const;

  // The baud rates it answers at: {921600}, {115200}, {} for none, or several.
  void SetBaudRates(std::vector<int> rates);

  void AddFault(MountEmulatorFault fault);
  void ClearFaults();
  // The controller goes away: both sides of the terminal are closed, as when
  // its cable is pulled; the application's reads and writes then fail.
  void HangUp();
  bool IsHungUp() const;

  // The most recent commands (at most trace_limit), oldest first; `first`,
  // when given, receives the number of the first one (commands are counted
  // from 0 since the start or the last ClearTrace).
  std::vector<MountEmulatorCommand> Trace(std::size_t *first = nullptr) const;
  // Commands received since the start or the last ClearTrace; the first
  // entry of Trace() is number TotalCommands() - Trace().size().
  std::size_t TotalCommands() const;
  void ClearTrace();
  // Waits until at least `n` commands arrived since the start or the last
  // ClearTrace; false on time-out.
  bool WaitForCommands(std::size_t n, std::chrono::milliseconds timeout) const;

  // AxisCounterSource: step counter of channel 1..4, axis 1..2.
  int64_t Counter(int channel, int axis) const override;
  int Status(int channel, int axis) const;
  int Limits(int channel) const;
  int Amplitude(int channel, int axis, bool positive) const;
  int SelectedChannel() const;
  bool RemoteMode() const;
  void SetCounter(int channel, int axis, int64_t value);
  // Travel range of an axis; its ends are the limit switches.
  void SetTravel(int channel, int axis, int64_t low, int64_t high);

 private:
  struct PendingReply {
    std::chrono::steady_clock::time_point due;
    std::string bytes;
  };

  void __Run();
  void __HandleLine(const std::string &line);
  bool __TakeFault(MountEmulatorFault::Kind kind, const std::string &command, int channel, int *value,
                   std::string *text = nullptr);
  std::string __ReplyBytes(const std::string &line, const MountEmulatorCore::Reply &reply, int64_t value);
  void __FlushReplies();
  // The terminal's baud rate (0 when unknown) and whether it is set to 8N1.
  int __TerminalBaud(bool *eight_n_one) const;
  std::chrono::steady_clock::time_point __Now() const;
  void __CloseTerminal();

  MountEmulatorOptions options_;
  mutable std::mutex lock_;
  mutable std::condition_variable trace_changed_;
  mutable MountEmulatorCore core_;
  std::vector<int> baud_rates_;
  std::vector<MountEmulatorFault> faults_;
  std::vector<MountEmulatorCommand> trace_;
  std::size_t total_commands_ = 0;
  std::vector<PendingReply> replies_;  // in sending order
  std::mt19937_64 rng_;
  std::string path_;
  int master_fd_ = -1;
  int slave_fd_ = -1;
  int wake_fd_ = -1;
  bool stopping_ = false;
  bool hang_up_ = false;
  bool hung_up_ = false;
  std::thread thread_;
};

}  // namespace bench
