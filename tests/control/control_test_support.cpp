/*
 * Captures Qt log output, aborts tests that hang and does the 4x4 matrix arithmetic of the
 * simulated optics. Messages from any thread pass through one static handler into a list shared by
 * the process, which the queries read under the same mutex. The list outlives a capture and is
 * emptied when the next one starts, so captures must not overlap. A watchdog runs its own thread
 * from construction until its destructor disarms and joins it.
 */
#include "control_test_support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace control_test {
namespace {
// A Qt message handler is a plain function pointer without an object, so the log has to be global.
std::mutex g_log_mutex;
std::vector<std::pair<QtMsgType, QString>> g_log;
}  // namespace

LogCapture::LogCapture() {
  Clear();  // one capture at a time: start from nothing
  previous_ = qInstallMessageHandler(&LogCapture::Handler);
}

LogCapture::~LogCapture() { qInstallMessageHandler(previous_); }

void LogCapture::Handler(QtMsgType type, const QMessageLogContext &, const QString &message) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log.emplace_back(type, message);
}

QStringList LogCapture::Messages() const {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  QStringList out;
  for (const auto &m : g_log) out << m.second;
  return out;
}

QStringList LogCapture::Messages(QtMsgType type) const {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  QStringList out;
  for (const auto &m : g_log)
    if (m.first == type) out << m.second;
  return out;
}

bool LogCapture::Contains(QtMsgType type, const QString &text) const { return Count(type, text) > 0; }

int LogCapture::Count(QtMsgType type, const QString &text) const {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  int n = 0;
  for (const auto &m : g_log)
    if (m.first == type && m.second == text) ++n;
  return n;
}

void LogCapture::Clear() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log.clear();
}

Watchdog::Watchdog(std::chrono::milliseconds limit, std::string what) {
  thread_ = std::thread([this, limit, what] {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is checked before waiting, so disarming before this thread gets here still
    // counts.
    if (!cv_.wait_for(lock, limit, [this] { return disarmed_; })) {
      std::fprintf(stderr, "watchdog: %s did not finish within %lld ms\n", what.c_str(),
                   static_cast<long long>(limit.count()));
      std::fflush(stderr);
      std::abort();
    }
  });
}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so the change cannot slip in between the thread's check and its sleep
    // and lose the wake-up.
    disarmed_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

Matrix4 Inverse(const Matrix4 &m) {
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? m[r][c] : (c - 4 == r ? 1.0 : 0.0);
  for (int col = 0; col < 4; ++col) {
    // The largest remaining entry becomes the pivot; a zero on the diagonal then does not stop an
    // invertible matrix.
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    if (std::fabs(a[pivot][col]) < 1e-12) throw std::runtime_error("singular matrix");
    for (int c = 0; c < 8; ++c) std::swap(a[col][c], a[pivot][c]);
    const double p = a[col][col];
    for (int c = 0; c < 8; ++c) a[col][c] /= p;
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      const double f = a[r][col];
      for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
    }
  }
  Matrix4 out{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[r][c] = a[r][c + 4];
  return out;
}

Matrix4 Multiply(const Matrix4 &a, const Matrix4 &b) {
  Matrix4 out{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) out[r][c] += a[r][k] * b[k][c];
  return out;
}

}  // namespace control_test
