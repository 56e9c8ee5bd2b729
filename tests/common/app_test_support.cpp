/*
 * Gives tests a private place for files, a way to capture standard error, and control over child
 * processes. Captures and children get their output files from MakeTempDir, and ReadFile later
 * returns the text. WaitUntil is the polling loop behind ChildProcess::Wait, which is also where a
 * child's end is noticed and its status stored. Watchdog runs separately, on a thread that ends
 * the whole process unless its object is destroyed in time.
 */
#include "app_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char **environ;

namespace app_test {

namespace fs = std::filesystem;

namespace {
std::string TempRoot() {
  const char *home = std::getenv("HOME");  // <root>/home, made by the test main
  return fs::path(home ? home : "/tmp").parent_path().string();
}
// Shared by all names, so folders made by one process differ: "stderr-1", then "child-2".
int g_counter = 0;
}  // namespace

StderrCapture::StderrCapture() {
  path_ = MakeTempDir("stderr") + "/stderr.txt";
  // Text still buffered belongs to the old target and must leave before fd 2 is switched.
  std::fflush(stderr);
  // Keeps the original target open, so that Finish can put it back.
  saved_fd_ = ::dup(2);
  // Close-on-exec applies to this descriptor but not to its dup2 copy, so children started
  // meanwhile inherit fd 2 and write into the capture as well.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ::dup2(fd, 2);
  ::close(fd);
}

StderrCapture::~StderrCapture() { Finish(); }

std::string StderrCapture::Finish() {
  // A repeated call, such as the destructor's after an explicit Finish, must not restore from the
  // closed descriptor again.
  if (finished_) return text_;
  std::fflush(stderr);
  ::dup2(saved_fd_, 2);
  ::close(saved_fd_);
  finished_ = true;
  text_ = ReadFile(path_);
  return text_;
}

// A file that can't be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void WriteFile(const std::string &path, const std::string &text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool Exists(const std::string &path) { return fs::exists(path); }

std::string MakeTempDir(const std::string &name) {
  const fs::path dir = fs::path(TempRoot()) / (name + "-" + std::to_string(++g_counter));
  fs::create_directories(dir);
  return dir.string();
}

void WriteScript(const std::string &path, const std::string &body) {
  WriteFile(path, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
}

std::string AppDataDir() {
  const char *data = std::getenv("XDG_DATA_HOME");
  return (fs::path(data) / "Zandel. Inc" / "Orvanta System").string();
}

std::string SystemExecutable() { return ORVANTA_SYSTEM_EXE; }

std::string CopySystemExecutable(const std::string &folder) {
  fs::create_directories(folder);
  const fs::path target = fs::path(folder) / "orvanta-system";
  fs::copy_file(SystemExecutable(), target, fs::copy_options::overwrite_existing);
  ::chmod(target.c_str(), 0755);
  return target.string();
}

// The condition is tested before the clock, so one that already holds succeeds even with a zero
// timeout.
bool WaitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The thread keeps the pointer `what`, not a copy of the text, so the string must outlive this
// object; a literal does.
Watchdog::Watchdog(const char *what, std::chrono::seconds limit) {
  thread_ = std::thread([this, what, limit] {
    if (done_.get_future().wait_for(limit) != std::future_status::ready) {
      std::fprintf(stdout, "deadlock in %s\n", what);
      std::fflush(stdout);
      // _Exit runs no destructors or exit handlers, which could block on the deadlock, and need
      // not flush stdio, hence the fflush before it.
      std::_Exit(1);
    }
  });
}

Watchdog::~Watchdog() {
  // Wakes the thread at once; otherwise join would wait for the limit and the process would end.
  done_.set_value();
  thread_.join();
}

// A NUL ends a part instead of separating two: "a\0\0b\0" gives "a", "" and "b", while text after
// the last NUL is not returned.
std::vector<std::string> SplitNul(const std::string &text) {
  std::vector<std::string> parts;
  std::string current;
  for (const char c : text) {
    if (c == '\0') {
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  return parts;
}

ChildProcess::ChildProcess(const std::string &program, const std::vector<std::string> &arguments,
                           const std::map<std::string, std::string> &extra_env) {
  const std::string dir = MakeTempDir("child");
  out_path_ = dir + "/stdout.txt";
  err_path_ = dir + "/stderr.txt";

  std::vector<std::string> args{program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  // These pointers refer into the strings of `args`, which must not grow or change until the spawn
  // is done.
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Keyed by name, so an entry of extra_env replaces the inherited one instead of standing beside
  // it.
  std::map<std::string, std::string> env;
  for (char **e = environ; *e; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    // Splits at the first '=', so "A=b=c" keeps the value "b=c".
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto &kv : extra_env) env[kv.first] = kv.second;
  std::vector<std::string> env_entries;
  for (const auto &kv : env) env_entries.push_back(kv.first + "=" + kv.second);
  std::vector<char *> envp;
  for (auto &e : env_entries) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The program is taken as a path, with no search of PATH. Errors come back as the return value.
  const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The pid is unspecified after a failed spawn; -1 makes Started false and keeps the other
  // methods from signalling a stray process.
  if (rc != 0) pid_ = -1;
}

ChildProcess::~ChildProcess() {
  // A reaped child is left alone, since its pid may by now belong to another process. A running
  // one is killed and then reaped, so no zombie remains.
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
  }
}

bool ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return false;
  if (ended_) return true;
  return WaitUntil(
      [this] {
        // WNOHANG yields 0 while the child runs. Its status can be collected just once, so ended_
        // remembers that and later calls return early.
        const pid_t r = ::waitpid(pid_, &status_, WNOHANG);
        if (r == pid_) ended_ = true;
        return ended_;
      },
      timeout);
}

void ChildProcess::Signal(int signal_number) {
  if (pid_ > 0 && !ended_) ::kill(pid_, signal_number);
}

// Reports what Wait has seen: until a Wait returned true, this stays false even if the child is
// gone.
bool ChildProcess::Exited() const { return ended_ && WIFEXITED(status_); }
int ChildProcess::ExitCode() const { return WEXITSTATUS(status_); }
bool ChildProcess::Signaled() const { return ended_ && WIFSIGNALED(status_); }
std::string ChildProcess::Stderr() const { return ReadFile(err_path_); }
std::string ChildProcess::Stdout() const { return ReadFile(out_path_); }

}  // namespace app_test
