/*
 * Plays the controller's end of a serial line on a pseudo-terminal, from one thread that sleeps in
 * poll() until bytes, a due reply or a wake-up arrive. Incoming bytes are cut into CR LF lines;
 * each line is recorded, checked against the terminal's current settings and passed to the core
 * that holds the axes. The answer, altered by scripted faults, is queued with a due time and
 * written in order. Public calls share the state with that thread under one lock and wake it
 * through an eventfd.
 */
#include "mount_emulator.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace bench {

namespace {

constexpr std::size_t kMaxPendingBytes = 1024;  // a "line" longer than this is noise

// On Linux the speed_t constants are codes, not bit rates, hence the mapping one by one; an
// unlisted speed gives 0.
int BaudOf(speed_t speed) {
  switch (speed) {
    case B1200:
      return 1200;
    case B2400:
      return 2400;
    case B4800:
      return 4800;
    case B9600:
      return 9600;
    case B19200:
      return 19200;
    case B38400:
      return 38400;
    case B57600:
      return 57600;
    case B115200:
      return 115200;
    case B230400:
      return 230400;
    case B460800:
      return 460800;
    case B921600:
      return 921600;
    default:
      return 0;
  }
}

std::string Errno(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

// The -1 makes a second call do nothing; a stale number could by then belong to an unrelated
// descriptor.
void CloseFd(int &fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// The factories fill the fields by position: kind, match, count, value, channel, text. The meaning
// of `value` depends on the kind.
MountEmulatorFault MountEmulatorFault::Silence(std::string match, int count) {
  return {Kind::kSilence, std::move(match), count, 0, 0, ""};
}
MountEmulatorFault MountEmulatorFault::LateReply(int delay_ms, std::string match, int count) {
  return {Kind::kLateReply, std::move(match), count, delay_ms, 0, ""};
}
MountEmulatorFault MountEmulatorFault::NoEcho(std::string match, int count) {
  return {Kind::kNoEcho, std::move(match), count, 0, 0, ""};
}
MountEmulatorFault MountEmulatorFault::NoCrLf(std::string match, int count) {
  return {Kind::kNoCrLf, std::move(match), count, 0, 0, ""};
}
MountEmulatorFault MountEmulatorFault::ErrorCode(int code, std::string match, int count) {
  return {Kind::kErrorCode, std::move(match), count, code, 0, ""};
}
MountEmulatorFault MountEmulatorFault::StuckStatus(int status, std::string match, int channel, int count) {
  return {Kind::kStuckStatus, std::move(match), count, status, channel, ""};
}
MountEmulatorFault MountEmulatorFault::LimitsHeld(int bits, int channel, int count) {
  return {Kind::kLimitsHeld, "PH", count, bits, channel, ""};
}
MountEmulatorFault MountEmulatorFault::ReplyText(std::string text, std::string match, int count) {
  return {Kind::kReplyText, std::move(match), count, 0, 0, std::move(text)};
}
MountEmulatorFault MountEmulatorFault::NoDigits(std::string match, int count) {
  return ReplyText("", std::move(match), count);
}
MountEmulatorFault MountEmulatorFault::Overflow(std::string match, int count) {
  return ReplyText("99999999999", std::move(match), count);
}
MountEmulatorFault MountEmulatorFault::Garbage(std::string match, int count) {
  return {Kind::kReplaceLine, std::move(match), count, 0, 0, "#\x7f?%~\x01x"};
}
MountEmulatorFault MountEmulatorFault::LongLine(std::string match, int count) {
  return {Kind::kReplaceLine, std::move(match), count, 0, 0, std::string(5000, '7')};
}
MountEmulatorFault MountEmulatorFault::VersionText(std::string text, int count) {
  return ReplyText(std::move(text), "VE", count);
}

// Members are built in the order of their declaration: options_ has to stay declared before core_,
// because __Now() already reads options_.clock here.
MountEmulator::MountEmulator(MountEmulatorOptions options)
    : options_(std::move(options)),
      core_(options_.controller, __Now()),
      baud_rates_(options_.baud_rates),
      rng_(options_.seed) {}

MountEmulator::~MountEmulator() { Stop(); }

// Time of the motion only. Arrival stamps and reply delays read steady_clock directly, so a bench
// clock leaves them alone.
std::chrono::steady_clock::time_point MountEmulator::__Now() const {
  const Clock &clock = options_.clock ? *options_.clock : RealClock();
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(clock.SteadyNs()));
}

bool MountEmulator::Start(std::string *error) {
  auto fail = [&](const std::string &why) {
    if (error) *error = why;
    CloseFd(master_fd_);
    CloseFd(slave_fd_);
    CloseFd(wake_fd_);
    return false;
  };
  if (thread_.joinable()) return fail("already started");
  master_fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_fd_ < 0) return fail(Errno("posix_openpt"));
  if (::grantpt(master_fd_) != 0) return fail(Errno("grantpt"));
  if (::unlockpt(master_fd_) != 0) return fail(Errno("unlockpt"));
  char name[128] = {};
  if (::ptsname_r(master_fd_, name, sizeof name) != 0) return fail(Errno("ptsname_r"));
  const int flags = ::fcntl(master_fd_, F_GETFL);
  // The thread holds lock_ while it writes replies; a blocking write to a terminal nobody reads
  // would stall every public call.
  if (flags < 0 || ::fcntl(master_fd_, F_SETFL, flags | O_NONBLOCK) != 0) return fail(Errno("fcntl"));
  slave_fd_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_fd_ < 0) return fail(Errno("open terminal side"));
  // Raw mode matters: a line discipline left in its default mode would echo replies back as if
  // they were commands and translate CR and LF.
  termios tio{};
  if (::tcgetattr(slave_fd_, &tio) != 0) return fail(Errno("tcgetattr"));
  ::cfmakeraw(&tio);
  ::cfsetispeed(&tio, B9600);  // nobody configured it yet: no answer until the host does
  ::cfsetospeed(&tio, B9600);
  if (::tcsetattr(slave_fd_, TCSANOW, &tio) != 0) return fail(Errno("tcsetattr"));
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) return fail(Errno("eventfd"));
  {
    // Cleared before the thread exists, since __Run() returns at once while stopping_ is set.
    // Faults, trace and counters carry over a restart.
    std::lock_guard<std::mutex> lock(lock_);
    path_ = name;
    stopping_ = false;
    hang_up_ = false;
    hung_up_ = false;
  }
  thread_ = std::thread([this] { __Run(); });
  return true;
}

