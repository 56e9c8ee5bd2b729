// History forwarding through Backend with a real database file: the lists as
// texts, first and last recorded times, the history-view range and its
// counts, removal by range and by streaming period, the size limit and the
// reaction to a real "database or disk is full" error (SQLite code 13).
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <thread>

#include "app_test_support.h"
#include "backend.h"
#include "backend_bench.h"
#include "beam_data_container.h"
#include "beam_data_model.h"
#include "beam_image_profiler.h"
#include "recorded_database.h"

using namespace app_test;
using recorded_db::AddPeriod;
using recorded_db::AddRows;
using recorded_db::Exec;
using recorded_db::Ms;

namespace {

std::vector<std::string> Std(const QStringList &list) {
  std::vector<std::string> out;
  for (const QString &s : list) out.push_back(s.toStdString());
  return out;
}

// Fills "near" from `first` on until an insert fails; returns its error.
QSqlError FillUntilFull(int64_t first) {
  QSqlError error;
  for (int64_t t = first; t < first + 200000; ++t)
    if (!BeamDataContainer::Insert(MakeProfile(t), "near", true, &error)) return error;
  return QSqlError();
}

const int64_t kBase = 1767139200000;  // 2025-12-31 00:00 UTC

}  // namespace

TEST(BackendHistoryTest, ListsTimesAndTheViewedRange) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  EXPECT_FALSE(backend.GetFirstRecordedTime().isValid());  // no rows yet
  AddPeriod(kBase, kBase + 10000);
  AddPeriod(kBase + 20000, kBase + 30000);
  AddRows("near", kBase + 1000, kBase + 9000, 1000);  // 9 rows
  AddRows("far", kBase + 21000, kBase + 29500, 500);  // 18 rows
  QSignalSpy lists(&backend, &Backend::databaseStreamingListChanged);
  backend.ReloadStreamingHistoryList();
  EXPECT_EQ(lists.count(), 1);
  EXPECT_EQ(Std(backend.GetDatabaseStreamingStartTimeList()),
            (std::vector<std::string>{LocalText(kBase), LocalText(kBase + 20000)}));
  EXPECT_EQ(Std(backend.GetDatabaseStreamingEndTimeList()),
            (std::vector<std::string>{LocalText(kBase + 10000), LocalText(kBase + 30000)}));
  EXPECT_EQ(backend.GetFirstRecordedTime().toMSecsSinceEpoch(), kBase + 1000);
  EXPECT_EQ(backend.GetLastRecordedTime().toMSecsSinceEpoch(), kBase + 29500);

  QSignalSpy near(&backend, &Backend::historyViewNearDataCountChanged);
  QSignalSpy far(&backend, &Backend::historyViewFarDataCountChanged);
  QSignalSpy running(&backend, &Backend::busyWorkRunningChanged);
  QSignalSpy start(&backend, &Backend::startBusyWork);
  backend.SetHistoryViewTimeRange(Ms(kBase + 5000), Ms(kBase + 25000));
  backend.WaitForBusyWork();
  ASSERT_TRUE(PumpUntil([&] { return running.count() == 2; }));
  EXPECT_EQ(backend.GetHistoryViewNearDataCount(), 5);  // 5000 .. 9000
  EXPECT_EQ(backend.GetHistoryViewFarDataCount(), 9);   // 21000 .. 25000
  EXPECT_EQ(near.count(), 1);
  EXPECT_EQ(far.count(), 1);
  EXPECT_EQ(start.count(), 0);                                           // counting shows no busy state
  backend.SetHistoryViewTimeRange(Ms(kBase + 5000), Ms(kBase + 25000));  // unchanged: no job
  backend.SetHistoryViewStartTime(Ms(kBase + 5000));
  Pump(30);
  EXPECT_EQ(running.count(), 2);
  backend.SetHistoryViewEndTime(Ms(kBase + 8000));
  backend.WaitForBusyWork();
  Pump(20);
  EXPECT_EQ(backend.GetHistoryViewNearDataCount(), 4);
  EXPECT_EQ(backend.GetHistoryViewFarDataCount(), 0);
}

