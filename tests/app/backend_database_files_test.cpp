// Backup, restore and CSV export through Backend on real SQLite files and
// real file copies. Candidates are written through SQLite by a connection of
// the test's own; what the application wrote is read back through SQLite's C
// interface (RawDatabase) and the CSV files through Python's csv module.
// Faults of the file system come from a small tmpfs in the test process's own
// mount namespace (the tests run as root, so permissions make no faults).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "app_test_support.h"
#include "backend.h"
#include "backend_bench.h"
#include "beam_data_container.h"
#include "beam_table_schema.h"
#include "private_mounts.h"
#include "recorded_database.h"

using namespace app_test;
using recorded_db::AddRows;
using recorded_db::Exec;
using recorded_db::JobResult;
using recorded_db::RunJob;
using recorded_db::Url;
namespace fs = std::filesystem;

namespace {

// Takes the live database through backups and restores, good and failing, and checks after them
// that it is open, holds the expected rows and has no temporary file beside it. The tests fill it
// with AddRows and start a job through RunJob, which gathers the success flag, messages, steps and
// opened folders. Helpers build candidate files from lists of statements, so a candidate can
// differ from the system's schema in a single point. Snapshots of bytes or rows taken before a job
// are compared with those after it. The row times are counted in milliseconds from this constant.
const int64_t kBase = 1767139200000;  // 2025-12-31 00:00 UTC
const char *const kFormatMessage =
    " cannot be loaded since it is not in the correct file format or has been externally modified.";

// Runs `statements` on a fresh SQLite file at `path` through a connection of
// the test's own.
void MakeSqliteFile(const std::string &path, const QStringList &statements) {
  const QString name = QString("candidate %1").arg(QString::fromStdString(path));
  {
    // Qt requires that no database or query object still uses a connection when it is removed. The
    // inner block destroys both before removeDatabase is called.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
    db.setDatabaseName(QString::fromStdString(path));
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    for (const QString &s : statements) ASSERT_TRUE(q.exec(s)) << s.toStdString();
    q.finish();
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
}

// The order is near, far, streaming_time, align_information. Callers cut the list by position:
// mid(1) drops near and mid(0, 3) drops align_information, so a new table must not shift them.
QStringList SystemSchema() {
  QStringList s;
  for (const char *t : {"near", "far"}) s << QString::fromStdString(zandel_sdk::BeamTableCreateStatement(t));
  for (const char *t : {"streaming_time", "align_information"})
    s << QString::fromStdString(zandel_sdk::RunTableCreateStatement(t));
  return s;
}

// A "near" table of the given columns, all REAL but "time".
QString NearWith(const QStringList &columns, const QString &type = "REAL") {
  QStringList parts;
  // The time column stays INTEGER whatever type is asked for, so a test can vary the type of the
  // other columns alone.
  for (const QString &c : columns) parts << c + (c == "time" ? " INTEGER" : " " + type);
  return "CREATE TABLE near (" + parts.join(", ") + ")";
}

// Keeps the order of the schema's own column list, which callers then shorten, extend or reverse.
QStringList BeamColumns() {
  QStringList c;
  for (const char *n : zandel_sdk::kBeamColumns) c << n;
  return c;
}

// Everything in `folder` whose name starts with a dot (a temporary copy).
std::vector<std::string> HiddenFiles(const std::string &folder) {
  std::vector<std::string> out;
  // Finding the dot at position 0 means that the name starts with it. Subfolders are not searched.
  for (const auto &e : fs::directory_iterator(folder))
    if (e.path().filename().string().rfind(".", 0) == 0) out.push_back(e.path().string());
  return out;
}

bool SideFilesOf(const std::string &path) {
  // These are the suffixes that SQLite puts on its write-ahead log, shared memory and rollback
  // journal.
  for (const char *s : {"-wal", "-shm", "-journal"})
    if (Exists(path + s)) return true;
  return false;
}

// The live database's bytes as they are on the disk (the file and its
// write-ahead log), unchanged while nothing closes or writes it.
std::string LiveBytes() {
  const std::string wal = DatabasePath() + "-wal";
  // Recent writes may still be in the log alone, so the main file by itself would not show them. A
  // missing log counts as empty.
  return ReadFile(DatabasePath()) + "|" + (Exists(wal) ? ReadFile(wal) : std::string());
}

// Every row of the system's tables, read through SQLite's C interface (the
// file's bytes change with each VACUUM, its content does not).
std::string Content() {
  RawDatabase raw;
  std::string out;
  for (const char *table : {"near", "far", "streaming_time", "align_information"}) {
    out += std::string(table) + ":";
    // Sorting by the first column makes the text independent of the order in which the rows are
    // stored.
    for (const auto &row : raw.Rows(std::string("SELECT * FROM ") + table + " ORDER BY 1")) {
      for (double v : row) out += std::to_string(v) + ",";
      out += ";";
    }
  }
  return out;
}

}  // namespace

TEST(BackendDatabaseFilesTest, BackupReplacesAnExistingFileAndTheCopyPassesTheRestoreTest) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  // Both ends are included: 0 to 99000 in steps of 1000 makes 100 rows, and 0 to 49000 makes 50.
  AddRows("near", kBase, kBase + 99000, 1000);
  AddRows("far", kBase, kBase + 49000, 1000);
  const uint64_t limit_pages = 5000;
  // 5000 pages of 4096 bytes are 20480000 bytes. Two places below read the limit back, in pages
  // and in bytes.
  ASSERT_TRUE(backend.SetDatabaseMaximumSizeBytes(limit_pages * 4096.0));
  const std::string folder = MakeTempDir("backups");
  const std::string target = folder + "/run.ovt";
  WriteFile(target, std::string(300000, 'x'));  // an older, larger file