// The eventfd keeps its count, so a wake-up written just before the thread enters poll() is not
// lost. The lock is released before join() because __Run() needs it to see stopping_; holding it
// here would deadlock.
void MountEmulator::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(lock_);
    stopping_ = true;
  }
  const uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof one);
  thread_.join();
  std::lock_guard<std::mutex> lock(lock_);
  __CloseTerminal();
  CloseFd(wake_fd_);
}

std::string MountEmulator::TerminalPath() const {
  std::lock_guard<std::mutex> lock(lock_);
  return path_;
}

void MountEmulator::SetBaudRates(std::vector<int> rates) {
  std::lock_guard<std::mutex> lock(lock_);
  baud_rates_ = std::move(rates);
}

void MountEmulator::AddFault(MountEmulatorFault fault) {
  std::lock_guard<std::mutex> lock(lock_);
  // __TakeFault() treats a count that is not positive as unlimited, so a stored 0 would never
  // expire.
  if (fault.count != 0) faults_.push_back(std::move(fault));
}

void MountEmulator::ClearFaults() {
  std::lock_guard<std::mutex> lock(lock_);
  faults_.clear();
}

// Blocks until the thread itself has closed the terminal, so that no descriptor vanishes under its
// poll() or read(). The wait gives up lock_, which the thread needs to do that.
void MountEmulator::HangUp() {
  std::unique_lock<std::mutex> lock(lock_);
  if (!thread_.joinable() || hung_up_) return;
  hang_up_ = true;
  const uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof one);
  trace_changed_.wait(lock, [this] { return hung_up_; });
}

bool MountEmulator::IsHungUp() const {
  std::lock_guard<std::mutex> lock(lock_);
  return hung_up_;
}

std::vector<MountEmulatorCommand> MountEmulator::Trace(std::size_t *first) const {
  std::lock_guard<std::mutex> lock(lock_);
  // With a limit of 100000, command 100001 trims the trace to 50000 entries and adds one: total
  // 100001, size 50001, so the first entry is number 50000.
  if (first) *first = total_commands_ - trace_.size();
  return trace_;
}

std::size_t MountEmulator::TotalCommands() const {
  std::lock_guard<std::mutex> lock(lock_);
  return total_commands_;
}

void MountEmulator::ClearTrace() {
  std::lock_guard<std::mutex> lock(lock_);
  trace_.clear();
  total_commands_ = 0;
}

// Counts total_commands_, so trimming does not disturb it, and unheard commands count too. __Run()
// keeps the lock while it handles a batch of lines, so on return the counted commands have been
// processed, though replies may still be queued.
bool MountEmulator::WaitForCommands(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(lock_);
  return trace_changed_.wait_for(lock, timeout, [&] { return total_commands_ >= n; });
}

