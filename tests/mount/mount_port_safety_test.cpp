// The search leaves other programs' ports alone: a terminal whose flock is
// held or whose UUCP lock file names a live process receives no byte, nor
// does a file that is no terminal; a stale lock file does not block; the
// application holds its own port's flock while connected.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>

#include "mount_controller.h"
#include "mount_serial.h"
#include "mount_test_support.h"
#include "serial_port_list.h"
#include "uucp_lock_file.h"

namespace {

using mount_test::Join;

MountLinkTimings Fast() {
  MountLinkTimings t;
  t.command_interval_ms = 5;
  t.reply_timeout_ms = 200;
  t.settle_ms = 10;
  return t;
}

// A pseudo-terminal nobody answers; its controller side shows every byte
// written to the terminal side.
class RawPty {
 public:
  RawPty() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0) path_ = name;
    if (master_ >= 0) ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~RawPty() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  const std::string &Path() const { return path_; }
  std::string Received() const {
    std::string bytes;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(master_, buffer, sizeof buffer)) > 0)
      bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::string path_;
};

// A child that takes the flock of `path` and waits until killed.
pid_t HoldFlockInChild(const std::string &path) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const char ok = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 1 : 0;
    (void)!::write(ready[1], &ok, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char ok = 0;
  const bool got = ::read(ready[0], &ok, 1) == 1 && ok == 1;
  ::close(ready[0]);
  if (!got && child > 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -1;
  }
  return child;
}

void EndChild(pid_t child) {
  if (child <= 0) return;
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

// The pid of a process that has ended.
pid_t DeadPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

void WriteFile(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string AsciiPid(long pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%10ld\n", pid);
  return text;
}
std::string BinaryPid(int pid) { return std::string(reinterpret_cast<const char *>(&pid), sizeof pid); }

class PortSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lock_dir_.isValid());
    SerialPortList::SetLockDirs({lock_dir_.path().toStdString()});
  }
  void TearDown() override { SerialPortList::SetLockDirs({}); }
  std::string LockFile(const std::string &port) const {
    return lock_dir_.path().toStdString() + "/" + uucp_lock::LockFileName(port);
  }
  QTemporaryDir lock_dir_;
};

TEST(UucpLockFile, NameAndContents) {
  EXPECT_EQ(uucp_lock::LockFileName("/dev/ttyUSB0"), "LCK..ttyUSB0");
  EXPECT_EQ(uucp_lock::LockFileName("/dev/pts/3"), "LCK..3");
  const std::pair<std::string, long> cases[] = {
      {"      4242\n", 4242}, {"17", 17},    {BinaryPid(31337), 31337}, {"", 0},
      {"abc\n", 0},           {"12x4\n", 0}, {BinaryPid(-5), 0},        {"99999999999", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(uucp_lock::ParseOwnerPid(c.first), c.second) << c.first;
  EXPECT_EQ(SerialPortList::LockDirs(), (std::vector<std::string>{"/var/lock", "/run/lock"}));
}

// Each way another program can hold a port: the two-rate search writes no
// byte and leaves the port; once the hold ends the same port connects.
TEST_F(PortSafetyTest, AHeldPortReceivesNoByteAndAFreedOneConnects) {
  struct Case {
    const char *name;
    // Takes the hold on `path`; returns the function that ends it.
    std::function<std::function<void()>(const std::string &path)> hold;
  };
  const Case cases[] = {
      {"flock of another process",
       [](const std::string &path) {
         const pid_t child = HoldFlockInChild(path);
         EXPECT_GT(child, 0);
         return std::function<void()>([child] { EndChild(child); });
       }},
      {"flock of a second open file description",
       [](const std::string &path) {
         const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
         EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
         return std::function<void()>([fd] { ::close(fd); });
       }},
      {"ASCII lock file of a live process",
       [this](const std::string &path) {
         WriteFile(LockFile(path), AsciiPid(::getpid()));
         return std::function<void()>([this, path] { std::remove(LockFile(path).c_str()); });
       }},
      {"binary lock file of a live process",
       [this](const std::string &path) {
         WriteFile(LockFile(path), BinaryPid(::getpid()));
         return std::function<void()>([this, path] { std::remove(LockFile(path).c_str()); });
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Byte-exact on a terminal nobody answers.
    RawPty raw;
    ASSERT_FALSE(raw.Path().empty());
    std::function<void()> release = c.hold(raw.Path());
    MountController on_raw(Fast());
    EXPECT_FALSE(on_raw.Connect(raw.Path()));
    EXPECT_EQ(raw.Received(), "");
    release();

    // On the emulator: nothing reaches it while held; found once free.
    bench::MountEmulator emulator;
    ASSERT_TRUE(emulator.Start());
    release = c.hold(emulator.TerminalPath());
    MountController controller(Fast());
    EXPECT_FALSE(controller.Connect(emulator.TerminalPath()));
    EXPECT_EQ(emulator.TotalCommands(), 0u) << Join(mount_test::AllTexts(emulator));
    release();
    EXPECT_TRUE(controller.Connect(emulator.TerminalPath()));
    controller.Disconnect();
  }
}

TEST_F(PortSafetyTest, AStaleLockFileDoesNotBlock) {
  bench::MountEmulator emulator;
  ASSERT_TRUE(emulator.Start());
  for (const std::string &contents : {AsciiPid(DeadPid()), BinaryPid(DeadPid()), std::string("garbage\n")}) {
    WriteFile(LockFile(emulator.TerminalPath()), contents);
    MountController controller(Fast());
    EXPECT_TRUE(controller.Connect(emulator.TerminalPath())) << contents;
    controller.Disconnect();
  }
}

TEST_F(PortSafetyTest, TheConnectedPortsFlockIsHeldUntilDisconnect) {
  bench::MountEmulator emulator;
  ASSERT_TRUE(emulator.Start());
  MountController controller(Fast());
  ASSERT_TRUE(controller.Connect(emulator.TerminalPath()));
  const int other = ::open(emulator.TerminalPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  controller.Disconnect();
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "released on disconnect";
  ::close(other);
}

// A chooser row that is a regular file or a directory is no port: the open
// fails before anything is written.
TEST_F(PortSafetyTest, ANonTerminalReceivesNoByte) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string file = dir.path().toStdString() + "/ttyFAKE0";
  WriteFile(file, "");
  for (const std::string &path : {file, dir.path().toStdString()}) {
    MountSerial serial(Fast());
    EXPECT_FALSE(serial.Connect921600(path)) << path;
    EXPECT_FALSE(serial.Connect115200(path)) << path;
    EXPECT_FALSE(serial.IsOpen());
  }
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
}

// The time the search spends on a port that nobody answers, with the
// link's own timings: the settling pause and one reply limit per rate.
TEST_F(PortSafetyTest, SearchTimePerSilentPort) {
  RawPty raw;
  ASSERT_FALSE(raw.Path().empty());
  const MountLinkTimings timings;
  MountController controller(timings);
  const auto start = mount_test::Steady::now();
  EXPECT_FALSE(controller.Connect(raw.Path()));
  const double ms = std::chrono::duration<double, std::milli>(mount_test::Steady::now() - start).count();
  std::cout << "search time per silent port: " << ms << " ms\n";
  const double floor = 2.0 * (timings.settle_ms + timings.reply_timeout_ms);
  EXPECT_GE(ms, floor);
  EXPECT_LT(ms, floor + 1000.0);
  EXPECT_EQ(raw.Received(), "VE\r\nVE\r\n") << "one probe per rate";
}

}  // namespace