  const JobResult r = RunJob(backend, [&] { backend.CopyDatabaseFileAs(Url(target)); });
  ASSERT_TRUE(r.ended);
  EXPECT_TRUE(r.succeeded);
  EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join("|").toStdString();
  EXPECT_EQ(r.steps, QStringList{"Copy database file..."});
  ASSERT_EQ(r.opened.size(), 1);
  // The job opens the folder of the backup, with a closing slash, and not the file itself.
  EXPECT_EQ(r.opened.first().toLocalFile().toStdString(), folder + "/");
  // The restore test reads the copy without leaving a side file.
  EXPECT_TRUE(backend.CheckDatabaseFile(Url(target)));
  // This is checked before the test opens the copy itself, since that connection could make side
  // files of its own.
  EXPECT_FALSE(SideFilesOf(target));
  RawDatabase copy(target);
  ASSERT_TRUE(copy.ok());
  EXPECT_EQ(copy.Integer("SELECT COUNT(*) FROM near"), 100);
  EXPECT_EQ(copy.Integer("SELECT COUNT(*) FROM far"), 50);
  EXPECT_EQ(copy.Texts("PRAGMA quick_check"), std::vector<std::string>{"ok"});
  EXPECT_TRUE(HiddenFiles(folder).empty());
  // The database is open again with the user's limit in force.
  EXPECT_TRUE(BeamDataContainer::IsOpen());
  // SQLite keeps the page limit per connection and not in the file, so it has to be set again when
  // the database is reopened after the copy.
  EXPECT_EQ(BeamDataContainer::GetMaximumPageCount(), limit_pages);
  EXPECT_EQ(backend.GetDatabaseMaximumSizeBytes(), limit_pages * 4096.0);
  // An insertion shows that the reopened database can be written to, which being open does not
  // prove.
  ASSERT_TRUE(BeamDataContainer::Insert(MakeProfile(kBase + 200000), "near", true, nullptr));
  const std::string log = LogText();
  EXPECT_EQ(Occurrences(log, "Copy database file as"), 1);
  EXPECT_EQ(Occurrences(log, "Success to save database file as"), 1);
}

