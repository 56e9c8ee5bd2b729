// History storage against a real SQLite file and a real folder tree in the
// test's own application-data folder; results are read back through SQLite's
// C interface and the filesystem, not through the code under test.
#include "history_storage.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlQuery>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <set>
#include <thread>

#include "beam_data_container.h"
#include "beam_data_model.h"
#include "beam_data_test_support.h"
#include "event_folders.h"
#include "history_rules.h"
#include "recorded_tables.h"

using namespace beam_data_test;
using recorded_db::AddPeriod;
using recorded_db::AddRun;
using recorded_db::Exec;
using recorded_db::Ms;
namespace fs = std::filesystem;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Both ends are stored when the step reaches them: 1000 to 12000 by 10 gives 1101 rows. A failed
// ASSERT returns from this helper only; the calling test is marked failed but runs on.
void AddRows(const char *table, int64_t from, int64_t to, int64_t step) {
  for (int64_t t = from; t <= to; t += step)
    ASSERT_TRUE(BeamDataContainer::Insert(MakeProfile(t, static_cast<double>(t % 13)), table, true, nullptr));
}

// The second argument is a complete SELECT that yields one integer. Each call opens its own
// connection, so the answer comes from what is committed in the file, not from the state of the
// application's connection.
int64_t Count(const std::string &path, const std::string &where_sql) {
  RawDatabase raw(path);
  return raw.Integer(where_sql);
}

std::vector<std::string> Std(const QStringList &list) {
  std::vector<std::string> out;
  for (const QString &s : list) out.push_back(s.toStdString());
  return out;
}

// Creates the missing parent folders too, so a test makes an event folder simply by writing a file
// into it.
void WriteFile(const fs::path &path, size_t bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << std::string(bytes, 'x');
}

fs::path EventsFolder() { return fs::path(EventFolders::EventsFolder().toStdString()); }

// True when another thread gets the shared query (and so the database lock)
// within the bound.
bool OtherThreadGetsQuery(std::chrono::milliseconds bound = std::chrono::milliseconds(2000)) {
  // The request has to come from another thread, since the question is whether this thread has let
  // go of the lock. The future of std::async joins its thread when destroyed, so even a false
  // result is returned only after that thread has finished.
  auto done = std::async(std::launch::async, [] {
    BeamDataContainer::GetQuery();
    BeamDataContainer::ReleaseQuery();
  });
  return done.wait_for(bound) == std::future_status::ready;
}

// Fills "near" with rows first, first + 1, ... until the insert fails;
// returns the error (code 13 expected) and the last time stored.
QSqlError FillUntilFull(int64_t first, int64_t *last_stored) {
  // If the very first insert fails, the last stored time is first - 1, meaning no row. The loop is
  // capped at 200000 rows, so a limit that does not take effect ends in an error without a code
  // and fails the caller's check for 13 instead of running forever.
  QSqlError error;
  *last_stored = first - 1;
  for (int64_t t = first; t < first + 200000; ++t) {
    if (!BeamDataContainer::Insert(MakeProfile(t, 1), "near", true, &error)) return error;
    *last_stored = t;
  }
  return QSqlError();
}

// Sets a limit `room` pages over the current size and fills "near" from
// `first` until SQLite reports the file full.
QSqlError FillToLimit(HistoryStorage *storage, uint64_t room, int64_t first, int64_t *last_stored) {
  // The limit is built from the present page count, so the room is the same however large the
  // empty tables are: with 12 pages in use and a room of 60, the limit is 72 pages, or 294912
  // bytes.
  const double limit = static_cast<double>(BeamDataContainer::GetPageCount() + room) * 4096;
  // This error carries no native code, so a caller that expects 13 fails at once and prints the
  // text.
  if (!storage->SetDatabaseMaximumSizeBytes(limit))
    return QSqlError("limit refused", "", QSqlError::UnknownError);
  return FillUntilFull(first, last_stored);
}
}  // namespace

// ------------------------------------------------------------------ pure rules

TEST(HistoryRules, EventFolderNamesMustBeAllDigits) {
  // The accepted names include leading zeros, so two different folder names can mean the same time
  // ("007" and "7"). The last case would still fit into int64_t; it is refused for its length of
  // 19 digits, not for overflow, while 18 digits pass.
  const std::vector<std::pair<std::string, std::optional<int64_t>>> cases = {
      {"1767139200000", 1767139200000},
      {"0", 0},
      {"007", 7},
      {"999999999999999999", 999999999999999999},
      {"", std::nullopt},
      {"-1767139200000", std::nullopt},
      {"+5", std::nullopt},
      {"12a", std::nullopt},
      {"a12", std::nullopt},
      {" 12", std::nullopt},
      {"12 ", std::nullopt},
      {"1e5", std::nullopt},
      {"0x10", std::nullopt},
      {"1.5", std::nullopt},
      {"abc", std::nullopt},
      {"..", std::nullopt},
      {"1234567890123456789", std::nullopt},  // 19 digits: not a time of this system
  };
  for (const auto &c : cases) EXPECT_EQ(zandel_sdk::EventFolderTime(c.first), c.second) << c.first;
}

TEST(HistoryRules, PagesForBytesTruncatesRefusesAndClamps) {
  const uint64_t max = zandel_sdk::kSqliteMaximumPageCount;
  // Fractions of a page are dropped: 10000 / 4096 is 2.44 and gives 2. Finite values beyond the
  // maximum are clamped to it, whereas infinity and NaN are refused along with negative numbers.
  // Negative zero counts as zero because it does not compare less than 0.
  const std::vector<std::pair<double, std::optional<uint64_t>>> cases = {
      {10000, 2},
      {0, 0},
      {4095.9, 0},
      {4096, 1},
      {8191.99, 1},
      {1e9, 244140},  // floor(1e9 / 4096)
      {4096.0 * max, max},
      {4096.0 * max + 4096.0 * 10, max},
      {1e300, max},
      {std::numeric_limits<double>::max(), max},
      {-1, std::nullopt},
      {-0.0, 0},
      {-1e300, std::nullopt},
      {kNaN, std::nullopt},
      {kInf, std::nullopt},
      {-kInf, std::nullopt},
  };
  for (const auto &c : cases) EXPECT_EQ(zandel_sdk::PagesForBytes(c.first, 4096), c.second) << c.first;
}

