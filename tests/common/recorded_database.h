#pragma once
// A recording written into the application's open database through the real
// container (the rows as the profilers store them; the periods and runs of
// recorded_tables.h), and the outcome of one busy-work job of Backend. For
// the Backend tests on the fast bench (backend_bench.h).
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <string>

#include "recorded_tables.h"

class Backend;

namespace recorded_db {

// Profiles of the table at from, from+step, ... up to `to`, stored as the
// profiler stores them (values 1..27).
void AddRows(const char *table, int64_t from, int64_t to, int64_t step);

// The outcome of one job: its end flag, its messages, steps and folder
// signals. RunJob calls `start` and pumps until the job has ended and its
// thread finished; every message carries both ask flags false.
struct JobResult {
  bool ended = false;
  bool succeeded = false;
  QStringList messages;
  QStringList steps;
  QList<QUrl> opened;
};
JobResult RunJob(Backend &backend, const std::function<void()> &start);

}  // namespace recorded_db
