#include "history_storage.h"

#include <QDebug>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "beam_data_container.h"
#include "beam_data_model.h"
#include "event_folders.h"
#include "history_rules.h"
#include "sql_prepare.h"

namespace {
using Clock = std::chrono::steady_clock;

constexpr const char *kEventTables[2] = {BeamDataContainer::kNearEventTable,
                                         BeamDataContainer::kFarEventTable};

QDateTime FromMs(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms); }

// One value of a one-row statement with bound values; nothing without a row
// or on failure. Takes the database lock for the statement.
std::optional<qlonglong> ReadNumber(const QString &statement,
                                    const std::vector<std::pair<const char *, QVariant>> &values = {}) {
  DatabaseQueryGuard guard;
  QSqlQuery *q = guard.query();
  if (!q->prepare(statement)) return std::nullopt;
  for (const auto &v : values) q->bindValue(v.first, v.second);
  std::optional<qlonglong> result;
  if (q->exec() && q->next() && !q->value(0).isNull()) result = q->value(0).toLongLong();
  q->finish();
  return result;
}

// The time of the row `offset` rows after the first row of `table` at or
// after `from` (and not after `to`): the first time of the next chunk.
// Caller holds the database lock.
std::optional<qlonglong> TimeAtOffset(const char *table, qint64 from, qint64 to, int offset) {
  return ReadNumber(QString("SELECT time FROM \"%1\" WHERE time >= :from AND time <= :to ORDER BY time "
                            "LIMIT 1 OFFSET :offset")
                        .arg(table),
                    {{":from", from}, {":to", to}, {":offset", offset}});
}

// Times the hold of the database lock for one chunk of work.
class TimedHold {
 public:
  explicit TimedHold(HistoryRemoval *report)
      : report_(report), lock_(*BeamDataContainer::GetDatabaseLock()), start_(Clock::now()) {}
  ~TimedHold() {
    const auto held = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_);
    if (report_) {
      ++report_->lock_holds;
      report_->longest_lock_hold = std::max(report_->longest_lock_hold, held);
    }
  }
  TimedHold(const TimedHold &) = delete;
  TimedHold &operator=(const TimedHold &) = delete;

 private:
  HistoryRemoval *report_;
  std::lock_guard<std::recursive_mutex> lock_;
  Clock::time_point start_;
};

// Merges the counts and the range of one removal into another.
void Merge(const HistoryRemoval &from, HistoryRemoval *into) {
  if (!into->done) {
    into->start_ms = from.start_ms;
    into->end_ms = from.end_ms;
  } else {
    into->start_ms = std::min(into->start_ms, from.start_ms);
    into->end_ms = std::max(into->end_ms, from.end_ms);
  }
  into->done = true;
  into->near_rows += from.near_rows;
  into->far_rows += from.far_rows;
  into->near_events += from.near_events;
  into->far_events += from.far_events;
  into->streaming_periods += from.streaming_periods;
  into->align_runs += from.align_runs;
  into->event_folders += from.event_folders;
  into->lock_holds += from.lock_holds;
  into->longest_lock_hold = std::max(into->longest_lock_hold, from.longest_lock_hold);
  if (into->failure.isEmpty()) into->failure = from.failure;
}
}  // namespace

bool HistoryRemoval::AffectsView(const QDateTime &view_start, const QDateTime &view_end) const {
  if (!done || !view_start.isValid() || !view_end.isValid()) return false;
  return zandel_sdk::RangesShareTime(start_ms, end_ms, view_start.toMSecsSinceEpoch(),
                                     view_end.toMSecsSinceEpoch());
}

void HistoryStorage::SetChunkRows(int rows) { chunk_rows_ = std::max(1, rows); }

void HistoryStorage::SetEventRoots(const QString &near_root, const QString &far_root) {
  near_root_ = near_root;
  far_root_ = far_root;
}

void HistoryStorage::SetBetweenChunksHook(std::function<void()> hook) { between_chunks_ = std::move(hook); }

void HistoryStorage::SetChunkPause(std::chrono::microseconds pause) {
  chunk_pause_us_ = std::max<int64_t>(0, pause.count());
}

void HistoryStorage::__BetweenChunks() {
  const int64_t pause = chunk_pause_us_.load();
  if (pause > 0) std::this_thread::sleep_for(std::chrono::microseconds(pause));
  if (between_chunks_) between_chunks_();
}

QString HistoryStorage::__EventRoot(int field) const {
  const QString &set = field == 0 ? near_root_ : far_root_;
  return set.isEmpty() ? EventFolders::FieldRoot(field) : set;
}

// ---------------------------------------------------------------- sizes