TEST(BackendHistoryTest, RemovingAStreamingPeriodRefreshesListsAndViewCounts) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  AddPeriod(kBase, kBase + 10000);
  AddPeriod(kBase + 20000, kBase + 30000);
  AddPeriod(kBase + 40000, 0);  // open: the current period
  AddRows("near", kBase + 1000, kBase + 9000, 1000);
  AddRows("near", kBase + 21000, kBase + 29000, 1000);
  backend.ReloadStreamingHistoryList();
  backend.SetHistoryViewTimeRange(Ms(kBase), Ms(kBase + 50000));
  backend.WaitForBusyWork();
  Pump(20);
  ASSERT_EQ(backend.GetHistoryViewNearDataCount(), 18);

  QSignalSpy lists(&backend, &Backend::databaseStreamingListChanged);
  QSignalSpy near(&backend, &Backend::historyViewNearDataCountChanged);
  QSignalSpy start(&backend, &Backend::startBusyWork);
  QSignalSpy end(&backend, &Backend::endBusyWork);
  QSignalSpy running(&backend, &Backend::busyWorkRunningChanged);
  RawDatabase raw;
  // Bad input: an index outside the list, a range that ends before it starts.
  backend.RemoveHistoryByStreamingIndex(3);
  backend.RemoveHistoryByStreamingIndex(-1);
  backend.RemoveHistory(Ms(kBase + 30000), Ms(kBase));
  backend.RemoveHistory(Ms(kBase), Ms(kBase));
  EXPECT_EQ(lists.count(), 0);
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM near"), 18);
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM streaming_time"), 3);
  const std::string log = LogText();
  EXPECT_EQ(Occurrences(log, "Remove history failed since streaming record index is not valid."), 2);
  EXPECT_EQ(Occurrences(log, "Remove history failed since invalid time."), 2);
  // The refusals above started no job.
  EXPECT_FALSE(backend.IsBusyWorkRunning());
  EXPECT_EQ(start.count(), 0);
  // The open period is never removed: its job ends without success.
  backend.RemoveHistoryByStreamingIndex(2);
  ASSERT_TRUE(PumpUntil([&] { return end.count() == 1 && !backend.IsBusyWorkRunning(); }));
  EXPECT_FALSE(end.at(0).at(0).toBool());
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM streaming_time"), 3);
  EXPECT_EQ(lists.count(), 0);

  // A removal is a busy-work job: its step, then the end with success.
  running.clear();
  backend.RemoveHistoryByStreamingIndex(0);
  ASSERT_TRUE(PumpUntil([&] { return end.count() == 2 && running.count() == 2; }));
  EXPECT_EQ(start.count(), 2);
  EXPECT_EQ(start.at(1).at(0).toString(), "Remove history...");
  EXPECT_TRUE(end.at(1).at(0).toBool());
  EXPECT_EQ(end.at(1).at(1).toString(), "Done");
  EXPECT_EQ(lists.count(), 1);
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM near"), 9);
  EXPECT_EQ(Std(backend.GetDatabaseStreamingStartTimeList()),
            (std::vector<std::string>{LocalText(kBase + 20000), LocalText(kBase + 40000)}));
  // The removed rows were inside the viewed range: its counts follow.
  EXPECT_EQ(near.count(), 1);
  EXPECT_EQ(backend.GetHistoryViewNearDataCount(), 9);
}

TEST(BackendHistoryTest, SizeLimitRefusesBadSizesAndReportsTheEffectiveLimit) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  ASSERT_TRUE(backend.SetDatabaseMaximumSizeBytes(1 << 30));
  const double before = backend.GetDatabaseMaximumSizeBytes();
  EXPECT_DOUBLE_EQ(before, 262144.0 * 4096);
  for (double bad :
       {-1.0, -4096.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(backend.SetDatabaseMaximumSizeBytes(bad)) << bad;
    EXPECT_DOUBLE_EQ(backend.GetDatabaseMaximumSizeBytes(), before);
  }
  // 10000 bytes are 2 pages; SQLite keeps the limit at the file's page count.
  ASSERT_TRUE(backend.SetDatabaseMaximumSizeBytes(10000));
  const int64_t pages = RawDatabase().Integer("PRAGMA page_count");
  EXPECT_DOUBLE_EQ(backend.GetDatabaseMaximumSizeBytes(), static_cast<double>(pages) * 4096);
  EXPECT_NEAR(backend.GetDatabaseFilledSizeRatio(), 1.0, 1e-9);
  EXPECT_GE(backend.GetDatabaseCurrentBytes(), static_cast<double>(pages) * 4096);
}

