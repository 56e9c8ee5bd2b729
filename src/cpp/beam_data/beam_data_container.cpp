#include "beam_data_container.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>
#include <QVariant>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>

#include "beam_data_metatypes.h"
#include "beam_data_model.h"
#include "beam_table_schema.h"
#include "beam_thread_connections.h"
#include "history_rules.h"
#include "repeated_failure_log.h"
#include "sql_prepare.h"

#ifndef _WIN32
#include <sys/statvfs.h>
#endif

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;

constexpr int kPrepareTries = 10;
constexpr int kExecuteTries = 5;

// Class-level state; every member is read and changed under the database lock.
struct ContainerState {
  QString folder;
  QString file_name;
  bool initialised = false;
  bool opened = false;
  uint64_t connection_serial = 0;
  std::unique_ptr<QSqlQuery> spare;
  QStringList table_list;
  // Shared with an Insert in flight, which emits the model's signals after the
  // database lock is let go: a model dropped meanwhile goes when the last
  // holder lets go of it (ModelDeleter).
  std::map<QString, std::shared_ptr<zandel_sdk::BeamDataModel>> registry;
  uint64_t limit_pages = 0;
  uint64_t limit_generation = 0;
  zandel_sdk::DatabaseFault open_fault = zandel_sdk::DatabaseFault::kNone;
  QString open_failure_message;
  bool open_failure_told = false;
  zandel_sdk::RepeatedFailureLog insert_failures;
  // The tables whose inserts failed in the current episode: it ends once
  // each of them stored again (a far camera storing while the near table
  // fails does not end the near table's episode).
  QSet<QString> failing_tables;
  Clock *clock = nullptr;
};

ContainerState &State() {
  static auto *state = new ContainerState();
  return *state;
}

std::recursive_mutex &DatabaseLock() { return BeamThreadConnections::Lock(); }

QSqlQuery *SpareQuery() {
  auto &s = State();
  // Bound to a connection name that is never added, so every statement on it
  // fails with Qt's error for a query without an open database.
  if (!s.spare)
    s.spare = std::make_unique<QSqlQuery>(QSqlDatabase::database("BeamDataContainer spare", false));
  return s.spare.get();
}

bool CheckName(const QString &table, const char *caller) {
  if (zandel_sdk::IsValidTableName(table.toStdString())) return true;
  qCritical().noquote() << QString("%1 error: invalid table name").arg(caller) << table;
  return false;
}

QString Quoted(const QString &table) {
  return QString::fromStdString(zandel_sdk::QuoteIdentifier(table.toStdString()));
}

void ApplyLimit(BeamThreadConnection *connection, bool *executed = nullptr) {
  auto &s = State();
  if (executed) *executed = true;
  if (connection->applied_limit_generation == s.limit_generation) return;
  connection->applied_limit_generation = s.limit_generation;
  if (s.limit_pages == 0) return;
  QSqlQuery q(connection->database);
  const bool ok = q.exec(QString("PRAGMA max_page_count = %1").arg(s.limit_pages));
  if (!ok) qCritical() << "BeamDataContainer::SetMaximumPageCount error:" << q.lastError().text();
  if (executed) *executed = ok;
}

// The calling thread's connection, made on first use; null while closed.
BeamThreadConnection *EnsureConnection() {
  auto &s = State();
  if (!s.opened) return nullptr;
  BeamThreadConnection *connection = BeamThreadConnections::Find();
  if (!connection) {
    const QString name = QString("%1@%2").arg(s.file_name).arg(++s.connection_serial);
    connection = BeamThreadConnections::Create(name, BeamDataContainer::GetDatabasePath(), nullptr);
    if (!connection) {
      qCritical() << "BeamDataContainer::Open error: the connection of a thread failed to open";
      return nullptr;
    }
  }
  ApplyLimit(connection);
  return connection;
}

// The calling thread's shared query, or the spare one while the file is not
// open. Caller holds the database lock.
QSqlQuery *ThreadQuery() {
  BeamThreadConnection *connection = EnsureConnection();
  return connection ? connection->query.get() : SpareQuery();
}

// One step of an open that failed: what was done and the driver's error.
struct OpenStepFailure {
  QString step;
  QSqlError error;
};

