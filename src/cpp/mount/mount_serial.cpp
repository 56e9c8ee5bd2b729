/*
 * Turns each mount command into a paced, line-framed exchange on a serial port. The command
 * methods take the link lock, then either only send (Jog), send and read a number (Query), or send
 * and ask for the error code (Command). They go out through __SendCommand, which first clears up
 * after a timed-out reply with __Resync and then paces in __WritePaced. Reads and writes are
 * asynchronous operations run to their end inside the call, which gives them a time limit without
 * another thread. When the port proves to be gone, the link is closed and lost_ is set.
 */
#include "mount_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QDebug>
#include <QString>
#include <cerrno>
#include <cstring>
#include <thread>

#include "mount_axis_plan.h"
#include "mount_reply_parser.h"
#include "serial_port_list.h"
#include "uucp_lock_file.h"

namespace {

// ReadLine counts this as two characters when it cuts a buffered line, so the two must change
// together.
constexpr char kDelimiter[] = "\r\n";
// A line longer than this is garbage, not a reply.
constexpr std::size_t kMaxLineBytes = 4096;

// Separates errors after which the descriptor is of no more use from those that leave the link
// open. End of file counts as gone, because a terminal reports it after a hang-up.
bool IsPortGone(const asio::error_code &ec) {
  if (ec == asio::error::eof || ec == asio::error::bad_descriptor || ec == asio::error::broken_pipe)
    return true;
  if (ec.category() == asio::system_category()) {
    switch (ec.value()) {
      case EIO:
      case ENXIO:
      case ENODEV:
      case EPIPE:
      case EBADF:
        return true;
      default:
        break;
    }
  }
  return false;
}

QString Q(const std::string &s) { return QString::fromStdString(s); }

}  // namespace

MountSerial::MountSerial(MountLinkTimings timings)
    : command_interval_ms_(timings.command_interval_ms), timings_(timings) {}

MountSerial::~MountSerial() {
  std::lock_guard<std::mutex> lock(link_lock_);
  Close();
}

bool MountSerial::Connect921600(const std::string &port_name) { return __Connect(port_name, 921600); }
bool MountSerial::Connect115200(const std::string &port_name) { return __Connect(port_name, 115200); }

// Holds the link lock through the settling time and the wait for the probe's reply, so PortName
// and IsOpen block that long, while CheckHangUp returns at once.
bool MountSerial::__Connect(const std::string &port_name, unsigned baud) {
  std::lock_guard<std::mutex> lock(link_lock_);
  const bool opened = Open(port_name, baud);
  // A port lost during its own probe is just a failed attempt.
  lost_ = false;
  // A failed attempt leaves the link closed with its previous port name.
  if (!opened) return false;
  port_name_ = port_name;
  return true;
}

void MountSerial::CloseLocked() {
  std::lock_guard<std::mutex> lock(link_lock_);
  Close();
  port_name_.clear();
}

// Needs no link lock because the value is atomic; a send that is already waiting keeps the
// interval it read. Negative values become 0, which means no pause.
void MountSerial::SetCommandInterval(int ms) { command_interval_ms_ = ms < 0 ? 0 : ms; }

std::string MountSerial::PortName() const {
  std::lock_guard<std::mutex> lock(link_lock_);
  return port_name_;
}

bool MountSerial::IsOpen() const {
  std::lock_guard<std::mutex> lock(link_lock_);
  return port_ != nullptr;
}

bool MountSerial::EnterRemoteMode() {
  std::lock_guard<std::mutex> lock(link_lock_);
  return Command(table_.RemoteMode());
}

bool MountSerial::SelectChannel(int channel) {
  std::lock_guard<std::mutex> lock(link_lock_);
  return Command(table_.SelectChannel(channel));
}

bool MountSerial::MoveAbsolute(int axis, int position) {
  std::lock_guard<std::mutex> lock(link_lock_);
  return Command(table_.MoveAbsolute(axis, position));
}

