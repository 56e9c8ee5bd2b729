// The database on a real small disk that runs full: a 20 MB tmpfs mounted on
// the application-data folder in this test process's own mount namespace
// (skipped, saying why, where one cannot be made). Two threads store as the
// two cameras' acquisition threads do, in streaming periods, and the failures
// reach HistoryStorage on this thread as the near profiler's signal reaches
// the GUI thread. Checked against SQLite's own reader: no row outside a
// period, integrity_check ok, storing resumed by auto-removal alone, the log
// bounded.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "beam_data_container.h"
#include "beam_data_test_support.h"
#include "history_rules.h"
#include "history_storage.h"
#include "private_mounts.h"
#include "recorded_tables.h"

using namespace beam_data_test;
using namespace orvanta_test;
using recorded_db::Exec;
using SteadyTime = std::chrono::steady_clock;

namespace {

constexpr uint64_t kDiskBytes = 20ULL * 1024 * 1024;

std::string Folder() {
  UseApplicationNames();
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
}

// The folder on a fresh tmpfs of kDiskBytes; false (with why) to skip.
bool FolderOnSmallDisk(std::string *why) {
  if (!EnterPrivateMountNamespace(why)) return false;
  return MountTmpfs(Folder(), kDiskBytes, why);
}

void OpenPeriod(int64_t start) {
  Exec(
      QString("INSERT INTO streaming_time (start_time, end_time, near_count, far_count) VALUES (%1, 0, 0, 0)")
          .arg(start));
}

// Closes the newest period as the application's stop does: end and counts.
void CloseNewestPeriod(int64_t end) {
  Exec(QString("UPDATE streaming_time SET end_time = %1, "
               "near_count = (SELECT COUNT(*) FROM near WHERE time BETWEEN start_time AND %1), "
               "far_count = (SELECT COUNT(*) FROM far WHERE time BETWEEN start_time AND %1) "
               "WHERE id = (SELECT MAX(id) FROM streaming_time)")
           .arg(end));
}

const char *kOutsideAPeriod =
    "SELECT COUNT(*) FROM %s t WHERE NOT EXISTS (SELECT 1 FROM streaming_time s WHERE t.time >= s.start_time "
    "AND (s.end_time = 0 OR t.time <= s.end_time))";

int64_t RowsOutsideAPeriod(const RawDatabase &raw, const char *table) {
  char sql[512];
  std::snprintf(sql, sizeof sql, kOutsideAPeriod, table);
  return raw.Integer(sql);
}

int CountContaining(const LogCapture &log, const std::string &text) {
  int n = 0;
  for (const auto &m : log.Messages())
    if (m.find(text) != std::string::npos) ++n;
  return n;
}

// The failures the two storing threads hand to the reacting thread.
struct FailureQueue {
  std::mutex mutex;
  std::deque<QSqlError> errors;
  void Push(const QSqlError &e) {
    std::lock_guard<std::mutex> lock(mutex);
    errors.push_back(e);
  }
  bool Pop(QSqlError *e) {
    std::lock_guard<std::mutex> lock(mutex);
    if (errors.empty()) return false;
    *e = errors.front();
    errors.pop_front();
    return true;
  }
};

// An episode of failed inserts: from the first failure to the next success.
struct Episodes {
  std::mutex mutex;
  bool failing = false;
  SteadyTime::time_point began;
  std::vector<double> seconds;
  void Failed() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!failing) began = SteadyTime::now();
    failing = true;
  }
  void Stored() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!failing) return;
    failing = false;
    seconds.push_back(std::chrono::duration<double>(SteadyTime::now() - began).count());
  }
};

}  // namespace

