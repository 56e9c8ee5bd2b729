/*
 * Loads the application's real main window for a test and hands it over once the start-up work has
 * ended. The shorter constructors delegate to the one with both arguments, which creates the
 * Backend, runs the caller's hook, marks the log position, loads the QML and pumps events until
 * the start-up job is over. Lookups go through the window pointer, which stays null when loading
 * failed, and warnings are read from the marked log position on. A Watchdog held beside it aborts
 * the process when the test hangs.
 */
#include "main_window_harness.h"

#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "backend_bench.h"

namespace qml_test {

// The members the thread uses are declared before thread_ in the class, so they exist when it
// starts. wait_for gives false only when the time is up with disarmed_ still unset.
Watchdog::Watchdog(int seconds, std::string what)
    : thread_([this, seconds, what] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return disarmed_; })) {
          std::fprintf(stderr, "watchdog: %s did not finish within %d s\n", what.c_str(), seconds);
          std::abort();
        }
      }) {}

Watchdog::~Watchdog() {
  {
    // Set under the mutex so that the waiting thread cannot miss it between testing the flag and
    // going to sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    disarmed_ = true;
  }
  done_.notify_all();
  thread_.join();
}

MainWindowHarness::MainWindowHarness() : MainWindowHarness(app_test::FastBenchEnvironment()) {}

MainWindowHarness::MainWindowHarness(BackendEnvironment environment)
    : MainWindowHarness(std::move(environment), [](Backend &) {}) {}

MainWindowHarness::MainWindowHarness(const std::function<void(Backend &)> &before_load)
    : MainWindowHarness(app_test::FastBenchEnvironment(), before_load) {}

MainWindowHarness::MainWindowHarness(BackendEnvironment environment,
                                     const std::function<void(Backend &)> &before_load)
    : backend_(std::make_unique<Backend>(app_test::Argc(), app_test::Argv(), std::move(environment))) {
  before_load(*backend_);
  // Taken after the hook and before the load: warnings from loading count, earlier lines do not.
  log_start_ = app_test::LogText().size();
  // Listens from before the load, so that an early end signal is counted too.
  QSignalSpy end(backend_.get(), &Backend::endBusyWork);
  backend_->GetEngine().load(QUrl(QStringLiteral("qrc:/main.qml")));
  const auto roots = backend_->GetEngine().rootObjects();
  if (roots.isEmpty()) {
    ADD_FAILURE() << "qrc:/main.qml did not load";
    return;
  }
  window_ = qobject_cast<QQuickWindow *>(roots.first());
  // The window starts the start-up job on the next turn of the event loop.
  EXPECT_TRUE(PumpUntil([&] { return end.count() >= 1 && !backend_->IsBusyWorkRunning(); }));
  backend_->WaitForBusyWork();
}

MainWindowHarness::~MainWindowHarness() {
  if (backend_) {
    backend_->WaitForBusyWork();
    backend_->StopCameraStreaming();
  }
}

namespace {

QQuickItem *FindInItemTree(QQuickItem *item, const QString &name) {
  if (item->objectName() == name) return item;
  for (QQuickItem *child : item->childItems())
    if (QQuickItem *found = FindInItemTree(child, name)) return found;
  return nullptr;
}

}  // namespace

QQuickItem *MainWindowHarness::FindItem(const char *name) const {
  return window_ ? FindInItemTree(window_->contentItem(), QString::fromUtf8(name)) : nullptr;
}

QObject *MainWindowHarness::Find(const char *name) const {
  if (!window_) {
    ADD_FAILURE() << "no window for " << name;
    return nullptr;
  }
  // The items drawn in the main window first (also those a repeater made,
  // which are no QObject children): the other windows the main window owns
  // carry items of the same names (their title bars and buttons) and are
  // its QObject children. Then any other object of that name (popups and
  // their entries while closed, owned windows).
  if (QQuickItem *item = FindItem(name)) return item;
  const QList<QObject *> found = window_->findChildren<QObject *>(QString::fromUtf8(name));
  for (QObject *object : found) {
    auto *item = qobject_cast<QQuickItem *>(object);
    // A plain object is taken at once, an item only when it belongs to this window.
    if (!item || item->window() == window_) return object;
  }
  QObject *any = found.isEmpty() ? nullptr : found.first();
  EXPECT_NE(any, nullptr) << name;
  return any;
}

std::vector<std::string> MainWindowHarness::QmlWarnings() const {
  const std::string text = app_test::LogText();
  // substr throws when its start lies beyond the end, so a log that has become shorter is read as
  // empty.
  std::istringstream lines(text.size() > log_start_ ? text.substr(log_start_) : std::string());
  std::vector<std::string> warnings;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("qrc:/") != std::string::npos || line.find("file:/") != std::string::npos ||
        line.find("QML") != std::string::npos) {
      warnings.push_back(line);
    }
  }
  return warnings;
}

bool MainWindowHarness::PumpUntil(const std::function<bool()> &done, int timeout_ms) {
  return app_test::PumpUntil(done, std::chrono::milliseconds(timeout_ms));
}

}  // namespace qml_test
