#pragma once
// The real main window on the fast bench for the QML tests: the Backend,
// "qrc:/main.qml" loaded as the application loads it, a watchdog that ends a
// hung test, and the QML warnings read back from the log file (with the
// debug flag off they reach only the file).
#include <QObject>
#include <QQuickWindow>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend.h"

namespace qml_test {

// Aborts the process with `what` unless Disarm is called within `seconds`.
class Watchdog {
 public:
  Watchdog(int seconds, std::string what);
  ~Watchdog();
  Watchdog(const Watchdog &) = delete;
  Watchdog &operator=(const Watchdog &) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool disarmed_ = false;
  std::thread thread_;
};

// The Backend with the main window loaded and its start-up job ended.
class MainWindowHarness {
 public:
  MainWindowHarness();
  // On a bench of the caller's (FastBenchEnvironment with changes).
  explicit MainWindowHarness(BackendEnvironment environment);
  // `before_load` runs once the Backend exists (the organisation and
  // application names are set, so QSettings reaches the window's own store)
  // and before "qrc:/main.qml" loads.
  explicit MainWindowHarness(const std::function<void(Backend &)> &before_load);
  MainWindowHarness(BackendEnvironment environment, const std::function<void(Backend &)> &before_load);
  ~MainWindowHarness();
  Backend &backend() { return *backend_; }
  QQuickWindow *window() const { return window_; }
  // The child of the main window named `name`: an item drawn in the main
  // window first, then another of its children (popups, owned windows);
  // fails the test when there is none.
  QObject *Find(const char *name) const;
  // The item named `name` in the main window's item tree, or null.
  QQuickItem *FindItem(const char *name) const;
  // Lines of the log file written since the window was loaded that tell of
  // QML ("qrc:/", "file:/" or "QML").
  std::vector<std::string> QmlWarnings() const;
  // Runs the event loop until `done` or the time-out.
  bool PumpUntil(const std::function<bool()> &done, int timeout_ms = 20000);

 private:
  std::unique_ptr<Backend> backend_;
  QQuickWindow *window_ = nullptr;
  size_t log_start_ = 0;
};

}  // namespace qml_test
