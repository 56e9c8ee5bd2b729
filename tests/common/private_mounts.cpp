/*
 * Wraps the Linux mount calls so that a failure comes back as false, with the failed step and the
 * errno text in `why`. EnterPrivateMountNamespace has to succeed before the other functions mount
 * anything, or their mounts land in the namespace the process was started in.
 */
#include "private_mounts.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace orvanta_test {
namespace {
bool Fail(std::string *why, const std::string &what) {
  if (why) *why = what + ": " + std::strerror(errno);
  return false;
}
}  // namespace

bool EnterPrivateMountNamespace(std::string *why) {
  // Set only after both steps succeed, so a failed entry is tried again by the next call.
  static bool entered = false;
  if (entered) return true;
  if (::unshare(CLONE_NEWNS) != 0) return Fail(why, "unshare(CLONE_NEWNS)");
  // A new namespace inherits the propagation of its parent's mounts; while / stays shared, mounts
  // made here would spread back out.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Fail(why, "making / private");
  entered = true;
  return true;
}

bool MountTmpfs(const std::string &folder, uint64_t bytes, std::string *why) {
  std::filesystem::create_directories(folder);
  const std::string options = "size=" + std::to_string(bytes);
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
    return Fail(why, "mounting a tmpfs on " + folder);
  return true;
}

bool BindReadOnly(const std::string &folder, std::string *why) {
  std::filesystem::create_directories(folder);
  if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
    return Fail(why, "binding " + folder);
  // The first bind call does not apply MS_RDONLY, so read-only needs this remount of the bind.
  if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
    return Fail(why, "remounting " + folder + " read-only");
  return true;
}

bool Unmount(const std::string &folder, std::string *why) {
  if (::umount2(folder.c_str(), 0) != 0) return Fail(why, "unmounting " + folder);
  return true;
}

uint64_t FreeBytes(const std::string &folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return 0;
  return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

}  // namespace orvanta_test