TEST(BackendDatabaseFilesTest, BackupOntoTheDatabaseOrItsOwnFilesIsRefusedBeforeAnythingIsTouched) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  AddRows("near", kBase, kBase + 9000, 1000);
  const std::string db = DatabasePath();
  const std::string links = MakeTempDir("links");
  ASSERT_EQ(::symlink(db.c_str(), (links + "/soft.ovt").c_str()), 0);
  // A hard link has a path of its own and no link to resolve, so neither comparing nor resolving
  // paths reveals it. The identity of the file itself has to be compared.
  ASSERT_EQ(::link(db.c_str(), (links + "/hard.ovt").c_str()), 0);
  // The database folder reached through a linked folder.
  ASSERT_EQ(::symlink(AppDataDir().c_str(), (links + "/folder").c_str()), 0);
  const std::string via_folder = links + "/folder/" + BeamDataContainer::kDatabaseFileName;
  // Eight spellings or neighbours of the live database, one refusal each. The ".backups" name is
  // where a restore moves the current file, so it is reserved even while no such file exists.
  for (const std::string &target :
       {db, links + "/soft.ovt", links + "/hard.ovt", via_folder, db + "-wal", db + "-shm", db + ".backups",
        AppDataDir() + "/./" + BeamDataContainer::kDatabaseFileName}) {
    SCOPED_TRACE(target);
    const JobResult r = RunJob(backend, [&] { backend.CopyDatabaseFileAs(Url(target)); });
    ASSERT_TRUE(r.ended);
    EXPECT_FALSE(r.succeeded);
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_TRUE(r.messages.first().startsWith("Failed to save file: ")) << r.messages.first().toStdString();
    EXPECT_TRUE(r.opened.isEmpty());
    EXPECT_TRUE(BeamDataContainer::IsOpen());
    // The ten rows are counted after each target, so damage would be pinned to the target that
    // caused it.
    EXPECT_EQ(RawDatabase().Integer("SELECT COUNT(*) FROM near"), 10);
  }
  EXPECT_FALSE(Exists(db + ".backups"));
  EXPECT_EQ(Occurrences(LogText(), "Failed to save database file:"), 8);
}

TEST(BackendDatabaseFilesTest, BackupIntoAMissingFolderOrADirectoryFailsAndLeavesNothing) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  AddRows("near", kBase, kBase + 9000, 1000);
  const std::string folder = MakeTempDir("targets");
  // The folder holds another one, so a file cannot be renamed over it and it cannot be removed as
  // an empty folder.
  fs::create_directories(folder + "/taken/inside");
  for (const std::string &target : {folder + "/missing/run.ovt", folder + "/taken"}) {
    SCOPED_TRACE(target);
    const JobResult r = RunJob(backend, [&] { backend.CopyDatabaseFileAs(Url(target)); });
    ASSERT_TRUE(r.ended);
    EXPECT_FALSE(r.succeeded);
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_TRUE(r.messages.first().startsWith("Failed to save file: "));
    EXPECT_TRUE(BeamDataContainer::IsOpen());
  }
  // The job does not make a missing folder, and the folder that was in the way keeps its content.
  EXPECT_FALSE(Exists(folder + "/missing"));
  EXPECT_TRUE(fs::is_directory(folder + "/taken/inside"));
  EXPECT_TRUE(HiddenFiles(folder).empty());
}

TEST(BackendDatabaseFilesTest, BackupOntoAFullDiskKeepsTheOlderBackup) {
  std::string why;
  // The namespace is entered before the backend exists, so threads it starts later inherit it and
  // see the small disk. Where mounting is not possible the test is skipped, not failed.
  if (!orvanta_test::EnterPrivateMountNamespace(&why)) GTEST_SKIP() << "no mount namespace: " << why;
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  // A thousand rows make the database too large for the small disk, so the copy runs out of space
  // partway.
  AddRows("near", kBase, kBase + 999000, 1000);
  const std::string disk = MakeTempDir("small");
  ASSERT_TRUE(orvanta_test::MountTmpfs(disk, 32 * 1024, &why)) << why;
  const std::string target = disk + "/run.ovt";
  WriteFile(target, "the older backup");
  const JobResult r = RunJob(backend, [&] { backend.CopyDatabaseFileAs(Url(target)); });
  ASSERT_TRUE(r.ended);
  EXPECT_FALSE(r.succeeded);
  ASSERT_EQ(r.messages.size(), 1);
  EXPECT_TRUE(r.messages.first().startsWith("Failed to save file: "));
  EXPECT_TRUE(r.messages.first().contains("No space left on device")) << r.messages.first().toStdString();
  // The older backup must still be whole, so the target may not be opened for writing until the
  // new copy is complete. The unfinished copy must be gone as well.
  EXPECT_EQ(ReadFile(target), "the older backup");
  EXPECT_TRUE(HiddenFiles(disk).empty());
  EXPECT_TRUE(BeamDataContainer::IsOpen());
  EXPECT_EQ(RawDatabase().Integer("SELECT COUNT(*) FROM near"), 1000);
}