bool MountSerial::MoveRelative(int axis, bool positive, int steps) {
  std::lock_guard<std::mutex> lock(link_lock_);
  return Command(table_.MoveRelative(axis, positive, steps));
}

bool MountSerial::SetStepAmplitude(int axis, bool positive, int amplitude) {
  std::lock_guard<std::mutex> lock(link_lock_);
  return Command(table_.StepAmplitude(axis, positive, amplitude));
}

bool MountSerial::StopAxis(int axis) {
  std::lock_guard<std::mutex> lock(link_lock_);
  return Command(table_.Stop(axis));
}

bool MountSerial::ZeroPosition(int axis) {
  std::lock_guard<std::mutex> lock(link_lock_);
  return Command(table_.ZeroPosition(axis));
}

// No error query follows a jog, so true means only that the bytes were written, not that the
// controller accepted them. Arguments for which the table has no text are refused before anything
// is sent.
bool MountSerial::Jog(int axis, bool positive, int speed) {
  const std::optional<std::string> text = table_.Jog(axis, positive, speed);
  if (!text) return false;
  std::lock_guard<std::mutex> lock(link_lock_);
  return __SendCommand(*text);
}

bool MountSerial::QueryStatus(int axis, int &status) {
  const std::optional<std::string> text = table_.Status(axis);
  if (!text) return false;
  std::lock_guard<std::mutex> lock(link_lock_);
  return Query(*text, status);
}

bool MountSerial::QuerySteps(int axis, int &steps) {
  const std::optional<std::string> text = table_.Steps(axis);
  if (!text) return false;
  std::lock_guard<std::mutex> lock(link_lock_);
  return Query(*text, steps);
}

bool MountSerial::QueryLimits(bool &axis1_limit, bool &axis2_limit) {
  std::lock_guard<std::mutex> lock(link_lock_);
  int value = 0;
  if (!Query(table_.Limits(), value)) return false;
  // The reply is one number for both axes of the selected channel; a value that cannot be decoded
  // fails the query instead of passing as "no limit".
  if (!mount_plan::DecodeLimits(value, axis1_limit, axis2_limit)) {
    qWarning() << "MountSerial::QueryLimits error: limit reply" << value << "is not understood";
    return false;
  }
  return true;
}

// --- internal steps, all with the link lock held ---------------------------

bool MountSerial::__SendCommand(const std::string &text) {
  if (!port_) return false;
  // While a late reply may still be on its way, nothing new is sent until the resync succeeds;
  // otherwise the old reply could be read as the answer to this text.
  if (resync_needed_ && !__Resync()) return false;
  return __WritePaced(text);
}

bool MountSerial::__WritePaced(const std::string &text) {
  if (last_send_) {
    // With an interval of 50 ms and the last send 20 ms ago, this sleeps for the remaining 30 ms.
    const auto due = *last_send_ + std::chrono::milliseconds(command_interval_ms_.load());
    const auto now = std::chrono::steady_clock::now();
    if (now < due) std::this_thread::sleep_for(due - now);
  }
  // Purged after the pause, so input that arrived during the wait is dropped too and cannot be
  // taken for the coming reply.
  PurgeRx();
  const std::string framed = text + kDelimiter;
  const std::size_t written = Write(framed);
  qDebug().noquote() << QStringLiteral("__SendCommand: sent %1, size=%2").arg(Q(text)).arg(written);
  if (written != framed.size()) return false;
  // Taken after the write, so the interval runs from the end of one send to the start of the next.
  // A failed write leaves the old time in place.
  last_send_ = std::chrono::steady_clock::now();
  return true;
}

bool MountSerial::__Resync() {
  // Drain whatever a late reply left behind: ask "VE" again and discard every
  // line up to its answer. Replies come in order, so after it nothing earlier
  // can follow.
  if (!__WritePaced(table_.Probe())) return false;
  // One deadline covers all discarded lines: with a limit of 1000 ms and a stale line read after
  // 300 ms, the next read gets at most 700 ms. On failure resync_needed_ stays set, so the next
  // send tries again.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timings_.reply_timeout_ms);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    std::string line;
    if (ReadLine(line, static_cast<int>(left.count())) != ReadResult::kLine) return false;
    // As at the probe, any complete line with the echo is the answer: the
    // version text need not be a number.
    const std::size_t eol = line.find(kDelimiter);
    const std::size_t echo = line.find(table_.Probe());
    if (eol != std::string::npos && echo != std::string::npos && echo < eol) {
      resync_needed_ = false;
      return true;
    }
  }
}

