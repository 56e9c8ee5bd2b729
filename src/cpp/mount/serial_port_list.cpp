/*
 * Builds the list of device paths to try, from a sysfs scan plus configured names, or from a
 * substitute that bypasses both. The replacement, the extra names and the lock directories are
 * process-wide statics under one mutex; the file-local getters return bare references and leave
 * the locking to their callers. Available() copies what it needs under the lock and scans or calls
 * the provider after releasing it. The scan is not cached, so a later call sees devices plugged in
 * since.
 */
#include "serial_port_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

namespace {

std::mutex &ListLock() {
  static std::mutex lock;
  return lock;
}
SerialPortList::Provider &Replacement() {
  static SerialPortList::Provider provider;
  return provider;
}
std::vector<std::string> &Extras() {
  static std::vector<std::string> extras;
  return extras;
}

std::vector<std::string> &LockDirList() {
  static std::vector<std::string> dirs;
  return dirs;
}

// False only when the file cannot be opened, which leaves line as it was; an empty file gives true
// and an empty line.
bool ReadFirstLine(const std::string &path, std::string &line) {
  std::ifstream in(path);
  if (!in) return false;
  std::getline(in, line);
  return true;
}

bool Exists(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;  // follows the link: a dangling "device" does not count
}

}  // namespace

bool SerialPortList::NaturalLess(const std::string &a, const std::string &b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = a[i] >= '0' && a[i] <= '9';
    const bool db = b[j] >= '0' && b[j] <= '9';
    if (da && db) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && a[ei] >= '0' && a[ei] <= '9') ++ei;
      while (ej < b.size() && b[ej] >= '0' && b[ej] <= '9') ++ej;
      // Compare the runs by value: strip leading zeros, then length, then text.
      std::size_t zi = i, zj = j;
      while (zi + 1 < ei && a[zi] == '0') ++zi;
      while (zj + 1 < ej && b[zj] == '0') ++zj;
      const std::string ra = a.substr(zi, ei - zi), rb = b.substr(zj, ej - zj);
      // For ttyS2 and ttyS10 the runs are 2 and 10, and the shorter is smaller. Comparing text
      // avoids overflow on long numbers. A run of zeros keeps its last digit, so 000 compares as
      // 0.
      if (ra.size() != rb.size()) return ra.size() < rb.size();
      if (ra != rb) return ra < rb;
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j];
    ++i;
    ++j;
  }
  if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
  // Names equal by value, such as ttyS01 and ttyS1, get here with nothing left over; plain text
  // order then decides, so only identical names are equivalent to the sort.
  return a < b;
}

std::vector<std::string> SerialPortList::ScanSysfs(const std::string &sys_class_tty,
                                                   const std::string &dev_dir) {
  std::set<std::string> consoles;
  std::string active;
  if (ReadFirstLine(sys_class_tty + "/console/active", active)) {
    std::istringstream words(active);
    std::string w;
    while (words >> w) consoles.insert(w);
  }

  std::vector<std::string> names;
  DIR *dir = ::opendir(sys_class_tty.c_str());
  if (!dir) return {};
  while (const dirent *entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == "console") continue;
    const std::string base = sys_class_tty + "/" + name;
    if (!Exists(base + "/device")) continue;  // virtual terminals, ptmx, tty
    std::string type;
    // A port without a readable type file stays in the list.
    if (ReadFirstLine(base + "/type", type) && type == "0") continue;  // serial core without a UART
    if (consoles.count(name)) continue;
    names.push_back(name);
  }
  ::closedir(dir);

  std::sort(names.begin(), names.end(), NaturalLess);
  std::vector<std::string> ports;
  ports.reserve(names.size());
  for (const std::string &n : names) ports.push_back(dev_dir + "/" + n);
  return ports;
}

std::vector<std::string> SerialPortList::Available() {
  Provider provider;
  std::vector<std::string> extras;
  {
    // The provider must run unlocked: the mutex is not recursive, so one that called ExtraPorts()
    // under it would deadlock.
    std::lock_guard<std::mutex> lock(ListLock());
    provider = Replacement();
    extras = Extras();
  }
  if (provider) return provider();
  std::vector<std::string> ports = ScanSysfs();
  for (const std::string &e : extras) {
    // Searching the growing list also drops repeats among the extras. The match is by exact text,
    // so another path to the same device stays as its own entry.
    if (!e.empty() && std::find(ports.begin(), ports.end(), e) == ports.end()) ports.push_back(e);
  }
  return ports;
}

void SerialPortList::SetReplacement(Provider provider) {
  std::lock_guard<std::mutex> lock(ListLock());
  Replacement() = std::move(provider);
}

void SerialPortList::SetReplacement(std::vector<std::string> names) {
  SetReplacement(Provider([names = std::move(names)] { return names; }));
}

void SerialPortList::ClearReplacement() { SetReplacement(Provider()); }

void SerialPortList::SetExtraPorts(std::vector<std::string> names) {
  std::lock_guard<std::mutex> lock(ListLock());
  Extras() = std::move(names);
}

std::vector<std::string> SerialPortList::ExtraPorts() {
  std::lock_guard<std::mutex> lock(ListLock());
  return Extras();
}

void SerialPortList::SetLockDirs(std::vector<std::string> dirs) {
  std::lock_guard<std::mutex> lock(ListLock());
  LockDirList() = std::move(dirs);
}

std::vector<std::string> SerialPortList::LockDirs() {
  std::lock_guard<std::mutex> lock(ListLock());
  // Decided on reading, so the defaults also hold before any SetLockDirs() call.
  if (LockDirList().empty()) return {"/var/lock", "/run/lock"};
  return LockDirList();
}
