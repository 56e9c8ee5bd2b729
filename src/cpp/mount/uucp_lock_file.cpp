#include "uucp_lock_file.h"

#include <signal.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace uucp_lock {

std::string LockFileName(const std::string &port_path) {
  const std::size_t slash = port_path.find_last_of('/');
  return "LCK.." + (slash == std::string::npos ? port_path : port_path.substr(slash + 1));
}

long ParseOwnerPid(const std::string &contents) {
  std::size_t b = 0, e = contents.size();
  while (b < e && std::isspace(static_cast<unsigned char>(contents[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(contents[e - 1]))) --e;
  if (b < e && e - b <= 10) {
    long pid = 0;
    bool digits = true;
    for (std::size_t i = b; i < e && digits; ++i) {
      if (contents[i] < '0' || contents[i] > '9')
        digits = false;
      else
        pid = pid * 10 + (contents[i] - '0');
    }
    if (digits) return pid;
  }
  // A binary pid always has a byte that is no text (pids stay far below
  // 0x20202020), so four letters like "abc\n" are garbage, not a pid.
  bool text = true;
  for (const char c : contents) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 || u > 0x7e) && !std::isspace(u)) text = false;
  }
  if (!text && contents.size() == sizeof(int)) {
    int pid = 0;
    std::memcpy(&pid, contents.data(), sizeof pid);
    return pid > 0 ? pid : 0;
  }
  return 0;
}

bool HeldByLiveProcess(const std::string &port_path, const std::vector<std::string> &lock_dirs) {
  const std::string name = LockFileName(port_path);
  for (const std::string &dir : lock_dirs) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    if (!in) continue;
    std::string contents;
    char buffer[64];
    in.read(buffer, sizeof buffer);
    contents.assign(buffer, static_cast<std::size_t>(in.gcount()));
    const long pid = ParseOwnerPid(contents);
    if (pid <= 0 || pid > 0x7fffffffL) continue;
    // EPERM: the process lives but belongs to another user.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) return true;
  }
  return false;
}

}  // namespace uucp_lock