bool MountSerial::Query(const std::string &text, int &value) {
  if (!__SendCommand(text)) return false;
  std::string reply;
  const ReadResult r = ReadLine(reply, timings_.reply_timeout_ms);
  // Only a time-out asks for a resync, since the reply may still arrive later. A complete line
  // that does not parse has already been consumed.
  if (r == ReadResult::kTimeout) resync_needed_ = true;
  if (r != ReadResult::kLine) return false;
  return ParseMountReply(reply, text, value);
}

bool MountSerial::Command(const std::optional<std::string> &text) {
  if (!text) return false;
  return Command(*text);
}

// The controller's verdict on a command is fetched with a separate error query, and only code 0
// counts as success. Both sends are paced, so a command takes at least about one interval. The
// link lock must stay held across the pair, or another caller's command could come between and the
// code would belong to that one.
bool MountSerial::Command(const std::string &text) {
  if (!__SendCommand(text)) return false;
  if (!__SendCommand(table_.Error())) return false;
  std::string reply;
  const ReadResult r = ReadLine(reply, timings_.reply_timeout_ms);
  if (r == ReadResult::kTimeout) resync_needed_ = true;
  // Drops output still queued in the terminal, so that nothing unsent trails into the next
  // exchange.
  PurgeTx();
  if (r != ReadResult::kLine) return false;
  int code = -1;
  if (!ParseMountReply(reply, table_.Error(), code)) return false;
  return code == 0;
}

MountSerial::ReadResult MountSerial::ReadLine(std::string &line, int timeout_ms) {
  if (!port_) return ReadResult::kError;
  // One read may have brought in more than one line; a line already buffered is handed out without
  // touching the port.
  const std::size_t ready = rx_buffer_.find(kDelimiter);
  if (ready != std::string::npos) {
    line = rx_buffer_.substr(0, ready + 2);
    rx_buffer_.erase(0, ready + 2);
    return ReadResult::kLine;
  }

  bool done = false;
  asio::error_code result;
  std::size_t length = 0;
  // The handler refers to locals of this call and the operation to rx_buffer_, so the function
  // must not return before the handler has run.
  asio::async_read_until(*port_, asio::dynamic_buffer(rx_buffer_, kMaxLineBytes), kDelimiter,
                         [&](const asio::error_code &ec, std::size_t n) {
                           done = true;
                           result = ec;
                           length = n;
                         });
  // An io_context that has run out of work stays stopped, and without the restart run_for would
  // return at once.
  io_->restart();
  io_->run_for(std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms));
  if (!done) {
    // A blocking read cannot be interrupted; the asynchronous one is
    // cancelled and its handler runs with operation_aborted.
    asio::error_code ignored;
    port_->cancel(ignored);
    io_->restart();
    io_->run();
  }
  // Also reached when the line was completed just as the limit ran out: the cancel then comes too
  // late, and the line is returned, not lost.
  if (!result) {
    line = rx_buffer_.substr(0, length);
    rx_buffer_.erase(0, length);
    return ReadResult::kLine;
  }
  // Part of a line may remain in rx_buffer_; the purge before the next send removes it.
  if (result == asio::error::operation_aborted) return ReadResult::kTimeout;
  // This is how async_read_until reports that the buffer reached its maximum size without a
  // delimiter.
  if (result == asio::error::not_found) {
    qWarning() << "MountSerial::ReadLine error: reply longer than" << static_cast<qulonglong>(kMaxLineBytes)
               << "bytes without a line end";
    rx_buffer_.clear();
    return ReadResult::kError;
  }
  __CheckGone(result, "ReadLine");
  return ReadResult::kError;
}

