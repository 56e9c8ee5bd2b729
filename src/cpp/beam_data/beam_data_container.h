#pragma once
// BeamDataContainer: the process-wide access to the one SQLite file of the
// system. It has no instances; all state and operations are class-level.
//
// Connections. Qt SQL lets a connection be used only on the thread that made
// it, so every thread that touches the file gets a connection of its own, made
// on first use and keyed by the thread. All of them are used only while their
// thread holds the one recursive database lock, so statements never run
// concurrently. A connection made for a thread is closed when that thread ends
// (busy-work jobs run on fresh threads) and by Close (every connection).
//
// Lock order: the database lock first, then a model's lock, then the model's
// frame-ring lock. No thread takes the database lock while it holds a model
// lock. Nothing here emits a signal while it holds the database lock.
//
// Table names are checked against [A-Za-z_][A-Za-z0-9_]* and quoted as SQL
// identifiers; a name that fails the check is refused with a critical log and
// no statement runs. Every value in a statement is bound.
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "clock.h"
#include "database_fault.h"
#include "meta_image.h"

namespace zandel_sdk {
class BeamDataModel;
}

class BeamDataContainer {
 public:
  BeamDataContainer() = delete;

  // The file name the application uses, and the six tables of the system.
  static constexpr const char *kDatabaseFileName = "ZANDEL_Orvanta_4_0.ovt";
  static constexpr const char *kNearTable = "near";
  static constexpr const char *kFarTable = "far";
  static constexpr const char *kAlignInformationTable = "align_information";
  static constexpr const char *kStreamingTimeTable = "streaming_time";
  static constexpr const char *kNearEventTable = "near_event";
  static constexpr const char *kFarEventTable = "far_event";
  // The page size the size computations assume.
  static constexpr int64_t kPageSize = 4096;

  // Once per open: registers the metatypes, takes the application-data folder
  // (QStandardPaths::AppDataLocation) and the file name, and opens. Does
  // nothing while initialised. Any thread; takes the database lock.
  static void Initialize(const QString &file_name);
  // Opens the calling thread's connection unless it is open; false while the
  // container is closed (before Initialize, after Close). The first open
  // after Initialize also sets the pragmas (auto_vacuum before WAL, before any
  // table), drops the empty tables, creates the six tables of the system again
  // and applies the configured size limit. Any thread; takes the database lock.
  // Every step is checked, and a file that cannot be written is refused too:
  // on the first failing step the open fails, the file counts as not open
  // (nothing is stored), OpenFault and OpenFailureMessage say why, and the
  // cause is logged once (a later failing open with the same fault is not
  // logged again). The file itself is never removed, truncated or rewritten.
  static bool Open();
  // Why the last open failed (kNone after a successful open or before any).
  static zandel_sdk::DatabaseFault OpenFault();
  // The operator's message for the last failed open (which file, why);
  // empty when the file is open or no open was tried.
  static QString OpenFailureMessage();
  // OpenFailureMessage the first time it is asked for after a fault was
  // recorded, then empty until another fault: the operator is told once.
  static QString TakeOpenFailureMessage();
  // "VACUUM", then closes and removes every thread's connection; until the next
  // Initialize GetQuery hands out the spare query. Any thread; database lock.
  static void Close();
  static bool IsInitialized();
  static bool IsOpen();

  // Takes the database lock and returns the calling thread's shared query
  // (the spare query, on which every statement fails, while the file is not
  // open). The caller MUST call ReleaseQuery once on every path, also when a
  // statement failed or gave no row; DatabaseQueryGuard does that for you.
  static QSqlQuery *GetQuery();
  static void ReleaseQuery();
  // The one recursive database lock (for callers that hold it across several
  // container calls, e.g. a removal of several tables).
  static std::recursive_mutex *GetDatabaseLock();
  // The calling thread's connection, opened on first use; invalid while the
  // file is not open. Call only while holding the database lock.
  static QSqlDatabase ThreadConnection();

  static QString GetDatabasePath();
  static QString GetDatabaseFolder();
  // Names of the file's own tables in the order SQLite lists them.
  static QStringList ListTables();