double HistoryStorage::GetDatabaseCurrentBytes() const {
  const std::optional<qlonglong> pages = ReadNumber("PRAGMA page_count");
  if (!pages) return 0;
  const int64_t folder_bytes = EventFolders::TotalFileBytes(EventFolders::EventsFolder());
  qDebug() << "size" << folder_bytes;
  return static_cast<double>(*pages) * static_cast<double>(BeamDataContainer::kPageSize) +
         static_cast<double>(folder_bytes);
}

double HistoryStorage::GetDatabaseFilledSizeRatio() const {
  const std::optional<qlonglong> limit = ReadNumber("PRAGMA max_page_count");
  const std::optional<qlonglong> pages = ReadNumber("PRAGMA page_count");
  if (!limit || !pages || *limit <= 0) return 0;
  return static_cast<double>(*pages) / static_cast<double>(*limit);
}

double HistoryStorage::GetDatabaseMaximumSizeBytes() const {
  const std::optional<qlonglong> limit = ReadNumber("PRAGMA max_page_count");
  if (!limit) return 0;
  return static_cast<double>(*limit) * static_cast<double>(BeamDataContainer::kPageSize);
}

bool HistoryStorage::SetDatabaseMaximumSizeBytes(double bytes) {
  if (!BeamDataContainer::SetMaximumSizeBytes(bytes)) return false;
  full_reported_ = false;
  return true;
}

bool HistoryStorage::IsDatabaseFull() {
  uint64_t pages = 0, free_pages = 0, limit = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(*BeamDataContainer::GetDatabaseLock());
    if (!BeamDataContainer::IsOpen()) return false;
    pages = static_cast<uint64_t>(ReadNumber("PRAGMA page_count").value_or(0));
    free_pages = static_cast<uint64_t>(ReadNumber("PRAGMA freelist_count").value_or(0));
    limit = static_cast<uint64_t>(ReadNumber("PRAGMA max_page_count").value_or(0));
  }
  return zandel_sdk::IsStorageFull(pages, free_pages, limit, BeamDataContainer::DiskAvailableBytes(),
                                   BeamDataContainer::DiskReserveBytes());
}

// ---------------------------------------------------------------- recorded times

namespace {
// The first (or last) time of either beam table; `newest` picks the later.
QDateTime RecordedTime(bool newest) {
  if (!BeamDataContainer::IsInitialized()) return QDateTime();
  const QString order = newest ? " ORDER BY time DESC LIMIT 1" : " ORDER BY time LIMIT 1";
  std::optional<qlonglong> found;
  for (const char *table : {BeamDataContainer::kNearTable, BeamDataContainer::kFarTable}) {
    const std::optional<qlonglong> t = ReadNumber(QString("SELECT time FROM ") + table + order);
    if (!t) continue;
    if (!found || (newest ? *t > *found : *t < *found)) found = t;
  }
  return found ? FromMs(*found) : QDateTime();
}
}  // namespace

QDateTime HistoryStorage::GetFirstRecordedTime() const { return RecordedTime(false); }

QDateTime HistoryStorage::GetLastRecordedTime() const { return RecordedTime(true); }

// ---------------------------------------------------------------- removal