bool MountSerial::Open(const std::string &port_name, unsigned baud) {
  Close();
  io_ = std::make_unique<asio::io_context>();
  port_ = std::make_unique<asio::serial_port>(*io_);
  // A port that another program announced (UUCP lock file of a live
  // process) or holds (flock) is left alone: nothing is written to it and its
  // terminal settings stay as they are.
  if (uucp_lock::HeldByLiveProcess(port_name, SerialPortList::LockDirs())) {
    qWarning() << "MountSerial::Open:" << Q(port_name) << "is locked by another program (lock file)";
    Close();
    return false;
  }
  // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
  // becoming the process's controlling terminal, whose hang-up would signal the program.
  const int fd = ::open(port_name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    qWarning() << "MountSerial::Open error: cannot open" << Q(port_name) << ":" << Q(std::strerror(errno));
    Close();
    return false;
  }
  // Held while open and released by the close, so other programs that
  // honour flock leave our port alone too.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    qWarning() << "MountSerial::Open:" << Q(port_name) << "is in use by another program (flock)";
    ::close(fd);
    Close();
    return false;
  }
  // Raw 8-bit input and output; a file that has no terminal settings is no port.
  termios ios{};
  if (::tcgetattr(fd, &ios) != 0) {
    qWarning() << "MountSerial::Open error:" << Q(port_name)
               << "is not a terminal:" << Q(std::strerror(errno));
    ::close(fd);
    Close();
    return false;
  }
  ::cfmakeraw(&ios);
  ios.c_iflag |= IGNPAR;
  // CLOCAL ignores the modem control lines, so a cable without carrier detect works; CREAD enables
  // the receiver.
  ios.c_cflag |= CREAD | CLOCAL;
  asio::error_code ec;
  if (::tcsetattr(fd, TCSANOW, &ios) != 0) {
    qWarning() << "MountSerial::Open error: cannot configure" << Q(port_name) << ":"
               << Q(std::strerror(errno));
    ::close(fd);
    Close();
    return false;
  }
  // On success port_ owns the descriptor and Close releases it. Up to here, and when the
  // assignment fails, each error path closes fd itself.
  port_->assign(fd, ec);
  if (ec) {
    qWarning() << "MountSerial::Open error: cannot open" << Q(port_name) << ":" << Q(ec.message());
    ::close(fd);
    Close();
    return false;
  }
  // Exclusive while open, so no second program writes into the dialogue.
  if (::ioctl(port_->native_handle(), TIOCEXCL) != 0) {
    qWarning() << "MountSerial::Open error: cannot take" << Q(port_name)
               << "exclusively:" << Q(std::strerror(errno));
  }
  using B = asio::serial_port_base;
  // Each option is set only if the ones before succeeded, so ec holds the first failure.
  port_->set_option(B::baud_rate(baud), ec);
  if (!ec) port_->set_option(B::character_size(8), ec);
  if (!ec) port_->set_option(B::parity(B::parity::none), ec);
  if (!ec) port_->set_option(B::stop_bits(B::stop_bits::one), ec);
  if (ec) {
    qWarning() << "MountSerial::Open error: cannot configure" << Q(port_name) << "at" << baud
               << "baud:" << Q(ec.message());
    Close();
    return false;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(timings_.settle_ms));

  // Input that waited in the terminal from before this open is not an answer.
  PurgeRx();
  const std::string probe = table_.Probe() + kDelimiter;
  // The probe goes straight to Write without the pacing pause; the settling time stands in for it,
  // and the first command is paced from last_send_ below.
  if (Write(probe) != probe.size()) {
    Close();
    return false;
  }
  last_send_ = std::chrono::steady_clock::now();
  // A controller is present only when a whole line arrived without error.
  std::string reply;
  if (!port_ || ReadLine(reply, timings_.reply_timeout_ms) != ReadResult::kLine) {
    Close();
    return false;
  }
  resync_needed_ = false;
  return true;
}

