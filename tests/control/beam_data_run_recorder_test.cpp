// The run rows in a real SQLite file: an alignment run on the simulated bench
// with the database recorder, read back through SQLite's own interface.
#include "beam_data_run_recorder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>

#include "alignment_fixture.h"
#include "beam_data_container.h"

namespace control_test {
namespace {

// ReadRuns fills these fields by position, so their order must match the column order of its
// SELECT: near_v and near_h come before far_v and far_h, and the four sign columns come last.
struct RawRow {
  int64_t id, start, end, near_count, far_count, near_v, near_h, far_v, far_h, nl, nu, fl, fu;
};

// Reads through a connection of its own, so a test sees only what has been committed to the file.
// A file that cannot be opened gives an empty list, which the callers' row-count assertions catch.
std::vector<RawRow> ReadRuns(const std::string &path) {
  sqlite3 *db = nullptr;
  std::vector<RawRow> rows;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return rows;
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT id, start_time, end_time, near_count, far_count, near_v_final_steps, "
                     "near_h_final_steps, far_v_final_steps, far_h_final_steps, near_left_is_negative, "
                     "near_up_is_negative, far_left_is_negative, far_up_is_negative FROM align_information "
                     "ORDER BY id",
                     -1, &st, nullptr);
  // A failed prepare leaves st null: the loop is skipped and the list stays empty.
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    RawRow r;
    int64_t *f = &r.id;
    for (int c = 0; c < 13; ++c) f[c] = sqlite3_column_int64(st, c);
    rows.push_back(r);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

class DatabaseRecorder : public AlignmentFixture {
 protected:
  void SetUp() override {
    QCoreApplication::setOrganizationName("Zandel. Inc");
    QCoreApplication::setApplicationName("Orvanta System");
    BeamDataContainer::Initialize(BeamDataContainer::kDatabaseFileName);
    ASSERT_TRUE(BeamDataContainer::CreateDataTable("near"));
    ASSERT_TRUE(BeamDataContainer::CreateDataTable("far"));
    path_ = BeamDataContainer::GetDatabasePath().toStdString();
    {
      DatabaseQueryGuard g;  // a fresh start also when several tests share a process
      for (const char *t : {"align_information", "near", "far"})
        g->exec(QString("DELETE FROM \"%1\"").arg(t));
    }
    AlignmentFixture::SetUp();
    // Assigned after the base SetUp, so the loop the tests run is the one that writes through
    // recorder_.
    AlignmentLoop::Devices d{&world.near_field, &world.far_field, &world.mount, &recorder_, &world};
    loop = std::make_unique<AlignmentLoop>(settings, d);
  }
  // Only the time matters to these tests, as a run counts profiles by it. A failed assertion here
  // leaves Store alone; the test body carries on.
  void Store(const char *table, int64_t time) {
    auto image = std::make_shared<zandel_sdk::MetaImage>();
    image->time = time;
    QSqlError error;
    ASSERT_TRUE(BeamDataContainer::Insert(image, table, true, &error)) << error.text().toStdString();
  }

  BeamDataRunRecorder recorder_;
  std::string path_;
};

TEST_F(DatabaseRecorder, RunWithStoredProfilesKeepsItsCompletedRow) {
  world.mount.SetAxisMapping(MOUNT_AXIS_NX, {1, 1, true});
  world.mount.SetAxisMapping(MOUNT_AXIS_NY, {1, 2, true});
  world.mount.SetAxisMapping(MOUNT_AXIS_FX, {2, 1, false});
  world.mount.SetAxisMapping(MOUNT_AXIS_FY, {2, 2, false});
  settings.SetAutoAlignPolicy(NO_MOVE);  // time passes only when the test says so
  const int64_t start = world.WallMs();
  Store("near", start - 1);  // before the run: not counted
  ASSERT_TRUE(StartRun());
  auto rows = ReadRuns(path_);
  // The row exists from the start of the run, with its end equal to its start until the stop
  // completes it.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].start, start);
  EXPECT_EQ(rows[0].end, start);
  EXPECT_EQ(rows[0].nl, 1);  // nx sign
  EXPECT_EQ(rows[0].nu, 0);  // not ny sign
  EXPECT_EQ(rows[0].fl, 0);  // fx sign
  EXPECT_EQ(rows[0].fu, 1);  // not fy sign

  // The run spans start to start + 500, so near counts 2 (the one at start - 1 is left out) and
  // far counts 1, lying exactly on the end.
  Store("near", start);  // limits included
  Store("near", start + 400);
  Store("far", start + 500);
  world.Advance(500);
  // Four different values, so a swapped column shows: the Y axes land in the vertical columns and
  // the X axes in the horizontal ones.
  world.mount.SetCumulativeSteps(MOUNT_AXIS_NX, 5);
  world.mount.SetCumulativeSteps(MOUNT_AXIS_NY, -6);
  world.mount.SetCumulativeSteps(MOUNT_AXIS_FX, 7);
  world.mount.SetCumulativeSteps(MOUNT_AXIS_FY, -8);
  StopRun();
  rows = ReadRuns(path_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].end, start + 500);
  EXPECT_EQ(rows[0].near_count, 2);
  EXPECT_EQ(rows[0].far_count, 1);
  EXPECT_EQ(rows[0].near_v, -6);
  EXPECT_EQ(rows[0].near_h, 5);
  EXPECT_EQ(rows[0].far_v, -8);
  EXPECT_EQ(rows[0].far_h, 7);
}

TEST_F(DatabaseRecorder, RunThatStoredNothingIsDeletedAndOthersStay) {
  settings.SetAutoAlignPolicy(NO_MOVE);
  ASSERT_TRUE(StartRun());
  Store("far", world.WallMs());
  StopRun();
  // Both limits count and the simulated clock stands still, so without this step the second run
  // would start at the far profile's own millisecond and count it too.
  world.Advance(1000);
  ASSERT_TRUE(StartRun());
  world.Advance(1000);
  StopRun();
  const auto rows = ReadRuns(path_);
  ASSERT_EQ(rows.size(), 1u);
  // The count of 1 identifies the surviving row as the first run's.
  EXPECT_EQ(rows[0].far_count, 1);
}

TEST_F(DatabaseRecorder, CountsFailWhenATableIsMissing) {
  BeamDataContainer::DropTable("far");
  // Captures from after the drop, so the critical message comes from CountProfiles. The near table
  // still exists: one missing table is enough to clear ok.
  LogCapture log;
  const AlignRunCounts c = recorder_.CountProfiles(0, 1);
  EXPECT_FALSE(c.ok);
  EXPECT_FALSE(log.Messages(QtCriticalMsg).isEmpty());
}

}  // namespace
}  // namespace control_test