TEST(BackendHistoryTest, AFullDatabaseRemovesTheOldestPeriodThroughTheNearProfilersSignal) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  AddPeriod(1, 50000);      // the oldest, closed: it will hold the rows
  AddPeriod(60000, 70000);  // closed, stays
  AddPeriod(100000, 0);     // open
  backend.ReloadStreamingHistoryList();
  ASSERT_TRUE(backend.SetDatabaseMaximumSizeBytes(
      static_cast<double>(BeamDataContainer::GetPageCount() + 40) * 4096));
  const QSqlError full = FillUntilFull(1);
  ASSERT_EQ(full.nativeErrorCode(), "13") << full.text().toStdString();
  QSignalSpy lists(&backend, &Backend::databaseStreamingListChanged);
  QSignalSpy error(&backend, &Backend::errorMessageInvoked);
  emit backend.GetProfiler(0)->dbInsertFailed(full);  // the near profiler's report
  Pump(20);
  EXPECT_EQ(error.count(), 0);
  EXPECT_EQ(lists.count(), 1);
  RawDatabase raw;
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM near"), 0);
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM streaming_time"), 2);
  EXPECT_EQ(Std(backend.GetDatabaseStreamingStartTimeList()),
            (std::vector<std::string>{LocalText(60000), LocalText(100000)}));
  // A failure queued before the removal ended finds room: nothing more goes.
  emit backend.GetProfiler(0)->dbInsertFailed(full);
  Pump(20);
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM streaming_time"), 2);
  EXPECT_EQ(error.count(), 0);
  // The far profiler's failures are not handled.
  emit backend.GetProfiler(1)->dbInsertFailed(full);
  Pump(20);
  EXPECT_EQ(error.count(), 0);
}

TEST(BackendHistoryTest, FullWithoutAutoRemovalOrWithOnlyTheOpenPeriodTellsTheUserOnce) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  AddPeriod(1, 0);  // only the open period
  ASSERT_TRUE(backend.SetDatabaseMaximumSizeBytes(
      static_cast<double>(BeamDataContainer::GetPageCount() + 30) * 4096));
  const QSqlError full = FillUntilFull(1);
  ASSERT_EQ(full.nativeErrorCode(), "13");
  QSignalSpy error(&backend, &Backend::errorMessageInvoked);
  backend.HandleDatabaseInsertFailure(full);
  backend.HandleDatabaseInsertFailure(full);
  ASSERT_EQ(error.count(), 1);
  EXPECT_EQ(error.first().at(0).toString(), "Storage space is full. Remove old records from the database.");
  EXPECT_TRUE(error.first().at(1).toBool());
  EXPECT_TRUE(error.first().at(2).toBool());
  EXPECT_EQ(RawDatabase().Integer("SELECT COUNT(*) FROM streaming_time"), 1);

  backend.SetDatabaseAutoRemoveEnabled(false);
  ASSERT_TRUE(backend.SetDatabaseMaximumSizeBytes(
      static_cast<double>(BeamDataContainer::GetPageCount() + 30) * 4096));
  const QSqlError again = FillUntilFull(500000);
  ASSERT_EQ(again.nativeErrorCode(), "13");
  backend.HandleDatabaseInsertFailure(again);
  EXPECT_EQ(error.count(), 2);

  QSqlError other(QStringLiteral("driver"), QStringLiteral("database"), QSqlError::StatementError,
                  QStringLiteral("1"));
  backend.HandleDatabaseInsertFailure(other);
  ASSERT_EQ(error.count(), 3);
  EXPECT_EQ(error.at(2).at(0).toString(),
            "Undefined database error occured. See system log for more details.");
}