void HistoryStorage::__RemoveRange(qint64 s, qint64 e, HistoryRemoval *report) {
  report->done = true;
  report->start_ms = s;
  report->end_ms = e;
  const int chunk = chunk_rows_.load();
  // Successive sub-ranges [from, to] of at most `chunk` rows per beam table,
  // each removed under one hold of the database lock.
  qint64 from = s;
  bool first = true;
  for (;;) {
    if (!first) __BetweenChunks();
    first = false;
    qint64 to = e;
    {
      TimedHold hold(report);
      for (const char *table : {BeamDataContainer::kNearTable, BeamDataContainer::kFarTable}) {
        const std::optional<qlonglong> next = TimeAtOffset(table, from, e, chunk);
        if (next) to = std::min<qint64>(to, *next - 1);
      }
      // The four tables of one chunk go together or not at all; a chunk that
      // fails (a full disk) ends the removal before the periods and runs.
      DatabaseQueryGuard guard;
      const bool begun = guard->exec("BEGIN IMMEDIATE");
      guard->finish();
      int64_t removed[4] = {0, 0, 0, 0};
      const char *tables[4] = {BeamDataContainer::kNearTable, BeamDataContainer::kFarTable, kEventTables[0],
                               kEventTables[1]};
      bool chunk_ok = begun;
      for (int i = 0; i < 4 && chunk_ok; ++i)
        chunk_ok = BeamDataContainer::RemoveRows(tables[i], FromMs(from), FromMs(to), &removed[i]);
      if (chunk_ok && !guard->exec("COMMIT")) chunk_ok = false;
      if (!chunk_ok) {
        report->failure = guard->lastError().text();
        if (begun) guard->exec("ROLLBACK");
        guard->finish();
        break;
      }
      guard->finish();
      report->near_rows += removed[0];
      report->far_rows += removed[1];
      report->near_events += removed[2];
      report->far_events += removed[3];
    }
    if (to >= e) break;
    from = to + 1;
  }
  if (!report->failure.isEmpty()) {
    // The periods and runs of the range stay with their rows not yet
    // removed: a later removal reaches them again, and no row is left
    // without its period.
    qCritical().noquote()
        << QString(
               "HistoryStorage::RemoveHistory error: the rows of %1 to %2 could not be "
               "removed (%3); the streaming periods and alignment runs of the range are kept")
               .arg(s)
               .arg(e)
               .arg(report->failure);
    return;
  }

  __BetweenChunks();
  {
    TimedHold hold(report);
    DatabaseQueryGuard guard;
    QSqlQuery *q = guard.query();
    // Only periods and runs lying wholly in the range; an open one (end time
    // 0, before its start) never goes, so a removal while streaming keeps the
    // current period.
    int64_t *counts[2] = {&report->streaming_periods, &report->align_runs};
    const char *tables[2] = {BeamDataContainer::kStreamingTimeTable,
                             BeamDataContainer::kAlignInformationTable};
    for (int i = 0; i < 2; ++i) {
      if (!PrepareOrLog(*q,
                        QString("DELETE FROM ") + tables[i] +
                            " WHERE start_time >= :s AND end_time <= :e AND end_time >= start_time",
                        "HistoryStorage::RemoveHistory error:"))
        continue;
      q->bindValue(":s", s);
      q->bindValue(":e", e);
      if (q->exec())
        *counts[i] += q->numRowsAffected();
      else
        qCritical() << "HistoryStorage::RemoveHistory error:" << tables[i] << q->lastError().text();
      q->finish();
    }
  }

  // Hands the freed pages back to the disk now: in WAL mode the file only
  // shrinks at a checkpoint, and the check for room that follows a removal
  // must see the space it made.
  {
    DatabaseQueryGuard guard;
    if (!guard->exec("PRAGMA wal_checkpoint(PASSIVE)"))
      qWarning() << "HistoryStorage::RemoveHistory error: checkpoint failed" << guard->lastError().text();
    guard->finish();
  }

  // The folders are plain files: removed without the database lock.
  const QString events = EventFolders::EventsFolder();
  for (int field = 0; field < 2; ++field) {
    const int removed = EventFolders::RemoveInRange(__EventRoot(field), events, s, e);
    if (removed > 0) report->event_folders += removed;
  }
}

HistoryRemoval HistoryStorage::RemoveHistory(const QDateTime &start, const QDateTime &end) {
  qInfo() << "Remove history" << start << end;
  HistoryRemoval report;
  if (!start.isValid() || !end.isValid() || !(start < end)) {
    qCritical() << "Remove history failed since invalid time.";
    return report;
  }
  __RemoveRange(start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch(), &report);
  full_reported_ = false;
  report.align = ReloadAlignHistoryList();
  report.streaming = ReloadStreamingHistoryList();
  return report;
}

HistoryRemoval HistoryStorage::RemoveHistoryByStreamingIndex(int index) {
  std::optional<std::pair<qlonglong, qlonglong>> period;
  if (index >= 0) {
    DatabaseQueryGuard guard;
    QSqlQuery *q = guard.query();
    const bool prepared =
        PrepareOrLog(*q,
                     QString("SELECT start_time, end_time FROM ") + BeamDataContainer::kStreamingTimeTable +
                         " ORDER BY id LIMIT 1 OFFSET :index",
                     "HistoryStorage::RemoveHistoryByStreamingIndex error:");
    if (prepared) q->bindValue(":index", index);
    if (prepared && q->exec() && q->next())
      period = std::make_pair(q->value(0).toLongLong(), q->value(1).toLongLong());
    q->finish();
  }
  if (!period) {
    qCritical() << "Remove history failed since streaming record index is not valid.";
    return HistoryRemoval();
  }
  return RemoveHistory(FromMs(period->first), FromMs(period->second));
}

// ---------------------------------------------------------------- lists

AlignHistoryLists HistoryStorage::ReloadAlignHistoryList() { return ReadAlignHistoryLists(); }

StreamingHistoryLists HistoryStorage::ReloadStreamingHistoryList() { return ReadStreamingHistoryLists(); }

// ---------------------------------------------------------------- counts

