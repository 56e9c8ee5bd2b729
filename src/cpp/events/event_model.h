#pragma once
// The list of event times QML shows: each reported event's time and the event
// table it was stored in, live events appended, a history view's events read
// back from the tables, emptied on the return to live profiling.
//
// Threads: the lists are replaced and listChanged emitted on the GUI thread
// (the model's thread) only. Add runs there; Clear and Initialize may be
// called from the busy-work thread and hand their result over by a queued
// call. Initialize's queries run on the calling thread, inside the caller's
// database lock.
#include <QList>
#include <QObject>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cstdint>

namespace zandel_sdk {

class EventModel : public QObject {
  Q_OBJECT
  // Event times in ms since the epoch (QML: an array of numbers).
  Q_PROPERTY(QVariantList list READ GetList NOTIFY listChanged)
  Q_PROPERTY(QStringList fieldList READ GetFieldList NOTIFY listChanged)

 public:
  explicit EventModel(QObject *parent = nullptr);

  QVariantList GetList() const;
  QList<qint64> GetTimes() const { return times_; }
  QStringList GetFieldList() const { return tables_; }

  // Appends one event. GUI thread.
  void Add(qint64 time_ms, const QString &table);
  // Empties both lists (one listChanged) unless they are empty. Any thread.
  void Clear();
  // Rebuilds both lists from `tables`, in the given order, over the times in
  // [start_ms, end_ms] (both inclusive), sorted by time. A table that does not
  // exist or has an invalid name gives no rows. The caller holds the database
  // lock for `query` (DatabaseQueryGuard). Any thread.
  void Initialize(QSqlQuery *query, const QStringList &tables, qint64 start_ms, qint64 end_ms);

  // Inserts one event time into `table` with `query` (the caller holds the
  // database lock). False when the name is invalid or the insert failed.
  static bool StoreEvent(QSqlQuery *query, const QString &table, qint64 time_ms);

 signals:
  void listChanged();

 private:
  void __Replace(QList<qint64> times, QStringList tables);
  void __ClearNow();

  QList<qint64> times_;
  QStringList tables_;
};

}  // namespace zandel_sdk