TEST(BackendDatabaseFilesTest, RestoreCandidatesAreTestedWithoutBeingChanged) {
  auto clock = std::make_shared<RecordingClock>();
  Backend backend(Argc(), Argv(), FastBenchEnvironment(clock));
  AddRows("near", kBase, kBase + 9000, 1000);
  const std::string folder = MakeTempDir("candidates");
  // The system's own backup, with 3 rows of "far".
  const std::string own = folder + "/own.ovt";
  {
    // The live tables are set to 5 near and 3 far rows for the backup, then to 10 near rows and no
    // far rows. The two states differ, so a later restore can be told from doing nothing.
    Exec(QString("DELETE FROM near"));
    AddRows("far", kBase, kBase + 2000, 1000);
    AddRows("near", kBase, kBase + 4000, 1000);
    ASSERT_TRUE(RunJob(backend, [&] { backend.CopyDatabaseFileAs(Url(own)); }).succeeded);
    Exec(QString("DELETE FROM far"));
    Exec(QString("DELETE FROM near"));
    AddRows("near", kBase, kBase + 9000, 1000);
  }
  const std::string own_bytes = ReadFile(own);
  QStringList without_peak = BeamColumns();
  without_peak.removeAll("peak");
  QStringList reordered = BeamColumns();
  std::reverse(reordered.begin(), reordered.end());
  // The last three system tables, intact; the cases put their own near table in front of them, so
  // it is the one thing that can be wrong.
  const QStringList others = SystemSchema().mid(1);
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 random(3);
  std::string noise(20000, '\0');
  for (char &c : noise) c = static_cast<char>(random());

  struct Case {
    const char *name;
    std::function<void(const std::string &)> make;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"missing_align.ovt", [&](const std::string &p) { MakeSqliteFile(p, SystemSchema().mid(0, 3)); },
       false},
      {"extra_column.ovt",
       [&](const std::string &p) {
         // A column too many is refused just as a missing one is: the set of names has to match
         // exactly.
         MakeSqliteFile(p, QStringList{NearWith(BeamColumns() << "extra")} + others);
       },
       false},
      {"no_peak.ovt",
       [&](const std::string &p) { MakeSqliteFile(p, QStringList{NearWith(without_peak)} + others); }, false},
      {"near_view.ovt",
       [&](const std::string &p) {
         // The view offers all the right columns under the right name, so a check of the names
         // alone would accept it. It is refused because near has to be a table.
         MakeSqliteFile(p, QStringList{NearWith(BeamColumns()).replace("TABLE near", "TABLE near_rows"),
                                       "CREATE VIEW near AS SELECT * FROM near_rows"} +
                               others);
       },
       false},
      {"trigger.ovt",
       [&](const std::string &p) {
         // The four tables are correct here, and the trigger is the sole reason for refusal: it
         // would empty far at each insertion into near.
         MakeSqliteFile(p, SystemSchema()
                               << "CREATE TRIGGER wipe AFTER INSERT ON near BEGIN DELETE FROM far; END");
       },
       false},
      {"truncated.ovt",
       [&](const std::string &p) { WriteFile(p, own_bytes.substr(0, own_bytes.size() / 2)); }, false},
      {"noise.ovt", [&](const std::string &p) { WriteFile(p, noise); }, false},
      {"empty.ovt", [&](const std::string &p) { WriteFile(p, ""); }, false},
      {"folder.ovt", [&](const std::string &p) { fs::create_directories(p + "/x"); }, false},
      {"reordered.ovt",
       [&](const std::string &p) {
         // Neither the order nor the declared type of the columns matters, so the reversed TEXT
         // table passes. Its one row has a time of 7 and NULL elsewhere.
         MakeSqliteFile(
             p, QStringList{NearWith(reordered, "TEXT"), "INSERT INTO near (time) VALUES (7)"} + others);
       },
       true},
      {"own.ovt", nullptr, true},
  };
  // The cases build on one another: an accepted one replaces the live database that the next one
  // starts from. The own backup has to stay last, because its rows are counted after the loop.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + "/" + c.name;
    // The own backup has no maker, since it was written above.
    if (c.make) c.make(path);
    const bool is_file = fs::is_regular_file(path);
    const std::string candidate_bytes = is_file ? ReadFile(path) : std::string();
    // Taken right before the job, so that a refused candidate can be shown to have left the file
    // and its log untouched to the byte.
    const std::string before = LiveBytes();
    const size_t sleeps = clock->Sleeps().size();
    const JobResult r = RunJob(backend, [&] { backend.LoadDatabaseFile(Url(path)); });
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.succeeded, c.accepted);
    EXPECT_TRUE(BeamDataContainer::IsOpen());
    if (is_file) {
      // The test of a candidate may not write to it, not even when it is accepted.
      EXPECT_EQ(ReadFile(path), candidate_bytes);
    }
    EXPECT_FALSE(SideFilesOf(path));
    EXPECT_FALSE(Exists(DatabasePath() + ".backups"));
    EXPECT_TRUE(HiddenFiles(AppDataDir()).empty());
    if (c.accepted) {
      EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join("|").toStdString();
      EXPECT_EQ(r.steps, QStringList{"Copy database file..."});
      // An accepted candidate costs exactly one pause of 1000 ms, which comes between its test and
      // its copy.
      EXPECT_EQ(clock->Sleeps().size(), sleeps + 1);
      EXPECT_EQ(clock->Sleeps().back(), 1000);
    } else {
      ASSERT_EQ(r.messages.size(), 1);
      EXPECT_EQ(r.messages.first().toStdString(), std::string("The file ") + c.name + kFormatMessage);
      // No step was announced, so the refusal came before any copying began.
      EXPECT_TRUE(r.steps.isEmpty());
      EXPECT_TRUE(LiveBytes() == before);
    }
  }
  // The last restore was the system's own backup: its rows are the database's.
  RawDatabase raw;
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM near"), 5);
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM far"), 3);
  // One entry for each of the eleven cases, whether accepted or refused.
  EXPECT_EQ(Occurrences(LogText(), "Load database file from"), 11);
  EXPECT_EQ(Occurrences(LogText(), "Target db for checking: "), 11);
}

