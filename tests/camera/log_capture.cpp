/*
 * While a LogCapture lives, Qt's messages go to its handler, which appends them under a lock to
 * one list shared by the process. The counting methods search a copy of that list. Construction
 * empties the list and destruction puts back the previous handler, so nested captures share their
 * lines and must end in reverse order.
 */
#include "log_capture.h"

namespace camera_test {
namespace {
std::mutex g_lock;
QStringList g_lines;
}  // namespace

LogCapture::LogCapture() {
  std::lock_guard<std::mutex> g(g_lock);
  g_lines.clear();
  previous_ = qInstallMessageHandler(&LogCapture::Handler);
}

LogCapture::~LogCapture() { qInstallMessageHandler(previous_); }

void LogCapture::Handler(QtMsgType type, const QMessageLogContext &, const QString &msg) {
  const char *level = "DEBUG";
  switch (type) {
    case QtInfoMsg:
      level = "INFO";
      break;
    case QtWarningMsg:
      level = "WARNING";
      break;
    case QtCriticalMsg:
    case QtFatalMsg:
      level = "ERROR";
      break;
    default:
      break;
  }
  std::lock_guard<std::mutex> g(g_lock);
  // Both arguments go in at once, so a %1 inside the message stays as it is.
  g_lines << QString("%1: %2").arg(level, msg);
}

QStringList LogCapture::Lines() const {
  // A copy of its own: the handler appends on other threads meanwhile.
  std::lock_guard<std::mutex> g(g_lock);
  QStringList copy;
  copy.reserve(g_lines.size());
  // Copied item by item, because assigning the list would share its data with g_lines.
  for (const QString &l : qAsConst(g_lines)) copy << l;
  return copy;
}

int LogCapture::Count(const QString &level, const QString &text) const {
  const QString want = level + ": " + text;
  int n = 0;
  for (const QString &l : Lines()) n += (l == want);
  return n;
}

int LogCapture::CountContaining(const QString &level, const QString &part) const {
  int n = 0;
  for (const QString &l : Lines()) n += (l.startsWith(level + ": ") && l.contains(part));
  return n;
}

void LogCapture::Clear() {
  std::lock_guard<std::mutex> g(g_lock);
  g_lines.clear();
}

}  // namespace camera_test
