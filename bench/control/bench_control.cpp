// The control law per call, and one alignment cycle with simulated devices.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <vector>

#include "alignment_loop.h"
#include "beam_data_container.h"
#include "control_settings.h"
#include "loop_world.h"
#include "mount_controller.h"
#include "mount_controller_port.h"
#include "mount_emulator.h"
#include "test_environment.h"

namespace {

void Quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

void BM_ComputeAlignmentSteps(benchmark::State &state) {
  ControlSettings settings;
  settings.SetDeviceType(1, nullptr);
  settings.SetErrorScaling(0.8);
  const ControlLawParameters p = settings.LawParameters();
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> err(-40, 40);
  std::vector<PointingErrors> errors(1024);
  for (auto &e : errors) e = {err(rng), err(rng), err(rng), err(rng)};
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ComputeAlignmentSteps(p, errors[i++ & 1023]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComputeAlignmentSteps);

void BM_SettingsSnapshot(benchmark::State &state) {
  ControlSettings settings;
  settings.SetDeviceType(3, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(settings.LawParameters());
}
BENCHMARK(BM_SettingsSnapshot);

// Cycles of a run at `camera_hz` with averaging `average` and a move of
// `move_ms` (virtual) per correction, on the device type 3 bench with a
// drifting beam so the loop keeps moving. Real time per cycle is the loop's
// own cost; the counters give the virtual split of a cycle.
void BM_AlignmentCycle(benchmark::State &state) {
  const double camera_hz = static_cast<double>(state.range(0));
  const int average = static_cast<int>(state.range(1));
  const double move_ms = static_cast<double>(state.range(2));

  control_test::LoopWorld world;
  ControlSettings settings;
  settings.SetDeviceType(3, &world.mount);
  settings.SetCameraHz(camera_hz);
  world.SetFrameHz(camera_hz);
  world.near_field.SetAverageCount(average);
  world.far_field.SetAverageCount(average);
  world.mount.SetMoveMs(move_ms);
  control_test::Optics o;
  o.k_bench = {{{2.32882277133412, 0, 0, 0},
                {0, -2.8509082179037, 0, 0},
                {0, 2.55070760635642, 0.841074450476946, 0},
                {-1.78941796240255, 0, 0, -0.674360118444003}}};
  o.wiring = {AxisConfig{3, 1, true}, {4, 1, false}, {4, 2, false}, {3, 2, false}};
  o.g = {{{0.7, 0, 0, 0}, {0, 1.3, 0, 0}, {0, 0, 1.3, 0}, {0, 0, 0, 0.7}}};
  o.start_errors = {20, -20, 20, -20};
  o.drift_px_per_s = {3, -3, 3, -3};
  world.SetOptics(o);

  std::mutex m;
  std::condition_variable cv;
  std::vector<AlignmentCycleReport> reports;
  AlignmentLoop loop(settings, {&world.near_field, &world.far_field, &world.mount, &world.recorder, &world});
  loop.SetCycleObserver([&](const AlignmentCycleReport &r) {
    std::lock_guard<std::mutex> l(m);
    reports.push_back(r);
    cv.notify_all();
  });
  loop.Start({});
  size_t seen = 0;
  for (auto _ : state) {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return reports.size() > seen; });
    seen = reports.size();
  }
  loop.Stop();
  loop.WaitForThreads();

  double sleep = 0, wait = 0, move = 0, cycle = 0;
  for (const auto &r : reports) {
    sleep += r.sleep_ms;
    wait += r.wait_ms;
    move += r.move_ms;
    cycle += r.cycle_ms;
  }
  const double n = reports.empty() ? 1.0 : static_cast<double>(reports.size());
  state.counters["virtual_sleep_ms"] = sleep / n;
  state.counters["virtual_wait_ms"] = wait / n;
  state.counters["virtual_move_ms"] = move / n;
  state.counters["virtual_cycle_ms"] = cycle / n;
}
// 10 Hz with single frames and a 10 ms-paced move; 10 Hz averaging 3 with a
// 1.1 s move (50 ms pacing); 1 Hz averaging 5.
BENCHMARK(BM_AlignmentCycle)->Args({10, 1, 250})->Args({10, 3, 1100})->Args({1, 5, 1100})->UseRealTime();

// Forwards to the real mount and times each SteppingAll in real time (the
// loop's own cycle report uses the simulated clock).
class TimedMount : public AlignmentMount {
 public:
  explicit TimedMount(AlignmentMount &inner) : inner_(inner) {}
  bool IsConnected() const override { return inner_.IsConnected(); }
  bool InitCumulativeSteps(MountAxis a) override { return inner_.InitCumulativeSteps(a); }
  int CumulativeSteps(MountAxis a) const override { return inner_.CumulativeSteps(a); }
  bool Sign(MountAxis a) const override { return inner_.Sign(a); }
  bool StopAllAxes() override { return inner_.StopAllAxes(); }
  bool SteppingAll(const AxisSteps &steps, int timeout_ms) override {
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = inner_.SteppingAll(steps, timeout_ms);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    total_ms_.store(total_ms_.load() + ms);
    return ok;
  }
  double TotalMs() const { return total_ms_.load(); }
  void Reset() { total_ms_ = 0; }

