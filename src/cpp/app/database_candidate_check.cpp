/*
 * Decides whether a SQLite file has the expected shape and gives the reason when it does not.
 * Refusal checks the path, opens the file on a temporary connection and lets CheckOpen do the
 * tests, which stop at the first failure. An empty string means success throughout. Damage is
 * looked for before the schema is read, and the connection is removed only after its last handle
 * is gone.
 */
#include "database_candidate_check.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>
#include <utility>
#include <vector>

#include "beam_table_schema.h"

namespace database_candidate {
namespace {

QSet<QString> BeamColumns() {
  QSet<QString> names;
  for (const char *name : zandel_sdk::kBeamColumns) names.insert(QString::fromUtf8(name));
  return names;
}

// Built once, on the first call; the language makes that initialization safe when several threads
// arrive together.
const std::vector<std::pair<QString, QSet<QString>>> &ExpectedTables() {
  static const std::vector<std::pair<QString, QSet<QString>>> tables = {
      {"near", BeamColumns()},
      {"far", BeamColumns()},
      {"streaming_time", {"id", "start_time", "end_time", "near_count", "far_count"}},
      {"align_information",
       {"id", "start_time", "end_time", "near_count", "far_count", "near_v_final_steps", "near_h_final_steps",
        "far_v_final_steps", "far_h_final_steps", "near_left_is_negative", "near_up_is_negative",
        "far_left_is_negative", "far_up_is_negative"}},
  };
  return tables;
}

// One query object serves all the statements, so each result is finished before the next statement
// replaces it.
QString CheckOpen(QSqlDatabase &db) {
  if (!db.isValid()) return QStringLiteral("Database is not valid");
  if (!db.open()) return QStringLiteral("Database open failed: ") + db.lastError().text();
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.exec("PRAGMA quick_check")) return QStringLiteral("quick_check failed: ") + q.lastError().text();
  // quick_check reports a sound file as a single row "ok"; otherwise the first row describes a
  // problem.
  if (!q.next() || q.value(0).toString() != QLatin1String("ok"))
    return QStringLiteral("quick_check found damage: ") + q.value(0).toString();
  q.finish();
  if (!q.exec("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'") || !q.next())
    return QStringLiteral("the schema cannot be read: ") + q.lastError().text();
  if (q.value(0).toLongLong() != 0) return QStringLiteral("the file has triggers");
  q.finish();
  for (const auto &[table, expected] : ExpectedTables()) {
    q.prepare("SELECT type FROM sqlite_master WHERE name = :name");
    q.bindValue(":name", table);
    // The type matters as well as the name: a view called "near" would be listed with type "view"
    // and is refused.
    if (!q.exec() || !q.next() || q.value(0).toString() != QLatin1String("table"))
      return table + QStringLiteral(" is not a table");
    q.finish();
    if (!q.exec("PRAGMA table_info(" + table + ")"))
      return table + QStringLiteral(": ") + q.lastError().text();
    QSet<QString> seen;
    while (q.next()) {
      // Column 1 of a table_info row is the column's name; column 0 is its position.
      const QString name = q.value(1).toString();
      if (!expected.contains(name)) return table + QStringLiteral(" has the column ") + name;
      seen.insert(name);
    }
    q.finish();
    // Unexpected names have already returned inside the loop, so a difference here can only mean
    // missing ones.
    if (seen != expected) return table + QStringLiteral(" lacks columns");
  }
  return QString();
}

}  // namespace

QString Refusal(const QString &path) {
  const QFileInfo info(path);
  if (!info.exists()) return QStringLiteral("the file does not exist");
  if (!info.isFile()) return QStringLiteral("not a file");
  // Shared by all calls and atomic, so that checks running at the same time get different
  // connection names.
  static QAtomicInteger<int> serial;
  // A name of its own: it can never replace a connection of the container.
  const QString name = QStringLiteral("database candidate check %1").arg(serial.fetchAndAddOrdered(1));
  // Declared outside the block so that it outlives the connection handle.
  QString refusal;
  {
    // The block ends this handle's life before removeDatabase, which requires that no QSqlDatabase
    // object still uses the connection.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    // Read-only and immutable: no write, no lock, no side file. The path is
    // percent-encoded so a "?" or "#" in it stays part of the name.
    db.setDatabaseName(QStringLiteral("file:") +
                       QString::fromLatin1(QUrl::toPercentEncoding(info.absoluteFilePath(), "/")) +
                       QStringLiteral("?mode=ro&immutable=1"));
    // Without the URI option SQLite would take the whole "file:...?mode=ro" text as a plain file
    // name.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
    refusal = CheckOpen(db);
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return refusal;
}

}  // namespace database_candidate