// May be called repeatedly and on a half-opened link. It leaves port_name_ alone, so callers that
// end a connection clear the name themselves, while a failed connection attempt keeps it.
void MountSerial::Close() {
  if (port_) {
    asio::error_code ignored;
    port_->cancel(ignored);
    if (port_->is_open()) {
      // The exclusive flag belongs to the terminal, not to our descriptor: it
      // would outlive the close while another descriptor (the controller
      // side of a pseudo-terminal, a getty) keeps the terminal open.
      ::ioctl(port_->native_handle(), TIOCNXCL);
      port_->close(ignored);
    }
  }
  // The port goes before the io_context it was built on, because its destructor still uses that
  // context.
  port_.reset();
  io_.reset();
  rx_buffer_.clear();
  resync_needed_ = false;
}

// Returns the full size or 0: a time-out or an error after some bytes also gives 0. As in
// ReadLine, the cancelled operation is run to its end, because its handler refers to locals and
// its buffer to the caller's string.
std::size_t MountSerial::Write(const std::string &bytes) {
  if (!port_) return 0;
  bool done = false;
  asio::error_code result;
  std::size_t written = 0;
  asio::async_write(*port_, asio::buffer(bytes), [&](const asio::error_code &ec, std::size_t n) {
    done = true;
    result = ec;
    written = n;
  });
  io_->restart();
  io_->run_for(std::chrono::milliseconds(timings_.reply_timeout_ms));
  if (!done) {
    asio::error_code ignored;
    port_->cancel(ignored);
    io_->restart();
    io_->run();
  }
  if (result == asio::error::operation_aborted) {
    qWarning() << "MountSerial::Write error: the port took no output for" << timings_.reply_timeout_ms
               << "ms";
    return 0;
  }
  if (result) {
    // This may close the link, so port_ can be null once Write has returned 0.
    __CheckGone(result, "Write");
    return 0;
  }
  return written;
}

// Input waits in two places, bytes already read into rx_buffer_ and bytes still in the terminal's
// queue; both must go.
void MountSerial::PurgeRx() {
  rx_buffer_.clear();
  if (port_) ::tcflush(port_->native_handle(), TCIFLUSH);
}

void MountSerial::PurgeTx() {
  if (port_) ::tcflush(port_->native_handle(), TCOFLUSH);
}

void MountSerial::__CheckGone(const asio::error_code &ec, const char *where) {
  if (!IsPortGone(ec)) {
    qWarning().noquote() << QStringLiteral("MountSerial::%1 error: %2").arg(where, Q(ec.message()));
    return;
  }
  __MarkGone(where, Q(ec.message()));
}

// The warning comes first because it needs the name that is cleared below. Callers hold the link
// lock and must not use port_ afterwards.
void MountSerial::__MarkGone(const char *where, const QString &why) {
  qWarning().noquote() << QStringLiteral("MountSerial::%1 error: port %2 is gone (%3)")
                              .arg(QLatin1String(where), Q(port_name_), why);
  Close();
  port_name_.clear();
  lost_ = true;
}

bool MountSerial::CheckHangUp() {
  // Only tries the lock: a link in use is not idle, and its own reads and writes notice a lost
  // port. Waiting here could hold the caller up for a whole reply limit.
  std::unique_lock<std::mutex> lock(link_lock_, std::try_to_lock);
  if (!lock.owns_lock() || !port_) return false;
  // No events are requested because poll reports hang-up, error and an invalid descriptor
  // regardless; waiting input therefore does not count. The zero time-out makes this a look, not a
  // wait.
  pollfd p{port_->native_handle(), 0, 0};
  if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLHUP | POLLERR | POLLNVAL))) return false;
  __MarkGone("CheckHangUp", QStringLiteral("hung up while idle"));
  return true;
}

bool MountSerial::IsSilent() const {
  std::lock_guard<std::mutex> lock(link_lock_);
  // Set from a reply time-out until a resync succeeds or the link is closed, so a closed link does
  // not count as silent.
  return resync_needed_;
}
