#pragma once
// UUCP lock files of serial ports: "LCK..<name>" in a lock directory, holding
// the owner's process id as ASCII text or as a binary int. Another program
// that uses a port announces it this way; the mount search leaves such a port
// alone. Pure apart from reading the files and asking whether a pid lives.
#include <string>
#include <vector>

namespace uucp_lock {

// The lock file name of `port_path`: "LCK.." and the last path component
// ("/dev/ttyUSB0" gives "LCK..ttyUSB0").
std::string LockFileName(const std::string &port_path);

// The pid written in a lock file's contents: ASCII digits (surrounding blanks
// and a newline allowed) or exactly the bytes of a binary int (four bytes, not
// all text). 0 for anything else (an empty or garbled file).
long ParseOwnerPid(const std::string &contents);

// True when a lock file of `port_path` in one of `lock_dirs` names a process
// that still runs. A missing, unreadable, garbled or stale (dead pid) file
// does not count. Reads files only. Any thread.
bool HeldByLiveProcess(const std::string &port_path, const std::vector<std::string> &lock_dirs);

}  // namespace uucp_lock
