#pragma once
// Helpers of the control tests: a log capture, a watchdog that turns a hang
// into a failed test, and a 4x4 inverse for the simulated optics.
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace control_test {

// Collects every log message of the process while it exists.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  QStringList Messages() const;
  // The messages of a type (QtCriticalMsg, QtInfoMsg, ...).
  QStringList Messages(QtMsgType type) const;
  bool Contains(QtMsgType type, const QString &text) const;
  int Count(QtMsgType type, const QString &text) const;
  void Clear();

 private:
  static void Handler(QtMsgType type, const QMessageLogContext &, const QString &message);
  QtMessageHandler previous_ = nullptr;
};

// Aborts the process (a failed test, never a hang until the harness kills
// it) when not disarmed within the limit.
class Watchdog {
 public:
  Watchdog(std::chrono::milliseconds limit, std::string what);
  ~Watchdog();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool disarmed_ = false;
  std::thread thread_;
};

using Matrix4 = std::array<std::array<double, 4>, 4>;
// Gauss-Jordan inverse with partial pivoting; throws on a singular matrix.
Matrix4 Inverse(const Matrix4 &m);
Matrix4 Multiply(const Matrix4 &a, const Matrix4 &b);

// Polls `pred` every millisecond for up to `limit` of real time.
template <typename Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return pred();
}

}  // namespace control_test