int64_t HistoryStorage::__CountRows(const char *table, qint64 s, qint64 e) {
  const int chunk = chunk_rows_.load();
  int64_t count = 0;
  qint64 from = s;
  for (bool first = true;; first = false) {
    if (!first) __BetweenChunks();
    std::lock_guard<std::recursive_mutex> lock(*BeamDataContainer::GetDatabaseLock());
    // With a row `chunk` rows on, exactly `chunk` rows (unique times) lie
    // before it; the count goes on from there in the next hold.
    const std::optional<qlonglong> next = TimeAtOffset(table, from, e, chunk);
    if (next) {
      count += chunk;
      from = *next;
      continue;
    }
    count += ReadNumber(QString("SELECT COUNT(time) FROM ") + table + " WHERE :s <= time AND time <= :e",
                        {{":s", from}, {":e", e}})
                 .value_or(0);
    return count;
  }
}

HistoryCountChange HistoryStorage::UpdateHistoryViewDataCount(const QDateTime &start, const QDateTime &end) {
  int64_t counts[2] = {0, 0};
  if (start.isValid() && end.isValid() && start <= end) {
    const qint64 s = start.toMSecsSinceEpoch();
    const qint64 e = end.toMSecsSinceEpoch();
    counts[0] = __CountRows(BeamDataContainer::kNearTable, s, e);
    counts[1] = __CountRows(BeamDataContainer::kFarTable, s, e);
  }
  HistoryCountChange change;
  const auto clamp = [](int64_t v) {
    return static_cast<int>(std::min<int64_t>(v, std::numeric_limits<int>::max()));
  };
  change.near_changed = near_count_.exchange(clamp(counts[0])) != clamp(counts[0]);
  change.far_changed = far_count_.exchange(clamp(counts[1])) != clamp(counts[1]);
  return change;
}

// ---------------------------------------------------------------- insert failures

InsertFailureOutcome HistoryStorage::HandleDatabaseInsertFailure(const QSqlError &error,
                                                                 bool auto_remove_enabled) {
  InsertFailureOutcome outcome;
  // A file that could not be opened was told at start (which file, why).
  if (!BeamDataContainer::IsOpen()) return outcome;
  if (error.nativeErrorCode() != "13") {
    // Once per episode of failed inserts (they repeat at frame rate); the
    // log keeps their count.
    const uint64_t episode = BeamDataContainer::InsertFailureEpisode();
    if (undefined_told_episode_.exchange(episode) != episode) outcome.message = kUndefinedErrorMessage;
    return outcome;
  }
  // A failure queued before an earlier removal finished finds room: nothing
  // more goes.
  if (!IsDatabaseFull()) {
    full_reported_ = false;
    return outcome;
  }
  if (auto_remove_enabled) {
    qlonglong last_id = std::numeric_limits<qlonglong>::min();
    bool full = true;
    while (full) {
      // The oldest period that is closed (end not before start).
      std::optional<qlonglong> id;
      qlonglong s = 0, e = 0;
      {
        DatabaseQueryGuard guard;
        QSqlQuery *q = guard.query();
        const bool prepared = PrepareOrLog(
            *q,
            QString("SELECT id, start_time, end_time FROM ") + BeamDataContainer::kStreamingTimeTable +
                " WHERE end_time >= start_time AND id > :last ORDER BY id LIMIT 1",
            "HistoryStorage::HandleDatabaseInsertFailure error:");
        if (prepared) q->bindValue(":last", last_id);
        if (prepared && q->exec() && q->next()) {
          id = q->value(0).toLongLong();
          s = q->value(1).toLongLong();
          e = q->value(2).toLongLong();
        }
        q->finish();
      }
      if (!id) break;
      last_id = *id;
      qInfo() << "Remove history" << FromMs(s) << FromMs(e);
      HistoryRemoval one;
      __RemoveRange(s, e, &one);
      Merge(one, &outcome.removal);
      // A removal that failed (said once by the removal) is not followed by
      // the next period's: it would fail the same way.
      if (!one.failure.isEmpty()) break;
      full = IsDatabaseFull();
    }
    if (outcome.removal.done) {
      outcome.removal.align = ReloadAlignHistoryList();
      outcome.removal.streaming = ReloadStreamingHistoryList();
    }
    if (!full) {
      full_reported_ = false;
      return outcome;
    }
  }
  if (!full_reported_.exchange(true)) outcome.message = kStorageFullMessage;
  return outcome;
}

// ---------------------------------------------------------------- history view

bool HistoryStorage::LoadHistoryView(zandel_sdk::BeamDataModel *near_model,
                                     zandel_sdk::BeamDataModel *far_model, const QDateTime &start,
                                     const QDateTime &end) {
  if (!start.isValid() || !end.isValid() || !(start < end)) {
    qCritical() << "HistoryStorage::LoadHistoryView error: invalid time range" << start << end;
    return false;
  }
  for (zandel_sdk::BeamDataModel *model : {near_model, far_model}) {
    if (model)
      model->SetTimeRange(zandel_sdk::BeamDataModel::TIMERANGE_CUSTOM, start.toMSecsSinceEpoch(),
                          end.toMSecsSinceEpoch());
  }
  return true;
}
