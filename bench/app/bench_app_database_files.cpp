// Backup, restore and CSV export of a large database file through Backend on
// the fast bench: the backup job (VACUUM and the copy), the restore job (the
// candidate's test, the copy beside the database and the renames; the 1000 ms
// pause passes in simulated time) and the export of a range in rows per
// second. The file's size is ORVANTA_BENCH_DATABASE_MB (default 1024 MB),
// filled with rows of both fields in one statement each.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "backend.h"
#include "backend_bench.h"
#include "beam_data_container.h"
#include "beam_table_schema.h"
#include "test_environment.h"

namespace {

// Fills the tables near and far with generated rows, then times a backup, a restore and CSV
// exports as busy jobs of one Backend. The main function builds that Backend, sets the shared
// pointer, folder and row count, and only then runs the benchmarks, which read these globals. Each
// benchmark hands a start call to RunJob, which pumps the event loop until the job ends and yields
// the seconds reported as manual time. The order matters: the restore reads the file the backup
// left in the shared folder.
const int64_t kBase = 1767139200000;  // 2025-12-31 00:00 UTC
// About 250 bytes a row in each of the two tables.
constexpr int64_t kBytesPerRowPair = 2 * 250;

// Unset gives 1024. Text that does not start with a number parses as 0 and is raised to 1, so the
// row count never reaches zero.
int64_t DatabaseMegabytes() {
  const char *text = std::getenv("ORVANTA_BENCH_DATABASE_MB");
  return text ? std::max<int64_t>(1, std::atoll(text)) : 1024;
}

// Rows in each table, not in both together; set in main before the fill and used to cap the export
// range.
int64_t g_rows = 0;

// Rows every 10 ms from kBase, values from the row number.
void Fill(int64_t rows) {
  QStringList columns, values;
  for (int c = 0; c < zandel_sdk::kBeamColumnCount; ++c) {
    columns << zandel_sdk::kBeamColumns[c];
    // Column 0 takes the time, the others a multiple of the row number: column 3 in row 14 gets 14
    // * 3.0 / 7.0 = 6. The ".0" keeps SQLite from dividing integers.
    values << (c == 0 ? QString("%1 + i * 10").arg(kBase) : QString("i * %1.0 / 7.0").arg(c));
  }
  for (const char *table : {"near", "far"}) {
    DatabaseQueryGuard guard;
    // The recursion stops at i = rows - 1, so counting from 0 gives exactly the requested number
    // of rows.
    const QString sql = QString(
                            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                            "INSERT INTO %2 (%3) SELECT %4 FROM n")
                            .arg(rows - 1)
                            .arg(table, columns.join(", "), values.join(", "));
    if (!guard->exec(sql)) std::fprintf(stderr, "fill failed: %s\n", qPrintable(guard->lastError().text()));
  }
}

// Returns the success flag carried by the first endBusyWork. The start call must lead to that
// signal, since the wait has no time limit.
bool RunJob(Backend &backend, const std::function<void()> &start, double *seconds) {
  // Connected before the start call, so a signal emitted during that call is counted too.
  QSignalSpy end(&backend, &Backend::endBusyWork);
  const auto t0 = std::chrono::steady_clock::now();
  start();
  // Waiting for the running flag as well keeps the next job from starting while this one is still
  // finishing. Signals queued to this thread arrive only through processEvents.
  while (end.count() == 0 || backend.IsBusyWorkRunning()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return end.first().at(0).toBool();
}

Backend *g_backend = nullptr;
std::string g_folder;

void BM_Backup(benchmark::State &state) {
  const std::string target = g_folder + "/backup.ovt";
  for (auto _ : state) {
    double seconds = 0;
    if (!RunJob(
            *g_backend,
            [&] { g_backend->CopyDatabaseFileAs(QUrl::fromLocalFile(QString::fromStdString(target))); },
            &seconds))
      state.SkipWithError("the backup failed");
    state.SetIterationTime(seconds);
  }
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(target)) / 1e6;
}

void BM_Restore(benchmark::State &state) {
  const std::string candidate = g_folder + "/backup.ovt";
  for (auto _ : state) {
    double seconds = 0;
    if (!RunJob(
            *g_backend,
            [&] { g_backend->LoadDatabaseFile(QUrl::fromLocalFile(QString::fromStdString(candidate))); },
            &seconds))
      state.SkipWithError("the restore failed");
    state.SetIterationTime(seconds);
  }
}

void BM_ExportRange(benchmark::State &state) {
  // A small database caps the range: at 1 MB there are 2000 rows per table, so both registered
  // sizes export 2000.
  const int64_t rows = std::min<int64_t>(g_rows, state.range(0));
  const QDateTime start = QDateTime::fromMSecsSinceEpoch(kBase);
  // The time of the last wanted row: 100000 rows end 999990 ms after kBase.
  const QDateTime end = QDateTime::fromMSecsSinceEpoch(kBase + (rows - 1) * 10);
  const std::string chosen = g_folder + "/export";
  for (auto _ : state) {
    double seconds = 0;
    QSignalSpy end_spy(g_backend, &Backend::endBusyWork);
    if (!RunJob(
            *g_backend,
            [&] {
              g_backend->ExportHistoryToCsv(start, end, QUrl::fromLocalFile(QString::fromStdString(chosen)));
            },
            &seconds))
      state.SkipWithError("the export failed");
    // The rows/s rate below is also divided by this manual time.
    state.SetIterationTime(seconds);
  }
  // Both fields' rows.
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(2 * rows) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["CSV MB"] = static_cast<double>(std::filesystem::file_size(chosen + "_near.csv") +
                                                 std::filesystem::file_size(chosen + "_far.csv")) /
                             1e6;
}

}  // namespace

int main(int argc, char **argv) {
  orvanta_test::IsolateEnvironment();
  benchmark::Initialize(&argc, argv);
  {
    Backend backend(app_test::Argc(), app_test::Argv(), app_test::FastBenchEnvironment());
    g_backend = &backend;
    g_folder = std::filesystem::temp_directory_path().string() + "/orvanta-bench-database-files";
    std::filesystem::create_directories(g_folder);
    // The default gives 1024 * 1000000 / 500 = 2048000 rows per table.
    g_rows = DatabaseMegabytes() * 1000000 / kBytesPerRowPair;
    Fill(g_rows);
    std::printf("database: %lld rows per field, %.0f MB\n", static_cast<long long>(g_rows),
                static_cast<double>(std::filesystem::file_size(app_test::DatabasePath().c_str())) / 1e6);
    benchmark::RegisterBenchmark("BM_Backup", BM_Backup)
        ->UseManualTime()
        ->Unit(benchmark::kSecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark("BM_Restore", BM_Restore)
        ->UseManualTime()
        ->Unit(benchmark::kSecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark("BM_ExportRange", BM_ExportRange)
        ->Arg(100000)
        ->Arg(1000000)
        ->UseManualTime()
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    // Cleared while the Backend still exists; the block's end then destroys it before the isolated
    // environment is removed.
    g_backend = nullptr;
    std::filesystem::remove_all(g_folder);
  }
  benchmark::Shutdown();
  orvanta_test::RemoveIsolatedEnvironment();
  return 0;
}
