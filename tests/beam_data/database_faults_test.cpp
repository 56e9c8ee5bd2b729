// A database file that cannot be used at open: some other file under its
// name, a real database cut in half, a read-only data folder (with a file and
// on a first start; a read-only bind mount in this process's own mount
// namespace, since the tests run as root and permissions would not stop
// them). The open fails and says which file and why, once; nothing is stored;
// the file is left exactly as it was. And a file that opens but whose table
// has other columns: its failed inserts are told once and logged once a
// second.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QStandardPaths>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "beam_data_container.h"
#include "beam_data_test_support.h"
#include "clock.h"
#include "database_fault.h"
#include "history_storage.h"
#include "private_mounts.h"

using namespace beam_data_test;
using namespace orvanta_test;
using zandel_sdk::DatabaseFault;

namespace {

std::string ReadBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string Folder() {
  UseApplicationNames();
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
}

std::string PathOf() { return Folder() + "/" + BeamDataContainer::kDatabaseFileName; }

// Every file of the folder with its bytes.
std::map<std::string, std::string> FolderContents() {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(Folder())) return files;
  for (const auto &entry : std::filesystem::directory_iterator(Folder()))
    files[entry.path().filename().string()] = ReadBytes(entry.path().string());
  return files;
}

// A real database of the system with rows in both beam tables, closed (its
// write-ahead log folded in and removed).
void MakeRealDatabase(int rows) {
  InitializeDatabase();
  for (int k = 1; k <= rows; ++k) {
    ASSERT_TRUE(BeamDataContainer::Insert(MakeProfile(k, k), "near", true, nullptr));
    ASSERT_TRUE(BeamDataContainer::Insert(MakeProfile(k, -k), "far", true, nullptr));
  }
  BeamDataContainer::Close();
  ASSERT_FALSE(std::filesystem::exists(PathOf() + "-wal"));
}

int CountContaining(const LogCapture &log, const std::string &text) {
  int n = 0;
  for (const auto &m : log.Messages())
    if (m.find(text) != std::string::npos) ++n;
  return n;
}

// Opens the file as the application does and checks the refusal: not open,
// the fault, the operator's message once, one log line for any number of
// attempts, no stored row, and the folder's files untouched. The failed
// inserts log one line when they begin a new episode of failures, none when
// they go on one (no insert succeeded since the last refusal).
void ExpectRefused(DatabaseFault fault, bool new_insert_episode = true) {
  const auto before = FolderContents();
  LogCapture log;
  BeamDataContainer::Initialize(BeamDataContainer::kDatabaseFileName);
  EXPECT_FALSE(BeamDataContainer::IsOpen());
  EXPECT_EQ(BeamDataContainer::OpenFault(), fault);
  const std::string message = "The database file " + PathOf() +
                              " cannot be used: " + zandel_sdk::DatabaseFaultText(fault) +
                              ". Nothing is recorded; the file is left as it is.";
  EXPECT_EQ(BeamDataContainer::OpenFailureMessage().toStdString(), message);
  // Later opens (the profilers' tables, a second look) fail the same way
  // without saying it again.
  EXPECT_FALSE(BeamDataContainer::Open());
  EXPECT_FALSE(BeamDataContainer::CreateDataTable("near"));
  EXPECT_EQ(CountContaining(log, "BeamDataContainer::Open error:"), 1);
  EXPECT_EQ(BeamDataContainer::TakeOpenFailureMessage().toStdString(), message);
  EXPECT_EQ(BeamDataContainer::TakeOpenFailureMessage().toStdString(), "");

  QSqlError error;
  for (int k = 0; k < 50; ++k)
    EXPECT_FALSE(BeamDataContainer::Insert(MakeProfile(1000000 + k, 1), "near", true, &error));
  EXPECT_EQ(error.databaseText().toStdString(), BeamDataContainer::kNotOpenError);
  // 50 failed inserts within a second: one line.
  EXPECT_EQ(CountContaining(log, "BeamDataContainer Insert error"), new_insert_episode ? 1 : 0);
  EXPECT_EQ(FolderContents(), before);
  BeamDataContainer::Close();
  EXPECT_EQ(FolderContents(), before);
}

}  // namespace

