/*
 * Turns the event tables into two parallel lists, times and table names, and stores new events as
 * rows. Initialize gathers rows table by table into one vector, sorts it and splits it again, so
 * index i in both lists means the same event. Clear and Initialize change the lists directly on
 * the model's thread and post the change to it from elsewhere.
 */
#include "event_model.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlRecord>
#include <QThread>
#include <utility>

#include "beam_table_schema.h"
#include "event_list.h"

namespace zandel_sdk {
namespace {
// The quoted table name, or empty for a name SQL must not see.
QString QuotedTable(const QString &table) {
  // A table name cannot be a bound parameter and is joined into the SQL text, so it is checked
  // first and then quoted.
  const std::string name = table.toStdString();
  if (!IsValidTableName(name)) return QString();
  return QString::fromStdString(QuoteIdentifier(name));
}
}  // namespace

EventModel::EventModel(QObject *parent) : QObject(parent) {}

QVariantList EventModel::GetList() const {
  QVariantList list;
  list.reserve(times_.size());
  for (qint64 t : times_) list << QVariant::fromValue(t);
  return list;
}

void EventModel::Add(qint64 time_ms, const QString &table) {
  times_ << time_ms;
  tables_ << table;
  emit listChanged();
}

void EventModel::Clear() {
  if (QThread::currentThread() == thread()) {
    __ClearNow();
    return;
  }
  // After a call from another thread the lists still hold their old content until the model's
  // event loop runs this.
  QMetaObject::invokeMethod(
      this, [this] { __ClearNow(); }, Qt::QueuedConnection);
}

void EventModel::__ClearNow() {
  if (times_.isEmpty()) return;
  times_.clear();
  tables_.clear();
  emit listChanged();
}

void EventModel::Initialize(QSqlQuery *query, const QStringList &tables, qint64 start_ms, qint64 end_ms) {
  qDebug() << "Initialize EventModel";
  std::vector<EventListEntry> entries;
  for (const QString &table : tables) {
    const QString quoted = QuotedTable(table);
    if (quoted.isEmpty() || !query) continue;
    // A table that cannot be prepared is skipped and the remaining ones are still read.
    if (!query->prepare(QStringLiteral("SELECT time FROM ") + quoted +
                        QStringLiteral(" WHERE time >= :start AND time <= :end")))
      continue;
    query->bindValue(QStringLiteral(":start"), start_ms);
    query->bindValue(QStringLiteral(":end"), end_ms);
    if (!query->exec()) continue;
    const int column = query->record().indexOf(QStringLiteral("time"));
    if (column < 0) continue;
    const std::string name = table.toStdString();
    while (query->next()) entries.emplace_back(query->value(column).toLongLong(), name);
    query->finish();
  }
  // Rows arrive grouped by table; sorting the pairs keeps each time with its table name.
  SortEventList(&entries);
  QList<qint64> times;
  QStringList names;
  for (const EventListEntry &entry : entries) {
    times << entry.first;
    names << QString::fromStdString(entry.second);
  }
  if (QThread::currentThread() == thread()) {
    __Replace(std::move(times), std::move(names));
    return;
  }
  QMetaObject::invokeMethod(
      this, [this, times, names]() mutable { __Replace(std::move(times), std::move(names)); },
      Qt::QueuedConnection);
}

void EventModel::__Replace(QList<qint64> times, QStringList tables) {
  // Both lists change before the single signal, so a slot sees them at equal length.
  times_ = std::move(times);
  tables_ = std::move(tables);
  emit listChanged();
}

bool EventModel::StoreEvent(QSqlQuery *query, const QString &table, qint64 time_ms) {
  const QString quoted = QuotedTable(table);
  if (quoted.isEmpty() || !query) return false;
  if (!query->prepare(QStringLiteral("INSERT INTO ") + quoted + QStringLiteral(" (time) VALUES(:time)")))
    return false;
  query->bindValue(QStringLiteral(":time"), time_ms);
  return query->exec() && !query->lastError().isValid();
}

}  // namespace zandel_sdk
