#pragma once
// Collects the messages logged through Qt's message functions while it lives.
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <mutex>

namespace camera_test {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  // Every message logged so far, as "<level>: <text>" with level DEBUG, INFO,
  // WARNING, ERROR.
  QStringList Lines() const;
  // Number of messages of level whose text equals text exactly.
  int Count(const QString &level, const QString &text) const;
  // Number of messages of level whose text contains part.
  int CountContaining(const QString &level, const QString &part) const;
  void Clear();

 private:
  static void Handler(QtMsgType type, const QMessageLogContext &, const QString &msg);
  QtMessageHandler previous_;
};

}  // namespace camera_test
