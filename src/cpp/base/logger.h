#pragma once
// The process-wide application log. Every message of the system goes through
// Qt's message functions (qDebug, qInfo, qWarning, qCritical, qFatal) into the
// handler that Logger::Create installs; it writes a line on standard error,
// appends a line to the day's log file and publishes shown entries through the
// one LogEmitter.
//
// The log's state (emitter, start date, file, debug flag, log lock) is
// process-wide and outlives the Logger handle, so messages logged while the
// application object is torn down still reach the file.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

#include "clock.h"

namespace zandel_sdk {

class LogEmitter;

class Logger : public QObject {
  Q_OBJECT

 public:
  // Starts the log, on the GUI thread, once the application's identity is set
  // (the folder is AppDataLocation/logs): makes a new emitter (deleting the
  // previous one), fixes the start date that names the file "yyyyMMdd.log",
  // creates the folder and installs FileMessageHandler when `write_file` is
  // true, else ConsoleMessageHandler. `debug` shows debug and warning messages
  // on standard error and in the emitter.
  static std::unique_ptr<Logger> Create(bool write_file, bool debug);

  ~Logger() override;

  // The accessors take no log lock: a receiver of `changed` may call them.
  // The process-wide emitter (QML context object "log"); null before Create.
  static LogEmitter *GetEmitter();
  // Local time at which Create ran; names the log file for the whole run.
  static QDateTime GetLogDate();
  // Full path of the log file (folder joined with the file name).
  static QString GetLogFilePath();
  static bool IsDebugEnabled();

  // Replaces the clock whose wall time (as local time) gives the start date
  // and every entry's time; null restores RealClock(). The clock must outlive
  // its use. For tests; call while no other thread logs.
  static void SetClock(Clock *clock);

 private:
  Logger();
};

// Installed by Logger::Create(true, ...). Runs on the thread that logged and
// takes the log lock: standard-error line and emitter update for shown
// messages, then the file line (for every message, shown or not). A file that
// cannot be opened skips only the file line. A message logged from inside a
// receiver of the emitter's `changed` (same thread, handler already running)
// goes to standard error only.
void FileMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Installed by Logger::Create(false, ...): standard-error line and emitter
// update only, with the fatal level named "FATAL". Same lock and guard.
void ConsoleMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

}  // namespace zandel_sdk
