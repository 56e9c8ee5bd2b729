#pragma once
// Why the database file cannot be used, as plain values: the kind of fault
// from SQLite's result code and the state of the folder that holds the file,
// and the texts that tell the operator.
#include <string>

namespace zandel_sdk {

enum class DatabaseFault {
  kNone,
  kCorrupt,       // SQLITE_CORRUPT: a damaged or truncated file
  kNotADatabase,  // SQLITE_NOTADB: some other file under the name
  kReadOnly,      // SQLITE_READONLY, or the folder is on a read-only file system
  kNoSpace,       // SQLITE_FULL, or the disk holding the folder is full
  kCannotOpen,    // SQLITE_CANTOPEN and nothing else known
  kOther,
};

// SQLite's primary result codes that name a fault of the file.
constexpr int kSqliteReadOnly = 8;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteFull = 13;
constexpr int kSqliteCantOpen = 14;
constexpr int kSqliteNotADatabase = 26;

// The fault from a (possibly extended) SQLite result code; what the folder
// says wins over a code that only tells the open failed: a read-only file
// system, then a full disk.
DatabaseFault ClassifyDatabaseFault(int sqlite_code, bool folder_read_only, bool disk_full);

// "the file is corrupt", "the file is not a database", ...
std::string DatabaseFaultText(DatabaseFault fault);

// The operator's message: which file and why, and that it is left as it is.
std::string DatabaseUnusableMessage(const std::string &path, DatabaseFault fault);

}  // namespace zandel_sdk