 private:
  AlignmentMount &inner_;
  std::atomic<double> total_ms_{0};
};

// One correcting cycle through the real MountController and the mount
// emulator on a pseudo-terminal, at the command pacing given (ms). The fields
// are simulated in virtual time; the SteppingAll is real: its time and the
// number of serial commands per cycle are the counters.
void BM_RealMountCycle(benchmark::State &state) {
  const int pacing_ms = static_cast<int>(state.range(0));
  bench::MountEmulatorOptions eo;
  eo.controller.step_rate = 2000.0;
  bench::MountEmulator emulator(eo);
  std::string error;
  if (!emulator.Start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  MountLinkTimings t;
  t.settle_ms = 10;
  t.command_interval_ms = pacing_ms;
  MountController mount(t);
  if (!mount.Connect(emulator.TerminalPath())) {
    state.SkipWithError("the emulator did not answer");
    return;
  }
  mount.SetCommandInterval(pacing_ms);
  MountControllerPort port(mount);

  control_test::LoopWorld world;
  ControlSettings settings;
  settings.SetDeviceType(3, &port);
  settings.SetCameraHz(10);
  world.SetFrameHz(10);
  control_test::Optics o;
  for (int i = 0; i < 4; ++i) o.g[i][i] = 1.0;
  o.k_bench = {{{2.32882277133412, 0, 0, 0},
                {0, -2.8509082179037, 0, 0},
                {0, 2.55070760635642, 0.841074450476946, 0},
                {-1.78941796240255, 0, 0, -0.674360118444003}}};
  o.wiring = {AxisConfig{3, 1, true}, {4, 1, false}, {4, 2, false}, {3, 2, false}};
  o.start_errors = {10, -10, 10, -10};
  o.drift_px_per_s = {40, -40, 40, -40};  // a correction on every axis every cycle
  world.SetOptics(o);
  world.SetCounterSource(&emulator);

  std::mutex m;
  std::condition_variable cv;
  std::vector<AlignmentCycleReport> reports;
  TimedMount timed(port);
  AlignmentLoop loop(settings, {&world.near_field, &world.far_field, &timed, &world.recorder, &world});
  loop.SetCycleObserver([&](const AlignmentCycleReport &r) {
    std::lock_guard<std::mutex> l(m);
    reports.push_back(r);
    cv.notify_all();
  });
  loop.Start({});
  {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return !reports.empty(); });  // set-up done
    emulator.ClearTrace();
    timed.Reset();
  }
  size_t seen = 0;
  {
    std::lock_guard<std::mutex> l(m);
    seen = reports.size();
  }
  const size_t first = seen;
  for (auto _ : state) {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return reports.size() > seen; });
    seen = reports.size();
  }
  loop.Stop();
  loop.WaitForThreads();
  const size_t commands = emulator.Trace().size();
  world.SetCounterSource(nullptr);
  emulator.Stop();

  int moving = 0;
  for (size_t i = first; i < reports.size(); ++i) moving += !reports[i].law.steps.IsZero();
  const double n = reports.size() > first ? static_cast<double>(reports.size() - first) : 1.0;
  state.counters["stepping_ms"] = timed.TotalMs() / n;
  state.counters["commands_per_cycle"] = static_cast<double>(commands) / n;
  state.counters["moving_cycles"] = moving / n;
}
BENCHMARK(BM_RealMountCycle)->Arg(50)->Arg(10)->Iterations(6)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  qInstallMessageHandler(&Quiet);  // the loop's log lines are not what is measured
  // The real-parts cycles store profiles: a temporary application-data
  // folder, never the user's.
  orvanta_test::IsolateEnvironment();
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  BeamDataContainer::Close();
  orvanta_test::RemoveIsolatedEnvironment();
  return 0;
}