TEST(DatabaseFaults, AFileThatIsNoDatabaseOrIsCutInHalfIsRefusedAndLeftAsItIs) {
  // Some other file under the name: 64 KB of seeded noise.
  std::filesystem::create_directories(Folder());
  {
    std::mt19937 random(13);
    std::string noise(64 * 1024, '\0');
    for (char &c : noise) c = static_cast<char>(random() & 0xff);
    std::ofstream(PathOf(), std::ios::binary) << noise;
  }
  {
    SCOPED_TRACE("64 KB of noise");
    ExpectRefused(DatabaseFault::kNotADatabase);
  }

  // A real database of the system cut in half.
  std::filesystem::remove(PathOf());
  MakeRealDatabase(4000);
  const auto size = std::filesystem::file_size(PathOf());
  ASSERT_GT(size, 200u * 1024u);
  std::filesystem::resize_file(PathOf(), size / 2);
  {
    SCOPED_TRACE("cut in half");
    ExpectRefused(DatabaseFault::kCorrupt);
  }

  // The file made whole again opens as before: the refusal changed nothing.
  std::filesystem::remove(PathOf());
  MakeRealDatabase(10);
  InitializeDatabase();
  EXPECT_TRUE(BeamDataContainer::IsOpen());
  EXPECT_EQ(BeamDataContainer::OpenFault(), DatabaseFault::kNone);
  EXPECT_EQ(BeamDataContainer::OpenFailureMessage().toStdString(), "");
  RawDatabase raw(PathOf());
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM near"), 10);
}

TEST(DatabaseFaults, AReadOnlyDataFolderIsRefusedWithADatabaseAndOnAFirstStart) {
  std::string why;
  if (!EnterPrivateMountNamespace(&why)) GTEST_SKIP() << "no mount namespace of its own: " << why;
  const std::string folder = Folder();

  MakeRealDatabase(100);
  ASSERT_TRUE(BindReadOnly(folder, &why)) << why;
  {
    SCOPED_TRACE("read-only folder with a database");
    ExpectRefused(DatabaseFault::kReadOnly);
  }
  ASSERT_TRUE(Unmount(folder, &why)) << why;
  {
    RawDatabase raw(PathOf());
    EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM far"), 100);
    EXPECT_EQ(raw.Texts("PRAGMA integrity_check").at(0), "ok");
  }

  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(BindReadOnly(folder, &why)) << why;
  {
    SCOPED_TRACE("read-only folder on a first start");
    ExpectRefused(DatabaseFault::kReadOnly, false);
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  ASSERT_TRUE(Unmount(folder, &why)) << why;
}

TEST(DatabaseFaults, InsertsIntoATableWithOtherColumnsAreToldOncePerEpisodeAndLoggedOnceASecond) {
  // A file whose "near" table has other columns, as another tool might leave
  // it; the far table is fine and stores meanwhile.
  std::filesystem::create_directories(Folder());
  {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(PathOf().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(
                  db, "CREATE TABLE near (time INTEGER PRIMARY KEY, x REAL); INSERT INTO near VALUES (1, 1)",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  SimulatedClock clock;
  BeamDataContainer::SetClock(&clock);
  InitializeDatabase();
  ASSERT_TRUE(BeamDataContainer::IsOpen());
  HistoryStorage storage;
  LogCapture log;
  int messages = 0;
  // 12 s of both cameras at 24 Hz; the near profiler's failures handled.
  for (int frame = 0; frame < 12 * 24; ++frame) {
    clock.AdvanceMs(1000.0 / 24);
    QSqlError error;
    ASSERT_FALSE(BeamDataContainer::Insert(MakeProfile(1000 + frame, 1), "near", true, &error));
    ASSERT_TRUE(BeamDataContainer::Insert(MakeProfile(1000 + frame, 1), "far", true, nullptr));
    if (!storage.HandleDatabaseInsertFailure(error, true).message.isEmpty()) ++messages;
  }
  EXPECT_EQ(messages, 1);
  // A line at once, then one a second with its count, naming the cause.
  const int lines = CountContaining(log, "BeamDataContainer Insert error");
  EXPECT_GE(lines, 11);
  EXPECT_LE(lines, 13);
  EXPECT_TRUE(log.Contains("no column named")) << "the cause is named";
  EXPECT_TRUE(log.Contains("failed inserts since the last report)"));
  BeamDataContainer::SetClock(nullptr);
}
