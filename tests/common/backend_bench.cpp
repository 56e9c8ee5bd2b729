/*
 * Sets up a Backend on simulated hardware and drives it from the test's thread.
 * FastBenchEnvironment supplies the settings, and RunStartUp starts the job and pumps the event
 * loop until queued signals show that it is over. The remaining helpers read the log, locate the
 * database and build sample profiles.
 */
#include "backend_bench.h"

#include <QCoreApplication>
#include <QThread>
#include <ctime>
#include <thread>

#include "app_test_support.h"
#include "data_index.h"
#include "logger.h"
#include "queued_signal_spy.h"

namespace app_test {

BackendEnvironment FastBenchEnvironment(std::shared_ptr<RecordingClock> clock) {
  BackendEnvironment e;
  e.camera_backend = "bench";
  e.bench_options.frame_width = 256;
  e.bench_options.frame_height = 192;
  e.bench_options.seed = 11;
  e.bench_options.beam.sigma_x = 10;
  e.bench_options.beam.sigma_y = 8;
  // A dark background: with the profiler's start settings (no background
  // removal) a lit background widens the second moments past the frame.
  e.bench_options.beam.background_level = 0.0;
  e.bench_options.beam.background_noise = 0.0;
  e.bench_options.optics.start_offset = {{{-20.0, 10.0}, {15.0, -12.0}}};
  e.bench_options.max_frame_rate = 40.0;
  e.emulator_options.baud_rates = {921600};
  e.emulator_options.controller.step_rate = 20000.0;
  e.mount_timings.settle_ms = 10;
  e.mount_timings.command_interval_ms = 10;
  e.mount_timings.reply_timeout_ms = 300;
  // A caller that passes its own clock keeps a handle on the one the cameras use.
  e.camera_clock = clock ? clock : std::make_shared<RecordingClock>();
  return e;
}

namespace {
// Static storage, because Argc and Argv hand out a reference and a pointer that must stay valid
// after the call.
int g_argc = 1;
char g_arg0[] = "app_tests";
char *g_argv[] = {g_arg0, nullptr};
}  // namespace

int &Argc() { return g_argc; }
char **Argv() { return g_argv; }

bool PumpUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // Queued signals reach this thread only while it processes events, so a plain sleep would
    // never let `done` see them.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // One more pass delivers what was queued while the condition became true; a timeout skips it.
  QCoreApplication::processEvents();
  return true;
}

void Pump(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool RunStartUp(Backend &backend) {
  // The job ends on its own thread: the spies record on this one.
  QueuedSignalSpy end(&backend, &Backend::endBusyWork);
  // Both spies must exist before InitQml, or early signals would be missed.
  QueuedSignalSpy running(&backend, &Backend::busyWorkRunningChanged);
  backend.InitQml();
  // The running flag changes once at the start and once at the end, so the second change is
  // awaited as well as the job's result.
  if (!PumpUntil([&] { return end.count() >= 1 && running.count() >= 2; })) return false;
  return end.first().at(0).toBool();
}

std::string LogText() { return ReadFile(zandel_sdk::Logger::GetLogFilePath().toStdString()); }

// Advances by one character after a match, so overlapping ones count: "aa" occurs twice in "aaa".
int Occurrences(const std::string &text, const std::string &needle) {
  int n = 0;
  for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
  return n;
}

std::string DatabasePath() { return AppDataDir() + "/ZANDEL_Orvanta_4_0.ovt"; }

std::shared_ptr<zandel_sdk::MetaImage> MakeProfile(int64_t time) {
  auto image = std::make_shared<zandel_sdk::MetaImage>();
  image->time = time;
  image->data.resize(zandel_sdk::kDataCount);
  for (size_t i = 0; i < image->data.size(); ++i) image->data[i] = 1.0 + static_cast<double>(i);
  return image;
}

}  // namespace app_test