int64_t MountEmulator::Counter(int channel, int axis) const {
  std::lock_guard<std::mutex> lock(lock_);
  return core_.Counter(channel, axis, __Now());
}

int MountEmulator::Status(int channel, int axis) const {
  std::lock_guard<std::mutex> lock(lock_);
  return core_.Status(channel, axis, __Now());
}

int MountEmulator::Limits(int channel) const {
  std::lock_guard<std::mutex> lock(lock_);
  return core_.Limits(channel, __Now());
}

int MountEmulator::Amplitude(int channel, int axis, bool positive) const {
  std::lock_guard<std::mutex> lock(lock_);
  return core_.Amplitude(channel, axis, positive);
}

int MountEmulator::SelectedChannel() const {
  std::lock_guard<std::mutex> lock(lock_);
  return core_.SelectedChannel();
}

bool MountEmulator::RemoteMode() const {
  std::lock_guard<std::mutex> lock(lock_);
  return core_.RemoteMode();
}

void MountEmulator::SetCounter(int channel, int axis, int64_t value) {
  std::lock_guard<std::mutex> lock(lock_);
  core_.SetCounter(channel, axis, value, __Now());
}

void MountEmulator::SetTravel(int channel, int axis, int64_t low, int64_t high) {
  std::lock_guard<std::mutex> lock(lock_);
  core_.SetTravel(channel, axis, low, high, __Now());
}

// --- the emulator's thread -------------------------------------------------

int MountEmulator::__TerminalBaud(bool *eight_n_one) const {
  termios tio{};
  *eight_n_one = false;
  if (slave_fd_ < 0 || ::tcgetattr(slave_fd_, &tio) != 0) return 0;
  *eight_n_one = (tio.c_cflag & CSIZE) == CS8 && !(tio.c_cflag & PARENB) && !(tio.c_cflag & CSTOPB);
  return BaudOf(::cfgetospeed(&tio));
}

void MountEmulator::__CloseTerminal() {
  CloseFd(master_fd_);
  CloseFd(slave_fd_);
  replies_.clear();
}

// Takes the oldest fault that fits; a call that returns true has spent one use, and the last use
// removes the fault. `match` is a prefix: "1T" fits both "1TS" and "1TP".
bool MountEmulator::__TakeFault(MountEmulatorFault::Kind kind, const std::string &command, int channel,
                                int *value, std::string *text) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->kind != kind) continue;
    if (!it->match.empty() && command.compare(0, it->match.size(), it->match) != 0) continue;
    if (it->channel != 0 && it->channel != channel) continue;
    if (value) *value = it->value;
    if (text) *text = it->text;
    if (it->count > 0 && --it->count == 0) faults_.erase(it);
    return true;
  }
  return false;
}

void MountEmulator::__HandleLine(const std::string &line) {
  using Kind = MountEmulatorFault::Kind;
  const auto arrival = std::chrono::steady_clock::now();
  MountEmulatorCommand entry{arrival, line, 0, false, false};
  entry.baud = __TerminalBaud(&entry.eight_n_one);
  const bool rate_ok = std::find(baud_rates_.begin(), baud_rates_.end(), entry.baud) != baud_rates_.end();
  // The && order matters: a kSilence fault is not spent on a line that the wrong rate or framing
  // loses anyway.
  entry.heard = rate_ok && entry.eight_n_one && !__TakeFault(Kind::kSilence, line, 0, nullptr);
  if (options_.trace_limit == 0) {
    trace_.clear();
  } else if (trace_.size() >= options_.trace_limit) {
    // Drop the older half at once, so trimming costs little per command.
    const std::size_t keep = options_.trace_limit / 2;
    trace_.erase(trace_.begin(), trace_.end() - static_cast<std::ptrdiff_t>(keep));
  }
  if (options_.trace_limit > 0) trace_.push_back(entry);
  ++total_commands_;
  trace_changed_.notify_all();
  if (!entry.heard) return;  // at a wrong baud rate or framing the bytes are noise to the controller

  int code = 0;
  if (__TakeFault(Kind::kErrorCode, line, 0, &code)) {
    core_.Refuse(code);
    return;
  }
  const std::optional<MountEmulatorCore::Reply> reply = core_.Handle(line, __Now());
  if (!reply) return;

  int64_t value = reply->value;
  const int channel = core_.SelectedChannel();
  int forced = 0;
  // Only the reported number is replaced. The core has handled the query already, and its motion
  // goes on and ends as usual behind a stuck status.
  if (line.size() == 3 && line.compare(1, 2, "TS") == 0 &&
      __TakeFault(Kind::kStuckStatus, line, channel, &forced))
    value = forced;
  // The forced bits are added to the real ones: switch 1 reached and 2 forced report 3.
  if (line == "PH" && __TakeFault(Kind::kLimitsHeld, line, channel, &forced)) value |= forced;

  std::string bytes = __ReplyBytes(line, *reply, value);

  int delay_ms = 0;
  __TakeFault(Kind::kLateReply, line, 0, &delay_ms);
  if (options_.reply_jitter_ms > 0)
    delay_ms += std::uniform_int_distribution<int>(0, options_.reply_jitter_ms)(rng_);
  auto due = arrival + std::chrono::milliseconds(delay_ms);
  // The controller answers in order: a late reply holds back the ones after it.
  if (!replies_.empty()) due = std::max(due, replies_.back().due);
  replies_.push_back(PendingReply{due, std::move(bytes)});
}