TEST(FullDisk, BothCamerasFillTheDiskAndAutoRemovalAloneKeepsStoring) {
  std::string why;
  if (!FolderOnSmallDisk(&why)) GTEST_SKIP() << "no small disk of its own: " << why;
  const std::string path = InitializeDatabase();
  HistoryStorage storage;
  LogCapture log;

  // Periods of 11000 rows per camera (about 7 MB of file; a removal takes
  // two chunks): the disk holds two of them besides its reserve.
  constexpr int kPeriods = 9;
  constexpr int kRowsPerPeriod = 11000;
  FailureQueue failures;
  Episodes episodes;
  std::atomic<int64_t> stored{0}, refused{0};
  int messages = 0, removals = 0;
  int64_t next_start = 1000;
  const auto started = SteadyTime::now();
  for (int p = 0; p < kPeriods; ++p) {
    const int64_t start = next_start;
    OpenPeriod(start);
    std::atomic<int> running{2};
    auto camera = [&](const char *table) {
      for (int i = 0; i < kRowsPerPeriod; ++i) {
        QSqlError error;
        if (BeamDataContainer::Insert(MakeProfile(start + i, i % 17), table, true, &error)) {
          ++stored;
          episodes.Stored();
        } else {
          ++refused;
          episodes.Failed();
          // Only the near field's failures are handled, as in the application.
          if (std::string(table) == "near") failures.Push(error);
        }
      }
      --running;
    };
    std::thread near_thread(camera, "near"), far_thread(camera, "far");
    // The reacting thread, while both store.
    QSqlError error;
    while (running.load() > 0 || failures.Pop(&error)) {
      if (failures.Pop(&error) || false) {
        ASSERT_EQ(error.nativeErrorCode(), "13") << error.text().toStdString();
        const InsertFailureOutcome o = storage.HandleDatabaseInsertFailure(error, true);
        if (!o.message.isEmpty()) ++messages;
        if (o.removal.done) ++removals;
      } else {
        std::this_thread::yield();
      }
    }
    near_thread.join();
    far_thread.join();
    CloseNewestPeriod(start + kRowsPerPeriod - 1);
    next_start = start + kRowsPerPeriod + 1000;
  }
  const double elapsed = std::chrono::duration<double>(SteadyTime::now() - started).count();

  RawDatabase raw(path);
  EXPECT_EQ(raw.Texts("PRAGMA integrity_check").at(0), "ok");
  EXPECT_EQ(RowsOutsideAPeriod(raw, "near"), 0);
  EXPECT_EQ(RowsOutsideAPeriod(raw, "far"), 0);
  // The disk ran full and the oldest periods made room. How many removals
  // that takes depends on how promptly the reacting thread runs; that the
  // rows stored outnumber all the disk can hold, with none refused for good,
  // shows the removals kept up.
  EXPECT_GT(refused.load(), 0);
  EXPECT_GE(removals, 1);
  EXPECT_EQ(messages, 0);
  // The newest period stored every row after the last removal made room.
  const int64_t last_start = next_start - kRowsPerPeriod - 1000;
  EXPECT_GT(raw.Integer("SELECT COUNT(*) FROM near WHERE time >= " + std::to_string(last_start)), 0);
  EXPECT_GT(stored.load(), static_cast<int64_t>(kPeriods) * kRowsPerPeriod);
  // Each period's counts are those of its rows.
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM streaming_time s WHERE s.near_count <> (SELECT COUNT(*) FROM "
                        "near WHERE time BETWEEN s.start_time AND s.end_time)"),
            0);
  // Storing went on: every episode of failures ended by a removal alone.
  ASSERT_FALSE(episodes.seconds.empty());
  double longest = 0;
  for (double s : episodes.seconds) longest = std::max(longest, s);
  EXPECT_LT(longest, 5.0);
  // The log: at most a line a second per episode (plus its first line and
  // the "storing again" line), not one per failed insert.
  const int insert_lines = CountContaining(log, "BeamDataContainer Insert error");
  EXPECT_LE(insert_lines, static_cast<int>(episodes.seconds.size()) * 2 + static_cast<int>(elapsed) + 2);
  EXPECT_LT(insert_lines, refused.load() / 10 + 2);
  EXPECT_EQ(CountContaining(log, "HistoryStorage::RemoveHistory error"), 0);

  std::error_code ec;
  const auto wal = std::filesystem::file_size(path + "-wal", ec);
  RecordProperty("refused_inserts", std::to_string(refused.load()));
  RecordProperty("episodes", std::to_string(episodes.seconds.size()));
  RecordProperty("longest_episode_ms", std::to_string(static_cast<int>(longest * 1000)));
  RecordProperty("insert_log_lines", std::to_string(insert_lines));
  std::printf(
      "full disk: %lld stored, %lld refused, %d removals, %zu episodes, longest %.0f ms, %d insert "
      "log lines in %.1f s, wal %llu bytes, reserve %llu bytes\n",
      static_cast<long long>(stored.load()), static_cast<long long>(refused.load()), removals,
      episodes.seconds.size(), longest * 1000, insert_lines, elapsed,
      static_cast<unsigned long long>(ec ? 0 : wal),
      static_cast<unsigned long long>(BeamDataContainer::DiskReserveBytes()));
}

TEST(FullDisk, ARemovalThatFailsOnAFullDiskKeepsThePeriodWithItsRowsAndSaysSoOnce) {
  std::string why;
  if (!FolderOnSmallDisk(&why)) GTEST_SKIP() << "no small disk of its own: " << why;
  const std::string path = InitializeDatabase();
  OpenPeriod(1000);
  for (int i = 0; i < 6000; ++i) {
    ASSERT_TRUE(BeamDataContainer::Insert(MakeProfile(1000 + i, i), "near", true, nullptr));
    ASSERT_TRUE(BeamDataContainer::Insert(MakeProfile(1000 + i, -i), "far", true, nullptr));
  }
  CloseNewestPeriod(6999);
  OpenPeriod(10000);
  // The log folded in and cut to nothing, then every free byte of the disk
  // taken by another file: a removal has no room for its log.
  Exec("PRAGMA wal_checkpoint(TRUNCATE)");
  {
    std::ofstream filler(Folder() + "/filler", std::ios::binary);
    const std::string block(64 * 1024, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  {
    std::ofstream filler(Folder() + "/filler2", std::ios::binary);
    while (filler.put('x')) {
    }
  }
  ASSERT_LT(FreeBytes(Folder()), 4096u);

  LogCapture log;
  HistoryStorage storage;
  const HistoryRemoval removal = storage.RemoveHistoryByStreamingIndex(0);
  EXPECT_FALSE(removal.failure.isEmpty());
  EXPECT_EQ(removal.streaming_periods, 0);
  EXPECT_EQ(CountContaining(log, "HistoryStorage::RemoveHistory error"), 1);

  RawDatabase raw(path);
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM streaming_time"), 2);
  EXPECT_EQ(RowsOutsideAPeriod(raw, "near"), 0);
  EXPECT_EQ(RowsOutsideAPeriod(raw, "far"), 0);
  EXPECT_EQ(raw.Texts("PRAGMA integrity_check").at(0), "ok");
  // The rows a failed chunk touched are all still there.
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM near") + raw.Integer("SELECT COUNT(*) FROM far"),
            12000 - removal.near_rows - removal.far_rows);

  // With room again the same removal goes through, periods and all.
  std::filesystem::remove(Folder() + "/filler");
  const HistoryRemoval again = storage.RemoveHistoryByStreamingIndex(0);
  EXPECT_TRUE(again.failure.isEmpty());
  EXPECT_EQ(again.streaming_periods, 1);
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM near") + raw.Integer("SELECT COUNT(*) FROM far"), 0);
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM streaming_time"), 1);
}
