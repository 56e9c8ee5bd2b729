/*
 * Reads the two history tables into parallel text lists. Each public reader passes ReadTable a map
 * from column names to the lists of its result struct, and ReadTable fills them row by row under
 * the database lock. Times pass through HistoryTimeText, other columns through plain decimal
 * conversion.
 */
#include "history_lists.h"

#include <QDateTime>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <utility>
#include <vector>

#include "beam_data_container.h"

namespace {
// One column of a row as list text.
struct ColumnText {
  const char *column;
  bool is_time;
  QStringList *list;
};

// Runs "SELECT * FROM <table>" and appends every row's column texts.
void ReadTable(const char *table, const std::vector<ColumnText> &columns, const char *caller) {
  // Held until return, so the rows are stepped through under the same hold as the statement.
  DatabaseQueryGuard guard;
  QSqlQuery *q = guard.query();
  if (!q->exec(QString("SELECT * FROM ") + table)) {
    qCritical().noquote() << QString("%1 error:").arg(caller) << q->lastError().text();
    return;
  }
  const QSqlRecord record = q->record();
  std::vector<int> positions;
  // Positions are looked up once, in the order of `columns`; a name the table lacks gives -1.
  for (const ColumnText &c : columns) positions.push_back(record.indexOf(c.column));
  while (q->next()) {
    for (size_t i = 0; i < columns.size(); ++i) {
      // A missing column or a NULL reads as 0, so every list still gains one entry per row and
      // indexes stay aligned. A time column then shows the epoch in local time, not an empty text.
      const QVariant value = positions[i] < 0 ? QVariant() : q->value(positions[i]);
      const qlonglong number = value.toLongLong();
      columns[i].list->append(columns[i].is_time ? HistoryTimeText(number) : QString::number(number));
    }
  }
  q->finish();
}
}  // namespace

QString HistoryTimeText(int64_t ms) {
  return QDateTime::fromMSecsSinceEpoch(ms).toString("yyyyMMddhhmmsszzz");
}

AlignHistoryLists ReadAlignHistoryLists() {
  AlignHistoryLists l;
  // The map holds pointers into `l`, which ReadTable fills before it returns.
  ReadTable(BeamDataContainer::kAlignInformationTable,
            {{"id", false, &l.id},
             {"start_time", true, &l.start_time},
             {"end_time", true, &l.end_time},
             {"near_count", false, &l.near_count},
             {"far_count", false, &l.far_count},
             {"near_v_final_steps", false, &l.near_mount_v},
             {"near_h_final_steps", false, &l.near_mount_h},
             {"far_v_final_steps", false, &l.far_mount_v},
             {"far_h_final_steps", false, &l.far_mount_h},
             {"near_left_is_negative", false, &l.near_left_is_negative},
             {"near_up_is_negative", false, &l.near_up_is_negative},
             {"far_left_is_negative", false, &l.far_left_is_negative},
             {"far_up_is_negative", false, &l.far_up_is_negative}},
            "ReadAlignHistoryLists");
  return l;
}

StreamingHistoryLists ReadStreamingHistoryLists() {
  StreamingHistoryLists l;
  ReadTable(BeamDataContainer::kStreamingTimeTable,
            {{"start_time", true, &l.start_time}, {"end_time", true, &l.end_time}},
            "ReadStreamingHistoryLists");
  return l;
}
