/*
 * Moves the calling thread into a new network namespace and then switches on its loopback
 * interface, which starts out down. If the plain request is refused, it is repeated together with
 * a new user namespace. Failures of these system calls come back as text.
 */
#include "loopback_namespace.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace camera_test {
namespace {

bool WriteFile(const char *path, const std::string &text) {
  std::ofstream f(path);
  f << text;
  return static_cast<bool>(f);
}

std::string BringLoopbackUp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string("socket: ") + std::strerror(errno);
  ifreq req{};
  std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
  std::string error;
  if (::ioctl(fd, SIOCGIFFLAGS, &req) != 0) {
    error = std::string("SIOCGIFFLAGS: ") + std::strerror(errno);
  } else {
    // Added to the flags just read, so the others are kept.
    req.ifr_flags |= IFF_UP | IFF_RUNNING;
    if (::ioctl(fd, SIOCSIFFLAGS, &req) != 0) error = std::string("SIOCSIFFLAGS: ") + std::strerror(errno);
  }
  ::close(fd);
  return error;
}

}  // namespace

std::string EnterLoopbackOnlyNetworkNamespace() {
  if (::unshare(CLONE_NEWNET) != 0) {
    // Without the privilege, a user namespace may grant it (single-threaded callers only).
    const uid_t uid = ::getuid();
    // Read before unshare: in the new user namespace the ids show as the overflow id until the
    // maps are written.
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
      return std::string("unshare of the network namespace failed: ") + std::strerror(errno);
    // The kernel requires this before an unprivileged process may write its gid_map.
    WriteFile("/proc/self/setgroups", "deny");
    WriteFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
    WriteFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
  }
  return BringLoopbackUp();
}

}  // namespace camera_test
