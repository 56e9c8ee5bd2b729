#pragma once
// The recorded days the history window tests show: written into the
// application's open database through the real container.
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cstdint>
#include <utility>

#include "recorded_database.h"

namespace qml_test {

inline int64_t Local(int year, int month, int day, int hour, int minute) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute)).toMSecsSinceEpoch();
}

// The recording: 3 November 2025 one period; 5 December two periods and a
// run inside the first; 20 December a run only.
struct Recording {
  int64_t p0_start = Local(2025, 11, 3, 10, 0), p0_end = Local(2025, 11, 3, 10, 10);
  int64_t p1_start = Local(2025, 12, 5, 9, 0), p1_end = Local(2025, 12, 5, 9, 20);
  int64_t p2_start = Local(2025, 12, 5, 14, 0), p2_end = Local(2025, 12, 5, 14, 30);
  int64_t r0_start = Local(2025, 12, 5, 9, 5), r0_end = Local(2025, 12, 5, 9, 10);
  int64_t r1_start = Local(2025, 12, 20, 12, 0), r1_end = Local(2025, 12, 20, 12, 5);

  void Write() const {
    for (auto [s, e] : {std::pair{p0_start, p0_end}, {p1_start, p1_end}, {p2_start, p2_end}}) {
      recorded_db::AddPeriod(s, e);
      recorded_db::AddRows("near", s, e, 60000);
      recorded_db::AddRows("far", s + 30000, e, 60000);
    }
    recorded_db::AddRun(r0_start, r0_end, 1);
    recorded_db::AddRun(r1_start, r1_end, 2);
  }
};

}  // namespace qml_test