// Runs `statement` on the opening connection; a failure names the step.
std::optional<OpenStepFailure> RunOpenStep(QSqlQuery *query, const QString &statement) {
  if (query->exec(statement)) {
    query->finish();
    return std::nullopt;
  }
  return OpenStepFailure{statement, query->lastError()};
}

std::optional<OpenStepFailure> RunPragmas(QSqlQuery *query) {
  // auto_vacuum must come before WAL and before any table exists: a new file
  // otherwise stays without auto-vacuum until its first VACUUM, and removed
  // rows would never shrink it. The page size, too, only takes before WAL.
  // The first statement reads the file's header: a file that is not a
  // database, or whose header promises more pages than it holds, fails here.
  for (const char *pragma : {"PRAGMA auto_vacuum = FULL", "PRAGMA page_size = 4096"}) {
    if (auto failure = RunOpenStep(query, pragma)) return failure;
  }
  if (!query->exec("PRAGMA journal_mode=WAL"))
    return OpenStepFailure{"PRAGMA journal_mode=WAL", query->lastError()};
  const QString mode = query->next() ? query->value(0).toString() : QString();
  query->finish();
  if (mode.compare("wal", Qt::CaseInsensitive) != 0)
    qWarning() << "BeamDataContainer::Open error: the file stays in journal mode" << mode;
  // Reads the whole schema; then takes the write lock once and lets it go,
  // so a file that opens but cannot be written (a read-only file system)
  // is refused here instead of failing every insert later.
  if (auto failure = RunOpenStep(query, "SELECT COUNT(*) FROM sqlite_schema")) return failure;
  if (auto failure = RunOpenStep(query, "BEGIN IMMEDIATE")) return failure;
  return RunOpenStep(query, "ROLLBACK");
}

std::optional<OpenStepFailure> CreateSystemTables(QSqlQuery *query) {
  for (const char *table : {BeamDataContainer::kNearTable, BeamDataContainer::kFarTable}) {
    if (auto failure =
            RunOpenStep(query, QString::fromStdString(zandel_sdk::BeamTableCreateStatement(table))))
      return failure;
  }
  for (const char *table : {BeamDataContainer::kAlignInformationTable, BeamDataContainer::kStreamingTimeTable,
                            BeamDataContainer::kNearEventTable, BeamDataContainer::kFarEventTable}) {
    if (auto failure = RunOpenStep(query, QString::fromStdString(zandel_sdk::RunTableCreateStatement(table))))
      return failure;
  }
  return std::nullopt;
}

// Whether the folder lies on a read-only file system, and whether its disk
// has (almost) no space left.
void FolderState(const QString &folder, bool *read_only, bool *full) {
  *read_only = false;
  *full = false;
#ifndef _WIN32
  struct statvfs info {};
  if (::statvfs(QFile::encodeName(folder).constData(), &info) == 0) {
    *read_only = (info.f_flag & ST_RDONLY) != 0;
    *full = static_cast<uint64_t>(info.f_bavail) * info.f_frsize < zandel_sdk::kFullMarginDiskBytes;
  }
#endif
}

// Records and (once per fault) logs why the open failed; the connection of
// the opening thread is closed again. Caller holds the database lock.
bool FailOpen(const OpenStepFailure &failure) {
  auto &s = State();
  bool read_only = false, full = false;
  FolderState(s.folder, &read_only, &full);
  const zandel_sdk::DatabaseFault fault =
      zandel_sdk::ClassifyDatabaseFault(failure.error.nativeErrorCode().toInt(), read_only, full);
  const QString message = QString::fromStdString(
      zandel_sdk::DatabaseUnusableMessage(BeamDataContainer::GetDatabasePath().toStdString(), fault));
  if (fault != s.open_fault || message != s.open_failure_message) {
    qCritical().noquote() << QString("BeamDataContainer::Open error: %1 failed: %2 (%3)")
                                 .arg(failure.step, failure.error.text(),
                                      QString::fromStdString(zandel_sdk::DatabaseFaultText(fault)));
  }
  if (message != s.open_failure_message) s.open_failure_told = false;
  s.open_fault = fault;
  s.open_failure_message = message;
  BeamThreadConnections::CloseCurrent();
  return false;
}

