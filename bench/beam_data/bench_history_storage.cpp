// History storage benchmarks over a day of rows in both beam tables:
// - the removal of the whole day: its total time, the longest hold of the
//   database lock and the longest wait of an acquisition thread that keeps
//   storing profiles (100 per second) while the removal runs, for several
//   chunk sizes (the largest is one hold for everything);
// - the history-view count over the day, chunked and in one hold.
// Arguments: rows per second per table, rows per lock hold.
// The file lives in a temporary application-data folder.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "beam_data_container.h"
#include "history_storage.h"
#include "test_environment.h"

namespace {
constexpr int64_t kStart = 1800000000000;
constexpr int64_t kDayMs = 86400000;
constexpr int kOneHold = 1 << 30;

double Ms(std::chrono::nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A day of rows at `per_second` in both tables (one transaction), plus the
// day's streaming period; replaces what was there.
void FillDay(int64_t per_second) {
  DatabaseQueryGuard guard;
  QSqlQuery *q = guard.query();
  q->exec("DELETE FROM near");
  q->exec("DELETE FROM far");
  q->exec("DELETE FROM streaming_time");
  q->exec("BEGIN");
  for (const char *table : {"near", "far"}) {
    q->prepare(
        QString("INSERT INTO %1 (time, centroid_x, centroid_y, power, peak, diameter, d4sig_major_axis, "
                "d4sig_minor_axis, flatness) VALUES (:t, :x, :y, :p, :k, :d, :a, :b, :f)")
            .arg(table));
    const int64_t rows = 86400 * per_second;
    for (int64_t k = 0; k < rows; ++k) {
      q->bindValue(":t", static_cast<qlonglong>(kStart + k * 1000 / per_second));
      q->bindValue(":x", static_cast<double>(k % 101) * 0.37);
      q->bindValue(":y", static_cast<double>(k % 37) * 1.1);
      q->bindValue(":p", 0.5 + static_cast<double>(k % 7));
      q->bindValue(":k", 0.25);
      q->bindValue(":d", 120.5);
      q->bindValue(":a", 130.25);
      q->bindValue(":b", 110.75);
      q->bindValue(":f", 0.9);
      q->exec();
    }
  }
  q->exec(
      QString(
          "INSERT INTO streaming_time (start_time, end_time, near_count, far_count) VALUES (%1, %2, 0, 0)")
          .arg(kStart)
          .arg(kStart + kDayMs));
  QSqlQuery(BeamDataContainer::ThreadConnection()).exec("COMMIT");
}

// Stores a profile every 10 ms into "far" after the day (the live camera)
// and records the longest time one insert took, until stopped.
class LiveCamera {
 public:
  LiveCamera() {
    thread_ = std::thread([this] {
      static std::atomic<int64_t> t{kStart + 2 * kDayMs};
      while (!stop_) {
        auto image = std::make_shared<zandel_sdk::MetaImage>();
        image->time = ++t;
        const auto begin = std::chrono::steady_clock::now();
        BeamDataContainer::Insert(image, "far", true, nullptr);
        const auto took = std::chrono::steady_clock::now() - begin;
        longest_ = std::max(longest_, std::chrono::duration_cast<std::chrono::nanoseconds>(took));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  std::chrono::nanoseconds Stop() {
    stop_ = true;
    thread_.join();
    return longest_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::chrono::nanoseconds longest_{0};
  std::thread thread_;
};

void BM_RemoveDay(benchmark::State &state) {
  const int64_t per_second = state.range(0);
  HistoryStorage storage;
  storage.SetChunkRows(static_cast<int>(state.range(1)));
  double longest_hold = 0, longest_wait = 0, holds = 0, removed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FillDay(per_second);
    LiveCamera camera;
    state.ResumeTiming();
    const HistoryRemoval r = storage.RemoveHistory(QDateTime::fromMSecsSinceEpoch(kStart),
                                                   QDateTime::fromMSecsSinceEpoch(kStart + kDayMs));
    state.PauseTiming();
    longest_wait = std::max(longest_wait, Ms(camera.Stop()));
    longest_hold = std::max(longest_hold, Ms(r.longest_lock_hold));
    holds = r.lock_holds;
    removed = static_cast<double>(r.near_rows + r.far_rows);
    state.ResumeTiming();
  }
  state.counters["rows_removed"] = removed;
  state.counters["lock_holds"] = holds;
  state.counters["longest_hold_ms"] = longest_hold;
  state.counters["longest_insert_ms"] = longest_wait;
}

void BM_CountDay(benchmark::State &state) {
  const int64_t per_second = state.range(0);
  static int64_t filled = 0;
  if (filled != per_second) {
    FillDay(per_second);
    filled = per_second;
  }
  HistoryStorage storage;
  storage.SetChunkRows(static_cast<int>(state.range(1)));
  LiveCamera camera;
  for (auto _ : state) {
    storage.UpdateHistoryViewDataCount(QDateTime::fromMSecsSinceEpoch(kStart),
                                       QDateTime::fromMSecsSinceEpoch(kStart + kDayMs));
    // A changed range each time, as the user moves it.
    storage.UpdateHistoryViewDataCount(QDateTime::fromMSecsSinceEpoch(kStart + 1),
                                       QDateTime::fromMSecsSinceEpoch(kStart + kDayMs));
  }
  state.counters["rows_counted"] =
      static_cast<double>(storage.HistoryViewNearDataCount() + storage.HistoryViewFarDataCount());
  state.counters["longest_insert_ms"] = Ms(camera.Stop());
  state.counters["counts_per_iteration"] = 2;
}

BENCHMARK(BM_RemoveDay)
    ->ArgNames({"rows_per_s", "chunk"})
    ->Args({1, HistoryStorage::kDefaultChunkRows})
    ->Args({10, 2000})
    ->Args({10, HistoryStorage::kDefaultChunkRows})
    ->Args({10, 20000})
    ->Args({10, kOneHold})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_CountDay)
    ->ArgNames({"rows_per_s", "chunk"})
    ->Args({10, 2000})
    ->Args({10, HistoryStorage::kDefaultChunkRows})
    ->Args({10, kOneHold})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
}  // namespace

int main(int argc, char **argv) {
  // A temporary application-data folder, never the user's.
  orvanta_test::IsolateEnvironment();
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Zandel. Inc");
  QCoreApplication::setApplicationName("Orvanta System");
  BeamDataContainer::Initialize(BeamDataContainer::kDatabaseFileName);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  BeamDataContainer::Close();
  orvanta_test::RemoveIsolatedEnvironment();
  return 0;
}
