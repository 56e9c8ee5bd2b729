// The two message handlers of the log. Both run on whichever thread logged.
#include <cstdio>

#include "log_format.h"
#include "log_state.h"
#include "logger.h"

namespace zandel_sdk {

using log_internal::State;

namespace {

// True while this thread runs a handler; a message that arrives meanwhile
// comes from a receiver of `changed` called directly under the log lock.
thread_local bool t_in_handler = false;

class HandlerMark {
 public:
  HandlerMark() { t_in_handler = true; }
  ~HandlerMark() { t_in_handler = false; }
  HandlerMark(const HandlerMark &) = delete;
  HandlerMark &operator=(const HandlerMark &) = delete;
};

void WriteStandardError(const QByteArray &line) {
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
  std::fflush(stderr);
}

void WriteConsoleLine(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  WriteStandardError(FormatConsoleLine(type, message, context.file, context.line, context.function));
}

void HandleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message,
                   LogHandlerKind kind) {
  auto &state = State();
  if (t_in_handler) {
    // Re-entered from a receiver of `changed` that runs under the lock: taking
    // it again would deadlock, so this message goes to standard error only.
    if (IsLogMessageShown(type, state.debug.load())) WriteConsoleLine(type, context, message);
    return;
  }
  HandlerMark mark;
  try {
    std::lock_guard<std::mutex> lock(state.mutex);
    const QDateTime now = state.Now();
    const QString level = LogLevelText(type, kind);
    if (IsLogMessageShown(type, state.debug.load())) {
      WriteConsoleLine(type, context, message);
      if (state.emitter) state.emitter->Publish(now, level, message);
    }
    if (kind == LOGHANDLER_FILE &&
        state.log_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
      // Opened, appended and closed for every message: each line is on disk
      // when the handler returns. A file that cannot be opened (disk full, a
      // folder in its place) loses only this line, never the console line or
      // the emitter entry.
      state.log_file.write(FormatFileLine(now, level, message));
      state.log_file.close();
    }
  } catch (...) {
    // The handler never throws into the code that logged.
  }
}

}  // namespace

void FileMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  HandleMessage(type, context, message, LOGHANDLER_FILE);
}

void ConsoleMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  HandleMessage(type, context, message, LOGHANDLER_CONSOLE);
}

}  // namespace zandel_sdk
