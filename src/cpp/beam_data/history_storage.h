#pragma once
// HistoryStorage: the storage features the application object offers to the
// user interface, as a plain class the application owns and forwards to: the
// sizes and the page limit, the first and last recorded times, removal of a
// recorded range (rows, streaming periods, alignment runs, events and event
// folders), the history lists, the history-view counts, the reaction to a
// failed profile insert and the load of the history view into both models.
//
// Nothing here emits a signal: every operation returns what changed (the new
// lists, the message for the user, which count changed) so that its caller
// emits on its own thread after the database lock has been released.
//
// Locks: each statement takes the database lock through GetQuery (recursive);
// a removal holds it only for one chunk of rows at a time, so the acquisition
// threads (which insert under the same lock) are stalled for a bounded time.
// No model lock is ever held here while the database lock is taken.
#include <QDateTime>
#include <QSqlError>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "history_lists.h"

namespace zandel_sdk {
class BeamDataModel;
}

// What one removal did. `done` is false when the range was refused (nothing
// changed, the lists are left empty and must not replace the shown ones).
struct HistoryRemoval {
  bool done = false;
  qint64 start_ms = 0;
  qint64 end_ms = 0;
  int64_t near_rows = 0;
  int64_t far_rows = 0;
  int64_t near_events = 0;
  int64_t far_events = 0;
  int64_t streaming_periods = 0;
  int64_t align_runs = 0;
  int event_folders = 0;
  // Database-lock holds of the removal: how many, and the longest of them.
  // Empty, or why the rows could not all be removed (a full disk): then the
  // streaming periods, runs and folders of the range were kept.
  QString failure;
  int lock_holds = 0;
  std::chrono::nanoseconds longest_lock_hold{0};
  // The lists read again after the removal (valid when `done`).
  AlignHistoryLists align;
  StreamingHistoryLists streaming;

  // Whether the removed range shares a moment with the history-view range
  // [view_start, view_end], so the view's counts must be refreshed. False for
  // a null or reversed view range and for a refused removal.
  bool AffectsView(const QDateTime &view_start, const QDateTime &view_end) const;
};

// The reaction to a failed profile insert.
struct InsertFailureOutcome {
  // For errorMessageInvoked(message, true, true); empty: no message.
  QString message;
  // The oldest closed streaming periods removed to make room (merged:
  // `removal.done` when at least one went; its range spans them all).
  HistoryRemoval removal;
};

// Which history-view count changed in a recount.
struct HistoryCountChange {
  bool near_changed = false;
  bool far_changed = false;
};

class HistoryStorage {
 public:
  // Rows per table and database-lock hold in a removal and in a count.
  static constexpr int kDefaultChunkRows = 10000;
  static constexpr std::chrono::microseconds kDefaultChunkPause{1000};

  static constexpr const char *kUndefinedErrorMessage =
      "Undefined database error occured. See system log for more details.";
  static constexpr const char *kStorageFullMessage =
      "Storage space is full. Remove old records from the database.";

  HistoryStorage() = default;
  HistoryStorage(const HistoryStorage &) = delete;
  HistoryStorage &operator=(const HistoryStorage &) = delete;

  // Rows per lock hold (at least 1). Tests and benchmarks choose it.
  void SetChunkRows(int rows);
  int ChunkRows() const { return chunk_rows_.load(); }
  // How long a removal or a count leaves the lock free between two holds.
  // The database lock is not fair: released and taken again at once, it
  // would go straight back to this thread while an acquisition thread waits.
  void SetChunkPause(std::chrono::microseconds pause);
  // The event managers' save roots; empty (the default) means the
  // application's own, EventFolders::FieldRoot. GUI thread.
  void SetEventRoots(const QString &near_root, const QString &far_root);
  // Called between two lock holds of a removal or a count, without the lock
  // (a seam for tests that check the lock is free between chunks).
  void SetBetweenChunksHook(std::function<void()> hook);

  // --- Sizes. Any thread; each statement under the database lock. ---
  // page count x 4096 + the bytes of the files below the events folder;
  // 0 when the page count gives no row.
  double GetDatabaseCurrentBytes() const;
  // page count / page limit; 0 when either gives no row.
  double GetDatabaseFilledSizeRatio() const;
  // page limit x 4096 (0 with no row).
  double GetDatabaseMaximumSizeBytes() const;
  // Sets the page limit to bytes / 4096 (truncated). A negative or non-finite
  // value is refused (false, nothing changes); a value above SQLite's largest
  // limit is clamped to it. SQLite keeps the limit at least at the current
  // page count, so callers read the effective limit back. Returns whether the
  // statement executed. Ends a "storage full" episode.
  bool SetDatabaseMaximumSizeBytes(double bytes);