// Deletes at once on the model's own thread, else through its event loop.
void DeleteModel(zandel_sdk::BeamDataModel *model) {
  if (model->thread() == QThread::currentThread())
    delete model;
  else
    model->deleteLater();
}

QString TimeText(int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString("yyyyMMddhhmmsszzz"); }

// The insert log: the first failure of an episode at once, then at most one
// line a second with the count; one line when storing works again. Caller
// holds the database lock.
void LogInsertOutcome(const QString &table, bool ok, const QSqlError &failure) {
  auto &s = State();
  if (ok) {
    if (!s.insert_failures.InEpisode() || !s.failing_tables.remove(table) || !s.failing_tables.isEmpty())
      return;
    s.insert_failures.OnSuccess();
    qInfo().noquote() << QString("BeamDataContainer Insert: storing again after %1 failed inserts")
                             .arg(s.insert_failures.EpisodeFailures());
    return;
  }
  s.failing_tables.insert(table);
  Clock &clock = s.clock ? *s.clock : RealClock();
  const int64_t count = s.insert_failures.OnFailure(static_cast<int64_t>(clock.SteadyMs()));
  if (count == 0) return;
  if (count == 1 && s.insert_failures.EpisodeFailures() == 1)
    qCritical() << "BeamDataContainer Insert error: " << failure;
  else
    qCritical().nospace() << "BeamDataContainer Insert error: " << failure << " (" << count
                          << " failed inserts since the last report)";
}
}  // namespace

void BeamDataContainer::Initialize(const QString &file_name) {
  Lock lock(DatabaseLock());
  auto &s = State();
  if (s.initialised) return;
  zandel_sdk::RegisterBeamDataMetaTypes();
  s.initialised = true;
  // A new start (the application's, or a reopen after a backup or restore):
  // a fault of the last file is told again if this one has it too.
  s.open_fault = zandel_sdk::DatabaseFault::kNone;
  s.open_failure_message.clear();
  s.open_failure_told = false;
  s.folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  s.file_name = file_name;
  Open();
}

bool BeamDataContainer::Open() {
  Lock lock(DatabaseLock());
  auto &s = State();
  if (s.opened) return EnsureConnection() != nullptr;
  // Closed by Close (a backup or restore copies the file meanwhile): only
  // Initialize opens it again, so no caller can slip a connection, a
  // write-ahead log or a fresh empty file in under the copy.
  if (!s.initialised || s.file_name.isEmpty()) return false;

  const bool log_steps = s.open_fault == zandel_sdk::DatabaseFault::kNone;
  if (!QDir().mkpath(s.folder)) {
    return FailOpen({"creating the folder " + s.folder,
                     QSqlError("", "the folder cannot be created", QSqlError::ConnectionError,
                               QString::number(zandel_sdk::kSqliteCantOpen))});
  }
  if (log_steps) qInfo() << "Database is not initialized yet, opening database...";
  bool open_failed = false;
  QSqlError open_error;
  // The opening thread's connection carries the file name; later threads get
  // "<file name>@<n>".
  BeamThreadConnection *connection =
      BeamThreadConnections::Create(s.file_name, GetDatabasePath(), &open_failed, &open_error);
  if (log_steps) qInfo() << " >> Name:" << GetDatabasePath();
  if (!connection) {
    if (log_steps) qCritical() << (open_failed ? " >> Database open failed" : " >> Database is not valid");
    return FailOpen({"opening", open_error});
  }
  if (log_steps) {
    qInfo() << " >> Database is valid";
    qDebug() << "CONNECTED DATABASE NAME=" << connection->name;
  }
  if (auto failure = RunPragmas(connection->query.get())) return FailOpen(*failure);
  s.opened = true;
  // A new connection starts with SQLite's default page limit.
  connection->applied_limit_generation = s.limit_generation - 1;
  ApplyLimit(connection);

  for (const QString &table : ListTables()) DropTableIfEmpty(table);
  // The sweep above may have dropped an empty table of the system; the rest of
  // the run writes to all six, so they exist again after every open.
  if (auto failure = CreateSystemTables(connection->query.get())) {
    s.opened = false;
    return FailOpen(*failure);
  }
  if (s.open_fault != zandel_sdk::DatabaseFault::kNone)
    qInfo().noquote() << "BeamDataContainer::Open: the database file is usable again:" << GetDatabasePath();
  s.open_fault = zandel_sdk::DatabaseFault::kNone;
  s.open_failure_message.clear();
  return true;
}