TEST(BackendDatabaseFilesTest, AFailedRestoreLeavesTheDatabaseInPlaceAndOpen) {
  auto clock = std::make_shared<RecordingClock>();
  Backend backend(Argc(), Argv(), FastBenchEnvironment(clock));
  AddRows("near", kBase, kBase + 9000, 1000);
  const std::string folder = MakeTempDir("restore");
  const std::string candidate = folder + "/good.ovt";
  // The candidate is sound, so the failures below come from the steps after its test.
  MakeSqliteFile(candidate, SystemSchema() << "INSERT INTO far (time) VALUES (1)");
  const std::string before = Content();

  // ".backups" is taken by a folder: the current file cannot move aside.
  const std::string aside = DatabasePath() + ".backups";
  // A folder with content cannot be replaced by renaming a file onto it, so moving the current
  // database aside is bound to fail.
  fs::create_directories(aside + "/inside");
  JobResult r = RunJob(backend, [&] { backend.LoadDatabaseFile(Url(candidate)); });
  ASSERT_TRUE(r.ended);
  EXPECT_FALSE(r.succeeded);
  ASSERT_EQ(r.messages.size(), 1);
  EXPECT_TRUE(r.messages.first().startsWith("Failed to backup current database: "))
      << r.messages.first().toStdString();
  EXPECT_TRUE(BeamDataContainer::IsOpen());
  EXPECT_TRUE(HiddenFiles(AppDataDir()).empty());
  EXPECT_EQ(Content(), before);
  // The name must be free again, so that the second failure happens at the copy and not at the
  // move.
  fs::remove_all(aside);

  // The candidate goes between its test and its copy (during the wait).
  clock->SetOnSleep([&](int) { fs::remove(candidate); });
  // The current file has already been moved aside when the copy fails, so the job has to bring it
  // back, not just stop.
  r = RunJob(backend, [&] { backend.LoadDatabaseFile(Url(candidate)); });
  // The hook is taken off once the job is over, so later pauses no longer try to remove the file.
  clock->SetOnSleep(nullptr);
  ASSERT_TRUE(r.ended);
  EXPECT_FALSE(r.succeeded);
  ASSERT_EQ(r.messages.size(), 1);
  EXPECT_TRUE(r.messages.first().startsWith("Failed to copy the database file: "))
      << r.messages.first().toStdString();
  EXPECT_TRUE(BeamDataContainer::IsOpen());
  EXPECT_FALSE(Exists(aside));
  // With ".backups" gone and the same rows in place, the moved file is back under its own name.
  EXPECT_EQ(Content(), before);
  EXPECT_EQ(RawDatabase().Integer("SELECT COUNT(*) FROM near"), 10);
  const std::string log = LogText();
  EXPECT_EQ(Occurrences(log, "Failed to backup current database: "), 1);
  EXPECT_EQ(Occurrences(log, "Failed to copy the database file: "), 1);
}

