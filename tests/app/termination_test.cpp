// A termination signal to the running application, streaming on the
// simulated bench: it ends as the window's close does, so the streaming
// period in the file ends at its last stored row and carries its counts.
// The period is read with SQLite's own interface after the process ended.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app_test_support.h"
#include "backend_bench.h"

using namespace std::chrono_literals;

namespace {
constexpr auto kTimeout = 60s;

// Text of the child's log files.
std::string ChildLogText() {
  std::string text;
  const std::filesystem::path folder = app_test::AppDataDir() + "/logs";
  if (!std::filesystem::exists(folder)) return text;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    text += app_test::ReadFile(entry.path().string());
  return text;
}

int64_t Rows(const char *table) {
  app_test::RawDatabase db;
  return db.Integer(std::string("SELECT COUNT(*) FROM ") + table);
}
}  // namespace

TEST(TerminationTest, ASignalDuringStreamingClosesThePeriodAtItsLastRowWithItsCounts) {
  struct Case {
    const char *name;
    int signal_number;
  };
  // SIGHUP takes the same road as these two.
  const Case cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int64_t periods_before = 0;
    if (app_test::Exists(app_test::DatabasePath())) {
      app_test::RawDatabase db;
      periods_before = db.Integer("SELECT COUNT(*) FROM streaming_time");
    }
    app_test::ChildProcess app(ORVANTA_STREAMING_HOST_EXE, {});
    ASSERT_TRUE(app.Started());
    // Both cameras store rows in an open period (written, not yet closed).
    const int64_t near_before = app_test::Exists(app_test::DatabasePath()) ? Rows("near") : 0;
    const int64_t far_before = app_test::Exists(app_test::DatabasePath()) ? Rows("far") : 0;
    ASSERT_TRUE(app_test::WaitUntil(
        [&] {
          if (!app_test::Exists(app_test::DatabasePath())) return false;
          return Rows("near") >= near_before + 10 && Rows("far") >= far_before + 10;
        },
        kTimeout))
        << app.Stderr();
    {
      app_test::RawDatabase db;
      EXPECT_EQ(db.Integer("SELECT end_time FROM streaming_time ORDER BY id DESC LIMIT 1"), 0);
    }
    app.Signal(c.signal_number);
    ASSERT_TRUE(app.Wait(kTimeout));
    EXPECT_TRUE(app.Exited()) << "ended by the signal itself";
    EXPECT_EQ(app.ExitCode(), 0);

    app_test::RawDatabase db;
    ASSERT_EQ(db.Integer("SELECT COUNT(*) FROM streaming_time"), periods_before + 1);
    const auto period = db.IntegerRows(
        "SELECT start_time, end_time, near_count, far_count FROM streaming_time ORDER BY id DESC LIMIT 1");
    ASSERT_EQ(period.size(), 1u);
    const int64_t start = period[0][0], end = period[0][1];
    const int64_t last_near = db.Integer("SELECT MAX(time) FROM near");
    const int64_t last_far = db.Integer("SELECT MAX(time) FROM far");
    // Closed after the last row of either camera, and not long after it: the
    // stop closes the period when the last frames are stored.
    EXPECT_GE(end, std::max(last_near, last_far));
    EXPECT_LT(end - std::max(last_near, last_far), 5000);
    // The counts are those of the rows inside the period, counted independently.
    const std::string range = " WHERE time BETWEEN " + std::to_string(start) + " AND " + std::to_string(end);
    const int64_t near_in = db.Integer("SELECT COUNT(*) FROM near" + range);
    const int64_t far_in = db.Integer("SELECT COUNT(*) FROM far" + range);
    EXPECT_GE(near_in, 10);
    EXPECT_GE(far_in, 10);
    EXPECT_EQ(period[0][2], near_in);
    EXPECT_EQ(period[0][3], far_in);
    // No row of the run lies outside a period.
    EXPECT_EQ(db.Integer("SELECT COUNT(*) FROM near WHERE NOT EXISTS (SELECT 1 FROM streaming_time s WHERE "
                         "near.time BETWEEN s.start_time AND s.end_time)"),
              0);
    EXPECT_NE(ChildLogText().find("TerminationSignals: signal " + std::to_string(c.signal_number)),
              std::string::npos);
  }
}