  // Time of the oldest / newest stored profile of either field; null while
  // the container is not initialised or neither table has a row. Any thread.
  QDateTime GetFirstRecordedTime() const;
  QDateTime GetLastRecordedTime() const;

  // Removes everything recorded in [start, end]: the rows of "near" and
  // "far", the event rows, the streaming periods and alignment runs lying
  // wholly inside (an open period or run, end before start, never goes), and
  // the event folders named in the range. A range whose start is not earlier
  // than its end, or with a null end, is refused: critical "Remove history
  // failed since invalid time." and nothing changes. The rows go in
  // ascending sub-ranges of at most ChunkRows rows per table, each under one
  // hold of the database lock, with the lock free for ChunkPause in between;
  // the periods and runs take one more hold; the folders are removed after
  // the last hold. Then both lists are read again. Do not call while holding
  // the database lock (the holds could not be let go). GUI thread (any
  // thread works).
  HistoryRemoval RemoveHistory(const QDateTime &start, const QDateTime &end);
  // RemoveHistory over the streaming period at `index` of the streaming list
  // (ascending id, as ReloadStreamingHistoryList gives it), with the stored
  // milliseconds. An index outside the table logs critical "Remove history
  // failed since streaming record index is not valid."; an open period is
  // refused as an invalid range. GUI thread.
  HistoryRemoval RemoveHistoryByStreamingIndex(int index);

  // The 13 alignment lists / 2 streaming lists read from their tables. Any
  // thread (the busy-work thread inside a restore); the caller hands them to
  // the GUI thread, which replaces its lists and emits the change.
  static AlignHistoryLists ReloadAlignHistoryList();
  static StreamingHistoryLists ReloadStreamingHistoryList();

  // Recounts the rows of "near" and "far" in [start, end] (a copy of the
  // history-view range taken when the job started; a null end counts 0) and
  // stores the counts; tells which changed. Busy-work thread. The count is
  // made in chunks of ChunkRows rows, one lock hold each.
  HistoryCountChange UpdateHistoryViewDataCount(const QDateTime &start, const QDateTime &end);
  // The stored counts (atomic: the counting job writes, QML reads).
  int HistoryViewNearDataCount() const { return near_count_.load(); }
  int HistoryViewFarDataCount() const { return far_count_.load(); }

  // The reaction to a failed profile insert of the near field. GUI thread.
  // - while the file is not open (its open failed and the start-up told the
  //   operator why): nothing;
  // - native error other than 13: the message kUndefinedErrorMessage, once
  //   per episode of failed inserts (BeamDataContainer::InsertFailureEpisode);
  // - 13 (a full file or disk): nothing unless the file is still full counting
  //   its free pages (failures queued before an earlier removal finished find
  //   room and do nothing). While full and `auto_remove_enabled`, the oldest
  //   closed streaming period is removed, then the next, until there is room
  //   or none is left. Still full then (or auto-removal off): the message
  //   kStorageFullMessage, once per episode of fullness; an episode ends when
  //   room is found, by a removal or by a new limit.
  InsertFailureOutcome HandleDatabaseInsertFailure(const QSqlError &error, bool auto_remove_enabled);

  // Whether the file has no room for another profile (page limit counting
  // the free pages, and the disk). Any thread; takes the database lock.
  static bool IsDatabaseFull();

  // Loads [start, end] into both models: each set to TIMERANGE_CUSTOM with the
  // range's milliseconds (each reloads its rows under the database lock),
  // "near" first. A range whose start is not earlier than its end is refused
  // (critical log, false, models untouched); a null model is skipped.
  // Busy-work thread; take no model lock and no database lock around it.
  static bool LoadHistoryView(zandel_sdk::BeamDataModel *near_model, zandel_sdk::BeamDataModel *far_model,
                              const QDateTime &start, const QDateTime &end);

 private:
  // The rows, events, periods, runs and folders of [s, e]; no log, no
  // validation, no list reload.
  void __RemoveRange(qint64 s, qint64 e, HistoryRemoval *report);
  // Rows of `table` in [s, e], in chunks.
  int64_t __CountRows(const char *table, qint64 s, qint64 e);
  void __BetweenChunks();
  QString __EventRoot(int field) const;

  std::atomic<int> chunk_rows_{kDefaultChunkRows};
  std::atomic<int64_t> chunk_pause_us_{kDefaultChunkPause.count()};
  std::atomic<int> near_count_{0};
  std::atomic<int> far_count_{0};
  std::atomic<bool> full_reported_{false};
  std::atomic<uint64_t> undefined_told_episode_{0};
  QString near_root_;
  QString far_root_;
  std::function<void()> between_chunks_;
};
