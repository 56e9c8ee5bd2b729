#include "logger.h"

#include <QDir>
#include <QStandardPaths>
#include <ctime>

#include "log_format.h"
#include "log_state.h"

namespace zandel_sdk {
namespace log_internal {

LogState &State() {
  static LogState state;
  return state;
}

}  // namespace log_internal

using log_internal::State;

Logger::Logger() = default;
Logger::~Logger() = default;

std::unique_ptr<Logger> Logger::Create(bool write_file, bool debug) {
  std::unique_ptr<Logger> logger(new Logger());
  auto &state = State();
  // The time zone is read here, once, at start-up: the handlers convert with
  // localtime_r, which uses what this read.
  tzset();

  QDateTime start;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    start = state.Now();
  }
  const QString dir = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                          .filePath(QStringLiteral("logs"));
  const QString file = LogFileName(start);

  // The new emitter has no receivers yet, so its signals go nowhere; it is
  // swapped in under the lock so no handler sees it half made.
  auto emitter = std::make_unique<LogEmitter>();
  emitter->SetSaveDir(dir);
  emitter->SetSaveFile(file);
  QDir().mkpath(dir);

  std::unique_ptr<LogEmitter> previous;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.debug = debug;
    previous = std::move(state.emitter);
    state.emitter = std::move(emitter);
    state.current_emitter = state.emitter.get();
    if (state.log_file.isOpen()) state.log_file.close();
    state.log_file.setFileName(QDir(dir).filePath(file));
    std::lock_guard<std::mutex> info_lock(state.info_mutex);
    state.log_date = start;
    state.log_file_path = state.log_file.fileName();
  }
  previous.reset();  // outside the lock: its destruction may reach receivers that log

  qInstallMessageHandler(write_file ? FileMessageHandler : ConsoleMessageHandler);
  return logger;
}

LogEmitter *Logger::GetEmitter() { return State().current_emitter.load(); }

QDateTime Logger::GetLogDate() {
  auto &state = State();
  std::lock_guard<std::mutex> lock(state.info_mutex);
  return state.log_date;
}

QString Logger::GetLogFilePath() {
  auto &state = State();
  std::lock_guard<std::mutex> lock(state.info_mutex);
  return state.log_file_path;
}

bool Logger::IsDebugEnabled() { return State().debug.load(); }

void Logger::SetClock(Clock *clock) {
  auto &state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.clock = clock ? clock : &RealClock();
}

}  // namespace zandel_sdk
