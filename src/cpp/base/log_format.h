#pragma once
// Pure formatting of the log: level texts, which messages are shown, the
// standard-error line and the file line. No state, no locks, no I/O; the
// message handlers and the tests call these directly.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <cstdint>

namespace zandel_sdk {

// Which handler formats the console line: the file handler names a fatal
// message "ERROR", the console-only handler names it "FATAL".
enum LogHandlerKind { LOGHANDLER_FILE, LOGHANDLER_CONSOLE };

// Level text of a message type: "DEBUG", "INFO", "WARNING", "ERROR" (critical,
// and fatal for the file handler) or "FATAL" (fatal for the console handler).
QString LogLevelText(QtMsgType type, LogHandlerKind kind = LOGHANDLER_FILE);

// Whether a message reaches standard error and the emitter: debug and warning
// messages only with the debug flag, every other type always.
bool IsLogMessageShown(QtMsgType type, bool debug);

// The standard-error line of a message, e.g. "Info: text \n" or
// "Critical: text ((null):0, (null))\n". A missing source file or function
// (the system builds without message context) prints as "(null)", so every
// build writes the same line.
QByteArray FormatConsoleLine(QtMsgType type, const QString &message, const char *file, int line,
                             const char *function);

// The local date and time of `ms_since_epoch`, as a date-time with its UTC
// offset. Safe on any thread: it converts with localtime_r on the zone read
// once at start-up (Logger::Create), where QDateTime's own local-time
// conversion calls tzset(), which rewrites the C library's zone state, on
// every call.
QDateTime LocalDateTime(int64_t ms_since_epoch);

// The file line: "[hh:mm:ss.zzz] LEVEL: message\n", UTF-8.
QByteArray FormatFileLine(const QDateTime &time, const QString &level_text, const QString &message);

// The log file's name for the day of a start: "yyyyMMdd.log".
QString LogFileName(const QDateTime &start_time);

}  // namespace zandel_sdk