TEST(BackendDatabaseFilesTest, ARestoreKeepsTheUsersLimitOrSettlesAtALargerFile) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  const std::string folder = MakeTempDir("limits");
  // A candidate of about 1.2 MB (300 pages and more).
  const std::string big = folder + "/big.ovt";
  {
    // Every table holds a row: the open makes no table (there is no page
    // left for one under the limit).
    QStringList statements = SystemSchema();
    statements << QString::fromStdString(zandel_sdk::RunTableCreateStatement("near_event"))
               << QString::fromStdString(zandel_sdk::RunTableCreateStatement("far_event"))
               << "INSERT INTO near_event (time) VALUES (1)"
               << "INSERT INTO far_event (time) VALUES (1)"
               << "INSERT INTO far (time) VALUES (1)"
               << "INSERT INTO streaming_time (start_time) VALUES (1)"
               << "INSERT INTO align_information (start_time) VALUES (1)";
    // The recursive query makes 20000 rows in a single statement, which takes the file well past
    // the 100 pages allowed below.
    statements << "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                  "INSERT INTO near (time, peak) SELECT i, i * 0.5 FROM n";
    MakeSqliteFile(big, statements);
  }
  const std::string small = folder + "/small.ovt";
  MakeSqliteFile(small, SystemSchema() << "INSERT INTO far (time) VALUES (1)");
  // 100 pages of 4096 bytes are 409600 bytes: enough for the small candidate, too little for the
  // big one.
  ASSERT_TRUE(backend.SetDatabaseMaximumSizeBytes(100 * 4096.0));
  ASSERT_TRUE(RunJob(backend, [&] { backend.LoadDatabaseFile(Url(small)); }).succeeded);
  // The small file fits, so the user's limit comes through the restore unchanged.
  EXPECT_EQ(BeamDataContainer::GetMaximumPageCount(), 100u);
  ASSERT_TRUE(RunJob(backend, [&] { backend.LoadDatabaseFile(Url(big)); }).succeeded);
  const uint64_t pages = BeamDataContainer::GetPageCount();
  EXPECT_GT(pages, 100u);
  // SQLite does not let the page limit fall below the size of the file, so asking for 100 settles
  // at the present page count. The restore still succeeds with all its rows.
  EXPECT_EQ(BeamDataContainer::GetMaximumPageCount(), pages);
  EXPECT_EQ(RawDatabase().Integer("SELECT COUNT(*) FROM near"), 20000);
}
