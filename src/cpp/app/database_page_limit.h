#pragma once
// The database's size limit as the system settings see it: SQLite's page
// limit ("PRAGMA max_page_count") of the open connection, with pages of 4096
// bytes.
#include <QString>
#include <QtGlobal>
#include <optional>

constexpr quint64 kDatabasePageSize = 4096;

// Bytes to whole pages, truncated ("databaseMaximumBytes" 10000 gives 2).
constexpr quint64 DatabaseBytesToPages(quint64 bytes) { return bytes / kDatabasePageSize; }
constexpr quint64 DatabasePagesToBytes(quint64 pages) { return pages * kDatabasePageSize; }

// "PRAGMA max_page_count = <pages>", the statement that sets the limit.
QString MaxPageCountStatement(quint64 pages);

class DatabasePageLimit {
 public:
  virtual ~DatabasePageLimit() = default;
  // Executes "PRAGMA max_page_count = <pages>" on the database's shared query
  // (taking and releasing the database lock); true when it executed. A limit
  // of 0 leaves the limit as it is (SQLite's rule).
  virtual bool SetMaxPageCount(quint64 pages) = 0;
  // Executes "PRAGMA max_page_count"; no value when no row came back (no open
  // database, failed statement).
  virtual std::optional<quint64> GetMaxPageCount() = 0;
};

// Stands in for the database until storage is built: keeps the limit in
// memory and, like a database that is not open yet, gives no row until a
// limit has been set. The storage's implementation over BeamDataContainer's
// shared query replaces it as Backend's `database_page_limit_`.
class PendingDatabasePageLimit : public DatabasePageLimit {
 public:
  bool SetMaxPageCount(quint64 pages) override;
  std::optional<quint64> GetMaxPageCount() override;
  // The last statement that SetMaxPageCount executed.
  QString GetLastStatement() const;

 private:
  std::optional<quint64> pages_;
  QString last_statement_;
};
