#include "beam_data_run_recorder.h"

#include <QDebug>
#include <QSqlError>
#include <QVariant>
#include <mutex>
#include <utility>
#include <vector>

#include "beam_data_container.h"

namespace {

const QString kTable = QString::fromLatin1(BeamDataContainer::kAlignInformationTable);

bool Exec(QSqlQuery *q, const char *what) {
  if (q->exec()) return true;
  qCritical().noquote()
      << QString("BeamDataRunRecorder::%1 error: %2").arg(QLatin1String(what), q->lastError().text());
  return false;
}

bool Count(QSqlQuery *q, const char *table, int64_t from_ms, int64_t to_ms, int64_t *out) {
  q->prepare(
      QString("SELECT COUNT(*) FROM \"%1\" WHERE time >= :from AND time <= :to").arg(QLatin1String(table)));
  q->bindValue(":from", QVariant::fromValue<qlonglong>(from_ms));
  q->bindValue(":to", QVariant::fromValue<qlonglong>(to_ms));
  if (!Exec(q, "CountProfiles") || !q->next()) return false;
  *out = q->value(0).toLongLong();
  return true;
}

}  // namespace

std::optional<int64_t> BeamDataRunRecorder::InsertRun(const AlignRunStartRow &row) {
  DatabaseQueryGuard guard;
  QSqlQuery *q = guard.query();
  q->prepare(
      QString("INSERT INTO \"%1\" (start_time, end_time, near_count, far_count, near_v_final_steps, "
              "near_h_final_steps, far_v_final_steps, far_h_final_steps, near_left_is_negative, "
              "near_up_is_negative, far_left_is_negative, far_up_is_negative) VALUES (:start, :end, 0, 0, "
              "0, 0, 0, 0, :nl, :nu, :fl, :fu)")
          .arg(kTable));
  q->bindValue(":start", QVariant::fromValue<qlonglong>(row.start_time_ms));
  q->bindValue(":end", QVariant::fromValue<qlonglong>(row.start_time_ms));
  q->bindValue(":nl", row.near_left_is_negative ? 1 : 0);
  q->bindValue(":nu", row.near_up_is_negative ? 1 : 0);
  q->bindValue(":fl", row.far_left_is_negative ? 1 : 0);
  q->bindValue(":fu", row.far_up_is_negative ? 1 : 0);
  if (!Exec(q, "InsertRun")) return std::nullopt;
  const QVariant id = q->lastInsertId();
  if (!id.isValid()) return std::nullopt;
  return id.toLongLong();
}

AlignRunCounts BeamDataRunRecorder::CountProfiles(int64_t from_ms, int64_t to_ms) {
  DatabaseQueryGuard guard;
  AlignRunCounts c;
  c.ok = Count(guard.query(), BeamDataContainer::kNearTable, from_ms, to_ms, &c.near_count) &&
         Count(guard.query(), BeamDataContainer::kFarTable, from_ms, to_ms, &c.far_count);
  return c;
}

bool BeamDataRunRecorder::CompleteRun(int64_t run_id, int64_t end_ms, const AlignRunCounts &counts,
                                      const AlignRunFinalSteps &steps) {
  const std::vector<std::pair<const char *, qlonglong>> columns = {{"end_time", end_ms},
                                                                   {"near_count", counts.near_count},
                                                                   {"far_count", counts.far_count},
                                                                   {"near_v_final_steps", steps.near_v},
                                                                   {"near_h_final_steps", steps.near_h},
                                                                   {"far_v_final_steps", steps.far_v},
                                                                   {"far_h_final_steps", steps.far_h}};
  DatabaseQueryGuard guard;
  QSqlQuery *q = guard.query();
  bool ok = true;
  for (const auto &col : columns) {
    q->prepare(QString("UPDATE \"%1\" SET %2 = :value WHERE id = :id").arg(kTable, QLatin1String(col.first)));
    q->bindValue(":value", col.second);
    q->bindValue(":id", QVariant::fromValue<qlonglong>(run_id));
    ok = Exec(q, "CompleteRun") && ok;
  }
  return ok;
}

bool BeamDataRunRecorder::DeleteRun(int64_t run_id) {
  DatabaseQueryGuard guard;
  QSqlQuery *q = guard.query();
  q->prepare(QString("DELETE FROM \"%1\" WHERE id = :id").arg(kTable));
  q->bindValue(":id", QVariant::fromValue<qlonglong>(run_id));
  return Exec(q, "DeleteRun");
}