zandel_sdk::DatabaseFault BeamDataContainer::OpenFault() {
  Lock lock(DatabaseLock());
  return State().open_fault;
}

QString BeamDataContainer::OpenFailureMessage() {
  Lock lock(DatabaseLock());
  return State().open_failure_message;
}

QString BeamDataContainer::TakeOpenFailureMessage() {
  Lock lock(DatabaseLock());
  auto &s = State();
  if (s.open_failure_told || s.open_failure_message.isEmpty()) return QString();
  s.open_failure_told = true;
  return s.open_failure_message;
}

uint64_t BeamDataContainer::DiskAvailableBytes() {
  std::error_code error;
  const auto space = std::filesystem::space(QFile::encodeName(GetDatabaseFolder()).toStdString(), error);
  if (error) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(space.available);
}

uint64_t BeamDataContainer::DiskReserveBytes() {
  std::error_code error;
  const auto wal =
      std::filesystem::file_size(QFile::encodeName(GetDatabasePath() + "-wal").toStdString(), error);
  return zandel_sdk::DiskReserveBytes(error ? 0 : static_cast<uint64_t>(wal));
}

uint64_t BeamDataContainer::InsertFailureEpisode() {
  Lock lock(DatabaseLock());
  return State().insert_failures.Episode();
}

void BeamDataContainer::SetClock(Clock *clock) {
  Lock lock(DatabaseLock());
  State().clock = clock;
}

void BeamDataContainer::Close() {
  Lock lock(DatabaseLock());
  auto &s = State();
  s.initialised = false;
  if (s.opened) {
    if (BeamThreadConnection *connection = EnsureConnection()) {
      if (!connection->query->exec("VACUUM"))
        qWarning() << "BeamDataContainer::Close error: VACUUM failed"
                   << connection->query->lastError().text();
    }
  }
  s.opened = false;
  // Every thread's connection: a copy of the file made after Close must hold
  // the latest rows, so no connection may keep the write-ahead log open.
  BeamThreadConnections::CloseAll();
  s.spare.reset();
}

bool BeamDataContainer::IsInitialized() {
  Lock lock(DatabaseLock());
  return State().initialised;
}

bool BeamDataContainer::IsOpen() {
  Lock lock(DatabaseLock());
  return State().opened;
}

QSqlQuery *BeamDataContainer::GetQuery() {
  DatabaseLock().lock();
  return ThreadQuery();
}

void BeamDataContainer::ReleaseQuery() { DatabaseLock().unlock(); }

std::recursive_mutex *BeamDataContainer::GetDatabaseLock() { return &DatabaseLock(); }

QSqlDatabase BeamDataContainer::ThreadConnection() {
  Lock lock(DatabaseLock());
  BeamThreadConnection *connection = EnsureConnection();
  return connection ? connection->database : QSqlDatabase();
}

QString BeamDataContainer::GetDatabasePath() {
  Lock lock(DatabaseLock());
  return State().folder + "/" + State().file_name;
}

QString BeamDataContainer::GetDatabaseFolder() {
  Lock lock(DatabaseLock());
  return State().folder;
}

QStringList BeamDataContainer::ListTables() {
  Lock lock(DatabaseLock());
  QStringList tables;
  BeamThreadConnection *connection = EnsureConnection();
  if (!connection) return tables;
  QSqlQuery *q = connection->query.get();
  if (!q->exec("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%';")) {
    qCritical() << "BeamDataContainer::ListTables error:" << q->lastError().text();
    return tables;
  }
  while (q->next()) tables << q->value("name").toString();
  q->finish();
  return tables;
}

