/*
 * Gives each test a LoopWorld, settings and an AlignmentLoop wired to them, and records what the
 * loop emits. Signals and cycle reports arrive on whichever thread emits them and are stored under
 * one mutex; the accessors take the same mutex and return copies or counts. Tests start a run,
 * wait for reports while simulated time passes, and call StopRun before they read the recorded
 * members directly.
 */
#pragma once
// A loop on the simulated bench with its signals and cycle reports recorded.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "alignment_loop.h"
#include "control_settings.h"
#include "control_test_support.h"
#include "loop_world.h"

namespace control_test {

// One errorMessageInvoked signal: its text and the two ask flags in the order the signal carries
// them.
struct ErrorMessage {
  QString message;
  bool ask_stop_auto_aligning;
  bool ask_stop_camera_streaming;
};

class AlignmentFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sets the diagonal gains to 1, so each of the four axes has a plain gain of its own.
    for (int i = 0; i < 4; ++i) settings.SetK(i, i, 1.0);
    settings.SetCameraHz(10);
    // Matches the bench's frame rate to the camera rate in the settings: one frame every 100 ms.
    world.SetFrameHz(10);
    MakeLoop();
  }

  void TearDown() override {
    // A failed ASSERT leaves a test with its run still active. The threads must end here, because
    // the callbacks write to the mutex and lists, which are declared after `loop` and so destroyed
    // before it.
    if (loop) {
      loop->Stop();
      loop->WaitForThreads();
    }
  }

  // A loop on the world's devices; `clock` null: the world's simulated clock.
  void MakeLoop(Clock *clock = nullptr) {
    AlignmentLoop::Devices d;
    d.near_field = &world.near_field;
    d.far_field = &world.far_field;
    d.mount = &world.mount;
    d.recorder = &world.recorder;
    d.clock = clock ? clock : &world;
    // Replaces an earlier loop, if there is one, and the recorders are connected afresh to the new
    // one.
    loop = std::make_unique<AlignmentLoop>(settings, d);
    // A direct connection records on the emitting thread at once, so no event loop is needed in
    // the test; the price is the lock in each recorder.
    QObject::connect(
        loop.get(), &AlignmentLoop::errorMessageInvoked, loop.get(),
        [this](QString m, bool a, bool s) {
          std::lock_guard<std::mutex> l(mutex);
          errors.push_back({m, a, s});
        },
        Qt::DirectConnection);
    QObject::connect(
        loop.get(), &AlignmentLoop::autoAligningChanged, loop.get(),
        [this](bool v) {
          std::lock_guard<std::mutex> l(mutex);
          aligning_signals.push_back(v);
        },
        Qt::DirectConnection);
    QObject::connect(
        loop.get(), &AlignmentLoop::alignHistoryChanged, loop.get(),
        [this] {
          std::lock_guard<std::mutex> l(mutex);
          ++history_signals;
        },
        Qt::DirectConnection);
    QObject::connect(
        loop.get(), &AlignmentLoop::imageCountChanged, loop.get(),
        [this](int n) {
          std::lock_guard<std::mutex> l(mutex);
          // The three rate signals share one list, tagged 0, 1 and 2, so that their order relative
          // to each other can be checked.
          rate_signals.push_back({0, static_cast<double>(n)});
        },
        Qt::DirectConnection);
    QObject::connect(
        loop.get(), &AlignmentLoop::currentHzChanged, loop.get(),
        [this](double v) {
          std::lock_guard<std::mutex> l(mutex);
          rate_signals.push_back({1, v});
        },
        Qt::DirectConnection);
    QObject::connect(
        loop.get(), &AlignmentLoop::meanHzChanged, loop.get(),
        [this](double v) {
          std::lock_guard<std::mutex> l(mutex);
          rate_signals.push_back({2, v});
        },
        Qt::DirectConnection);
    loop->SetCycleObserver([this](const AlignmentCycleReport &r) {
      std::lock_guard<std::mutex> l(mutex);
      reports.push_back(r);
    });
  }

  bool StartRun() { return loop->Start(AlignmentLoop::StartContext{}); }
  void StopRun() {
    // Stop alone does not mean the threads are gone; after the wait no further record can arrive
    // from them.
    loop->Stop();
    loop->WaitForThreads();
  }

  size_t ReportCount() {
    std::lock_guard<std::mutex> l(mutex);
    return reports.size();
  }
  std::vector<AlignmentCycleReport> Reports() {
    // Returns a copy, so the caller can walk it while the loop adds more reports.
    std::lock_guard<std::mutex> l(mutex);
    return reports;
  }
  std::vector<ErrorMessage> Errors() {
    std::lock_guard<std::mutex> l(mutex);
    return errors;
  }
  bool WaitForReports(size_t n) {
    return WaitUntil([&] { return ReportCount() >= n; });
  }
  // Cycles that ended with `failure`.
  int Failures(const std::string &failure) {
    std::lock_guard<std::mutex> l(mutex);
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise; an empty `failure` counts the cycles that
    // went well.
    for (const auto &r : reports) n += r.failure == failure;
    return n;
  }

  // Declared before the loop, which uses the world's devices and clock, so both outlive it.
  LoopWorld world;
  ControlSettings settings;
  std::unique_ptr<AlignmentLoop> loop;

  // Guards the records below, which the loop's threads write during a run.
  std::mutex mutex;
  std::vector<AlignmentCycleReport> reports;
  std::vector<ErrorMessage> errors;
  std::vector<bool> aligning_signals;
  int history_signals = 0;
  std::vector<std::pair<int, double>> rate_signals;  // 0 imageCount, 1 currentHz, 2 meanHz
};

}  // namespace control_test
