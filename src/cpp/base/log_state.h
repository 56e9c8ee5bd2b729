#pragma once
// The log's process-wide state, shared by Logger and the message handlers.
#include <QDateTime>
#include <QFile>
#include <atomic>
#include <memory>
#include <mutex>

#include "clock.h"
#include "log_emitter.h"
#include "log_format.h"
#include "logger.h"

namespace zandel_sdk {
namespace log_internal {

struct LogState {
  // The log lock: serialises the file access, the emitter's entry and the
  // emission of `changed`. Not recursive: a receiver called directly under it
  // must not log (the handlers' per-thread guard turns such a message into a
  // standard-error line).
  std::mutex mutex;
  std::unique_ptr<LogEmitter> emitter;  // guarded by mutex
  QFile log_file;                       // guarded by mutex; closed between messages
  std::atomic<bool> debug{false};
  Clock *clock = &RealClock();  // guarded by mutex

  // What the accessors hand out, readable without the log lock, so a receiver
  // of `changed` (which runs under it) may ask for them.
  std::atomic<LogEmitter *> current_emitter{nullptr};
  std::mutex info_mutex;  // guards log_date and log_file_path; never held while logging
  QDateTime log_date;
  QString log_file_path;

  // The clock's wall time in local time; converts without tzset (see
  // LocalDateTime), so handlers on many threads never race on the zone.
  QDateTime Now() const { return LocalDateTime(clock->WallMs()); }

  // Messages logged after this object is gone use Qt's default handler.
  ~LogState() { qInstallMessageHandler(nullptr); }
};

LogState &State();

}  // namespace log_internal
}  // namespace zandel_sdk
