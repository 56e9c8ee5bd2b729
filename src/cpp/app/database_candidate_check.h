#pragma once
// The test a file must pass before it may replace the database file: it is
// opened read-only and immutable (SQLite writes nothing, leaves no side file
// and ignores any log beside it), SQLite's quick_check passes, there is no
// trigger, and "near", "far", "streaming_time" and "align_information" are
// tables holding exactly the system's column names (order and types are not
// looked at). The file is never changed. Any thread; uses a Qt SQL connection
// of its own, closed and removed before it returns.
#include <QString>

namespace database_candidate {

// Empty when the file passes; otherwise why it does not (for the log).
QString Refusal(const QString &path);

}  // namespace database_candidate
