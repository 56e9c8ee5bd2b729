#pragma once
// The database's size limit as the system settings see it: SQLite's page
// limit ("PRAGMA max_page_count") of the database, with pages of 4096 bytes.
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
  // Sets the page limit (taking and releasing the database lock); true when
  // it executed. A limit of 0 leaves the limit as it is (SQLite's rule).
  virtual bool SetMaxPageCount(quint64 pages) = 0;
  // The effective limit; no value when the database gives none (not open).
  virtual std::optional<quint64> GetMaxPageCount() = 0;
};

// The limit of the system's database file through BeamDataContainer: the
// container keeps the configured limit and applies it to every thread's
// connection. Any thread.
class ContainerDatabasePageLimit : public DatabasePageLimit {
 public:
  bool SetMaxPageCount(quint64 pages) override;
  // BeamDataContainer::GetMaximumPageCount(); 0 (the file is not open) gives
  // no value.
  std::optional<quint64> GetMaxPageCount() override;
};
