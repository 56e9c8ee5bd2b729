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
    std::lock_guard<std::mutex> lock(mutex_);
    disarmed_ = true;
  }
  done_.notify_all();
  thread_.join();
}

MainWindowHarness::MainWindowHarness() : MainWindowHarness(app_test::FastBenchEnvironment()) {}

MainWindowHarness::MainWindowHarness(BackendEnvironment environment)
    : backend_(std::make_unique<Backend>(app_test::Argc(), app_test::Argv(), std::move(environment))) {
  log_start_ = app_test::LogText().size();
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

QObject *MainWindowHarness::Find(const char *name) const {
  // The window's own items first: the other windows it owns (its QObject
  // children) carry title-bar buttons of the same names.
  QObject *found = window_ ? window_->contentItem()->findChild<QObject *>(QString::fromUtf8(name)) : nullptr;
  if (!found && window_) found = window_->findChild<QObject *>(QString::fromUtf8(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

std::vector<std::string> MainWindowHarness::QmlWarnings() const {
  const std::string text = app_test::LogText();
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