bool BeamDataContainer::SetMaximumPageCount(uint64_t pages) {
  Lock lock(DatabaseLock());
  auto &s = State();
  // As SQLite does for "PRAGMA max_page_count = 0": the limit stays as it is.
  if (pages == 0) return true;
  s.limit_pages = std::min<uint64_t>(pages, zandel_sdk::kSqliteMaximumPageCount);
  ++s.limit_generation;
  BeamThreadConnection *connection = EnsureConnection();  // applies it to this thread's connection
  if (!connection) return true;
  // EnsureConnection applied it already; re-run to report the outcome.
  connection->applied_limit_generation = s.limit_generation - 1;
  bool executed = false;
  ApplyLimit(connection, &executed);
  return executed;
}

bool BeamDataContainer::SetMaximumSizeBytes(double bytes) {
  const std::optional<uint64_t> pages = zandel_sdk::PagesForBytes(bytes, kPageSize);
  if (!pages) {
    qCritical() << "BeamDataContainer::SetMaximumSizeBytes error: refused the size" << bytes;
    return false;
  }
  return SetMaximumPageCount(*pages);
}

uint64_t BeamDataContainer::ConfiguredMaximumPageCount() {
  Lock lock(DatabaseLock());
  return State().limit_pages;
}

static uint64_t ReadPragmaNumber(const char *pragma) {
  DatabaseQueryGuard guard;
  QSqlQuery *q = guard.query();
  if (!q->exec(pragma) || !q->next()) return 0;
  const uint64_t value = q->value(0).toULongLong();
  q->finish();
  return value;
}

uint64_t BeamDataContainer::GetMaximumPageCount() { return ReadPragmaNumber("PRAGMA max_page_count"); }

uint64_t BeamDataContainer::GetPageCount() { return ReadPragmaNumber("PRAGMA page_count"); }

bool BeamDataContainer::CreateDataTable(const QString &table) {
  Lock lock(DatabaseLock());
  if (!CheckName(table, "BeamDataContainer::CreateDataTable error:")) return false;
  if (!Open()) {
    qCritical().noquote() << QString("Table \"%1\" cannot be created: %2").arg(table, kNotOpenError);
    return false;
  }
  auto &s = State();
  if (s.table_list.contains(table)) {
    qInfo() << "Table" << table << "already exist, target to it.";
    return true;
  }
  QSqlQuery *q = ThreadQuery();
  q->exec(QString::fromStdString(zandel_sdk::BeamTableCreateStatement(table.toStdString())));
  if (q->lastError().isValid()) {
    qCritical() << "Table" << table << "is not exist, and failed to create." << q->lastError();
    return false;
  }
  qInfo() << "Table" << table << "is not exist, create and target to it";
  s.table_list.append(table);
  return true;
}

zandel_sdk::BeamDataModel *BeamDataContainer::GetDataModel(const QString &table) {
  Lock lock(DatabaseLock());
  auto &s = State();
  QSqlQuery *q = ThreadQuery();
  // The name is a bound value: it never changes what the statement does.
  bool found = PrepareOrLog(*q, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name = :name;",
                            "BeamDataContainer::GetDataModel error:");
  if (found) {
    q->bindValue(":name", table);
    found = q->exec() && q->next();
  }
  q->finish();
  if (!found) {
    qCritical().noquote() << "BeamDataContainer::GetDataModel failed: No named table " + table;
    return nullptr;
  }
  const auto it = s.registry.find(table);
  if (it != s.registry.end()) return it->second.get();
  auto *model = new zandel_sdk::BeamDataModel([] { return BeamDataContainer::ThreadConnection(); }, table,
                                              &DatabaseLock());
  s.registry[table] = std::shared_ptr<zandel_sdk::BeamDataModel>(model, DeleteModel);
  return model;
}

