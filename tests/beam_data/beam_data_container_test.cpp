// BeamDataContainer against a real SQLite file in the test's own
// application-data folder, read back through SQLite's C interface.
#include "beam_data_container.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "beam_data_model.h"
#include "beam_data_test_support.h"
#include "beam_table_schema.h"
#include "beam_thread_connections.h"

using namespace beam_data_test;
using zandel_sdk::MetaImage;

namespace {
using Columns = std::vector<std::pair<std::string, std::string>>;

// Names and types come from two queries and are paired by position, both following the column
// order of the table. Comparing the result with a Columns list therefore checks names, declared
// types, order and number of columns at once.
Columns TableInfo(const RawDatabase &raw, const std::string &table) {
  Columns out;
  const auto names = raw.Texts("SELECT name FROM pragma_table_info('" + table + "')");
  const auto types = raw.Texts("SELECT type FROM pragma_table_info('" + table + "')");
  for (size_t i = 0; i < names.size(); ++i) out.emplace_back(names[i], types[i]);
  return out;
}

// True when another thread gets the shared query (and so the database lock)
// within the bound.
bool OtherThreadGetsQuery(std::chrono::milliseconds bound = std::chrono::milliseconds(2000)) {
  // The request has to come from another thread: the database lock is recursive, so the calling
  // thread could take it again even while holding it. The future's destructor waits for the task,
  // so this function returns after the other thread has had its turn, even when the bound has
  // passed.
  auto done = std::async(std::launch::async, [] {
    BeamDataContainer::GetQuery();
    BeamDataContainer::ReleaseQuery();
  });
  return done.wait_for(bound) == std::future_status::ready;
}

// Counts through a connection of its own, so the answer is what has been committed to the file,
// not what a model holds in memory.
int64_t RowCount(const std::string &path, const std::string &table) {
  RawDatabase raw(path);
  return raw.Integer("SELECT COUNT(*) FROM \"" + table + "\"");
}
}  // namespace

TEST(BeamDataContainer, FreshFileHasItsPragmasAndTheSixTables) {
  LogCapture log;
  const std::string path = InitializeDatabase();
  const QString expected_folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  EXPECT_TRUE(expected_folder.contains("Orvanta System"));
  EXPECT_EQ(QString::fromStdString(path), expected_folder + "/ZANDEL_Orvanta_4_0.ovt");
  EXPECT_TRUE(QString::fromStdString(path).startsWith(qEnvironmentVariable("HOME")));
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(log.Contains("Database is not initialized yet, opening database..."));
  EXPECT_TRUE(log.Contains(" >> Database is valid"));

  RawDatabase raw(path);
  ASSERT_TRUE(raw.ok());
  // 1 is full auto-vacuum: pages freed by a delete leave the file at commit. The test of the full
  // database below relies on this to see the file shrink.
  EXPECT_EQ(raw.Integer("PRAGMA auto_vacuum"), 1);
  // Write-ahead logging is stored in the file, so this separate connection sees the mode the
  // container chose.
  EXPECT_EQ(raw.Texts("PRAGMA journal_mode").at(0), "wal");
  // The size limit tests below turn bytes into pages with this same 4096.
  EXPECT_EQ(raw.Integer("PRAGMA page_size"), 4096);

  Columns beam = {{"time", "INTEGER"}};
  // Starts at 1 because time is already in the list with its own type; the remaining columns are
  // all REAL.
  for (int c = 1; c < zandel_sdk::kBeamColumnCount; ++c)
    beam.emplace_back(zandel_sdk::kBeamColumns[c], "REAL");
  EXPECT_EQ(TableInfo(raw, "near"), beam);
  EXPECT_EQ(TableInfo(raw, "far"), beam);
  EXPECT_EQ(TableInfo(raw, "streaming_time"), (Columns{{"id", "INTEGER"},
                                                       {"start_time", "INTEGER"},
                                                       {"end_time", "INTEGER"},
                                                       {"near_count", "INTEGER"},
                                                       {"far_count", "INTEGER"}}));
  EXPECT_EQ(TableInfo(raw, "align_information"), (Columns{{"id", "INTEGER"},
                                                          {"start_time", "INTEGER"},
                                                          {"end_time", "INTEGER"},
                                                          {"near_count", "INTEGER"},
                                                          {"far_count", "INTEGER"},
                                                          {"near_v_final_steps", "INTEGER"},
                                                          {"near_h_final_steps", "INTEGER"},
                                                          {"far_v_final_steps", "INTEGER"},
                                                          {"far_h_final_steps", "INTEGER"},
                                                          {"near_left_is_negative", "INTEGER"},
                                                          {"near_up_is_negative", "INTEGER"},
                                                          {"far_left_is_negative", "INTEGER"},
                                                          {"far_up_is_negative", "INTEGER"}}));
  EXPECT_EQ(TableInfo(raw, "near_event"), (Columns{{"time", "INTEGER"}}));
  EXPECT_EQ(TableInfo(raw, "far_event"), (Columns{{"time", "INTEGER"}}));
  // "time" of a beam table is the row key.
  EXPECT_EQ(raw.Integer("SELECT pk FROM pragma_table_info('near') WHERE name = 'time'"), 1);
  // With no key column, an event table accepts the same time more than once, unlike the beam
  // tables.
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM pragma_table_info('near_event') WHERE pk > 0"), 0);

  const QStringList tables = BeamDataContainer::ListTables();
  for (const char *t : {"near", "far", "align_information", "streaming_time", "near_event", "far_event"})
    EXPECT_TRUE(tables.contains(t)) << t;
  // SQLite makes this table itself for AUTOINCREMENT keys; it must not show up among the
  // application's tables.
  EXPECT_FALSE(tables.contains("sqlite_sequence"));
}

