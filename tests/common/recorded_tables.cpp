/*
 * Builds INSERT statements for the streaming and alignment tables and runs them through Exec,
 * which takes a DatabaseQueryGuard for the length of one statement. Two small converters turn
 * epoch milliseconds and paths into Qt types.
 */
#include "recorded_tables.h"

#include <gtest/gtest.h>

#include "beam_data_container.h"

namespace recorded_db {

void Exec(const QString &sql) {
  // The statement and its error text go through the same guard, so the message belongs to this
  // statement.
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
  // Each arg() fills the lowest marker left, so the chain must keep the column order. With k = 3
  // the row holds counts 13 and 23, steps -303, 403, -15 and 9, and flags 1, 0, 1, 0.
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

QDateTime Ms(int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms); }

QUrl Url(const std::string &path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

}  // namespace recorded_db
