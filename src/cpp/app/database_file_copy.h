#pragma once
// File operations of the database backup and restore, without Qt: a byte
// copy that appears at its target only complete, a rename that says why it
// failed, and the test whether a path names one of the database's own files.
// Errors are the system's text (strerror). Any thread; no locks.
#include <string>
#include <vector>

namespace database_files {

// Copies `source` into a fresh temporary file in the folder of `target`
// (synced to the disk) and renames it over `target`. On failure nothing is
// left behind and an existing `target` stays as it was.
bool CopyFileReplacing(const std::string &source, const std::string &target, std::string *error);
// Copies `source` into a fresh temporary file in `folder` and gives its path
// in `temporary`; on failure nothing is left behind.
bool CopyToTemporary(const std::string &source, const std::string &folder, std::string *temporary,
                     std::string *error);
// rename(2): replaces `to` when it is a file.
bool RenameFile(const std::string &from, const std::string &to, std::string *error);
// Whether `path` exists (any kind of entry, a dangling link too).
bool PathExists(const std::string &path);
// Whether `path` is, or names the same file as (device and inode), one of
// `protected_paths`. Paths are compared after resolving the folder part, so
// a file not yet made is caught by its name and an existing one by its inode.
bool IsOneOf(const std::string &path, const std::vector<std::string> &protected_paths);

}  // namespace database_files