TEST(BackendHistoryTest, RemovalTakesOnlyNumberedEventFoldersInsideTheRange) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  namespace fs = std::filesystem;
  const fs::path near_root = fs::path(AppDataDir()) / "events" / "near";
  const auto make = [](const fs::path &folder) {
    fs::create_directories(folder);
    std::ofstream(folder / "00.png") << "png";
  };
  const std::string inside = std::to_string(kBase + 5000);
  make(near_root / inside);
  make(near_root / std::to_string(kBase + 50000));  // outside the range
  make(near_root / "notes");                        // not a number (would read as 0)
  make(near_root / (inside + "x"));                 // not all digits
  make(near_root / "0");                            // a number outside the range
  AddPeriod(0, kBase + 10000);
  backend.ReloadStreamingHistoryList();
  backend.RemoveHistoryByStreamingIndex(0);
  backend.WaitForBusyWork();
  EXPECT_FALSE(fs::exists(near_root / inside));
  // Inside [0, kBase + 10000] only the all-digit name "0" qualifies besides `inside`.
  EXPECT_FALSE(fs::exists(near_root / "0"));
  EXPECT_TRUE(fs::exists(near_root / std::to_string(kBase + 50000) / "00.png"));
  EXPECT_TRUE(fs::exists(near_root / "notes" / "00.png"));
  EXPECT_TRUE(fs::exists(near_root / (inside + "x") / "00.png"));
  EXPECT_EQ(RawDatabase().Integer("SELECT COUNT(*) FROM streaming_time"), 0);
}

// A range without an end, or whose start is not before its end: the load's
// job still sets both models to the custom range (they keep their rows, as
// for any empty window) and ends "Done" with success; a warning says why.
TEST(BackendHistoryTest, ViewingAnEmptyRangeLoadsNothingAndEndsDone) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  ASSERT_TRUE(RunStartUp(backend));
  backend.SwitchAppToAutoAlignHistoryViewer();
  AddRows("near", kBase + 1000, kBase + 9000, 1000);
  AddRows("far", kBase + 1000, kBase + 4000, 1000);
  auto *near = BeamDataContainer::GetDataModel("near");
  auto *far = BeamDataContainer::GetDataModel("far");
  backend.SetHistoryViewTimeRange(Ms(kBase), Ms(kBase + 10000));
  QSignalSpy end(&backend, &Backend::endBusyWork);
  backend.ViewHistory();
  ASSERT_TRUE(PumpUntil([&] { return end.count() == 1; }));
  ASSERT_EQ(near->GetCount(), 9);
  ASSERT_EQ(far->GetCount(), 4);

  struct Case {
    const char *name;
    QDateTime start, end;
  };
  const Case cases[] = {
      {"start equals end", Ms(kBase + 5000), Ms(kBase + 5000)},
      {"start after end", Ms(kBase + 8000), Ms(kBase + 2000)},
      {"no end", Ms(kBase + 2000), QDateTime()},
  };
  int warnings = 0;
  for (const Case &c : cases) {
    backend.SetHistoryViewTimeRange(c.start, c.end);
    backend.WaitForBusyWork();
    QSignalSpy start(&backend, &Backend::startBusyWork);
    QSignalSpy done(&backend, &Backend::endBusyWork);
    near->SetTimeRange(zandel_sdk::BeamDataModel::TIMERANGE_ALL);  // not yet the custom range
    backend.ViewHistory();
    ASSERT_TRUE(PumpUntil([&] { return done.count() == 1; })) << c.name;
    EXPECT_TRUE(done.first().at(0).toBool()) << c.name;
    EXPECT_EQ(done.first().at(1).toString(), "Done") << c.name;
    EXPECT_EQ(start.count(), 1) << c.name;
    EXPECT_EQ(near->GetTimeRange(), zandel_sdk::BeamDataModel::TIMERANGE_CUSTOM) << c.name;
    EXPECT_EQ(far->GetTimeRange(), zandel_sdk::BeamDataModel::TIMERANGE_CUSTOM) << c.name;
    EXPECT_EQ(far->GetCount(), 4) << c.name << ": nothing reloaded";
    EXPECT_EQ(Occurrences(LogText(), "Backend::ViewHistory warning: the history-view range"), ++warnings)
        << c.name;
  }
}

