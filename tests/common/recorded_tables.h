#pragma once
// Rows of the system's own tables written into the open database through
// the container's shared query, as the application's tables hold them: the
// streaming periods and alignment runs of a recording. For any test that
// opens the database (BeamDataContainer::Initialize or a Backend).
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <string>

namespace recorded_db {

// Runs a statement on the container's shared query; a failure fails the test.
void Exec(const QString &sql);
// One row of "streaming_time" (an end of 0: the period is still open).
void AddPeriod(int64_t start, int64_t end, int near_count = 0, int far_count = 0);
// One row of "align_information"; the counts, final steps and direction
// flags are derived from `k` (near count 10+k, far count 20+k, near v -300-k,
// near h 400+k, far v -5k, far h 6+k; near left-is-negative k%2, near
// up-is-negative (k+1)%2, far 1 and 0).
void AddRun(int64_t start, int64_t end, int k = 0);

QDateTime Ms(int64_t ms);
QUrl Url(const std::string &path);

}  // namespace recorded_db
