#pragma once
// MountSerial: the serial link to the mirror mount's motion controller.
//
// Frames ASCII commands with CR LF, keeps at least the command interval
// between sends, reads replies with a time limit, checks each move or
// configuration command with the error query "TE", and proves a controller by
// its answer to "VE" when the port is opened. Knows the command texts but not
// the logical axes (MountController owns one link and translates).
//
// Threads: every public operation may be called from any thread; each takes
// the link lock (plain mutex) for its whole duration, so one command with its
// "TE" check, or one query with its reply, runs at a time. The port, the
// pacing clock and the port name are touched only under that lock. The
// command interval and the lost flag are atomics, read and written without it.
//
// Port loss: a read or write error that shows the port is gone (hang-up,
// end of file, I/O error, device removed) closes the port at once and sets the
// lost flag, so every later operation fails immediately; the owner collects
// the flag with TakeLost().
#include <QString>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "mount_command_table.h"
#include "mount_link_timings.h"

class MountSerial {
 public:
  explicit MountSerial(MountLinkTimings timings = {});
  ~MountSerial();
  MountSerial(const MountSerial &) = delete;
  MountSerial &operator=(const MountSerial &) = delete;

  // Open `port_name` at 921600 (115200) baud, 8N1, and probe; on success the
  // port stays open, its flock held, and its name is stored. A port whose
  // flock another program holds, whose UUCP lock file names a live process,
  // or that is no terminal fails before anything is written or configured. A failed attempt leaves the link
  // closed (a port open before is closed by the attempt) and the previous
  // port name as it was. Any thread; takes the link lock.
  bool Connect921600(const std::string &port_name);
  bool Connect115200(const std::string &port_name);
  // Close the port (if open) and clear the port name. Takes the link lock.
  void CloseLocked();

  // Pacing interval in ms (negative counts as 0). Atomic; no lock.
  void SetCommandInterval(int ms);
  int CommandInterval() const { return command_interval_ms_.load(); }

  // Commands, each followed by the "TE" check. Take the link lock.
  bool EnterRemoteMode();
  bool SelectChannel(int channel);
  bool MoveAbsolute(int axis, int position);
  bool MoveRelative(int axis, bool positive, int steps);
  bool SetStepAmplitude(int axis, bool positive, int amplitude);
  bool StopAxis(int axis);
  bool ZeroPosition(int axis);
  // Sent without reply and without "TE". Takes the link lock.
  bool Jog(int axis, bool positive, int speed);

  // Queries; the output is written only on success. Take the link lock.
  bool QueryStatus(int axis, int &status);
  bool QuerySteps(int axis, int &steps);
  // "PH": 0 none, 1 axis 1, 2 axis 2, 3 both. A value outside 0..3 is not
  // understood and fails the query (a garbled reply must not read as "no
  // limit"); the outputs are then left as the caller set them.
  bool QueryLimits(bool &axis1_limit, bool &axis2_limit);

  // Name of the open port, empty while closed. Takes the link lock.
  std::string PortName() const;
  bool IsOpen() const;

  // True once since the port was found gone; clears the flag. Atomic; no lock.
  bool TakeLost() { return lost_.exchange(false); }
  // Looks at the open port without sending: a hang-up (the other side gone,
  // an unplugged adapter) closes it and sets the lost flag. Does nothing
  // while an operation holds the link lock (it notices a loss itself).
  // True when the port was found gone. Any thread; tries the link lock.
  bool CheckHangUp();
  // True after a reply did not come in time, until the controller answers
  // again (the check before the next send). Takes the link lock.
  bool IsSilent() const;

 private:
  enum class ReadResult { kLine, kTimeout, kError };

  bool __Connect(const std::string &port_name, unsigned baud);
  bool __SendCommand(const std::string &text);
  bool __WritePaced(const std::string &text);
  bool __Resync();
  bool Query(const std::string &text, int &value);
  bool Command(const std::string &text);
  bool Command(const std::optional<std::string> &text);
  ReadResult ReadLine(std::string &line, int timeout_ms);
  bool Open(const std::string &port_name, unsigned baud);
  void Close();
  std::size_t Write(const std::string &bytes);
  void PurgeRx();
  void PurgeTx();
  void __CheckGone(const asio::error_code &ec, const char *where);
  void __MarkGone(const char *where, const QString &why);

  std::string port_name_;
  std::unique_ptr<asio::io_context> io_;
  std::unique_ptr<asio::serial_port> port_;
  std::string rx_buffer_;  // received bytes not yet handed out as a line
  std::atomic<int> command_interval_ms_;
  std::optional<std::chrono::steady_clock::time_point> last_send_;  // pacing clock
  // A reply timed out: its late answer may still arrive. Before the next send
  // the input is drained up to the answer of a fresh "VE", which a controller
  // that answers in order can only send after every earlier reply.
  bool resync_needed_ = false;
  std::atomic<bool> lost_{false};
  const MountLinkTimings timings_;
  mutable std::mutex link_lock_;
  const MountCommandTable table_;
};
