// The single-instance guard on Linux: an exclusive flock in the runtime folder.
#include "instance_guard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app_test_support.h"

// POSIX leaves the declaration of environ to the program. posix_spawn takes it below so that the
// child runs with this process's environment.
extern char **environ;

namespace {
const std::string kName = "ZANDEL Orvanta System";
}

TEST(InstanceGuardTest, SecondAcquireOfTheNameIsRefusedUntilTheFirstEnds) {
  auto first = std::make_unique<InstanceGuard>();
  ASSERT_EQ(first->Acquire(kName), InstanceGuard::ACQUIRE_OWNED);
  EXPECT_EQ(first->LockPath(), std::string(std::getenv("XDG_RUNTIME_DIR")) + "/ZANDEL Orvanta System.lock");

  // An flock belongs to the open file description, not to the process, so a second guard in the
  // same process can stand in for a second instance.
  InstanceGuard second;
  EXPECT_EQ(second.Acquire(kName), InstanceGuard::ACQUIRE_HELD_ELSEWHERE);
  EXPECT_FALSE(second.IsOwned());
  // Asking again on the owner changes nothing.
  EXPECT_EQ(first->Acquire(kName), InstanceGuard::ACQUIRE_OWNED);

  // `second` is still alive at this point but owns nothing, so it does not stand in the way of
  // `third`.
  first.reset();
  InstanceGuard third;
  EXPECT_EQ(third.Acquire(kName), InstanceGuard::ACQUIRE_OWNED);
}

TEST(InstanceGuardTest, WithoutRuntimeFolderAPrivateFolderIsUsed) {
  const std::string tmp = app_test::MakeTempDir("tmp");
  ::setenv("TMPDIR", tmp.c_str(), 1);
  ::unsetenv("XDG_RUNTIME_DIR");
  InstanceGuard guard;
  ASSERT_EQ(guard.Acquire(kName), InstanceGuard::ACQUIRE_OWNED) << guard.ErrorText();
  const std::string folder = tmp + "/orvanta-" + std::to_string(::getuid());
  EXPECT_EQ(guard.LockPath(), folder + "/ZANDEL Orvanta System.lock");
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  // The mask drops the file type bits; 0700 lets the owner alone list, enter or change the folder.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  InstanceGuard other;
  EXPECT_EQ(other.Acquire(kName), InstanceGuard::ACQUIRE_HELD_ELSEWHERE);
}

TEST(InstanceGuardTest, FallbackFolderOthersCanEnterOrALinkIsRefused) {
  const std::string tmp = app_test::MakeTempDir("tmp");
  ::setenv("TMPDIR", tmp.c_str(), 1);
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string folder = tmp + "/orvanta-" + std::to_string(::getuid());

  // The mode is set by a separate chmod because the umask cuts the mode of a new folder: under
  // 022, 0777 would become 0755.
  std::filesystem::create_directory(folder);
  ::chmod(folder.c_str(), 0777);
  InstanceGuard open_folder;
  EXPECT_EQ(open_folder.Acquire(kName), InstanceGuard::ACQUIRE_UNAVAILABLE);
  EXPECT_NE(open_folder.ErrorText().find("not a private folder"), std::string::npos);

  // The link needs this very path, so the folder goes first. remove() takes a folder only when it
  // is empty, so the refused Acquire must have left no file in it.
  std::filesystem::remove(folder);
  // The target is private with mode 0700, so a check that followed the link would accept it; what
  // is left to refuse is the link itself.
  const std::string elsewhere = app_test::MakeTempDir("elsewhere");
  ::chmod(elsewhere.c_str(), 0700);
  std::filesystem::create_directory_symlink(elsewhere, folder);
  InstanceGuard linked;
  EXPECT_EQ(linked.Acquire(kName), InstanceGuard::ACQUIRE_UNAVAILABLE);
}

TEST(InstanceGuardTest, AChildProcessDoesNotInheritTheLock) {
  auto guard = std::make_unique<InstanceGuard>();
  ASSERT_EQ(guard->Acquire(kName), InstanceGuard::ACQUIRE_OWNED);
  pid_t child = -1;
  char sleep_path[] = "/bin/sleep";
  char seconds[] = "30";
  char *argv[] = {sleep_path, seconds, nullptr};
  // The child sleeps far longer than the test needs. A lock descriptor that survived the exec
  // would share the open file description and keep the flock held after the guard has closed its
  // own copy.
  ASSERT_EQ(posix_spawn(&child, sleep_path, nullptr, nullptr, argv, environ), 0);

  guard.reset();  // the child still runs
  InstanceGuard next;
  EXPECT_EQ(next.Acquire(kName), InstanceGuard::ACQUIRE_OWNED);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}
