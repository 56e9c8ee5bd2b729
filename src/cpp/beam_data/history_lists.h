#pragma once
// The lists of recorded alignment runs ("align_information") and streaming
// periods ("streaming_time") that the history window shows. Entry i of every
// list of one table belongs to the same row; rows come in ascending id (oldest
// first). Times are local time "yyyyMMddhhmmsszzz"; the other columns are
// their integer values in decimal.
//
// The reads return values, so a reload on the busy-work thread can hand the
// new lists to the GUI thread, which replaces its own and emits the change.
#include <QString>
#include <QStringList>
#include <cstdint>

struct AlignHistoryLists {
  QStringList id;
  QStringList start_time;
  QStringList end_time;
  QStringList near_count;
  QStringList far_count;
  QStringList near_mount_v;
  QStringList near_mount_h;
  QStringList far_mount_v;
  QStringList far_mount_h;
  QStringList near_left_is_negative;
  QStringList near_up_is_negative;
  QStringList far_left_is_negative;
  QStringList far_up_is_negative;
};

struct StreamingHistoryLists {
  QStringList start_time;
  QStringList end_time;
};

// The text of a stored time: local time "yyyyMMddhhmmsszzz".
QString HistoryTimeText(int64_t ms);

// "SELECT * FROM align_information" / "SELECT * FROM streaming_time" under
// the database lock (GetQuery), columns found by name. A failed statement
// gives empty lists and a critical log. Any thread.
AlignHistoryLists ReadAlignHistoryLists();
StreamingHistoryLists ReadStreamingHistoryLists();