bool BeamDataContainer::Insert(std::shared_ptr<zandel_sdk::MetaImage> image, const QString &table, bool store,
                               QSqlError *error) {
  if (!image) {
    qCritical() << "BeamDataContainer Insert error: no profile";
    if (error) *error = QSqlError("no profile", "", QSqlError::UnknownError);
    return false;
  }
  if (!CheckName(table, "BeamDataContainer::Insert error:")) {
    if (error) *error = QSqlError("invalid table name", table, QSqlError::StatementError);
    return false;
  }
  // The deep copy of the frame for the model's ring is the costly part of an
  // append; it is made before the database lock, which both cameras share.
  cv::Mat frame_copy = image->image.empty() ? cv::Mat() : image->image.clone();

  std::shared_ptr<zandel_sdk::BeamDataModel> model;
  zandel_sdk::BeamDataModel::AppendOutcome outcome;
  bool ok = true;
  {
    Lock lock(DatabaseLock());
    auto &s = State();
    const auto it = s.registry.find(table);
    if (it != s.registry.end()) {
      model = it->second;
      // The model's verdict is not looked at: a refused sample is still stored.
      outcome = model->AppendPrepared(image, std::move(frame_copy), true, true);
    }
    if (store) {
      QSqlError failure;
      BeamThreadConnection *connection = EnsureConnection();
      if (!connection) {
        // The open failed and said why once; nothing is tried on the file.
        ok = false;
        failure = QSqlError("", kNotOpenError, QSqlError::ConnectionError);
      } else if (DiskAvailableBytes() < DiskReserveBytes()) {
        ok = false;
        failure = QSqlError("", kDiskReserveError, QSqlError::StatementError,
                            QString::number(zandel_sdk::kSqliteFull));
      } else {
        QSqlQuery query(connection->database);
        const QString statement =
            QString::fromStdString(zandel_sdk::BeamInsertStatement(table.toStdString()));
        bool prepared = false;
        for (int i = 0; i < kPrepareTries && !prepared; ++i) prepared = query.prepare(statement);
        if (prepared) {
          query.bindValue(":time", static_cast<qlonglong>(image->time));
          const std::vector<double> row = zandel_sdk::BeamRowValues(image->data);
          for (int c = 1; c < zandel_sdk::kBeamColumnCount; ++c)
            query.bindValue(QString(":") + zandel_sdk::kBeamColumns[c], row[c - 1]);
          bool executed = false;
          for (int i = 0; i < kExecuteTries && !executed; ++i) executed = query.exec();
          ok = executed;
        } else {
          ok = false;
        }
        if (!ok) failure = query.lastError();
      }
      LogInsertOutcome(table, ok, failure);
      if (!ok && error) *error = failure;
    }
  }
  // Signals go out after the database lock is released.
  if (model) model->EmitAppendSignals(outcome);
  return ok;
}

bool BeamDataContainer::RemoveRows(const QString &table, const QDateTime &start, const QDateTime &end,
                                   int64_t *removed) {
  if (removed) *removed = 0;
  if (!CheckName(table, "BeamDataContainer::RemoveRows error:")) return false;
  DatabaseQueryGuard guard;
  QSqlQuery *q = guard.query();
  if (!PrepareOrLog(*q, "DELETE FROM " + Quoted(table) + " WHERE :start <= time AND time <= :end",
                    "BeamDataContainer::RemoveRows error:"))
    return false;
  q->bindValue(":start", static_cast<qlonglong>(start.toMSecsSinceEpoch()));
  q->bindValue(":end", static_cast<qlonglong>(end.toMSecsSinceEpoch()));
  if (!q->exec()) {
    qCritical() << "BeamDataContainer::RemoveRows error:" << q->lastError().text();
    return false;
  }
  if (removed) *removed = q->numRowsAffected();
  return true;
}

void BeamDataContainer::DropTableIfEmpty(const QString &table) {
  Lock lock(DatabaseLock());
  if (!State().opened) return;
  if (!CheckName(table, "BeamDataContainer::DropTableIfEmpty error:")) return;
  BeamThreadConnection *connection = EnsureConnection();
  if (!connection) return;
  QSqlQuery *q = connection->query.get();
  // A table without a "time" column makes the count fail and stays.
  if (!q->prepare("SELECT COUNT(time) FROM " + Quoted(table)) || !q->exec() || !q->next()) {
    q->finish();
    return;
  }
  const qlonglong rows = q->value(0).toLongLong();
  q->finish();
  if (rows != 0) return;
  if (q->prepare("DROP TABLE " + Quoted(table) + ";") && q->exec()) State().table_list.removeAll(table);
}

