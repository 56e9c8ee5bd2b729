/*
 * Turns a message's type, text, source position and time into the text that the log writes.
 * LocalDateTime supplies the date-time that FormatFileLine and LogFileName render as it stands,
 * without converting zones. The console line carries no time and uses its own level words,
 * separate from LogLevelText.
 */
#include "log_format.h"

#include <algorithm>
#include <ctime>

namespace zandel_sdk {

namespace {
const char *OrNull(const char *text) { return text ? text : "(null)"; }
}  // namespace

QString LogLevelText(QtMsgType type, LogHandlerKind kind) {
  switch (type) {
    case QtDebugMsg:
      return QStringLiteral("DEBUG");
    case QtInfoMsg:
      return QStringLiteral("INFO");
    case QtWarningMsg:
      return QStringLiteral("WARNING");
    case QtCriticalMsg:
      return QStringLiteral("ERROR");
    case QtFatalMsg:
      return kind == LOGHANDLER_CONSOLE ? QStringLiteral("FATAL") : QStringLiteral("ERROR");
  }
  // Reached only by a value outside the types listed above, which then counts as an error.
  return QStringLiteral("ERROR");
}

bool IsLogMessageShown(QtMsgType type, bool debug) {
  return debug || (type != QtDebugMsg && type != QtWarningMsg);
}

QByteArray FormatConsoleLine(QtMsgType type, const QString &message, const char *file, int line,
                             const char *function) {
  const QByteArray text = message.toLocal8Bit();
  const QByteArray where = QByteArray(OrNull(file)) + ':' + QByteArray::number(line);
  switch (type) {
    case QtDebugMsg:
      return "Debug: " + text + " \n";
    case QtInfoMsg:
      return "Info: " + text + " \n";
    case QtWarningMsg:
      return "Warning: " + text + " (" + where + ")\n";
    case QtCriticalMsg:
      return "Critical: " + text + " (" + where + ", " + OrNull(function) + ")\n";
    case QtFatalMsg:
      return "Fatal: " + text + " (" + where + ", " + OrNull(function) + ")\n";
  }
  return text + '\n';
}

QDateTime LocalDateTime(int64_t ms_since_epoch) {
  int64_t seconds = ms_since_epoch / 1000;
  int64_t ms = ms_since_epoch % 1000;
  // Division truncates toward zero, so a time before 1970 can leave a negative remainder: -1 gives
  // 0 s and -1 ms, which becomes -1 s and 999 ms.
  if (ms < 0) {
    ms += 1000;
    seconds -= 1;
  }
  const time_t t = static_cast<time_t>(seconds);
  struct tm local {};
  if (!localtime_r(&t, &local)) return QDateTime::fromMSecsSinceEpoch(ms_since_epoch, Qt::UTC);
  // tm_year counts from 1900 and tm_mon from 0. A leap second can give tm_sec 60, which QTime
  // treats as invalid, so it is held at 59.
  return QDateTime(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                   QTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(ms)),
                   Qt::OffsetFromUTC, static_cast<int>(local.tm_gmtoff));
}

QByteArray FormatFileLine(const QDateTime &time, const QString &level_text, const QString &message) {
  return (time.toString(QStringLiteral("[hh:mm:ss.zzz]")) + QLatin1Char(' ') + level_text +
          QStringLiteral(": ") + message + QLatin1Char('\n'))
      .toUtf8();
}

QString LogFileName(const QDateTime &start_time) {
  return start_time.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
}

}  // namespace zandel_sdk