TEST(HistoryRules, FullCountsFreePagesAndTheDisk) {
  // One TiB free, so large that the page limit alone decides, except in the row that puts 1000
  // bytes in its place.
  const uint64_t disk = 1ULL << 40;
  struct Case {
    uint64_t pages, free_pages, limit, disk;
    bool full;
  };
  // Room is the limit less the pages really in use, which are the pages minus the free ones. With
  // 100 pages and a limit of 105 the room is 5 and the file is full; with 108 it is 8 and one
  // insert still fits. With 95 of 100 pages free, 5 are in use and 95 remain.
  const std::vector<Case> cases = {
      {100, 0, 100, disk, true},          // at the limit
      {100, 0, 105, disk, true},          // less room than one insert may need
      {100, 0, 108, disk, false},         // room for one insert
      {100, 50, 100, disk, false},        // free pages inside the file count as room
      {100, 95, 100, disk, false},        //
      {100, 0, 1073741823, disk, false},  // SQLite's default limit
      {100, 0, 1073741823, 1000, true},   // a full disk whatever the limit
      {100, 0, 0, disk, false},           // no limit known: the disk only
      {100, 200, 100, disk, false},       // inconsistent free count: nothing used
  };
  for (const auto &c : cases)
    EXPECT_EQ(zandel_sdk::IsStorageFull(c.pages, c.free_pages, c.limit, c.disk), c.full)
        << c.pages << " " << c.free_pages << " " << c.limit << " " << c.disk;

  // The disk's reserve for a removal: the log's measured size, at least its
  // checkpoint extent (1000 frames of 24 + 4096 bytes and the 32-byte
  // header), plus 4 MiB; below it the file counts as full.
  const uint64_t extent = 1000 * (24 + 4096) + 32;
  // With no log yet the extent itself is the base: 4120032 + 4194304 = 8314336 bytes. A log one
  // byte short of the extent gives the same figure, while the 10 MiB log below exceeds the extent
  // and counts at its own size.
  EXPECT_EQ(zandel_sdk::DiskReserveBytes(0), extent + 4 * 1024 * 1024);
  EXPECT_EQ(zandel_sdk::DiskReserveBytes(extent - 1), extent + 4 * 1024 * 1024);
  EXPECT_EQ(zandel_sdk::DiskReserveBytes(10 * 1024 * 1024), 14 * 1024 * 1024);
  const uint64_t reserve = zandel_sdk::DiskReserveBytes(0);
  EXPECT_TRUE(zandel_sdk::IsStorageFull(100, 0, 1073741823, reserve - 1, reserve));
  // The bound is exclusive: exactly the reserve free is still enough, one byte less is full. The
  // pages play no part here, as 100 of 1073741823 leaves ample room.
  EXPECT_FALSE(zandel_sdk::IsStorageFull(100, 0, 1073741823, reserve, reserve));
  EXPECT_TRUE(zandel_sdk::IsStorageFull(100, 0, 1073741823, 1000, 10));  // never below the 1 MiB floor
}

