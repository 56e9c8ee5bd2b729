/*
 * Maps a SQLite result code and two facts about the folder to one fault, then to the sentence
 * shown to the operator. Codes that name a definite fault decide first; the folder's state is
 * consulted only for the rest.
 */
#include "database_fault.h"

namespace zandel_sdk {

DatabaseFault ClassifyDatabaseFault(int sqlite_code, bool folder_read_only, bool disk_full) {
  // Extended codes carry the primary code in their low byte: 267 & 0xff is 11, kSqliteCorrupt.
  const int primary = sqlite_code & 0xff;
  switch (primary) {
    case kSqliteCorrupt:
      return DatabaseFault::kCorrupt;
    case kSqliteNotADatabase:
      return DatabaseFault::kNotADatabase;
    case kSqliteFull:
      return DatabaseFault::kNoSpace;
    case kSqliteReadOnly:
      return DatabaseFault::kReadOnly;
    default:
      break;
  }
  // A failed open (14) in a read-only folder therefore gives kReadOnly, even when the disk is full
  // too.
  if (folder_read_only) return DatabaseFault::kReadOnly;
  if (disk_full) return DatabaseFault::kNoSpace;
  return primary == kSqliteCantOpen ? DatabaseFault::kCannotOpen : DatabaseFault::kOther;
}

std::string DatabaseFaultText(DatabaseFault fault) {
  switch (fault) {
    case DatabaseFault::kNone:
      return "no fault";
    case DatabaseFault::kCorrupt:
      return "the file is corrupt";
    case DatabaseFault::kNotADatabase:
      return "the file is not a database";
    case DatabaseFault::kReadOnly:
      return "the file or its folder is read-only";
    case DatabaseFault::kNoSpace:
      return "there is no space left on its disk";
    case DatabaseFault::kCannotOpen:
      return "the file cannot be opened";
    case DatabaseFault::kOther:
      // Leaves the switch for the general text below, which also serves a value outside the enum.
      break;
  }
  return "the database reported an error";
}

std::string DatabaseUnusableMessage(const std::string &path, DatabaseFault fault) {
  return "The database file " + path + " cannot be used: " + DatabaseFaultText(fault) +
         ". Nothing is recorded; the file is left as it is.";
}

}  // namespace zandel_sdk
