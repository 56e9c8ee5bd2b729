/*
 * Runs the fake camera program as a child process whose lifetime is tied to the object: the
 * constructor spawns it with its output discarded, and Stop signals and reaps it.
 */
#include "fake_gige_camera.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace camera_test {

bool FakeGigECamera::Installed() { return ::access(kProgram, X_OK) == 0; }

FakeGigECamera::FakeGigECamera(const std::string &address, const std::string &serial, int lost_per_thousand) {
  const std::string lost = std::to_string(lost_per_thousand);
  const char *argv[] = {kProgram, "-i", address.c_str(), "-s", serial.c_str(), "-r", lost.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // pid_ is set on success alone, so Running stays false after a failed spawn.
  if (posix_spawn(&pid, kProgram, &actions, nullptr, const_cast<char **>(argv), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

FakeGigECamera::~FakeGigECamera() { Stop(SIGTERM); }

void FakeGigECamera::Stop(int signal) {
  // Makes a second Stop harmless, and keeps kill from getting -1, which addresses every process it
  // may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, signal);
  // Waits without a limit, so the signal must be one that ends the process.
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace camera_test