TEST(HistoryRules, RangesShareTimeWithEndsIncluded) {
  struct Case {
    int64_t a0, a1, b0, b1;
    bool share;
  };
  // Ranges that meet in one value share it (10 and 10), those a step apart do not (10 and 11). A
  // range whose end lies before its start shares nothing, even where its two numbers lie inside
  // the other range.
  const std::vector<Case> cases = {
      {0, 10, 5, 15, true},  {0, 10, 10, 20, true}, {0, 10, 11, 20, false},
      {5, 6, 0, 100, true},  {0, 100, 5, 6, true},  {20, 30, 0, 10, false},
      {10, 0, 0, 10, false}, {0, 10, 10, 5, false}, {7, 7, 7, 7, true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(zandel_sdk::RangesShareTime(c.a0, c.a1, c.b0, c.b1), c.share)
        << c.a0 << " " << c.a1 << " " << c.b0 << " " << c.b1;
}

// ------------------------------------------------------------------ lists and times

TEST(HistoryStorage, ListsAreTheTablesRowsAsTextsOldestFirst) {
  InitializeDatabase();
  const int64_t t0 = 1767225600123;  // 2026-01-01, with milliseconds
  // The last argument varies the values stored with the run. Run 0 is expected with the counts 10
  // and 20 and run 1 with 11 and 21, so swapped columns or swapped rows show up in the comparisons
  // below.
  AddRun(t0, t0 + 61001, 0);
  AddRun(t0 + 3600000, t0 + 3700999, 1);
  AddPeriod(t0 - 5000, t0 + 90000, 7, 8);
  AddPeriod(t0 + 3500000, 0);  // open
  const AlignHistoryLists a = HistoryStorage::ReloadAlignHistoryList();
  EXPECT_EQ(Std(a.id), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Std(a.start_time), (std::vector<std::string>{LocalText(t0), LocalText(t0 + 3600000)}));
  EXPECT_EQ(Std(a.end_time), (std::vector<std::string>{LocalText(t0 + 61001), LocalText(t0 + 3700999)}));
  EXPECT_EQ(Std(a.near_count), (std::vector<std::string>{"10", "11"}));
  EXPECT_EQ(Std(a.far_count), (std::vector<std::string>{"20", "21"}));
  EXPECT_EQ(Std(a.near_mount_v), (std::vector<std::string>{"-300", "-301"}));
  EXPECT_EQ(Std(a.near_mount_h), (std::vector<std::string>{"400", "401"}));
  EXPECT_EQ(Std(a.far_mount_v), (std::vector<std::string>{"0", "-5"}));
  EXPECT_EQ(Std(a.far_mount_h), (std::vector<std::string>{"6", "7"}));
  EXPECT_EQ(Std(a.near_left_is_negative), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(Std(a.near_up_is_negative), (std::vector<std::string>{"1", "0"}));
  EXPECT_EQ(Std(a.far_left_is_negative), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(Std(a.far_up_is_negative), (std::vector<std::string>{"0", "0"}));
  const StreamingHistoryLists s = HistoryStorage::ReloadStreamingHistoryList();
  EXPECT_EQ(Std(s.start_time), (std::vector<std::string>{LocalText(t0 - 5000), LocalText(t0 + 3500000)}));
  EXPECT_EQ(Std(s.end_time), (std::vector<std::string>{LocalText(t0 + 90000), LocalText(0)}));
  // Pins the length of the expected text itself. If LocalText gave empty strings, the comparisons
  // above could agree with a list of empty strings and prove nothing.
  EXPECT_EQ(LocalText(t0).size(), 17u);
}

TEST(HistoryStorage, FirstAndLastRecordedTimeSpanBothTables) {
  HistoryStorage storage;
  // Not initialised yet: null.
  EXPECT_TRUE(storage.GetFirstRecordedTime().isNull());
  InitializeDatabase();
  EXPECT_TRUE(storage.GetFirstRecordedTime().isNull());
  EXPECT_TRUE(storage.GetLastRecordedTime().isNull());
  // Only "far" has rows at this point, so the empty "near" table must not pull either result to
  // null or zero.
  AddRows("far", 5000, 9000, 1000);
  EXPECT_EQ(storage.GetFirstRecordedTime().toMSecsSinceEpoch(), 5000);
  EXPECT_EQ(storage.GetLastRecordedTime().toMSecsSinceEpoch(), 9000);
  // Stores 7000, 9500 and 12000. The first time must now come from "far" and the last from "near",
  // which a lookup in a single table could not deliver.
  AddRows("near", 7000, 12000, 2500);
  EXPECT_EQ(storage.GetFirstRecordedTime().toMSecsSinceEpoch(), 5000);
  EXPECT_EQ(storage.GetLastRecordedTime().toMSecsSinceEpoch(), 12000);
  // One row, a millisecond before the first "far" row, moves the minimum over to the other table.
  AddRows("near", 4999, 4999, 1);
  EXPECT_EQ(storage.GetFirstRecordedTime().toMSecsSinceEpoch(), 4999);
}

// ------------------------------------------------------------------ removal

namespace {
// Three periods: P1 [1000, 5000] and P2 [6000, 9000] closed, P3 from 10000
// open; runs wholly inside P1, across P1 and P2, and open; rows of both
// fields every 10 ms; events; an event folder tree with names that must
// survive any removal.
struct RemovalWorld {
  std::string path;
  fs::path near_root, far_root, outside;
  RemovalWorld() {
    path = InitializeDatabase();
    // The time between 5000 and 6000 belongs to no period, yet rows are stored there as well.
    // Removing the first period must leave them, which is why the smallest "near" time is 5010
    // afterwards.
    AddPeriod(1000, 5000);
    AddPeriod(6000, 9000);
    AddPeriod(10000, 0);
    AddRun(1500, 4000, 0);
    // Starts inside the first period and ends in the second, so it must survive the removal of
    // either one alone: a run goes only if it lies wholly in the range.
    AddRun(4500, 6500, 1);
    AddRun(10500, 0, 2);
    AddRows("near", 1000, 12000, 10);
    // Shifted by 5 against "near", so no "far" row falls on a period boundary. In [1000, 5000]
    // "near" has 401 rows, both ends among them, and "far" has the 400 from 1005 to 4995. The
    // difference shows when the two tables are mixed up.
    AddRows("far", 1005, 12005, 10);
    Exec("INSERT INTO near_event (time) VALUES (2000), (7000), (11000)");
    // The times 5000 and 5001 sit on both sides of the first period's end and catch an end that is
    // off by one.
    Exec("INSERT INTO far_event (time) VALUES (3000), (5000), (5001)");
    near_root = EventsFolder() / "near";
    far_root = EventsFolder() / "far";
    // "00002500" is a time in the first period despite its zeros, and "0" is a valid time that
    // lies before it. The names with letters, a sign or a space must stay whatever the range is.
    for (const char *name : {"2000", "00002500", "7000", "11000", "abc", "2000x", "-2000", "12 34", "0"})
      WriteFile(near_root / name / "00.png", 100);
    // A second level inside an event folder, so that deleting the folder has to be recursive.
    WriteFile(near_root / "2000" / "deeper" / "01.png", 50);
    WriteFile(far_root / "3000" / "00.png", 10);
    WriteFile(far_root / "5000" / "00.png", 10);
    WriteFile(far_root / "5001" / "00.png", 10);
    WriteFile(far_root / "4000", 10);  // a file, not a folder
    // An all-digit name in range but one level too deep: only the direct children of a field's
    // root count as events.
    WriteFile(far_root / "notes" / "3500", 10);
    // A link named like an event in range, to a folder outside: neither the
    // link's target nor its files may go.
    outside = fs::path(BeamDataContainer::GetDatabaseFolder().toStdString()) / "outside";
    WriteFile(outside / "keep.png", 10);
    fs::create_directory_symlink(outside, near_root / "2600");
  }
  int64_t Rows(const char *table) const { return Count(path, std::string("SELECT COUNT(*) FROM ") + table); }
  int64_t RowsIn(const char *table, int64_t s, int64_t e) const {
    return Count(path, std::string("SELECT COUNT(*) FROM ") + table + " WHERE time >= " + std::to_string(s) +
                           " AND time <= " + std::to_string(e));
  }
};
}  // namespace

TEST(HistoryStorage, RemovingAStreamingPeriodRemovesWhatLiesInItAndNothingElse) {
  RemovalWorld w;
  const int64_t near_before = w.Rows("near"), far_before = w.Rows("far");
  const int64_t near_in = w.RowsIn("near", 1000, 5000), far_in = w.RowsIn("far", 1000, 5000);
  ASSERT_EQ(near_in, 401);
  ASSERT_EQ(far_in, 400);
  HistoryStorage storage;
  // Neither count is a multiple of 37, so both tables end in a partial chunk: 401 rows are ten
  // chunks and 31 rows, 400 are ten chunks and 30.
  storage.SetChunkRows(37);
  LogCapture log;
  // The index is the position in the list of periods, oldest first, and not the id of the table's
  // row. Index 0 is the period [1000, 5000].
  const HistoryRemoval r = storage.RemoveHistoryByStreamingIndex(0);
  ASSERT_TRUE(r.done);
  EXPECT_TRUE(log.Contains("Remove history"));
  EXPECT_EQ(r.start_ms, 1000);
  EXPECT_EQ(r.end_ms, 5000);

  // Rows: exactly those of [1000, 5000] went.
  EXPECT_EQ(w.RowsIn("near", 1000, 5000), 0);
  EXPECT_EQ(w.RowsIn("far", 1000, 5000), 0);
  // The drop in the total must equal the rows counted in the range beforehand. Together with the
  // empty range above this shows that no row outside it went.
  EXPECT_EQ(w.Rows("near"), near_before - near_in);
  EXPECT_EQ(w.Rows("far"), far_before - far_in);
  EXPECT_EQ(r.near_rows, near_in);
  EXPECT_EQ(r.far_rows, far_in);
  EXPECT_EQ(Count(w.path, "SELECT MIN(time) FROM near"), 5010);
  EXPECT_EQ(Count(w.path, "SELECT COUNT(*) FROM far WHERE time < 5000"), 0);
  // Periods and runs: the period itself and the run wholly inside it.
  RawDatabase raw(w.path);
  EXPECT_EQ(raw.Texts("SELECT start_time FROM streaming_time ORDER BY id"),
            (std::vector<std::string>{"6000", "10000"}));
  EXPECT_EQ(raw.Texts("SELECT start_time FROM align_information ORDER BY id"),
            (std::vector<std::string>{"4500", "10500"}));
  EXPECT_EQ(r.streaming_periods, 1);
  EXPECT_EQ(r.align_runs, 1);
  // Events in the range, ends included.
  EXPECT_EQ(raw.Texts("SELECT time FROM near_event ORDER BY time"),
            (std::vector<std::string>{"7000", "11000"}));
  EXPECT_EQ(raw.Texts("SELECT time FROM far_event ORDER BY time"), (std::vector<std::string>{"5001"}));
  EXPECT_EQ(r.near_events, 1);
  EXPECT_EQ(r.far_events, 2);
  // Folders: all-digit names in the range went, everything else stayed.
  for (const char *gone : {"2000", "00002500"}) EXPECT_FALSE(fs::exists(w.near_root / gone)) << gone;
  for (const char *kept : {"7000", "11000", "abc", "2000x", "-2000", "12 34", "0"})
    EXPECT_TRUE(fs::exists(w.near_root / kept / "00.png")) << kept;
  EXPECT_FALSE(fs::exists(w.far_root / "3000"));
  EXPECT_FALSE(fs::exists(w.far_root / "5000"));
  EXPECT_TRUE(fs::exists(w.far_root / "5001" / "00.png"));
  EXPECT_TRUE(fs::exists(w.far_root / "4000"));
  EXPECT_TRUE(fs::exists(w.far_root / "notes" / "3500"));
  EXPECT_TRUE(fs::is_symlink(w.near_root / "2600"));
  EXPECT_TRUE(fs::exists(w.outside / "keep.png"));
  // These are 2000 and 00002500 of the near field and 3000 and 5000 of the far field. The file
  // named 4000 and the link named 2600 are not counted, though both names lie in the range.
  EXPECT_EQ(r.event_folders, 4);
  // The lists read again.
  EXPECT_EQ(Std(r.streaming.start_time), (std::vector<std::string>{LocalText(6000), LocalText(10000)}));
  // The ids of the remaining runs are unchanged. They are not positions in the list, so after the
  // first run is gone, position 0 holds id 2.
  EXPECT_EQ(Std(r.align.id), (std::vector<std::string>{"2", "3"}));
  // Chunked: 401 rows of "near" in chunks of 37 take at least 11 holds.
  EXPECT_GE(r.lock_holds, 11);
  EXPECT_GT(r.longest_lock_hold.count(), 0);
}

TEST(HistoryStorage, ARemovalOverEverythingKeepsTheOpenPeriodAndRun) {
  RemovalWorld w;
  HistoryStorage storage;
  // The range reaches past the last row at 12005, so it takes in the data of the open period too.
  // Rows, events and folders of that time do go; what stays is the record of the period and of the
  // run whose end is still 0.
  const HistoryRemoval r = storage.RemoveHistory(Ms(0), Ms(1000000));
  ASSERT_TRUE(r.done);
  EXPECT_EQ(w.Rows("near"), 0);
  EXPECT_EQ(w.Rows("far"), 0);
  RawDatabase raw(w.path);
  EXPECT_EQ(raw.Texts("SELECT start_time || ',' || end_time FROM streaming_time"),
            (std::vector<std::string>{"10000,0"}));
  EXPECT_EQ(raw.Texts("SELECT start_time || ',' || end_time FROM align_information"),
            (std::vector<std::string>{"10500,0"}));
  EXPECT_EQ(Std(r.streaming.start_time), (std::vector<std::string>{LocalText(10000)}));
  EXPECT_EQ(Std(r.streaming.end_time), (std::vector<std::string>{LocalText(0)}));
  EXPECT_EQ(w.Rows("near_event"), 0);
  EXPECT_EQ(w.Rows("far_event"), 0);
  for (const char *kept : {"abc", "2000x", "-2000", "12 34"})
    EXPECT_TRUE(fs::exists(w.near_root / kept)) << kept;
  EXPECT_FALSE(fs::exists(w.near_root / "0"));  // 0 lies in [0, 1000000]
  // This folder belongs to the time of the open period. Being open protects the period's record,
  // not the event folders in its range.
  EXPECT_FALSE(fs::exists(w.near_root / "11000"));
  EXPECT_TRUE(fs::exists(w.outside / "keep.png"));
}

TEST(HistoryStorage, AnInvalidRangeOrIndexChangesNothing) {
  RemovalWorld w;
  const int64_t near_before = w.Rows("near");
  HistoryStorage storage;
  struct Case {
    QDateTime start, end;
  };
  // Equal ends are refused like reversed ones, so a removal needs an end after its start. The view
  // counts differ here: they accept a range of a single millisecond.
  const std::vector<Case> cases = {
      {Ms(1000), Ms(1000)}, {Ms(5000), Ms(1000)}, {QDateTime(), Ms(5000)}, {Ms(1000), QDateTime()}};
  for (const auto &c : cases) {
    // A new recorder for each case starts with an empty log. Otherwise the message of the first
    // case would satisfy the check for the later ones.
    LogCapture log;
    const HistoryRemoval r = storage.RemoveHistory(c.start, c.end);
    EXPECT_FALSE(r.done);
    EXPECT_TRUE(log.Contains("Remove history failed since invalid time."));
    // A refused removal returns empty lists, which say nothing about the table. The caller has to
    // look at done before showing them, or the periods would seem to have vanished.
    EXPECT_TRUE(r.streaming.start_time.isEmpty());
  }
  // With three periods, 3 is the first position past the end. The smallest int guards against
  // arithmetic on the index before it is checked.
  for (int index : {-1, 3, 1000, std::numeric_limits<int>::min()}) {
    LogCapture log;
    EXPECT_FALSE(storage.RemoveHistoryByStreamingIndex(index).done);
    EXPECT_TRUE(log.Contains("Remove history failed since streaming record index is not valid.")) << index;
  }
  {
    // The open period: its end (0) lies before its start.
    LogCapture log;
    EXPECT_FALSE(storage.RemoveHistoryByStreamingIndex(2).done);
    EXPECT_TRUE(log.Contains("Remove history failed since invalid time."));
  }
  // Checked once after all the refused calls, so a single one that removed something would be
  // enough to fail here.
  EXPECT_EQ(w.Rows("near"), near_before);
  EXPECT_EQ(w.Rows("streaming_time"), 3);
  EXPECT_EQ(w.Rows("align_information"), 3);
  EXPECT_EQ(w.Rows("near_event"), 3);
  EXPECT_TRUE(fs::exists(w.near_root / "2000" / "deeper" / "01.png"));
}

TEST(HistoryStorage, UnsafeEventRootsAreRefused) {
  RemovalWorld w;
  // A folder outside the events folder with an all-digit sub-folder in range.
  const fs::path stray = fs::path(BeamDataContainer::GetDatabaseFolder().toStdString()) / "stray";
  WriteFile(stray / "2000" / "00.png", 10);
  const QString events = EventFolders::EventsFolder();
  const QString stray_root = QString::fromStdString(stray.string()) + "/";
  // As text this path begins with the events folder, but its two parent steps lead out of it
  // again. Comparing the beginning of the string would accept it; the path has to be resolved
  // first.
  const QString escaping = events + "/near/../../stray/";
  struct Case {
    QString root, events;
  };
  // The first six cases pair a bad root with the right events folder, the last two a good root
  // with a bad events folder. Both arguments have to hold before anything is deleted.
  const std::vector<Case> cases = {{"", events},
                                   {"/", events},
                                   {"//", events},
                                   {stray_root, events},
                                   {escaping, events},
                                   {events, events},  // the events folder itself is not a field root
                                   {QString::fromStdString(w.near_root.string()), ""},
                                   {QString::fromStdString(w.near_root.string()), "/"}};
  for (const auto &c : cases) {
    LogCapture log;
    // The result -1 means refused, as distinct from 0, which means an accepted root with nothing
    // to remove. The range covers the 2000 folders, so a wrongly accepted root would delete
    // something and return a positive count.
    EXPECT_EQ(EventFolders::RemoveInRange(c.root, c.events, 0, 100000), -1)
        << c.root.toStdString() << " | " << c.events.toStdString();
  }
  EXPECT_TRUE(fs::exists(stray / "2000" / "00.png"));
  EXPECT_TRUE(fs::exists(w.near_root / "2000"));
  // The same refusal through a removal whose roots were set wrongly: the rows
  // still go, the stray folder stays.
  HistoryStorage storage;
  storage.SetEventRoots("/", stray_root);
  // Refused event roots do not fail the removal: it still reports done, since the table rows are
  // handled independently of the folders.
  EXPECT_TRUE(storage.RemoveHistory(Ms(1000), Ms(5000)).done);
  EXPECT_EQ(w.RowsIn("near", 1000, 5000), 0);
  EXPECT_TRUE(fs::exists(stray / "2000" / "00.png"));
  // The real near folder stays as well, because the removal looks at the root it was given and
  // does not fall back to the usual one.
  EXPECT_TRUE(fs::exists(w.near_root / "2000"));
  // A missing root removes nothing and is no error.
  EXPECT_EQ(EventFolders::RemoveInRange(events + "/none/", events, 0, 100000), 0);
}

TEST(HistoryStorage, ChunksReleaseTheLockAndOtherThreadsInsertMeanwhile) {
  const std::string path = InitializeDatabase();
  AddRows("near", 1, 3000, 1);
  AddRows("far", 1, 3000, 1);
  HistoryStorage storage;
  storage.SetChunkRows(250);
  int hooks = 0;
  bool lock_free = true;
  // The rows stored during the removal have times far above its range, so it does not delete them
  // again. Counting up keeps them distinct, as a repeated time would make the insert fail.
  std::atomic<int64_t> t{100000};
  int64_t previous_near = 3000;
  bool bounded = true;
  storage.SetBetweenChunksHook([&] {
    ++hooks;
    lock_free = lock_free && OtherThreadGetsQuery();
    // No hold removed more than one chunk of a table's rows.
    const int64_t near_now = Count(path, "SELECT COUNT(*) FROM near");
    // Valid because the hook inserts into "far" only: the "near" count can change through the
    // removal alone, so its fall between two hooks is what the last hold deleted.
    bounded = bounded && previous_near - near_now <= 250;
    previous_near = near_now;
    // An acquisition thread stores a profile between two chunks.
    std::thread([&] {
      // Joined at once, so the row is stored before the next chunk starts and each hook adds
      // exactly one row.
      EXPECT_TRUE(BeamDataContainer::Insert(MakeProfile(t.fetch_add(1), 1), "far", true, nullptr));
    }).join();
  });
  const HistoryRemoval r = storage.RemoveHistory(Ms(1), Ms(2500));
  ASSERT_TRUE(r.done);
  EXPECT_TRUE(lock_free);
  EXPECT_TRUE(bounded);
  // 2500 rows of each table in chunks of 250: 10 holds of rows, the records.
  EXPECT_EQ(r.lock_holds, 11);
  // One call after each of the ten holds that delete rows and none after the eleventh, which deals
  // with the records. Ten holds for 5000 rows also show that a hold takes a chunk from both
  // tables.
  EXPECT_EQ(hooks, 10);
  EXPECT_EQ(r.near_rows, 2500);
  EXPECT_EQ(r.far_rows, 2500);
  RawDatabase raw(path);
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM near"), 500);
  EXPECT_EQ(raw.Integer("SELECT MIN(time) FROM near"), 2501);
  // 500 old rows lie above 2500, and each hook call added one more: 510 in total, so no insert
  // made during the removal was lost.
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM far"), 500 + hooks);
  // A generous bound that catches a hold that hangs; it is not a measure of speed.
  EXPECT_LE(r.longest_lock_hold.count(), std::chrono::nanoseconds(std::chrono::seconds(10)).count());
}

// ------------------------------------------------------------------ sizes

TEST(HistoryStorage, SizesCountPagesAndEventFiles) {
  const std::string path = InitializeDatabase();
  AddRows("near", 1, 500, 1);
  HistoryStorage storage;
  const fs::path events = EventsFolder();
  // The four files differ in size (1000, 234, 5 and 7 bytes, 1246 together), so the total tells
  // which one was left out. They cover both fields, a nested folder and a hidden file directly in
  // the events folder.
  WriteFile(events / "near" / "100" / "00.png", 1000);
  WriteFile(events / "far" / "200" / "00.png", 234);
  WriteFile(events / "far" / "200" / "deep" / "er" / "01.png", 5);
  WriteFile(events / ".hidden", 7);
  // A link to a big file outside counts nothing.
  const fs::path big = fs::path(BeamDataContainer::GetDatabaseFolder().toStdString()) / "big.bin";
  WriteFile(big, 100000);
  fs::create_symlink(big, events / "far" / "link.png");
  RawDatabase raw(path);
  const int64_t pages = raw.Integer("PRAGMA page_count");
  ASSERT_GT(pages, 1);
  EXPECT_EQ(storage.GetDatabaseCurrentBytes(), static_cast<double>(pages * 4096 + 1000 + 234 + 5 + 7));
  const uint64_t limit = static_cast<uint64_t>(pages) + 1000;
  // The extra 4000 bytes are less than a page and must be dropped, so the limit reads back as a
  // whole number of pages.
  ASSERT_TRUE(storage.SetDatabaseMaximumSizeBytes(static_cast<double>(limit) * 4096 + 4000));
  EXPECT_EQ(storage.GetDatabaseMaximumSizeBytes(), static_cast<double>(limit * 4096));
  // The ratio compares database pages with the page limit. The event files count in the current
  // size but not here.
  EXPECT_DOUBLE_EQ(storage.GetDatabaseFilledSizeRatio(),
                   static_cast<double>(pages) / static_cast<double>(limit));
}

TEST(HistoryStorage, SizeLimitOfTenThousandBytesIsTwoPagesKeptAtThePageCount) {
  const std::string path = InitializeDatabase();
  AddRows("near", 1, 200, 1);
  HistoryStorage storage;
  ASSERT_TRUE(storage.SetDatabaseMaximumSizeBytes(10000));
  // Two figures are kept apart: the page count that was asked for, 2, and the limit in force,
  // which SQLite does not set below the size of the file.
  EXPECT_EQ(BeamDataContainer::ConfiguredMaximumPageCount(), 2u);
  RawDatabase raw(path);
  const int64_t pages = raw.Integer("PRAGMA page_count");
  // With two pages or fewer the limit of 2 would simply apply and the case below would not be
  // tested.
  ASSERT_GT(pages, 2);
  // SQLite keeps the limit at the file's page count: that is what reads back.
  EXPECT_EQ(storage.GetDatabaseMaximumSizeBytes(), static_cast<double>(pages * 4096));
  EXPECT_DOUBLE_EQ(storage.GetDatabaseFilledSizeRatio(), 1.0);
}

TEST(HistoryStorage, BadSizesAreRefusedAndHugeOnesClamped) {
  InitializeDatabase();
  HistoryStorage storage;
  // Above the present page count on purpose, since a smaller limit would read back as the file's
  // own size.
  const uint64_t limit = BeamDataContainer::GetPageCount() + 100;
  ASSERT_TRUE(storage.SetDatabaseMaximumSizeBytes(static_cast<double>(limit * 4096)));
  for (double bad : {-1.0, -4096.0, -1e300, kNaN, kInf, -kInf}) {
    LogCapture log;
    EXPECT_FALSE(storage.SetDatabaseMaximumSizeBytes(bad)) << bad;
    EXPECT_EQ(storage.GetDatabaseMaximumSizeBytes(), static_cast<double>(limit * 4096)) << bad;
    // A refused value must leave the remembered page count alone as well as the limit in force.
    EXPECT_EQ(BeamDataContainer::ConfiguredMaximumPageCount(), limit);
  }
  // The last value is one page above the maximum of 4294967294, so it tests the clamp right at its
  // edge; the other two would overflow an integer if they were converted before clamping.
  for (double huge : {1e30, std::numeric_limits<double>::max(), 4096.0 * 4294967295.0}) {
    ASSERT_TRUE(storage.SetDatabaseMaximumSizeBytes(huge)) << huge;
    EXPECT_EQ(storage.GetDatabaseMaximumSizeBytes(), 4096.0 * 4294967294.0) << huge;
    EXPECT_EQ(BeamDataContainer::ConfiguredMaximumPageCount(), 4294967294u);
  }
  // Below one page: SQLite's rule, the limit stays.
  ASSERT_TRUE(storage.SetDatabaseMaximumSizeBytes(4095));
  EXPECT_EQ(storage.GetDatabaseMaximumSizeBytes(), 4096.0 * 4294967294.0);
}

// ------------------------------------------------------------------ counts

TEST(HistoryStorage, ViewCountsMatchAnIndependentCountForEveryChunkSize) {
  const std::string path = InitializeDatabase();
  AddRows("near", 100, 5000, 7);
  AddRows("far", 50, 3000, 3);
  RawDatabase raw(path);
  // BETWEEN includes both ends, which is the rule the view counts have to follow.
  const auto raw_count = [&](const char *table, int64_t s, int64_t e) {
    return raw.Integer(std::string("SELECT COUNT(*) FROM ") + table + " WHERE time BETWEEN " +
                       std::to_string(s) + " AND " + std::to_string(e));
  };
  // The ranges cover everything, a single stored time, a gap in "near" (101 to 106, where "far"
  // still has 101 and 104), an instant without a row (3000), a stretch after the last row and one
  // that begins below zero.
  const std::vector<std::pair<int64_t, int64_t>> ranges = {
      {0, 100000}, {100, 100}, {101, 106}, {2000, 2999}, {3000, 3000}, {6000, 9000}, {-50, 99}};
  // The whole range holds 701 "near" rows. Chunks of 1, 2, 7, 50 and 700 make the count go on from
  // one chunk to the next, and 700 leaves a single row for the second; 1000000 takes them all at
  // once. A row counted twice or skipped at a seam changes the result.
  for (int chunk : {1, 2, 7, 50, 700, 1000000}) {
    HistoryStorage storage;
    storage.SetChunkRows(chunk);
    // With chunks of one row a single count takes many hundred steps, so a pause after each would
    // add up.
    storage.SetChunkPause(std::chrono::microseconds(0));
    for (const auto &range : ranges) {
      storage.UpdateHistoryViewDataCount(Ms(range.first), Ms(range.second));
      EXPECT_EQ(storage.HistoryViewNearDataCount(), raw_count("near", range.first, range.second))
          << chunk << " " << range.first << " " << range.second;
      EXPECT_EQ(storage.HistoryViewFarDataCount(), raw_count("far", range.first, range.second))
          << chunk << " " << range.first << " " << range.second;
    }
  }
}

TEST(HistoryStorage, ViewCountsTellWhichChangedAndBadRangesCountNothing) {
  InitializeDatabase();
  AddRows("near", 1000, 2000, 100);
  AddRows("far", 1500, 1600, 50);
  HistoryStorage storage;
  HistoryCountChange c = storage.UpdateHistoryViewDataCount(Ms(1000), Ms(2000));
  EXPECT_TRUE(c.near_changed);
  EXPECT_TRUE(c.far_changed);
  EXPECT_EQ(storage.HistoryViewNearDataCount(), 11);
  EXPECT_EQ(storage.HistoryViewFarDataCount(), 3);
  // The same range again finds the same numbers, and the flags report a change of the count, not
  // that a count was made.
  c = storage.UpdateHistoryViewDataCount(Ms(1000), Ms(2000));
  EXPECT_FALSE(c.near_changed);
  EXPECT_FALSE(c.far_changed);
  c = storage.UpdateHistoryViewDataCount(Ms(1000), Ms(1500));  // far: only its row at 1500
  EXPECT_TRUE(c.near_changed);
  EXPECT_EQ(storage.HistoryViewNearDataCount(), 6);
  EXPECT_EQ(storage.HistoryViewFarDataCount(), 1);
  for (const auto &range : std::vector<std::pair<QDateTime, QDateTime>>{
           {Ms(2000), Ms(1000)}, {QDateTime(), Ms(2000)}, {Ms(1000), QDateTime()}}) {
    // Counts the good range again before each bad one. Without this the counts would already be 0
    // after the first bad range and the change flag would stay false for the next.
    storage.UpdateHistoryViewDataCount(Ms(1000), Ms(2000));
    c = storage.UpdateHistoryViewDataCount(range.first, range.second);
    EXPECT_TRUE(c.near_changed);
    EXPECT_EQ(storage.HistoryViewNearDataCount(), 0);
    EXPECT_EQ(storage.HistoryViewFarDataCount(), 0);
  }
}

TEST(HistoryStorage, ARemovalInsideTheViewedRangeCallsForARecount) {
  RemovalWorld w;
  HistoryStorage storage;
  const QDateTime view_start = Ms(0), view_end = Ms(20000);
  storage.UpdateHistoryViewDataCount(view_start, view_end);
  const int before = storage.HistoryViewNearDataCount();
  const HistoryRemoval r = storage.RemoveHistory(Ms(1000), Ms(5000));
  // The removal lies wholly inside the viewed range: the counts must move.
  EXPECT_TRUE(r.AffectsView(view_start, view_end));
  EXPECT_TRUE(storage.UpdateHistoryViewDataCount(view_start, view_end).near_changed);
  // The fall is exactly the 401 "near" rows of the removed range, from 1101 to 700.
  EXPECT_EQ(storage.HistoryViewNearDataCount(), before - 401);
  // Disjoint, touching, or no view range.
  EXPECT_FALSE(r.AffectsView(Ms(5001), Ms(9000)));
  // The ends belong to both ranges, so a view that starts at the removal's last millisecond is
  // affected, while the one starting at 5001 above is not.
  EXPECT_TRUE(r.AffectsView(Ms(5000), Ms(9000)));
  EXPECT_TRUE(r.AffectsView(Ms(2000), Ms(3000)));
  EXPECT_FALSE(r.AffectsView(QDateTime(), QDateTime()));
  // A removal that never took place affects no view, whatever the range.
  EXPECT_FALSE(HistoryRemoval().AffectsView(view_start, view_end));
}

// ------------------------------------------------------------------ history view

TEST(HistoryStorage, LoadHistoryViewSetsBothModelsToTheCustomRange) {
  InitializeDatabase();
  AddRows("near", 1000, 9000, 100);
  AddRows("far", 1000, 9000, 200);
  zandel_sdk::BeamDataModel *near_model = BeamDataContainer::GetDataModel("near");
  zandel_sdk::BeamDataModel *far_model = BeamDataContainer::GetDataModel("far");
  ASSERT_TRUE(near_model && far_model);
  ASSERT_TRUE(HistoryStorage::LoadHistoryView(near_model, far_model, Ms(2000), Ms(4000)));
  EXPECT_EQ(near_model->GetTimeRange(), zandel_sdk::BeamDataModel::TIMERANGE_CUSTOM);
  EXPECT_EQ(far_model->GetTimeRange(), zandel_sdk::BeamDataModel::TIMERANGE_CUSTOM);
  // From 2000 to 4000 with both ends: steps of 100 give 21 rows and steps of 200 give 11.
  EXPECT_EQ(near_model->GetCount(), 21);
  EXPECT_EQ(far_model->GetCount(), 11);
  // A reversed or empty range leaves both as they are.
  LogCapture log;
  // Both models are passed in, so a check made only after the first one was changed would show in
  // its count below.
  EXPECT_FALSE(HistoryStorage::LoadHistoryView(near_model, far_model, Ms(4000), Ms(2000)));
  EXPECT_FALSE(HistoryStorage::LoadHistoryView(near_model, far_model, Ms(4000), Ms(4000)));
  EXPECT_EQ(near_model->GetCount(), 21);
  // A missing model is skipped.
  EXPECT_TRUE(HistoryStorage::LoadHistoryView(nullptr, far_model, Ms(1000), Ms(9000)));
  // The wider range takes in all 41 "far" rows. The near model was not passed and keeps its 21
  // from the earlier load.
  EXPECT_EQ(far_model->GetCount(), 41);
  EXPECT_EQ(near_model->GetCount(), 21);
}

// ------------------------------------------------------------------ insert failures

TEST(HistoryStorage, AnErrorOtherThanFullAsksTheUserToReadTheLog) {
  InitializeDatabase();
  ASSERT_TRUE(BeamDataContainer::Insert(MakeProfile(5, 1), "near", true, nullptr));
  QSqlError error;
  // The same time twice: a real constraint failure of SQLite.
  ASSERT_FALSE(BeamDataContainer::Insert(MakeProfile(5, 1), "near", true, &error));
  // 13 is SQLite's code for a full database or disk. Any other code must take the path without a
  // removal.
  ASSERT_NE(error.nativeErrorCode(), "13");
  // A closed period that could be removed exists, so that nothing is removed because of the kind
  // of error and not for want of a candidate.
  AddPeriod(1, 10);
  HistoryStorage storage;
  // Once per episode of failed inserts: the failures of one episode (they come
  // at frame rate) tell the user once; a success ends the episode.
  for (int episode = 0; episode < 2; ++episode) {
    // The first pass hands over the error made before the loop, the later ones fail afresh. Three
    // failures in a row must give one message.
    for (int k = 0; k < 3; ++k) {
      if (k > 0) {
        ASSERT_FALSE(BeamDataContainer::Insert(MakeProfile(5, 1), "near", true, &error));
      }
      const InsertFailureOutcome o = storage.HandleDatabaseInsertFailure(error, true);
      EXPECT_EQ(o.message.toStdString(),
                k == 0 ? "Undefined database error occured. See system log for more details." : "")
          << "episode " << episode << " failure " << k;
      EXPECT_FALSE(o.removal.done);
    }
    // Uses the times 6 and 7, which are still free, so the insert succeeds and ends the episode.
    // The duplicate after it begins the next one and supplies the error for its first pass.
    ASSERT_TRUE(BeamDataContainer::Insert(MakeProfile(6 + episode, 1), "near", true, nullptr));
    ASSERT_FALSE(BeamDataContainer::Insert(MakeProfile(5, 1), "near", true, &error));
  }
  // The closed period is still there after six handled failures.
  EXPECT_EQ(HistoryStorage::ReloadStreamingHistoryList().start_time.size(), 1);
}

TEST(HistoryStorage, AFullDatabaseRemovesTheOldestClosedPeriodOnceThenHasRoom) {
  const std::string path = InitializeDatabase();
  AddPeriod(1, 50000);      // the oldest, closed, holding the rows
  AddPeriod(60000, 70000);  // closed, must stay
  AddPeriod(100000, 0);     // open: the current period
  AddRows("far", 60000, 60100, 10);
  HistoryStorage storage;
  int64_t last = 0;
  const QSqlError full = FillToLimit(&storage, 60, 1, &last);
  ASSERT_EQ(full.nativeErrorCode(), "13") << full.text().toStdString();
  ASSERT_GT(last, 100);
  // The fill starts at 1 and must stop before this period's end at 50000, otherwise rows would lie
  // outside the period and survive its removal.
  ASSERT_LT(last, 50000);  // every stored row lies in the oldest period
  ASSERT_TRUE(HistoryStorage::IsDatabaseFull());

  const InsertFailureOutcome o = storage.HandleDatabaseInsertFailure(full, true);
  EXPECT_TRUE(o.message.isEmpty());
  ASSERT_TRUE(o.removal.done);
  EXPECT_EQ(o.removal.streaming_periods, 1);
  // The stored times run from 1 to last without a gap, so the number of rows equals the last time.
  EXPECT_EQ(o.removal.near_rows, last);
  EXPECT_EQ(Std(o.removal.streaming.start_time),
            (std::vector<std::string>{LocalText(60000), LocalText(100000)}));
  // Deleted rows leave free pages inside the file, and these count as room. The file need not
  // shrink for storing to go on.
  EXPECT_FALSE(HistoryStorage::IsDatabaseFull());
  RawDatabase raw(path);
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM near"), 0);
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM far"), 11);
  // A failure queued before the removal finished: room now, nothing more goes.
  const InsertFailureOutcome again = storage.HandleDatabaseInsertFailure(full, true);
  // This is the protection against queued failures: the handler checks the present state before it
  // removes, and does not trust the error alone. Acting on the error would have cost the period
  // from 60000 to 70000 as well.
  EXPECT_FALSE(again.removal.done);
  EXPECT_TRUE(again.message.isEmpty());
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM streaming_time"), 2);
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM far"), 11);
  // Inserts succeed again.
  EXPECT_TRUE(BeamDataContainer::Insert(MakeProfile(100001, 1), "near", true, nullptr));
}

TEST(HistoryStorage, AutoRemovalGoesOnOnlyWhileStillFull) {
  const std::string path = InitializeDatabase();
  AddPeriod(1, 2);            // the oldest: one row, frees nothing worth having
  AddPeriod(10, 100000);      // holds the rows
  AddPeriod(200000, 300000);  // closed, newer: must stay
  AddPeriod(400000, 0);       // open
  ASSERT_TRUE(BeamDataContainer::Insert(MakeProfile(1, 1), "near", true, nullptr));
  AddRows("far", 200000, 200100, 10);
  HistoryStorage storage;
  int64_t last = 0;
  // Fills from 10 on, because time 1 is taken and a duplicate would stop the fill with a
  // constraint error instead of 13.
  const QSqlError full = FillToLimit(&storage, 60, 10, &last);
  ASSERT_EQ(full.nativeErrorCode(), "13");
  const InsertFailureOutcome o = storage.HandleDatabaseInsertFailure(full, true);
  EXPECT_TRUE(o.message.isEmpty());
  // Removing the first period frees a single row and the database is still full, so the second
  // goes too. After that there is room, and the closed period from 200000 is spared.
  EXPECT_EQ(o.removal.streaming_periods, 2);
  // The result of several removals is merged into one: it starts where the first period began and
  // ends where the last removed one ended.
  EXPECT_EQ(o.removal.start_ms, 1);
  EXPECT_EQ(o.removal.end_ms, 100000);
  RawDatabase raw(path);
  EXPECT_EQ(raw.Texts("SELECT start_time FROM streaming_time ORDER BY id"),
            (std::vector<std::string>{"200000", "400000"}));
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM far"), 11);
}

TEST(HistoryStorage, NothingLeftToRemoveTellsTheUserOncePerEpisode) {
  const std::string path = InitializeDatabase();
  // An open period is no candidate for auto-removal, so the handler finds nothing to remove
  // although it is switched on.
  AddPeriod(1, 0);  // only the open period
  HistoryStorage storage;
  int64_t last = 0;
  const QSqlError full = FillToLimit(&storage, 40, 1, &last);
  ASSERT_EQ(full.nativeErrorCode(), "13");
  const std::string message = "Storage space is full. Remove old records from the database.";
  InsertFailureOutcome o = storage.HandleDatabaseInsertFailure(full, true);
  EXPECT_EQ(o.message.toStdString(), message);
  EXPECT_FALSE(o.removal.done);
  RawDatabase raw(path);
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM streaming_time"), 1);
  // The user is told, but no row was touched: the open period still has everything that was
  // stored.
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM near"), last);
  // The following failures of the same episode say nothing more.
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(storage.HandleDatabaseInsertFailure(full, true).message.isEmpty());
  // The user removes records: the episode ends; filling up again is a new one.
  ASSERT_TRUE(storage.RemoveHistory(Ms(1), Ms(last / 2)).done);
  // Goes on at last + 1 because the upper half of the old rows is still stored. The limit is
  // unchanged, so the fill stops when the pages freed by the removal are used up.
  const QSqlError again = FillUntilFull(last + 1, &last);
  ASSERT_EQ(again.nativeErrorCode(), "13");
  // The same text appears again because the removal in between ended the first episode; without
  // that end the user would not learn of the second one.
  EXPECT_EQ(storage.HandleDatabaseInsertFailure(again, true).message.toStdString(), message);
  EXPECT_TRUE(storage.HandleDatabaseInsertFailure(again, true).message.isEmpty());
  // A new limit ends the episode as well.
  ASSERT_TRUE(
      storage.SetDatabaseMaximumSizeBytes(static_cast<double>(BeamDataContainer::GetPageCount()) * 4096));
  // The error is the one already handled twice, so the new message can only come from the episode
  // having been ended by the new limit.
  EXPECT_EQ(storage.HandleDatabaseInsertFailure(again, true).message.toStdString(), message);
}

TEST(HistoryStorage, AutoRemovalOffTellsTheUserAndRemovesNothing) {
  const std::string path = InitializeDatabase();
  // A closed period is available, so the switch alone keeps it from being removed.
  AddPeriod(1, 50000);
  AddPeriod(60000, 0);
  HistoryStorage storage;
  int64_t last = 0;
  const QSqlError full = FillToLimit(&storage, 40, 1, &last);
  ASSERT_EQ(full.nativeErrorCode(), "13");
  const InsertFailureOutcome o = storage.HandleDatabaseInsertFailure(full, false);
  EXPECT_EQ(o.message.toStdString(), "Storage space is full. Remove old records from the database.");
  EXPECT_FALSE(o.removal.done);
  // The rule of one message per episode holds with auto-removal off too.
  EXPECT_TRUE(storage.HandleDatabaseInsertFailure(full, false).message.isEmpty());
  RawDatabase raw(path);
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM streaming_time"), 2);
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM near"), last);
  // Switched on, the next failure removes the oldest closed period.
  const InsertFailureOutcome on = storage.HandleDatabaseInsertFailure(full, true);
  // The handler acts on the switch even in an episode already reported, so the user need not wait
  // for a new one. Since the removal makes room, no message is given.
  EXPECT_TRUE(on.removal.done);
  EXPECT_TRUE(on.message.isEmpty());
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM streaming_time"), 1);
}
