// Configuration presets on the simulated bench with both bench cameras and
// the mount emulator connected, over a day of rows (one per second in each
// beam table, ending now):
// - the apply of a preset that keeps the statistics window (two presets in
//   turn, so every value changes on each apply);
// - the apply of a preset that changes the window between the last 30 s and
//   the last 24 h, until the rebuilt models are announced;
// - the save of the live values as a preset (camera nodes, the file written).
// Runs in a private HOME so the user's settings and database stay untouched.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QSignalSpy>
#include <QSqlQuery>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "backend.h"
#include "backend_bench.h"
#include "beam_data_container.h"
#include "beam_image_profiler.h"
#include "lucid_camera.h"
#include "test_environment.h"

namespace {

constexpr int64_t kDayMs = 86400000;
constexpr int kRowsPerTable = 86400;

// A day of rows up to now in both beam tables, in one statement each.
void FillDay() {
  const int64_t end = QDateTime::currentMSecsSinceEpoch();
  DatabaseQueryGuard guard;
  for (const char *table : {"near", "far"}) {
    guard->exec(QStringLiteral("WITH RECURSIVE k(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM k WHERE n < %1) "
                               "INSERT INTO %2 (time, centroid_x, centroid_y, power, peak) "
                               "SELECT %3 + n * 1000, n % 101, n % 37, 0.5, 0.25 FROM k")
                    .arg(kRowsPerTable - 1)
                    .arg(table)
                    .arg(end - kDayMs + 1000));
  }
}

std::unique_ptr<Backend> g_backend;

// The bench started once for every benchmark of the process (main ends it).
Backend &Bench() {
  if (!g_backend) {
    g_backend =
        std::make_unique<Backend>(app_test::Argc(), app_test::Argv(), app_test::FastBenchEnvironment());
    Backend *b = g_backend.get();
    if (!app_test::RunStartUp(*b)) std::abort();
    FillDay();
    // Two presets that differ in every value; "day" and "short" differ in
    // the statistics window only.
    b->SetAutoAlignErrorScaling(0.5);
    b->GetProfiler(0)->SetClipLevel(0.3);
    b->GetCamera(0)->SetExposure(3000);
    b->SaveConfigSettings("one");
    b->SaveConfigSettings("short");
    b->SetAutoAlignErrorScaling(0.7);
    b->GetProfiler(0)->SetClipLevel(0.4);
    b->GetCamera(0)->SetExposure(4000);
    b->SaveConfigSettings("two");
    b->SetModelTimeRangeIndex(8);
    b->WaitForBusyWork();
    b->SaveConfigSettings("day");
  }
  return *g_backend;
}

void Load(Backend &b, const QString &name) {
  QSignalSpy range(&b, &Backend::modelTimeRangeIndexChanged);
  const int before = b.GetModelTimeRangeIndex();
  b.LoadConfigSettings(name);
  b.WaitForBusyWork();
  if (b.GetModelTimeRangeIndex() != before) {
    app_test::PumpUntil([&] { return range.count() > 0; });
  }
}

void BM_ApplyPresetSameWindow(benchmark::State &state) {
  Backend &b = Bench();
  Load(b, "one");
  int i = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Load(b, ++i % 2 ? "two" : "one");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["rows_per_table"] = kRowsPerTable;
}
BENCHMARK(BM_ApplyPresetSameWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_ApplyPresetWindowChange(benchmark::State &state) {
  Backend &b = Bench();
  Load(b, "short");
  int i = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Load(b, ++i % 2 ? "day" : "short");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["rows_per_table"] = kRowsPerTable;
}
BENCHMARK(BM_ApplyPresetWindowChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SavePreset(benchmark::State &state) {
  Backend &b = Bench();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    b.SaveConfigSettings("saved");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["cameras"] = (b.GetCamera(0)->connected() ? 1 : 0) + (b.GetCamera(1)->connected() ? 1 : 0);
}
BENCHMARK(BM_SavePreset)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

int main(int argc, char **argv) {
  // A private home for the application-data folder, removed at the end.
  orvanta_test::IsolateEnvironment();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_backend.reset();
  orvanta_test::RemoveIsolatedEnvironment();
  return 0;
}