TEST(BeamDataContainer, InsertStoresOneRowWithThePairRule) {
  const std::string path = InitializeDatabase();
  ASSERT_TRUE(BeamDataContainer::CreateDataTable("near"));
  auto image = MakeProfile(1700000000123, 0.5);
  // MAJOR smaller than MINOR for D4σ and 1/e², larger for FWHM.
  image->data[zandel_sdk::INDEX_D4SIG_MAJOR] = 3;
  image->data[zandel_sdk::INDEX_D4SIG_MINOR] = 5;
  image->data[zandel_sdk::INDEX_FWHM_MAJOR] = 9;
  image->data[zandel_sdk::INDEX_FWHM_MINOR] = 2;
  // A negative value beside 0 shows that the pair is ordered by signed value and not by magnitude:
  // 0 goes to the major column and -1 to the minor one.
  image->data[zandel_sdk::INDEX_1E2_MAJOR] = -1;
  image->data[zandel_sdk::INDEX_1E2_MINOR] = 0;
  QSqlError error;
  ASSERT_TRUE(BeamDataContainer::Insert(image, "near", true, &error)) << error.text().toStdString();

  RawDatabase raw(path);
  std::map<std::string, double> expected;
  // MakeProfile with base 0.5 gives value i the number 0.5 + i, so no two columns hold the same
  // number by default and a swapped binding would show. The lines below overwrite the three pairs
  // set by hand: 3 and 5 must be stored as 5 and 3, while 9 and 2 stay as they are.
  for (int i = 0; i < zandel_sdk::kDataCount; ++i) expected[zandel_sdk::kDataColumnNames[i]] = 0.5 + i;
  expected["d4sig_major_axis"] = 5;
  expected["d4sig_minor_axis"] = 3;
  expected["fwhm_major_axis"] = 9;
  expected["fwhm_minor_axis"] = 2;
  expected["e2_major_axis"] = 0;
  expected["e2_minor_axis"] = -1;
  // Exact comparison of the REAL columns works here because halves and small whole numbers have an
  // exact binary form.
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM near"), 1);
  EXPECT_EQ(raw.Integer("SELECT time FROM near"), 1700000000123);
  for (const auto &[column, value] : expected)
    EXPECT_EQ(raw.Rows("SELECT " + column + " FROM near").at(0).at(0), value) << column;
}

TEST(BeamDataContainer, SecondInitializeWithoutCloseChangesNothing) {
  const std::string path = InitializeDatabase();
  ASSERT_TRUE(BeamDataContainer::CreateDataTable("near"));
  ASSERT_TRUE(BeamDataContainer::Insert(MakeProfile(10, 1), "near", true, nullptr));
  LogCapture log;
  // The other file name must be ignored while a database is open: the path stays, no opening is
  // logged and the row stored before is still there.
  BeamDataContainer::Initialize("other.ovt");
  EXPECT_EQ(BeamDataContainer::GetDatabasePath().toStdString(), path);
  EXPECT_FALSE(log.Contains("opening database"));
  EXPECT_EQ(RowCount(path, "near"), 1);
}

TEST(BeamDataContainer, CreateDataTableOfAKnownNameRunsNoStatement) {
  InitializeDatabase();
  {
    LogCapture log;
    // The file has had this table since Initialize, yet the first call still logs a creation: the
    // decision rests on the container's own table list, not on the file.
    ASSERT_TRUE(BeamDataContainer::CreateDataTable("near"));
    EXPECT_TRUE(log.Contains("is not exist, create and target to it"));
  }
  // Even a file where the table has gone: the name in the table list answers.
  {
    // The guard lives in its own block so that the query and its lock are given back before
    // CreateDataTable asks for them.
    DatabaseQueryGuard guard;
    ASSERT_TRUE(guard->exec("DROP TABLE near"));
  }
  LogCapture log;
  EXPECT_TRUE(BeamDataContainer::CreateDataTable("near"));
  EXPECT_TRUE(log.Contains("already exist, target to it."));
  // The call above answered true, but the file still lacks the table, which proves that no CREATE
  // statement ran.
  EXPECT_FALSE(BeamDataContainer::ListTables().contains("near"));
}

TEST(BeamDataContainer, InsertWithStoreClearUpdatesTheModelOnly) {
  const std::string path = InitializeDatabase();
  ASSERT_TRUE(BeamDataContainer::CreateDataTable("near"));
  auto *model = BeamDataContainer::GetDataModel("near");
  ASSERT_NE(model, nullptr);
  // The profile's time is one second after the epoch; with the full range its acceptance does not
  // depend on the present clock.
  model->SetTimeRange(zandel_sdk::BeamDataModel::TIMERANGE_ALL);
  // The third argument decides about the row: with false, Insert still succeeds and the model
  // counts the profile, but the file stays empty.
  EXPECT_TRUE(BeamDataContainer::Insert(MakeProfile(1000, 1), "near", false, nullptr));
  EXPECT_EQ(model->GetCount(), 1);
  EXPECT_EQ(RowCount(path, "near"), 0);
}

