// Backend: the storage features offered to the user interface, forwarded to
// HistoryStorage: sizes and the page limit, the first and last recorded
// times, removal of a recorded range, the history lists, the history-view
// range with its counts, the load of the history view and the reaction to a
// full database. HistoryStorage returns what changed; the signals go out here
// on the GUI thread with the database lock free.
//
// Threads: the slots on the GUI thread; the counting, loading and removal
// jobs on the busy-work thread, which hands their results to the GUI thread.
#include <QDebug>
#include <QMetaObject>
#include <QThread>

#include "backend.h"
#include "beam_data_container.h"
#include "beam_data_model.h"

void Backend::__SetAlignLists(AlignHistoryLists lists) {
  align_lists_ = std::move(lists);
  emit databaseAlignHistoryListChanged();
}

void Backend::__SetStreamingLists(StreamingHistoryLists lists) {
  streaming_lists_ = std::move(lists);
  emit databaseStreamingListChanged();
}

void Backend::ReloadAlignHistoryList() {
  AlignHistoryLists lists = HistoryStorage::ReloadAlignHistoryList();
  if (QThread::currentThread() == thread()) {
    __SetAlignLists(std::move(lists));
  } else {
    // QML reads the lists on the GUI thread: they are replaced there.
    QMetaObject::invokeMethod(
        this, [this, lists] { __SetAlignLists(lists); }, Qt::QueuedConnection);
  }
}

void Backend::ReloadStreamingHistoryList() {
  StreamingHistoryLists lists = HistoryStorage::ReloadStreamingHistoryList();
  if (QThread::currentThread() == thread()) {
    __SetStreamingLists(std::move(lists));
  } else {
    QMetaObject::invokeMethod(
        this, [this, lists] { __SetStreamingLists(lists); }, Qt::QueuedConnection);
  }
}

double Backend::GetDatabaseFilledSizeRatio() { return history_storage_.GetDatabaseFilledSizeRatio(); }
double Backend::GetDatabaseMaximumSizeBytes() { return history_storage_.GetDatabaseMaximumSizeBytes(); }
double Backend::GetDatabaseCurrentBytes() { return history_storage_.GetDatabaseCurrentBytes(); }
bool Backend::SetDatabaseMaximumSizeBytes(double bytes) {
  return history_storage_.SetDatabaseMaximumSizeBytes(bytes);
}
QDateTime Backend::GetFirstRecordedTime() { return history_storage_.GetFirstRecordedTime(); }
QDateTime Backend::GetLastRecordedTime() { return history_storage_.GetLastRecordedTime(); }

// Announces what a removal did: the lists are replaced on the GUI thread
// (queued from the busy-work thread), and the viewed range is recounted on
// the calling thread when the removal touched it.
void Backend::__AfterRemoval(const HistoryRemoval &removal) {
  if (!removal.done) return;
  const auto announce = [this, removal] {
    __SetAlignLists(removal.align);
    __SetStreamingLists(removal.streaming);
  };
  if (QThread::currentThread() == thread())
    announce();
  else
    QMetaObject::invokeMethod(this, announce, Qt::QueuedConnection);
  qInfo() << "Remove history: longest database lock hold" << removal.longest_lock_hold.count() / 1000000.0
          << "ms in" << removal.lock_holds << "holds";
  QDateTime start, end;
  {
    std::lock_guard<std::mutex> lock(history_view_mutex_);
    start = history_view_start_;
    end = history_view_end_;
  }
  // Counted here and now, not as a job of its own: the auto-removal runs on
  // the GUI thread and must not wait for a running job (a history load).
  if (removal.AffectsView(start, end))
    __EmitCountChanges(history_storage_.UpdateHistoryViewDataCount(start, end));
}

// The operator's removal takes seconds for a day of rows: it runs as the
// busy-work job, so the windows show the step and stay disabled meanwhile
// instead of the GUI thread freezing. Like every job it starts after the
// running one (the windows are disabled during a job, so the operator asks
// for it between jobs); from inside a job it runs inline.
void Backend::__StartRemovalJob(std::function<HistoryRemoval()> remove) {
  const auto body = [this, remove] {
    const HistoryRemoval removal = remove();
    __AfterRemoval(removal);
    return removal.done;
  };
  if (__OnBusyWorkThread()) {
    body();
    return;
  }
  WaitForBusyWork();
  emit startBusyWork(QStringLiteral("Remove history..."));
  __StartBusyWork([this, body] {
    emit busyWorkRunningChanged();
    const bool done = body();
    emit endBusyWork(done, QStringLiteral("Done"));
  });
}

void Backend::RemoveHistory(QDateTime start, QDateTime end) {
  if (!start.isValid() || !end.isValid() || !(start < end)) {
    history_storage_.RemoveHistory(start, end);  // logs the refusal, changes nothing
    return;
  }
  __StartRemovalJob([this, start, end] { return history_storage_.RemoveHistory(start, end); });
}

void Backend::RemoveHistoryByStreamingIndex(int idx) {
  // The index is one of the list the operator sees; the job reads the
  // period's stored times (an open period is refused there).
  if (idx < 0 || idx >= streaming_lists_.start_time.size()) {
    history_storage_.RemoveHistoryByStreamingIndex(-1);  // logs the refusal
    return;
  }
  __StartRemovalJob([this, idx] { return history_storage_.RemoveHistoryByStreamingIndex(idx); });
}

