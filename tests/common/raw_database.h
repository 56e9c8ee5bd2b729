#pragma once
// Read-only view of a SQLite file through SQLite's own C interface, not Qt's
// driver, so a test checks what the application wrote by a second road.
#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace orvanta_test {

class RawDatabase {
 public:
  explicit RawDatabase(const std::string &path);
  ~RawDatabase();
  RawDatabase(const RawDatabase &) = delete;
  RawDatabase &operator=(const RawDatabase &) = delete;

  // Whether the file could be opened.
  bool ok() const { return db_ != nullptr; }
  // Rows of a statement, every column as a double (NULL as NaN). Empty when
  // the statement fails.
  std::vector<std::vector<double>> Rows(const std::string &sql) const;
  // Rows of a statement, every column as a 64-bit integer.
  std::vector<std::vector<int64_t>> IntegerRows(const std::string &sql) const;
  // First column of every row as text.
  std::vector<std::string> Texts(const std::string &sql) const;
  // First column of the first row; -1 when there is none or it fails.
  int64_t Integer(const std::string &sql) const;

 private:
  sqlite3 *db_ = nullptr;
};

// Local time "yyyyMMddhhmmsszzz" of `ms` since the epoch, through the C
// library (not Qt).
std::string LocalText(int64_t ms);

}  // namespace orvanta_test