TEST(BeamDataContainer, OlderProfileIsRefusedByTheModelButItsRowIsInserted) {
  const std::string path = InitializeDatabase();
  ASSERT_TRUE(BeamDataContainer::CreateDataTable("near"));
  auto *model = BeamDataContainer::GetDataModel("near");
  model->SetTimeRange(zandel_sdk::BeamDataModel::TIMERANGE_ALL);
  ASSERT_TRUE(BeamDataContainer::Insert(MakeProfile(2000, 1), "near", true, nullptr));
  // True speaks of the stored row, not of the model. The model already holds 2000 and refuses the
  // earlier 1000, so it stays at one entry while the file has two rows.
  EXPECT_TRUE(BeamDataContainer::Insert(MakeProfile(1000, 2), "near", true, nullptr));
  EXPECT_EQ(model->GetCount(), 1);
  EXPECT_EQ(RowCount(path, "near"), 2);
}

TEST(BeamDataContainer, SameTimeFailsEveryExecutionReportsTheErrorAndReleasesTheLock) {
  LogCapture log;
  const std::string path = InitializeDatabase();
  ASSERT_TRUE(BeamDataContainer::CreateDataTable("near"));
  ASSERT_TRUE(BeamDataContainer::Insert(MakeProfile(5000, 1), "near", true, nullptr));
  QSqlError error;
  // time is the primary key, so a second row at 5000 breaks uniqueness whenever the statement is
  // executed.
  EXPECT_FALSE(BeamDataContainer::Insert(MakeProfile(5000, 2), "near", true, &error));
  EXPECT_TRUE(error.isValid());
  EXPECT_FALSE(error.nativeErrorCode().isEmpty());
  EXPECT_TRUE(log.Contains("BeamDataContainer Insert error: "));
  EXPECT_EQ(RowCount(path, "near"), 1);
  // clip_level is the first value of a profile and equals the base given to MakeProfile: 1 for the
  // stored profile, 2 for the refused one. Reading 1 shows that the row was not replaced.
  EXPECT_EQ(RawDatabase(path).Rows("SELECT clip_level FROM near").at(0).at(0), 1.0);  // first row kept
  // A failure must give the lock back as well; a lock left behind would block the other threads at
  // their next query.
  EXPECT_TRUE(OtherThreadGetsQuery());
}

TEST(BeamDataContainer, EveryFailingOrEmptyStatementReleasesTheLock) {
  InitializeDatabase();
  ASSERT_TRUE(BeamDataContainer::CreateDataTable("near"));
  // Each kind of early exit is followed by a request from another thread, because a path that
  // returns without releasing the lock would go unnoticed on this thread.
  EXPECT_EQ(BeamDataContainer::GetDataModel("no_such_table"), nullptr);
  EXPECT_TRUE(OtherThreadGetsQuery());
  BeamDataContainer::DropTableIfEmpty("streaming_time");  // no "time": the count fails
  EXPECT_TRUE(OtherThreadGetsQuery());
  EXPECT_FALSE(BeamDataContainer::RemoveRows("bad name", QDateTime(), QDateTime()));
  EXPECT_TRUE(OtherThreadGetsQuery());
  EXPECT_FALSE(BeamDataContainer::Insert(MakeProfile(1, 1), "missing_table", true, nullptr));
  EXPECT_TRUE(OtherThreadGetsQuery());
  // This statement yields a row, so the query is still active when the value is read. The lock
  // check after the next call covers both.
  EXPECT_EQ(BeamDataContainer::GetMaximumPageCount() > 0, true);
  BeamDataContainer::DropTable("missing_table");
  EXPECT_TRUE(OtherThreadGetsQuery());
  {
    // A statement that fails inside a guard needs no release by hand; leaving the block does it.
    DatabaseQueryGuard guard;
    EXPECT_FALSE(guard->exec("SELECT nothing FROM nowhere"));
  }
  EXPECT_TRUE(OtherThreadGetsQuery());
  BeamDataContainer::Close();
  EXPECT_FALSE(BeamDataContainer::Insert(MakeProfile(2, 1), "near", true, nullptr));  // spare query
  EXPECT_TRUE(OtherThreadGetsQuery());
}

