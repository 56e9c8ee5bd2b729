#include "streaming_periods.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

#include "beam_data_container.h"
#include "sql_prepare.h"

bool StreamingPeriods::Open(int64_t start_ms) {
  DatabaseQueryGuard guard;
  QSqlQuery *q = guard.query();
  if (!PrepareOrLog(*q,
                    QStringLiteral("INSERT INTO streaming_time (start_time, end_time, near_count, far_count) "
                                   "VALUES (:start_time, 0, 0, 0)"),
                    "StreamingPeriods::Open error:"))
    return false;
  q->bindValue(QStringLiteral(":start_time"), static_cast<qlonglong>(start_ms));
  if (!q->exec()) {
    qCritical().noquote() << "StreamingPeriods::Open error:" << q->lastError().text();
    return false;
  }
  return true;
}

bool StreamingPeriods::CloseNewestOpen(int64_t end_ms) {
  DatabaseQueryGuard guard;
  QSqlQuery *q = guard.query();
  if (!q->exec(
          QStringLiteral("SELECT id, start_time, end_time FROM streaming_time ORDER BY id DESC LIMIT 1")) ||
      !q->next()) {
    return false;
  }
  const qlonglong id = q->value(0).toLongLong();
  const qlonglong start = q->value(1).toLongLong();
  const qlonglong end = q->value(2).toLongLong();
  if (end != 0) return false;
  // A clock set back since the start would give a period that ends before it
  // begins, which no removal could ever match: it ends at its start then.
  const qlonglong close_at = std::max<qlonglong>(end_ms, start);
  if (!PrepareOrLog(
          *q,
          QStringLiteral(
              "UPDATE streaming_time SET end_time = :end_time, "
              "near_count = (SELECT COUNT(*) FROM near WHERE near.time BETWEEN :start_a AND :end_a), "
              "far_count = (SELECT COUNT(*) FROM far WHERE far.time BETWEEN :start_b AND :end_b) "
              "WHERE id = :id"),
          "StreamingPeriods::CloseNewestOpen error:"))
    return false;
  q->bindValue(QStringLiteral(":end_time"), close_at);
  q->bindValue(QStringLiteral(":start_a"), start);
  q->bindValue(QStringLiteral(":end_a"), close_at);
  q->bindValue(QStringLiteral(":start_b"), start);
  q->bindValue(QStringLiteral(":end_b"), close_at);
  q->bindValue(QStringLiteral(":id"), id);
  if (!q->exec()) {
    qCritical().noquote() << "StreamingPeriods::CloseNewestOpen error:" << q->lastError().text();
    return false;
  }
  return true;
}

bool StreamingPeriods::NewestIsOpen() {
  DatabaseQueryGuard guard;
  QSqlQuery *q = guard.query();
  return q->exec(QStringLiteral("SELECT end_time FROM streaming_time ORDER BY id DESC LIMIT 1")) &&
         q->next() && q->value(0).toLongLong() == 0;
}
