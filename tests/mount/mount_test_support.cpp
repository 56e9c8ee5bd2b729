/*
 * Runs a mount emulator for each test and makes its terminal the serial port list. SetUp starts
 * the emulator before publishing the path, and TearDown withdraws the path before stopping it. The
 * free functions serve the checks: they flatten the emulator's trace into texts, match this
 * process's descriptors against a path through /proc, and try an open in a forked child that
 * reports over a pipe.
 */
#include "mount_test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "serial_port_list.h"

namespace mount_test {

std::vector<std::string> HeardTexts(const bench::MountEmulator &emulator) {
  std::vector<std::string> texts;
  for (const auto &c : emulator.Trace())
    if (c.heard) texts.push_back(c.text);
  return texts;
}

std::vector<std::string> AllTexts(const bench::MountEmulator &emulator) {
  std::vector<std::string> texts;
  for (const auto &c : emulator.Trace()) texts.push_back(c.text);
  return texts;
}

std::string Join(const std::vector<std::string> &texts) {
  std::string s;
  for (const auto &t : texts) s += (s.empty() ? "" : " ") + t;
  return s;
}

// Compares the text of each descriptor's link, so a symlink to the terminal counts as 0; gives -1
// if /proc/self/fd cannot be listed.
int CountDescriptorsOf(const std::string &path) {
  int count = 0;
  DIR *dir = ::opendir("/proc/self/fd");
  if (!dir) return -1;
  while (const dirent *e = ::readdir(dir)) {
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    char target[PATH_MAX] = {};
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && path == std::string(target, static_cast<std::size_t>(n))) ++count;
  }
  ::closedir(dir);
  return count;
}

int OpenAsUnprivilegedUser(const std::string &path, std::string *why) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    if (why) *why = "pipe failed";
    return -1;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    if (why) *why = "fork failed";
    return -1;
  }
  if (child == 0) {
    // Only async-signal-safe calls between fork and _exit.
    ::close(pipe_fds[0]);
    int result = -1;
    // The group goes first: once the user id is dropped, the process may no longer change its
    // group.
    if (::setgid(65534) == 0 && ::setuid(65534) == 0 && ::getuid() == 65534) {
      const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      result = fd >= 0 ? 0 : errno;
      if (fd >= 0) ::close(fd);
    }
    (void)!::write(pipe_fds[1], &result, sizeof result);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  int result = -1;
  // The parent's write end is closed by now, so a child that dies early gives end of file here
  // instead of blocking forever.
  const ssize_t n = ::read(pipe_fds[0], &result, sizeof result);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (n != sizeof result) result = -1;
  if (result == -1 && why) *why = "cannot switch to the user nobody (uid 65534)";
  return result;
}

bench::MountEmulatorOptions EmulatorTest::Options() const { return {}; }

void EmulatorTest::SetUp() {
  emulator_ = std::make_shared<bench::MountEmulator>(Options());
  std::string error;
  ASSERT_TRUE(emulator_->Start(&error)) << error;
  SerialPortList::SetReplacement(std::vector<std::string>{emulator_->TerminalPath()});
}

void EmulatorTest::TearDown() {
  SerialPortList::ClearReplacement();
  if (emulator_) emulator_->Stop();
}

}  // namespace mount_test