TEST(BeamDataContainer, GetQueryHoldsTheLockUntilReleased) {
  InitializeDatabase();
  QSqlQuery *q = BeamDataContainer::GetQuery();
  // The query is usable on the thread that holds it, while the thread started next has to wait
  // inside GetQuery.
  EXPECT_TRUE(q->exec("SELECT COUNT(*) FROM near"));
  auto other = std::async(std::launch::async, [] {
    BeamDataContainer::GetQuery();
    BeamDataContainer::ReleaseQuery();
  });
  // A timeout is the wanted result here: it shows that the other thread is still waiting after 100
  // ms.
  EXPECT_EQ(other.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  // Must come before the end of the test, since the destructor of the future waits for a thread
  // that cannot go on without this release.
  BeamDataContainer::ReleaseQuery();
  EXPECT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(BeamDataContainer, ClosedFileHandsOutTheSpareQuery) {
  InitializeDatabase();
  BeamDataContainer::Close();
  EXPECT_FALSE(BeamDataContainer::IsInitialized());
  DatabaseQueryGuard guard;
  // The statement names no table, so its failure shows that the spare query has no open database
  // behind it. Callers get an error from it, not a null pointer.
  EXPECT_FALSE(guard->exec("SELECT 1"));
  EXPECT_TRUE(guard->lastError().isValid());
  EXPECT_TRUE(BeamDataContainer::ListTables().isEmpty());
}

TEST(BeamDataContainer, DropTableIfEmptyKeepsTablesWithoutTimeAndDropsEmptyOnes) {
  const std::string path = InitializeDatabase();
  // This table and the next are empty too, but they have no time column. The count on that column
  // fails, and a failed count must not be taken for zero rows.
  BeamDataContainer::DropTableIfEmpty("align_information");
  BeamDataContainer::DropTableIfEmpty("streaming_time");
  BeamDataContainer::DropTableIfEmpty("near_event");
  {
    DatabaseQueryGuard guard;
    // One row is enough to keep far_event, while near_event, equally made by Initialize, goes
    // because it has a time column and no rows.
    guard->exec("INSERT INTO far_event (time) VALUES (5)");
  }
  BeamDataContainer::DropTableIfEmpty("far_event");
  const QStringList tables = BeamDataContainer::ListTables();
  EXPECT_TRUE(tables.contains("align_information"));
  EXPECT_TRUE(tables.contains("streaming_time"));
  EXPECT_FALSE(tables.contains("near_event"));
  EXPECT_TRUE(tables.contains("far_event"));
}

TEST(BeamDataContainer, GetDataModelAnswersNullForAnUnknownTableAndTheSameModelTwice) {
  LogCapture log;
  InitializeDatabase();
  EXPECT_EQ(BeamDataContainer::GetDataModel("nothing"), nullptr);
  EXPECT_TRUE(log.Contains("BeamDataContainer::GetDataModel failed: No named table nothing"));
  auto *a = BeamDataContainer::GetDataModel("near");
  ASSERT_NE(a, nullptr);
  // Callers may keep the pointer: asking again for the same table yields the same object, not a
  // second model with its own state.
  EXPECT_EQ(BeamDataContainer::GetDataModel("near"), a);
  EXPECT_EQ(a->GetTableName(), "near");
}

TEST(BeamDataContainer, NamesWithQuotesNeverChangeWhatAStatementDoes) {
  LogCapture log;
  const std::string path = InitializeDatabase();
  ASSERT_TRUE(BeamDataContainer::Insert(MakeProfile(1, 1), "far", true, nullptr));
  // Each of these would drop or match "far" if the name were spliced in.
  EXPECT_FALSE(BeamDataContainer::CreateDataTable("x (a); DROP TABLE far; --"));
  // In a lookup built by joining strings, this name would close the literal and match the row for
  // far, so a model would come back instead of null.
  EXPECT_EQ(BeamDataContainer::GetDataModel("x' OR name='far"), nullptr);
  EXPECT_EQ(BeamDataContainer::GetDataModel("far'--"), nullptr);
  QSqlError error;
  EXPECT_FALSE(BeamDataContainer::Insert(MakeProfile(2, 1), "far\" (time) VALUES (9); --", true, &error));
  EXPECT_TRUE(error.isValid());
  EXPECT_FALSE(BeamDataContainer::RemoveRows("far WHERE 1=1 OR time", QDateTime::fromMSecsSinceEpoch(0),
                                             QDateTime::fromMSecsSinceEpoch(10)));
  // Neither drop returns a result, so what they did is judged from the table list and the row
  // count at the end.
  BeamDataContainer::DropTable("far; DROP TABLE near");
  BeamDataContainer::DropTableIfEmpty("near\"; DROP TABLE far; --");
  EXPECT_FALSE(BeamDataContainer::ExportTableToCsv(
      "far'", "/tmp/never.csv", QDateTime::fromMSecsSinceEpoch(0), QDateTime::fromMSecsSinceEpoch(5)));
  EXPECT_TRUE(log.Contains("invalid table name"));
  const QStringList tables = BeamDataContainer::ListTables();
  EXPECT_TRUE(tables.contains("far"));
  EXPECT_TRUE(tables.contains("near"));
  // Exactly six means that nothing was dropped and that no table was made under one of the odd
  // names either.
  EXPECT_EQ(tables.size(), 6);
  EXPECT_EQ(RowCount(path, "far"), 1);
}

TEST(BeamDataContainer, ReopenAfterEveryTableWasEmptyCreatesTheSixTablesAgain) {
  const std::string path = InitializeDatabase();
  ASSERT_TRUE(BeamDataContainer::CreateDataTable("near"));
  ASSERT_TRUE(BeamDataContainer::CreateDataTable("extra"));
  // No table has a row at this point, so the reopening finds only empty tables to sweep away. The
  // six standard ones must exist afterwards, while extra must not come back.
  BeamDataContainer::Close();
  LogCapture log;
  BeamDataContainer::Initialize(BeamDataContainer::kDatabaseFileName);
  const QStringList tables = BeamDataContainer::ListTables();
  for (const char *t : {"near", "far", "align_information", "streaming_time", "near_event", "far_event"})
    EXPECT_TRUE(tables.contains(t)) << t;
  EXPECT_FALSE(tables.contains("extra"));  // other empty tables are still swept away
  // Listing the tables is not enough; these inserts show that they take rows. Time 100 can be used
  // in both because the key is unique within one table.
  EXPECT_TRUE(BeamDataContainer::Insert(MakeProfile(100, 1), "near", true, nullptr));
  EXPECT_TRUE(BeamDataContainer::Insert(MakeProfile(100, 1), "far", true, nullptr));
  {
    DatabaseQueryGuard guard;
    EXPECT_TRUE(guard->exec("INSERT INTO near_event (time) VALUES (100)"));
  }
  EXPECT_EQ(RowCount(path, "near"), 1);
  EXPECT_EQ(RowCount(path, "near_event"), 1);
}

TEST(BeamDataContainer, FullDatabaseReportsCode13LosesNoStoredRowAndShrinksOnRemoval) {
  const std::string path = InitializeDatabase();
  // The limit is set relative to the present size, so the test does not depend on how many pages
  // the empty tables take.
  const uint64_t pages = BeamDataContainer::GetPageCount();
  ASSERT_GT(pages, 0u);
  // A limit of a few pages over the current size.
  ASSERT_TRUE(BeamDataContainer::SetMaximumPageCount(pages + 3));
  EXPECT_EQ(BeamDataContainer::GetMaximumPageCount(), pages + 3);
  QSqlError error;
  int stored = 0;
  for (int k = 1; k <= 2000; ++k) {
    // Stops at the first refusal. Since k starts at 1 and is both time and base value, the last
    // stored row has time and clip_level equal to stored, which the checks below use.
    if (!BeamDataContainer::Insert(MakeProfile(k, k), "near", true, &error)) break;
    ++stored;
  }
  // Reaching 2000 would mean that the limit had no effect, and the checks after this would prove
  // nothing.
  ASSERT_LT(stored, 2000);
  EXPECT_GT(stored, 10);
  // 13 is SQLITE_FULL, so the insert failed for lack of room and not for a duplicate time.
  EXPECT_EQ(error.nativeErrorCode(), "13");
  EXPECT_EQ(RowCount(path, "near"), stored);
  RawDatabase raw(path);
  // Together with the row count this shows that the refused insert neither removed nor damaged an
  // earlier row.
  EXPECT_EQ(raw.Integer("SELECT MAX(time) FROM near"), stored);
  EXPECT_EQ(raw.Rows("SELECT clip_level FROM near WHERE time = " + std::to_string(stored)).at(0).at(0),
            stored);

  // With auto-vacuum the freed pages go back: the file shrinks and takes rows again.
  const uint64_t full = BeamDataContainer::GetPageCount();
  // Removes the oldest three quarters: with 40 rows stored, 40 * 3 / 4 is 30, so times 1 to 30 go
  // and 31 to 40 stay.
  ASSERT_TRUE(BeamDataContainer::RemoveRows("near", QDateTime::fromMSecsSinceEpoch(1),
                                            QDateTime::fromMSecsSinceEpoch(stored * 3 / 4)));
  EXPECT_LT(BeamDataContainer::GetPageCount(), full);
  // 100000 lies above every time used in the loop, so the key cannot clash and success depends on
  // the regained space.
  EXPECT_TRUE(BeamDataContainer::Insert(MakeProfile(100000, 1), "near", true, &error));
}

TEST(BeamDataContainer, SizeLimitIsAppliedToEveryConnectionAndAfterEveryOpen) {
  InitializeDatabase();
  const uint64_t limit = BeamDataContainer::GetPageCount() + 50;
  // Bytes are turned into whole pages and the rest is dropped. With a file of 20 pages the limit
  // is 70, the argument is 286820 bytes, and dividing by 4096 gives 70 again; the extra 100 bytes
  // buy no page.
  ASSERT_TRUE(BeamDataContainer::SetMaximumSizeBytes(static_cast<double>(limit * 4096 + 100)));
  EXPECT_EQ(BeamDataContainer::ConfiguredMaximumPageCount(), limit);
  EXPECT_EQ(BeamDataContainer::GetMaximumPageCount(), limit);
  // Another thread's connection.
  uint64_t other = 0;
  // SQLite keeps the page limit per connection and not in the file, so the connection opened for
  // this thread has to be given the limit anew. The join makes the result ready to read.
  std::thread([&] { other = BeamDataContainer::GetMaximumPageCount(); }).join();
  EXPECT_EQ(other, limit);
  // A new open starts with SQLite's default; the configured limit comes back.
  BeamDataContainer::Close();
  BeamDataContainer::Initialize(BeamDataContainer::kDatabaseFileName);
  EXPECT_EQ(BeamDataContainer::GetMaximumPageCount(), limit);
  // The reopened database must pass the limit on to connections of further threads as well, not
  // just to the one that opened it.
  std::thread([&] { other = BeamDataContainer::GetMaximumPageCount(); }).join();
  EXPECT_EQ(other, limit);
  // 0 leaves the limit as it is.
  ASSERT_TRUE(BeamDataContainer::SetMaximumPageCount(0));
  EXPECT_EQ(BeamDataContainer::GetMaximumPageCount(), limit);
  EXPECT_EQ(BeamDataContainer::ConfiguredMaximumPageCount(), limit);
  // 10000 bytes is 2 pages; SQLite keeps the limit at the current page count.
  ASSERT_TRUE(BeamDataContainer::SetMaximumSizeBytes(10000));
  // The configured value stays at the requested 2 while the effective one is higher, so the two
  // getters may differ.
  EXPECT_EQ(BeamDataContainer::ConfiguredMaximumPageCount(), 2u);
  EXPECT_EQ(BeamDataContainer::GetMaximumPageCount(), BeamDataContainer::GetPageCount());
}

TEST(BeamDataContainer, ThreadConnectionsAreClosedWhenTheirThreadEnds) {
  const std::string path = InitializeDatabase();
  // This thread's own connection, opened by Initialize, is the one counted here.
  EXPECT_EQ(BeamThreadConnections::Count(), 1);
  std::thread([] {
    EXPECT_TRUE(BeamDataContainer::Insert(MakeProfile(7, 1), "near", true, nullptr));
    // The count is read under the database lock while two threads are alive. The reads before the
    // start and after the join have no second thread beside them.
    std::lock_guard<std::recursive_mutex> lock(*BeamDataContainer::GetDatabaseLock());
    EXPECT_EQ(BeamThreadConnections::Count(), 2);
  }).join();
  // The thread made no call to close anything: its end alone must take its connection out of the
  // count.
  EXPECT_EQ(BeamThreadConnections::Count(), 1);
  EXPECT_EQ(RowCount(path, "near"), 1);
}

TEST(BeamDataContainer, ABusyWorkJobOnAQThreadGetsTheLimitAndClosesItsConnection) {
  const std::string path = InitializeDatabase();
  const uint64_t limit = BeamDataContainer::GetPageCount() + 20;
  ASSERT_TRUE(BeamDataContainer::SetMaximumPageCount(limit));
  uint64_t seen = 0;
  std::unique_ptr<QThread> job(QThread::create([&] {
    // The first use on the new thread opens its connection, and the limit must already be in force
    // for this very first question.
    seen = BeamDataContainer::GetMaximumPageCount();
    BeamDataContainer::Insert(MakeProfile(42, 1), "far", true, nullptr);
  }));
  job->start();
  // wait returns false after ten seconds, so a stuck job fails the test here. The values the job
  // wrote are read after it has ended.
  ASSERT_TRUE(job->wait(10000));
  EXPECT_EQ(seen, limit);
  EXPECT_EQ(BeamThreadConnections::Count(), 1);
  EXPECT_EQ(RowCount(path, "far"), 1);
}

TEST(BeamDataContainer, CloseClosesEveryConnectionSoACopyOfTheFileHoldsTheLatestRows) {
  const std::string path = InitializeDatabase();
  // A worker whose connection stays open (an acquisition thread between frames).
  std::mutex m;
  std::condition_variable cv;
  bool inserted = false, finish = false;
  std::thread worker([&] {
    // These rows go in through the worker's own connection. The worker then waits instead of
    // ending, so the end of its thread cannot be what closes that connection.
    for (int k = 1; k <= 50; ++k) BeamDataContainer::Insert(MakeProfile(k, k), "far", true, nullptr);
    std::unique_lock<std::mutex> lock(m);
    inserted = true;
    cv.notify_all();
    cv.wait(lock, [&] { return finish; });
  });
  {
    std::unique_lock<std::mutex> lock(m);
    // Holds the main thread until the worker has finished its inserts, so Close meets a connection
    // that is open but idle.
    cv.wait(lock, [&] { return inserted; });
  }
  for (int k = 1; k <= 20; ++k) BeamDataContainer::Insert(MakeProfile(k, k), "near", true, nullptr);
  BeamDataContainer::Close();
  // Zero while the worker is still alive: Close has to close the connections of other threads as
  // well as its own.
  EXPECT_EQ(BeamThreadConnections::Count(), 0);
  // Only the main file, as a backup copies it.
  const std::string copy = path + ".copy";
  // With write-ahead logging, new rows may still lie in the separate log. SQLite moves them into
  // the main file when the last connection closes, so a connection left open could cost the copy
  // its latest rows.
  std::filesystem::copy_file(path, copy);
  EXPECT_EQ(RowCount(copy, "far"), 50);
  EXPECT_EQ(RowCount(copy, "near"), 20);
  {
    std::lock_guard<std::mutex> lock(m);
    finish = true;
  }
  cv.notify_all();
  // The worker ends after its connection was already closed by Close, so the clean-up at thread
  // end must cope with a connection that is gone.
  worker.join();
  // The worker's stale connection left nothing behind; a new open works.
  BeamDataContainer::Initialize(BeamDataContainer::kDatabaseFileName);
  EXPECT_TRUE(BeamDataContainer::Insert(MakeProfile(99, 1), "far", true, nullptr));
}

TEST(BeamDataContainer, ModelsKeepNoRemovedConnectionAfterCloseAndInitialize) {
  const std::string path = InitializeDatabase();
  auto *model = BeamDataContainer::GetDataModel("near");
  ASSERT_NE(model, nullptr);
  ASSERT_TRUE(BeamDataContainer::Insert(MakeProfile(1000, 1), "near", true, nullptr));
  BeamDataContainer::Close();
  std::vector<int64_t> times;
  // The model outlives Close, and reading through it must then fail with false instead of using
  // the connection that was removed.
  EXPECT_FALSE(model->GetTimeColumn(&times, true));
  BeamDataContainer::Initialize(BeamDataContainer::kDatabaseFileName);
  // The same pointer works again after Initialize, without a new GetDataModel, so the model has to
  // fetch its connection anew.
  ASSERT_TRUE(model->GetTimeColumn(&times, true));
  EXPECT_EQ(times, std::vector<int64_t>({1000}));
}

TEST(BeamDataContainer, RemoveRowsDeletesTheClosedRange) {
  const std::string path = InitializeDatabase();
  for (int k = 1; k <= 10; ++k)
    ASSERT_TRUE(BeamDataContainer::Insert(MakeProfile(k * 100, 1), "near", true, nullptr));
  // Both ends belong to the range: 300 and 700 are deleted with the rows between them, which
  // leaves five of the ten.
  ASSERT_TRUE(BeamDataContainer::RemoveRows("near", QDateTime::fromMSecsSinceEpoch(300),
                                            QDateTime::fromMSecsSinceEpoch(700)));
  RawDatabase raw(path);
  EXPECT_EQ(raw.Texts("SELECT time FROM near ORDER BY time"),
            (std::vector<std::string>{"100", "200", "800", "900", "1000"}));
}

TEST(BeamDataContainer, DropTableDestroysItsModel) {
  InitializeDatabase();
  ASSERT_TRUE(BeamDataContainer::CreateDataTable("extra"));
  // A QPointer turns null when its object is destroyed, so the check after the drop does not touch
  // freed memory.
  QPointer<zandel_sdk::BeamDataModel> model = BeamDataContainer::GetDataModel("extra");
  ASSERT_FALSE(model.isNull());
  BeamDataContainer::DropTable("extra");
  EXPECT_TRUE(model.isNull());
  EXPECT_FALSE(BeamDataContainer::ListTables().contains("extra"));
  // The name must leave the container's own list as well as the file. If it stayed,
  // CreateDataTable would answer true for a table that no longer exists.
  EXPECT_FALSE(BeamDataContainer::TableList().contains("extra"));
}

// A backup or restore copies the file between Close and Initialize: nothing
// may open it meanwhile (a connection would start a write-ahead log the copy
// lacks, and during a restore an open would make a fresh empty file at the
// database path). A table dropped then stays with its rows.
TEST(BeamDataContainer, WhileClosedNothingReopensTheFileAndADroppedTableKeepsItsRows) {
  const std::string path = InitializeDatabase();
  ASSERT_TRUE(BeamDataContainer::CreateDataTable("extra"));
  for (int k = 1; k <= 20; ++k) {
    ASSERT_TRUE(BeamDataContainer::Insert(MakeProfile(k * 10, 1), "near", true, nullptr));
    ASSERT_TRUE(BeamDataContainer::Insert(MakeProfile(k * 10, 2), "extra", true, nullptr));
  }
  QPointer<zandel_sdk::BeamDataModel> model = BeamDataContainer::GetDataModel("extra");
  ASSERT_FALSE(model.isNull());
  BeamDataContainer::Close();
  // Reads the whole file as bytes, so the comparisons below notice a change that leaves the row
  // counts as they were.
  const auto read = [](const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string closed = read(path);
  ASSERT_FALSE(closed.empty());

  LogCapture log;
  struct Attempt {
    const char *what;
    std::function<void()> run;
  };
  // One entry for each way in that could open a connection on demand, including a call from a
  // thread that has had none so far.
  const Attempt attempts[] = {
      {"DropTable", [] { BeamDataContainer::DropTable("extra"); }},
      {"CreateDataTable", [] { EXPECT_FALSE(BeamDataContainer::CreateDataTable("other")); }},
      {"Open", [] { EXPECT_FALSE(BeamDataContainer::Open()); }},
      {"Insert", [] { EXPECT_FALSE(BeamDataContainer::Insert(MakeProfile(999, 1), "near", true, nullptr)); }},
      {"GetQuery",
       [] {
         DatabaseQueryGuard guard;
         EXPECT_FALSE(guard->exec("DELETE FROM near"));
       }},
      {"another thread's DropTable",
       [] { std::thread([] { BeamDataContainer::DropTable("near"); }).join(); }},
  };
  for (const Attempt &a : attempts) {
    a.run();
    // SQLite puts these two files beside the database when a connection uses write-ahead logging,
    // so their presence would betray an open. They are checked after each attempt to name the one
    // at fault.
    EXPECT_FALSE(std::filesystem::exists(path + "-wal")) << a.what;
    EXPECT_FALSE(std::filesystem::exists(path + "-shm")) << a.what;
    EXPECT_EQ(read(path), closed) << a.what << " changed the closed file";
    EXPECT_EQ(BeamThreadConnections::Count(), 0) << a.what;
  }
  EXPECT_TRUE(log.Contains("BeamDataContainer::DropTable error: the table \"extra\" stays"));
  // The model went with the request; its users had let go of it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The model is destroyed through a posted deletion. The test runs no event loop, so that event
  // had to be sent by hand before the pointer could turn null.
  EXPECT_TRUE(model.isNull());

  // As a restore does: the file moved away while closed. Nothing makes a
  // new file at the database path.
  std::filesystem::rename(path, path + ".aside");
  BeamDataContainer::DropTable("extra");
  // Opening a missing path would normally make SQLite create an empty file there, so even a drop
  // that had nothing to do would leave a trace.
  EXPECT_FALSE(std::filesystem::exists(path));
  std::filesystem::rename(path + ".aside", path);

  BeamDataContainer::Initialize(BeamDataContainer::kDatabaseFileName);
  ASSERT_TRUE(BeamDataContainer::IsOpen());
  EXPECT_TRUE(BeamDataContainer::ListTables().contains("extra"));
  // The drops asked for while closed, of extra here and of near from another thread, were not kept
  // for later: after reopening both tables still hold their twenty rows.
  EXPECT_EQ(RowCount(path, "extra"), 20);
  EXPECT_EQ(RowCount(path, "near"), 20);
}

// The profiler's store handler may be inside Insert, emitting the model's
// signals after the database lock was let go, when the GUI thread drops the
// table: the model must outlive that emission and go afterwards.
TEST(BeamDataContainer, DropTableDuringAnInsertsSignalsKeepsTheModelUntilTheyAreOut) {
  InitializeDatabase();
  ASSERT_TRUE(BeamDataContainer::CreateDataTable("extra"));
  zandel_sdk::BeamDataModel *raw_model = BeamDataContainer::GetDataModel("extra");
  ASSERT_NE(raw_model, nullptr);
  QPointer<zandel_sdk::BeamDataModel> model = raw_model;

  // Two promises fix the order of the threads: in_signal tells the test that the emission has
  // begun, and dropped tells the slot that DropTable has returned.
  std::promise<void> in_signal, dropped;
  std::shared_future<void> dropped_future = dropped.get_future().share();
  std::atomic<bool> alive_after_drop{false};
  std::atomic<int> later_signals{0};
  // The direct connection runs the slot on the inserting thread, in the middle of the emission. A
  // queued one would run later on the model's thread and would not hold Insert inside its signal.
  QObject::connect(
      raw_model, &zandel_sdk::BeamDataModel::countChanged, raw_model,
      [&] {
        in_signal.set_value();
        // The wait is bounded so that a DropTable that itself waited for the insert to finish
        // would fail the test through alive_after_drop instead of hanging both threads.
        if (dropped_future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return;
        alive_after_drop = !model.isNull();
      },
      Qt::DirectConnection);
  // Counts a signal that has to come after countChanged in the same insert. It can arrive only if
  // the model survived the drop.
  QObject::connect(
      raw_model, &zandel_sdk::BeamDataModel::listModelChanged, raw_model, [&] { ++later_signals; },
      Qt::DirectConnection);

  std::thread acquisition([] { BeamDataContainer::Insert(MakeProfile(100, 1), "extra", true, nullptr); });
  ASSERT_EQ(in_signal.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Runs while Insert is held inside countChanged. It must return without waiting for that
  // emission, and it must not destroy the model yet.
  BeamDataContainer::DropTable("extra");
  dropped.set_value();
  acquisition.join();

  EXPECT_TRUE(alive_after_drop);
  EXPECT_EQ(later_signals.load(), 1);
  // The container gives the model up at once, although the object itself lives on until the posted
  // deletion is handled.
  EXPECT_EQ(BeamDataContainer::GetDataModel("extra"), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(model.isNull());
}

TEST(BeamDataContainer, ExportWritesTheRangeAsCsv) {
  InitializeDatabase();
  const QDateTime t1(QDate(2024, 3, 5), QTime(14, 7, 9, 42));
  auto a = MakeProfile(t1.toMSecsSinceEpoch(), 0.25);
  auto b = MakeProfile(t1.toMSecsSinceEpoch() + 1000, 1.5);
  // Five seconds after the first profile, and so past the end of the exported range, which closes
  // one second after it.
  auto outside = MakeProfile(t1.toMSecsSinceEpoch() + 5000, 3);
  for (auto &p : {a, b, outside}) ASSERT_TRUE(BeamDataContainer::Insert(p, "near", true, nullptr));
  const QString path =
      QString::fromStdString(std::filesystem::temp_directory_path().string()) + "/export_near.csv";
  {
    std::ofstream old(path.toStdString());
    // The file exists with other text before the export, so the count of lines below also shows
    // that it is replaced and not appended to.
    old << "old contents\n";
  }
  ASSERT_TRUE(BeamDataContainer::ExportTableToCsv("near", path, t1, t1.addMSecs(1000)));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  // The header and two rows. The second row lies exactly on the end of the range, so the end is
  // included.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(
      lines[0],
      "time,clip_level,ip_x,ip_y,centroid_x,centroid_y,error_x,error_y,diameter,d4sig_major_axis,"
      "d4sig_minor_axis,ellipse,eccentricity,fwhm_major_axis,fwhm_minor_axis,1/e2_major_axis,1/e2_minor_axis,"
      "power,max_power_density,clip_level_irradiation_area,clip_level_average_power_density,flatness,"
      "beam_uniformity,plateau_uniformity,ellipticity,cross_sectional_area,peak,edge_steepness");
  // The time is written as digits from year down to milliseconds, with leading zeros: 42 ms
  // becomes 042. The values follow in column order, starting at the base 0.25 and rising by one.
  EXPECT_TRUE(lines[1].startsWith("20240305140709042,0.25,1.25,2.25,"));
  // The same number of fields as the header has names: the time and 27 values.
  EXPECT_EQ(lines[1].split(',').size(), 28);
  EXPECT_TRUE(lines[2].startsWith("20240305140710042,1.5,"));
  // Removed first, so that the last check can tell whether the refused export made a file.
  QFile::remove(path);
  // A range whose start equals its end is refused even though a row lies at exactly that time, and
  // no file may be left behind.
  EXPECT_FALSE(BeamDataContainer::ExportTableToCsv("near", path, t1, t1));
  EXPECT_FALSE(QFile::exists(path));
}
