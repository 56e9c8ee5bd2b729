#pragma once
// Test helpers for any subsystem: standard-error capture, files, scripts and
// child processes. Every test runs in its own process with its own HOME and
// XDG folders (the common test main).
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace app_test {

// Redirects this process's standard error (fd 2) into a file until Finish.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture &) = delete;
  StderrCapture &operator=(const StderrCapture &) = delete;
  // Restores standard error and returns what was written meanwhile.
  std::string Finish();

 private:
  int saved_fd_ = -1;
  std::string path_;
  bool finished_ = false;
  std::string text_;
};

std::string ReadFile(const std::string &path);
void WriteFile(const std::string &path, const std::string &text);
bool Exists(const std::string &path);
// A fresh folder under the test's temporary root.
std::string MakeTempDir(const std::string &name);
// An executable shell script (mode 0755) with the given body after "#!/bin/sh".
void WriteScript(const std::string &path, const std::string &body);
// The application-data folder the application uses in this test's HOME.
std::string AppDataDir();
// Path of the built application.
std::string SystemExecutable();
// Copies the built application into `folder` and returns the copy's path.
std::string CopySystemExecutable(const std::string &folder);

// Polls `done` every 10 ms until it is true or `timeout` passes.
bool WaitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout);

// Ends the process (exit code 1, `what` on standard output) when it is not
// destroyed within `limit`: a call that deadlocks fails its test instead of
// hanging the run.
class Watchdog {
 public:
  explicit Watchdog(const char *what, std::chrono::seconds limit = std::chrono::seconds(20));
  ~Watchdog();
  Watchdog(const Watchdog &) = delete;
  Watchdog &operator=(const Watchdog &) = delete;

 private:
  std::promise<void> done_;
  std::thread thread_;
};

// Arguments written NUL-separated by a fake updater (printf '%s\0' "$@").
std::vector<std::string> SplitNul(const std::string &text);

// A child process with its standard output and error in files.
class ChildProcess {
 public:
  ChildProcess(const std::string &program, const std::vector<std::string> &arguments,
               const std::map<std::string, std::string> &extra_env = {});
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  bool Started() const { return pid_ > 0; }
  // Waits up to `timeout`; true when the child ended (status in ExitStatus).
  bool Wait(std::chrono::milliseconds timeout);
  void Signal(int signal_number);
  bool Exited() const;    // ended normally
  int ExitCode() const;   // its exit code when Exited
  bool Signaled() const;  // ended by a signal
  std::string Stderr() const;
  std::string Stdout() const;

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
  std::string out_path_;
  std::string err_path_;
};

}  // namespace app_test
