// Start-up time of the application on the simulated bench: from InitQml to
// the start-up job's endBusyWork (models, both bench cameras, the mount
// emulator found by its pseudo-terminal), with the controller's own pacing
// (50 ms, 100 ms settle) and with the fast pacing of the tests (10 ms).
// Runs in a private HOME so the user's settings and database stay untouched.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "backend.h"
#include "lucid_camera.h"
#include "mount_controller.h"
#include "test_environment.h"

namespace {

int g_argc = 1;
char g_arg0[] = "bench_app_startup";
char *g_argv[] = {g_arg0, nullptr};

void StartUp(benchmark::State &state, BackendEnvironment environment) {
  Backend backend(g_argc, g_argv, environment);
  for (auto _ : state) {
    QSignalSpy end(&backend, &Backend::endBusyWork);
    const auto start = std::chrono::steady_clock::now();
    backend.InitQml();
    while (end.count() == 0) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    if (!end.first().at(0).toBool()) state.SkipWithError("the start-up job failed");
    backend.WaitForBusyWork();
  }
  state.counters["cameras"] =
      (backend.GetCamera(0)->connected() ? 1 : 0) + (backend.GetCamera(1)->connected() ? 1 : 0);
  state.counters["mount"] = backend.GetMount()->IsConnected() ? 1 : 0;
}

void BM_StartUpOnTheBench(benchmark::State &state) {
  BackendEnvironment e = BackendEnvironment::FromProcess();
  e.camera_backend = "bench";
  StartUp(state, e);
}
BENCHMARK(BM_StartUpOnTheBench)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StartUpOnTheBenchFastPacing(benchmark::State &state) {
  BackendEnvironment e = BackendEnvironment::FromProcess();
  e.camera_backend = "bench";
  e.mount_timings.settle_ms = 10;
  e.mount_timings.command_interval_ms = 10;
  StartUp(state, e);
}
BENCHMARK(BM_StartUpOnTheBenchFastPacing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) {
  // A private home for the application-data folder, removed at the end.
  orvanta_test::IsolateEnvironment();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  orvanta_test::RemoveIsolatedEnvironment();
  return 0;
}