void BeamDataContainer::DropTable(const QString &table) {
  Lock lock(DatabaseLock());
  if (!CheckName(table, "BeamDataContainer::DropTable error:")) return;
  auto &s = State();
  if (!Open()) {
    // The table and its rows stay: the file is closed (a backup or restore
    // runs) or cannot be used; the model still goes, its users let go of it.
    qCritical().noquote() << QString("BeamDataContainer::DropTable error: the table \"%1\" stays: %2")
                                 .arg(table, kNotOpenError);
  } else {
    QSqlQuery *q = ThreadQuery();
    if (q->exec("DROP TABLE " + Quoted(table) + ";"))
      s.table_list.removeAll(table);
    else
      qCritical() << "BeamDataContainer::DropTable error:" << q->lastError().text();
  }
  // Deleted here unless an Insert is still emitting its signals; then that
  // Insert lets go of it last.
  s.registry.erase(table);
}

bool BeamDataContainer::ExportTableToCsv(const QString &table, const QString &path, const QDateTime &start,
                                         const QDateTime &end, QString *error) {
  if (error) error->clear();
  if (!(start < end)) return false;
  if (!CheckName(table, "BeamDataContainer::ExportTableToCsv")) return false;
  const auto fail = [&](const QString &text) {
    qCritical().noquote() << "BeamDataContainer::ExportTableToCsv error:" << path << text;
    if (error) *error = text;
    return false;
  };
  // Written into a temporary file beside the target and renamed over it only
  // when every line is written: a failed export (disk full, a query that
  // fails) leaves no partial file, and an existing file is replaced whole.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return fail(file.errorString());
  {
    Lock lock(DatabaseLock());
    BeamThreadConnection *connection = EnsureConnection();
    if (!connection) {
      file.cancelWriting();
      qCritical() << "Cannot query table:" << kNotOpenError;
      if (error) *error = kNotOpenError;
      return false;
    }
    // Forward only: the rows stream to the file instead of being cached.
    QSqlQuery q(connection->database);
    q.setForwardOnly(true);
    if (!PrepareOrLog(
            q, "SELECT * FROM " + Quoted(table) + " WHERE time >= :start AND time <= :end ORDER BY time",
            "BeamDataContainer::ExportTableToCsv error:")) {
      file.cancelWriting();
      if (error) *error = q.lastError().text();
      return false;
    }
    q.bindValue(":start", static_cast<qlonglong>(start.toMSecsSinceEpoch()));
    q.bindValue(":end", static_cast<qlonglong>(end.toMSecsSinceEpoch()));
    if (!q.exec()) {
      file.cancelWriting();
      qCritical() << "Cannot query table:" << q.lastError().text();
      if (error) *error = q.lastError().text();
      return false;
    }
    QTextStream out(&file);
    out.setCodec("UTF-8");
    QStringList header;
    for (int c = 0; c < zandel_sdk::kBeamColumnCount; ++c) {
      QString name = zandel_sdk::kBeamColumns[c];
      if (name.startsWith("e2_")) name = "1/" + name;
      header << name;
    }
    out << header.join(',') << '\n';
    const QSqlRecord record = q.record();
    std::vector<int> positions;
    for (int c = 0; c < zandel_sdk::kBeamColumnCount; ++c)
      positions.push_back(record.indexOf(zandel_sdk::kBeamColumns[c]));
    QString line;
    while (q.next()) {
      line = TimeText(q.value(positions[0]).toLongLong());
      for (int c = 1; c < zandel_sdk::kBeamColumnCount; ++c) {
        line += ',';
        // A column the table lacks stays an empty field, as a NULL does.
        if (positions[c] >= 0) line += q.value(positions[c]).toString();
      }
      line += '\n';
      out << line;
      if (out.status() != QTextStream::Ok || file.error() != QFileDevice::NoError) break;
    }
    const QSqlError query_error = q.lastError();
    q.finish();
    out.flush();
    if (query_error.isValid() && query_error.type() != QSqlError::NoError) {
      file.cancelWriting();
      qCritical() << "Cannot query table:" << query_error.text();
      if (error) *error = query_error.text();
      return false;
    }
    if (out.status() != QTextStream::Ok || file.error() != QFileDevice::NoError) {
      const QString text = file.errorString();
      file.cancelWriting();
      return fail(text);
    }
  }
  if (!file.commit()) return fail(file.errorString());
  qInfo() << "Successfully export" << table << "to" << path;
  return true;
}

QStringList BeamDataContainer::TableList() {
  Lock lock(DatabaseLock());
  return State().table_list;
}
