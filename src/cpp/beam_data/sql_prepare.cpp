/*
 * Prepares a statement and, on failure, logs the cause and returns false.
 */
#include "sql_prepare.h"

#include <QDebug>
#include <QSqlDriver>
#include <QSqlError>

bool PrepareOrLog(QSqlQuery &query, const QString &statement, const char *label) {
  if (query.prepare(statement)) return true;
  const QSqlDriver *driver = query.driver();
  // On a closed connection prepare() fails without setting lastError(), whose text would be empty.
  const QString cause =
      driver && driver->isOpen() ? query.lastError().text() : QStringLiteral("the database file is not open");
  qCritical().noquote() << QString::fromUtf8(label) << cause;
  return false;
}
