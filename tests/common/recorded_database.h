#pragma once
// A recording written into the application's open database through the real
// container (the rows as the profilers store them, the periods and runs as
// their tables hold them), and the outcome of one busy-work job of Backend.
// For the Backend tests on the fast bench (backend_bench.h).
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <string>

class Backend;

namespace recorded_db {

// Runs a statement on the container's shared query; a failure fails the test.
void Exec(const QString &sql);
// One row of "streaming_time" (an end of 0: the period is still open).
void AddPeriod(int64_t start, int64_t end, int near_count = 0, int far_count = 0);
// One row of "align_information"; the final steps and direction flags are
// derived from `k` (near v -300-k, near h 400+k, far v -5k, far h 6+k; near
// left-is-negative k%2, near up-is-negative (k+1)%2, far 1 and 0).
void AddRun(int64_t start, int64_t end, int k = 0);
// Profiles of the table at from, from+step, ... up to `to`, stored as the
// profiler stores them (values 1..27).
void AddRows(const char *table, int64_t from, int64_t to, int64_t step);

QDateTime Ms(int64_t ms);
QUrl Url(const std::string &path);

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
