#include "beam_data_container.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>
#include <QVariant>
#include <algorithm>
#include <optional>

#include "beam_data_metatypes.h"
#include "beam_data_model.h"
#include "beam_table_schema.h"
#include "beam_thread_connections.h"
#include "history_rules.h"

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

void RunPragmas(QSqlQuery *query) {
  // auto_vacuum must come before WAL and before any table exists: a new file
  // otherwise stays without auto-vacuum until its first VACUUM, and removed
  // rows would never shrink it. The page size, too, only takes before WAL.
  query->exec("PRAGMA auto_vacuum = FULL");
  query->exec("PRAGMA page_size = 4096");
  query->exec("PRAGMA journal_mode=WAL");
}

void CreateSystemTables(QSqlQuery *query) {
  for (const char *table : {BeamDataContainer::kNearTable, BeamDataContainer::kFarTable}) {
    if (!query->exec(QString::fromStdString(zandel_sdk::BeamTableCreateStatement(table))))
      qCritical() << "BeamDataContainer::Open error: failed to create" << table << query->lastError().text();
  }
  for (const char *table : {BeamDataContainer::kAlignInformationTable, BeamDataContainer::kStreamingTimeTable,
                            BeamDataContainer::kNearEventTable, BeamDataContainer::kFarEventTable}) {
    if (!query->exec(QString::fromStdString(zandel_sdk::RunTableCreateStatement(table))))
      qCritical() << "BeamDataContainer::Open error: failed to create" << table << query->lastError().text();
  }
}

// Deletes at once on the model's own thread, else through its event loop.
void DeleteModel(zandel_sdk::BeamDataModel *model) {
  if (model->thread() == QThread::currentThread())
    delete model;
  else
    model->deleteLater();
}

QString TimeText(int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString("yyyyMMddhhmmsszzz"); }
}  // namespace

void BeamDataContainer::Initialize(const QString &file_name) {
  Lock lock(DatabaseLock());
  auto &s = State();
  if (s.initialised) return;
  zandel_sdk::RegisterBeamDataMetaTypes();
  s.initialised = true;
  s.folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  s.file_name = file_name;
  Open();
}

bool BeamDataContainer::Open() {
  Lock lock(DatabaseLock());
  auto &s = State();
  if (s.opened) return EnsureConnection() != nullptr;
  if (s.file_name.isEmpty()) return false;

  QDir().mkpath(s.folder);
  qInfo() << "Database is not initialized yet, opening database...";
  bool open_failed = false;
  // The opening thread's connection carries the file name; later threads get
  // "<file name>@<n>".
  BeamThreadConnection *connection =
      BeamThreadConnections::Create(s.file_name, GetDatabasePath(), &open_failed);
  qInfo() << " >> Name:" << GetDatabasePath();
  if (!connection) {
    if (open_failed)
      qCritical() << " >> Database open failed";
    else
      qCritical() << " >> Database is not valid";
    return false;
  }
  qInfo() << " >> Database is valid";
  qDebug() << "CONNECTED DATABASE NAME=" << connection->name;
  RunPragmas(connection->query.get());
  s.opened = true;
  // A new connection starts with SQLite's default page limit.
  connection->applied_limit_generation = s.limit_generation - 1;
  ApplyLimit(connection);

  for (const QString &table : ListTables()) DropTableIfEmpty(table);
  // The sweep above may have dropped an empty table of the system; the rest of
  // the run writes to all six, so they exist again after every open.
  CreateSystemTables(connection->query.get());
  return true;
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
  if (!CheckName(table, "BeamDataContainer::CreateDataTable")) return false;
  Open();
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
  q->prepare("SELECT name FROM sqlite_schema WHERE type = 'table' AND name = :name;");
  q->bindValue(":name", table);
  const bool found = q->exec() && q->next();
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
  if (!CheckName(table, "BeamDataContainer::Insert")) {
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
      BeamThreadConnection *connection = EnsureConnection();
      QSqlQuery query(connection ? connection->database
                                 : QSqlDatabase::database("BeamDataContainer spare", false));
      const QString statement = QString::fromStdString(zandel_sdk::BeamInsertStatement(table.toStdString()));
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
      if (!ok) {
        qCritical() << "BeamDataContainer Insert error: " << query.lastError();
        if (error) *error = query.lastError();
      }
    }
  }
  // Signals go out after the database lock is released.
  if (model) model->EmitAppendSignals(outcome);
  return ok;
}

bool BeamDataContainer::RemoveRows(const QString &table, const QDateTime &start, const QDateTime &end,
                                   int64_t *removed) {
  if (removed) *removed = 0;
  if (!CheckName(table, "BeamDataContainer::RemoveRows")) return false;
  DatabaseQueryGuard guard;
  QSqlQuery *q = guard.query();
  q->prepare("DELETE FROM " + Quoted(table) + " WHERE :start <= time AND time <= :end");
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
  if (!CheckName(table, "BeamDataContainer::DropTableIfEmpty")) return;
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
  if (!CheckName(table, "BeamDataContainer::DropTable")) return;
  Open();
  auto &s = State();
  QSqlQuery *q = ThreadQuery();
  if (q->exec("DROP TABLE " + Quoted(table) + ";"))
    s.table_list.removeAll(table);
  else
    qCritical() << "BeamDataContainer::DropTable error:" << q->lastError().text();
  // Deleted here unless an Insert is still emitting its signals; then that
  // Insert lets go of it last.
  s.registry.erase(table);
}

bool BeamDataContainer::ExportTableToCsv(const QString &table, const QString &path, const QDateTime &start,
                                         const QDateTime &end) {
  if (!(start < end)) return false;
  if (!CheckName(table, "BeamDataContainer::ExportTableToCsv")) return false;
  QFile::remove(path);
  QFile file(path);
  if (!file.open(QIODevice::Append | QIODevice::Text)) {
    qCritical() << "BeamDataContainer::ExportTableToCsv error:" << file.errorString();
    return false;
  }
  DatabaseQueryGuard guard;
  QSqlQuery *q = guard.query();
  q->prepare("SELECT * FROM " + Quoted(table) + " WHERE time >= :start AND time <= :end");
  q->bindValue(":start", static_cast<qlonglong>(start.toMSecsSinceEpoch()));
  q->bindValue(":end", static_cast<qlonglong>(end.toMSecsSinceEpoch()));
  if (!q->exec()) {
    qCritical() << "Cannot query table:" << q->lastError().text();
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
  const QSqlRecord record = q->record();
  std::vector<int> positions;
  for (int c = 0; c < zandel_sdk::kBeamColumnCount; ++c)
    positions.push_back(record.indexOf(zandel_sdk::kBeamColumns[c]));
  while (q->next()) {
    QString line = TimeText(q->value(positions[0]).toLongLong());
    for (int c = 1; c < zandel_sdk::kBeamColumnCount; ++c) line += "," + q->value(positions[c]).toString();
    out << line << '\n';
  }
  q->finish();
  qInfo() << "Successfully export" << table << "to" << path;
  return true;
}

QStringList BeamDataContainer::TableList() {
  Lock lock(DatabaseLock());
  return State().table_list;
}
