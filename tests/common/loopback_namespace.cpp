/*
 * Moves the process into a network namespace of its own and configures the loopback interface
 * there through ioctl calls on a throwaway socket. EnterLoopbackOnlyNetworkNamespace comes first;
 * AddLoopbackAddress then acts on whichever namespace the process is in. Both return an empty
 * string on success and an error text otherwise.
 */
#include "loopback_namespace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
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
    // Adds to the flags just read, so the others stay as they were.
    req.ifr_flags |= IFF_UP | IFF_RUNNING;
    if (::ioctl(fd, SIOCSIFFLAGS, &req) != 0) error = std::string("SIOCSIFFLAGS: ") + std::strerror(errno);
  }
  ::close(fd);
  return error;
}

bool SetAddress(int fd, const char *name, unsigned long request, const char *dotted) {
  ifreq req{};
  std::strncpy(req.ifr_name, name, IFNAMSIZ - 1);
  auto *in = reinterpret_cast<sockaddr_in *>(&req.ifr_addr);
  in->sin_family = AF_INET;
  if (::inet_pton(AF_INET, dotted, &in->sin_addr) != 1) return false;
  return ::ioctl(fd, request, &req) == 0;
}

}  // namespace

std::string AddLoopbackAddress(int n) {
  if (n < 1 || n > 254) return "no such loopback address: " + std::to_string(n);
  const std::string name = "lo:" + std::to_string(n);
  const std::string address = "127.0.0." + std::to_string(n + 1);
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string("socket: ") + std::strerror(errno);
  std::string error;
  // The address goes first because setting it creates the alias that the netmask call needs.
  if (!SetAddress(fd, name.c_str(), SIOCSIFADDR, address.c_str()) ||
      !SetAddress(fd, name.c_str(), SIOCSIFNETMASK, "255.0.0.0"))
    error = "address " + address + " on " + name + ": " + std::strerror(errno);
  ::close(fd);
  return error;
}

std::string EnterLoopbackOnlyNetworkNamespace() {
  if (::unshare(CLONE_NEWNET) != 0) {
    // Without the privilege, a user namespace may grant it (single-threaded callers only).
    const uid_t uid = ::getuid();
    // Both ids are read before unshare; in a new user namespace they show as the overflow id until
    // mapped.
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
      return std::string("unshare of the network namespace failed: ") + std::strerror(errno);
    // The kernel refuses an unprivileged gid_map write until setgroups is denied, so this precedes
    // it.
    WriteFile("/proc/self/setgroups", "deny");
    // Maps a single id to itself: "1000 1000 1" for uid 1000.
    WriteFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
    WriteFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
  }
  // A new network namespace starts with its loopback interface down.
  return BringLoopbackUp();
}

}  // namespace camera_test