std::string MountEmulator::__ReplyBytes(const std::string &line, const MountEmulatorCore::Reply &reply,
                                        int64_t value) {
  using Kind = MountEmulatorFault::Kind;
  std::string text;
  // Returns before the other three faults are looked up, so their counts stay unspent. Those
  // combine: "1TS" with value 1 normally gives "1TS1" CR LF, and without echo and CR LF just "1".
  if (__TakeFault(Kind::kReplaceLine, line, 0, nullptr, &text)) return text + "\r\n";
  std::string bytes = __TakeFault(Kind::kNoEcho, line, 0, nullptr) ? "" : reply.echo;
  bytes += __TakeFault(Kind::kReplyText, line, 0, nullptr, &text) ? text : std::to_string(value);
  if (!__TakeFault(Kind::kNoCrLf, line, 0, nullptr)) bytes += "\r\n";
  return bytes;
}

void MountEmulator::__FlushReplies() {
  const auto now = std::chrono::steady_clock::now();
  while (!replies_.empty() && replies_.front().due <= now) {
    const std::string &bytes = replies_.front().bytes;
    // Non-blocking: a terminal whose reader is gone loses the reply, as a wire would.
    if (master_fd_ >= 0 && !bytes.empty()) (void)!::write(master_fd_, bytes.data(), bytes.size());
    replies_.erase(replies_.begin());
  }
}

// Each round takes the lock for stop, hang-up and due replies, then waits without it so that
// public calls are not held up. After a hang-up it polls only the wake-up descriptor until Stop().
void MountEmulator::__Run() {
  std::string pending;
  char buffer[4096];
  for (;;) {
    int timeout_ms = -1;
    bool watch_terminal = false;
    {
      std::lock_guard<std::mutex> lock(lock_);
      if (stopping_) return;
      if (hang_up_ && !hung_up_) {
        __CloseTerminal();
        hung_up_ = true;
        trace_changed_.notify_all();
      }
      watch_terminal = master_fd_ >= 0;
      __FlushReplies();
      if (!replies_.empty()) {
        const auto left = replies_.front().due - std::chrono::steady_clock::now();
        // Rounded up: 0.4 ms left becomes 1 ms, whereas rounding down would give a time-out of 0
        // and a busy loop until the reply is due.
        timeout_ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
        timeout_ms = std::max(timeout_ms, 0);
      }
    }

    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {master_fd_, POLLIN, 0}};
    const int n = ::poll(fds, watch_terminal ? 2 : 1, timeout_ms);
    if (n < 0 && errno != EINTR) {
      // Cannot wait any more: the controller is gone, as after a hang-up.
      std::lock_guard<std::mutex> lock(lock_);
      __CloseTerminal();
      hung_up_ = true;
      trace_changed_.notify_all();
      return;
    }
    if (fds[0].revents & POLLIN) {
      uint64_t count = 0;
      (void)!::read(wake_fd_, &count, sizeof count);
    }
    if (!watch_terminal || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;

    const ssize_t got = ::read(master_fd_, buffer, sizeof buffer);
    if (got <= 0) {
      // Only while no terminal-side descriptor is open (never while we hold
      // ours); do not spin on it.
      if (got < 0 && errno != EAGAIN && errno != EINTR) ::poll(fds, 1, 10);
      continue;
    }
    pending.append(buffer, static_cast<std::size_t>(got));
    std::lock_guard<std::mutex> lock(lock_);
    // One read can bring several commands or half of one; an unfinished tail stays in `pending`
    // for the next read.
    for (std::size_t eol; (eol = pending.find("\r\n")) != std::string::npos;) {
      __HandleLine(pending.substr(0, eol));
      pending.erase(0, eol + 2);
    }
    // Checked after complete lines are taken out, so a long burst of short commands survives and
    // only an unterminated tail is dropped.
    if (pending.size() > kMaxPendingBytes) pending.clear();
  }
}

}  // namespace bench
