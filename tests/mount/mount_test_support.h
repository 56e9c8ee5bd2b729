#pragma once
// Helpers of the mount tests: an emulator on a real pseudo-terminal that the
// port list is pointed at, descriptor counting, and an open of the terminal
// by an unprivileged child process.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "mount_emulator.h"

namespace mount_test {

using Steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Texts of the commands the emulator heard (at a rate it answers at).
std::vector<std::string> HeardTexts(const bench::MountEmulator &emulator);
// Texts of every command that reached the terminal.
std::vector<std::string> AllTexts(const bench::MountEmulator &emulator);
std::string Join(const std::vector<std::string> &texts);

// Open descriptors of this process that refer to `path`.
int CountDescriptorsOf(const std::string &path);

// Opens `path` read-write in a child process that has dropped to the user
// nobody. Returns 0 when the open succeeded, the errno of the failed open,
// or -1 (with `why` set) when the child could not drop its privileges.
int OpenAsUnprivilegedUser(const std::string &path, std::string *why);

// The emulator started, the port list replaced by its terminal.
class EmulatorTest : public ::testing::Test {
 protected:
  virtual bench::MountEmulatorOptions Options() const;
  void SetUp() override;
  void TearDown() override;
  std::string Path() const { return emulator_->TerminalPath(); }

  std::shared_ptr<bench::MountEmulator> emulator_;
};

}  // namespace mount_test