  // Size limit (SQLite's max_page_count belongs to a connection). The
  // configured limit is kept here and applied to every connection before it is
  // used, and again after every open. Bytes are truncated to whole pages of
  // 4096. Returns whether the statement executed on the calling thread's
  // connection (true as well while the file is closed: the limit is kept and
  // applied at the next open). SQLite keeps the limit at least at the file's
  // current page count. 0 pages leaves the limit as it is (SQLite's rule).
  // A negative or non-finite size is refused (false, nothing changes); a
  // limit above SQLite's largest (0xfffffffe pages) is clamped to it.
  // Any thread.
  static bool SetMaximumPageCount(uint64_t pages);
  static bool SetMaximumSizeBytes(double bytes);
  // The configured limit in pages (0: none configured, SQLite's default).
  static uint64_t ConfiguredMaximumPageCount();
  // The effective limit / page count of the calling thread's connection
  // (0 while closed).
  static uint64_t GetMaximumPageCount();
  static uint64_t GetPageCount();

  // Creates a beam table (28 columns) and adds it to the table list.
  static bool CreateDataTable(const QString &table);
  // The table's live model, created on first request and owned here; null when
  // the file has no such table. Call on the GUI thread (the model lives there).
  static zandel_sdk::BeamDataModel *GetDataModel(const QString &table);
  // Appends the profile to the table's model and, with `store`, inserts its
  // row, all under the database lock. The frame copy of the model is made
  // before the lock is taken; the model's signals are emitted after it is
  // released. Acquisition thread. On failure `error` receives the QSqlError;
  // while the file is not open nothing is tried and the error says so
  // (kNotOpenError). Failures that repeat are logged at most once a second
  // with their count (all tables together); an episode ends, with one line
  // and its count, once every table that failed in it stored again.
  static bool Insert(std::shared_ptr<zandel_sdk::MetaImage> image, const QString &table, bool store,
                     QSqlError *error);
  // Free bytes of the disk holding the file (the largest value when unknown),
  // and the reserve kept free for a removal of old records (the
  // write-ahead log's size measured on its file, at least its checkpoint
  // extent, plus a margin). An Insert while less than the reserve is free
  // stores nothing and fails with SQLite's code for a full disk (13), so the
  // auto-removal runs while it still has room to succeed. Any thread.
  static uint64_t DiskAvailableBytes();
  static uint64_t DiskReserveBytes();
  // The text of the error an Insert gives while the disk is below its reserve.
  static constexpr const char *kDiskReserveError =
      "the disk holding the database has less free space than a removal of old records needs";
  // The text of the error an Insert gives while the file is not open.
  static constexpr const char *kNotOpenError = "the database file is not open";
  // The number of the current (or last) episode of failed inserts: it grows
  // when an insert fails outside an episode. Any thread.
  static uint64_t InsertFailureEpisode();
  // The clock of the insert log's once-a-second rule (default RealClock).
  // Tests set a SimulatedClock; the clock must outlive its use.
  static void SetClock(Clock *clock);
  // Deletes the rows whose time lies in [start, end]. Returns false on a bad
  // name or a failed statement; `removed` receives the number of rows deleted.
  static bool RemoveRows(const QString &table, const QDateTime &start, const QDateTime &end,
                         int64_t *removed = nullptr);
  static void DropTableIfEmpty(const QString &table);
  // Drops the table and destroys its model (once an Insert in flight has
  // emitted its signals); the caller must have stopped using the model (the
  // profiler switches to its own placeholder first). While the file is
  // closed (between Close and Initialize: a backup or restore copies it) the
  // file is not reopened: the table and its rows stay, a critical log says
  // so, and only the model goes.
  static void DropTable(const QString &table);
  // Writes the rows of [start, end] in ascending time as CSV in UTF-8: the
  // header line, then the local time "yyyyMMddhhmmsszzz" and each value as
  // Qt's text of the stored double (a NULL as an empty field). False when
  // start is not earlier than end (no file is touched), on a bad name, and
  // when the query or a write fails or the file cannot be made; `error`
  // then receives the reason (empty for the first two). The file appears
  // only complete, replacing any file at `path`; a failure leaves whatever
  // was there. Any thread; takes the database lock for the query and write.
  static bool ExportTableToCsv(const QString &table, const QString &path, const QDateTime &start,
                               const QDateTime &end, QString *error = nullptr);

  // The beam tables known to the container in this run.
  static QStringList TableList();
};

// Scope owner of GetQuery/ReleaseQuery: holds the database lock for its life.
class DatabaseQueryGuard {
 public:
  DatabaseQueryGuard() : query_(BeamDataContainer::GetQuery()) {}
  ~DatabaseQueryGuard() { BeamDataContainer::ReleaseQuery(); }
  DatabaseQueryGuard(const DatabaseQueryGuard &) = delete;
  DatabaseQueryGuard &operator=(const DatabaseQueryGuard &) = delete;
  QSqlQuery *query() const { return query_; }
  QSqlQuery *operator->() const { return query_; }

 private:
  QSqlQuery *query_;
};
