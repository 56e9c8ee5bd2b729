#include "recorded_database.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "backend.h"
#include "backend_bench.h"
#include "beam_data_container.h"

namespace recorded_db {

void Exec(const QString &sql) {
  DatabaseQueryGuard guard;
  EXPECT_TRUE(guard->exec(sql)) << sql.toStdString() << " " << guard->lastError().text().toStdString();
}

void AddPeriod(int64_t start, int64_t end, int near_count, int far_count) {
  Exec(QString(
           "INSERT INTO streaming_time (start_time, end_time, near_count, far_count) VALUES (%1, %2, %3, %4)")
           .arg(start)
           .arg(end)
           .arg(near_count)
           .arg(far_count));
}

void AddRun(int64_t start, int64_t end, int k) {
  Exec(QString("INSERT INTO align_information (start_time, end_time, near_count, far_count, "
               "near_v_final_steps, near_h_final_steps, far_v_final_steps, far_h_final_steps, "
               "near_left_is_negative, near_up_is_negative, far_left_is_negative, far_up_is_negative) "
               "VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12)")
           .arg(start)
           .arg(end)
           .arg(10 + k)
           .arg(20 + k)
           .arg(-300 - k)
           .arg(400 + k)
           .arg(-5 * k)
           .arg(6 + k)
           .arg(k % 2)
           .arg((k + 1) % 2)
           .arg(1)
           .arg(0));
}

void AddRows(const char *table, int64_t from, int64_t to, int64_t step) {
  for (int64_t t = from; t <= to; t += step)
    EXPECT_TRUE(BeamDataContainer::Insert(app_test::MakeProfile(t), table, true, nullptr))
        << table << " " << t;
}

QDateTime Ms(int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms); }

QUrl Url(const std::string &path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

JobResult RunJob(Backend &backend, const std::function<void()> &start) {
  QSignalSpy end(&backend, &Backend::endBusyWork);
  QSignalSpy message(&backend, &Backend::errorMessageInvoked);
  QSignalSpy step(&backend, &Backend::startBusyWork);
  QSignalSpy open(&backend, &Backend::openExternalUrl);
  start();
  JobResult r;
  r.ended = app_test::PumpUntil([&] { return end.count() >= 1 && !backend.IsBusyWorkRunning(); });
  if (!r.ended) return r;
  app_test::Pump(5);
  EXPECT_EQ(end.count(), 1);
  r.succeeded = end.first().at(0).toBool();
  EXPECT_EQ(end.first().at(1).toString(), "Done");
  for (const auto &m : message) {
    r.messages << m.at(0).toString();
    EXPECT_FALSE(m.at(1).toBool());
    EXPECT_FALSE(m.at(2).toBool());
  }
  for (const auto &s : step) r.steps << s.at(0).toString();
  for (const auto &o : open) r.opened << o.at(0).toUrl();
  return r;
}

}  // namespace recorded_db