void Backend::HandleDatabaseInsertFailure(QSqlError error) {
  const InsertFailureOutcome outcome =
      history_storage_.HandleDatabaseInsertFailure(error, database_auto_remove_enabled_);
  __AfterRemoval(outcome.removal);
  if (!outcome.message.isEmpty()) emit errorMessageInvoked(outcome.message, true, true);
}

QDateTime Backend::GetHistoryViewStartTime() const {
  std::lock_guard<std::mutex> lock(history_view_mutex_);
  return history_view_start_;
}

QDateTime Backend::GetHistoryViewEndTime() const {
  std::lock_guard<std::mutex> lock(history_view_mutex_);
  return history_view_end_;
}

void Backend::SetHistoryViewStartTime(const QDateTime &time) {
  {
    std::lock_guard<std::mutex> lock(history_view_mutex_);
    if (time == history_view_start_) return;
    history_view_start_ = time;
  }
  emit historyViewStartTimeChanged();
  __StartCountJob();
}

void Backend::SetHistoryViewEndTime(const QDateTime &time) {
  {
    std::lock_guard<std::mutex> lock(history_view_mutex_);
    if (time == history_view_end_) return;
    history_view_end_ = time;
  }
  emit historyViewEndTimeChanged();
  __StartCountJob();
}

void Backend::SetHistoryViewTimeRange(QDateTime start, QDateTime end) {
  {
    std::lock_guard<std::mutex> lock(history_view_mutex_);
    if (start == history_view_start_ && end == history_view_end_) return;
    history_view_start_ = start;
    history_view_end_ = end;
  }
  emit historyViewStartTimeChanged();
  emit historyViewEndTimeChanged();
  __StartCountJob();
}

void Backend::__EmitCountChanges(HistoryCountChange change) {
  if (change.near_changed) emit historyViewNearDataCountChanged();
  if (change.far_changed) emit historyViewFarDataCountChanged();
}

void Backend::__StartCountJob() {
  QDateTime start, end;
  {
    std::lock_guard<std::mutex> lock(history_view_mutex_);
    start = history_view_start_;
    end = history_view_end_;
  }
  // The job counts the range as it was when it was asked for.
  const auto count = [this, start, end] {
    __EmitCountChanges(history_storage_.UpdateHistoryViewDataCount(start, end));
  };
  __StartBusyWork(
      [this, count] {
        emit busyWorkRunningChanged();
        count();
      },
      count);
}

void Backend::__LoadEventList(const QDateTime &start, const QDateTime &end) {
  const qint64 s = start.isValid() ? start.toMSecsSinceEpoch() : 0;
  const qint64 e = end.isValid() ? end.toMSecsSinceEpoch() : -1;
  DatabaseQueryGuard guard;
  event_model_.Initialize(guard.query(),
                          {QString::fromUtf8(BeamDataContainer::kNearEventTable),
                           QString::fromUtf8(BeamDataContainer::kFarEventTable)},
                          s, e);
}

void Backend::ViewHistory() {
  if (!is_history_view_mode_) {
    qCritical() << "ViewHistory only available in history view mode";
    return;
  }
  QDateTime start, end;
  {
    std::lock_guard<std::mutex> lock(history_view_mutex_);
    start = history_view_start_;
    end = history_view_end_;
  }
  qInfo().noquote() << "Load history: " + start.toString() << end.toString();
  // A range that is empty (its start not before its end) or has no end
  // loads nothing: both models still take it as their custom range, and
  // each keeps the rows it has, as the models do for any empty window.
  const bool empty = !start.isValid() || !end.isValid() || !(start < end);
  if (empty)
    qWarning().noquote() << QStringLiteral(
                                "Backend::ViewHistory warning: the history-view range %1 to %2 is empty; "
                                "nothing is loaded")
                                .arg(start.toString(),
                                     end.isValid() ? end.toString() : QStringLiteral("(none)"));
  auto *near_model = BeamDataContainer::GetDataModel(QString::fromUtf8(BeamDataContainer::kNearTable));
  auto *far_model = BeamDataContainer::GetDataModel(QString::fromUtf8(BeamDataContainer::kFarTable));
  WaitForBusyWork();
  emit startBusyWork(QStringLiteral("Construct model..."));
  __StartBusyWork([this, near_model, far_model, start, end, empty] {
    emit busyWorkRunningChanged();
    bool loaded = true;
    if (empty) {
      const qint64 s = start.isValid() ? start.toMSecsSinceEpoch() : 0;
      const qint64 e = end.isValid() ? end.toMSecsSinceEpoch() : 0;
      for (zandel_sdk::BeamDataModel *model : {near_model, far_model})
        if (model) model->SetTimeRange(zandel_sdk::BeamDataModel::TIMERANGE_CUSTOM, s, e);
    } else {
      loaded = HistoryStorage::LoadHistoryView(near_model, far_model, start, end);
    }
    __LoadEventList(start, end);
    emit endBusyWork(loaded, QStringLiteral("Done"));
  });
}
