/*
 * Opens a SQLite file read-only and turns query results into plain vectors. Rows, IntegerRows and
 * Texts hand a lambda to ForEachRow, which prepares, steps and finalizes the statement; Integer
 * does the same by itself for a single value. When the file could not be opened, db_ is null and
 * these queries return their empty result or -1.
 */
#include "raw_database.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <limits>

namespace orvanta_test {

namespace {
// Runs `sql` and hands every row's statement to `row`; false when it fails.
template <typename Row>
bool ForEachRow(sqlite3 *db, const std::string &sql, Row row) {
  sqlite3_stmt *stmt = nullptr;
  // A failed prepare leaves stmt null, so there is nothing to finalize on this path.
  if (!db || sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return false;
  while (sqlite3_step(stmt) == SQLITE_ROW) row(stmt);
  // An unfinalized statement would make sqlite3_close refuse to close the connection.
  sqlite3_finalize(stmt);
  return true;
}
}  // namespace

RawDatabase::RawDatabase(const std::string &path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a connection even when opening fails, and it must still be closed;
    // closing null does nothing.
    sqlite3_close(db_);
    db_ = nullptr;
  }
}

RawDatabase::~RawDatabase() {
  if (db_) sqlite3_close(db_);
}

std::vector<std::vector<double>> RawDatabase::Rows(const std::string &sql) const {
  std::vector<std::vector<double>> rows;
  ForEachRow(db_, sql, [&](sqlite3_stmt *stmt) {
    std::vector<double> row;
    // sqlite3_column_double reads NULL as 0.0, so the type is tested first to keep NULL apart from
    // a stored zero.
    for (int c = 0; c < sqlite3_column_count(stmt); ++c)
      row.push_back(sqlite3_column_type(stmt, c) == SQLITE_NULL ? std::numeric_limits<double>::quiet_NaN()
                                                                : sqlite3_column_double(stmt, c));
    rows.push_back(row);
  });
  return rows;
}

std::vector<std::vector<int64_t>> RawDatabase::IntegerRows(const std::string &sql) const {
  std::vector<std::vector<int64_t>> rows;
  ForEachRow(db_, sql, [&](sqlite3_stmt *stmt) {
    std::vector<int64_t> row;
    // A NULL column comes out as 0 here, unlike the NaN of Rows.
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) row.push_back(sqlite3_column_int64(stmt, c));
    rows.push_back(row);
  });
  return rows;
}

std::vector<std::string> RawDatabase::Texts(const std::string &sql) const {
  std::vector<std::string> out;
  ForEachRow(db_, sql, [&](sqlite3_stmt *stmt) {
    // SQL NULL gives a null pointer, which becomes an empty string. The text belongs to the
    // statement and ends with the next step, so it is copied.
    const unsigned char *t = sqlite3_column_text(stmt, 0);
    out.emplace_back(t ? reinterpret_cast<const char *>(t) : "");
  });
  return out;
}

int64_t RawDatabase::Integer(const std::string &sql) const {
  sqlite3_stmt *stmt = nullptr;
  int64_t value = -1;
  if (!db_ || sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return value;
  if (sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return value;
}

std::string LocalText(int64_t ms) {
  // The milliseconds are split off because time_t holds whole seconds: 1234 becomes 1 second and
  // the suffix "234".
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
  return buffer;
}

}  // namespace orvanta_test