// The auto-removal of a full database runs at once on the GUI thread and
// recounts there: it does not wait for a running job (the history load).
TEST(BackendHistoryTest, AnAutoRemovalDuringAHistoryLoadRecountsWithoutWaitingForTheLoad) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  ASSERT_TRUE(RunStartUp(backend));
  backend.SwitchAppToAutoAlignHistoryViewer();
  AddPeriod(1, 50000);  // the oldest, closed: it will hold the filling rows
  AddPeriod(kBase, 0);  // open
  AddRows("near", kBase + 1000, kBase + 3000, 1000);
  backend.ReloadStreamingHistoryList();
  ASSERT_TRUE(backend.SetDatabaseMaximumSizeBytes(
      static_cast<double>(BeamDataContainer::GetPageCount() + 40) * 4096));
  const QSqlError full = FillUntilFull(1);
  ASSERT_EQ(full.nativeErrorCode(), "13") << full.text().toStdString();
  const int64_t filled = RawDatabase().Integer("SELECT COUNT(*) FROM near WHERE time <= 50000");
  ASSERT_GT(filled, 0);
  backend.SetHistoryViewTimeRange(Ms(0), Ms(kBase + 50000));
  backend.WaitForBusyWork();
  Pump(20);
  ASSERT_EQ(backend.GetHistoryViewNearDataCount(), filled + 3);

  // The load's job is held at its end until the removal has been made.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> held{false};
  QObject::connect(
      &backend, &Backend::endBusyWork, &backend,
      [&] {
        if (held.exchange(true)) return;
        released.wait();
      },
      Qt::DirectConnection);
  Watchdog dog("an auto-removal while the history load runs");
  backend.ViewHistory();
  while (!held.load()) std::this_thread::yield();
  backend.HandleDatabaseInsertFailure(full);  // on this (the GUI) thread, the job still running
  EXPECT_EQ(backend.GetHistoryViewNearDataCount(), 3) << "recounted before the job ended";
  EXPECT_EQ(RawDatabase().Integer("SELECT COUNT(*) FROM streaming_time"), 1);
  release.set_value();
  backend.WaitForBusyWork();
  EXPECT_EQ(RawDatabase().Integer("SELECT COUNT(*) FROM near"), 3);
}

// The operator's removal asked for while a job runs (the load) starts after
// that job as a job of its own: the load reads the rows it was asked for, the
// removal then takes them, and the lists and counts follow.
TEST(BackendHistoryTest, AManualRemovalDuringAHistoryLoadRunsAsTheNextJob) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  ASSERT_TRUE(RunStartUp(backend));
  backend.SwitchAppToAutoAlignHistoryViewer();
  AddPeriod(kBase, kBase + 10000);
  AddPeriod(kBase + 20000, 0);
  AddRows("near", kBase + 1000, kBase + 9000, 1000);
  AddRows("near", kBase + 21000, kBase + 23000, 1000);
  backend.ReloadStreamingHistoryList();
  backend.SetHistoryViewTimeRange(Ms(kBase), Ms(kBase + 50000));
  backend.WaitForBusyWork();
  Pump(20);
  ASSERT_EQ(backend.GetHistoryViewNearDataCount(), 12);

  // The load's job is held at its end; another thread lets it go.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> held{false};
  std::atomic<int64_t> rows_at_load_end{-1};
  QObject::connect(
      &backend, &Backend::endBusyWork, &backend,
      [&] {
        if (held.exchange(true)) return;
        released.wait();
        rows_at_load_end = RawDatabase().Integer("SELECT COUNT(*) FROM near");
      },
      Qt::DirectConnection);
  QSignalSpy steps(&backend, &Backend::startBusyWork);
  QSignalSpy ends(&backend, &Backend::endBusyWork);
  QSignalSpy lists(&backend, &Backend::databaseStreamingListChanged);
  Watchdog dog("a manual removal while the history load runs");
  backend.ViewHistory();
  while (!held.load()) std::this_thread::yield();
  std::thread releaser([&] { release.set_value(); });
  backend.RemoveHistoryByStreamingIndex(0);  // waits for the load, then starts its job
  releaser.join();
  ASSERT_TRUE(PumpUntil([&] { return ends.count() == 2 && !backend.IsBusyWorkRunning(); }));
  EXPECT_EQ(rows_at_load_end.load(), 12) << "the removal ran inside the load";
  EXPECT_EQ(steps.last().at(0).toString(), "Remove history...");
  EXPECT_TRUE(ends.at(1).at(0).toBool());
  EXPECT_EQ(lists.count(), 1);
  EXPECT_EQ(backend.GetDatabaseStreamingStartTimeList().size(), 1);
  EXPECT_EQ(backend.GetHistoryViewNearDataCount(), 3);
  EXPECT_EQ(RawDatabase().Integer("SELECT COUNT(*) FROM near"), 3);
  // The models keep what the load gave them until the next load.
  EXPECT_EQ(BeamDataContainer::GetDataModel("near")->GetCount(), 12);
}
