// Port discovery over a made-up /sys/class/tty tree, and the replaceable list.
#include "serial_port_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <vector>

#include "mount_controller.h"

namespace {

class FakeSysfs {
 public:
  FakeSysfs() : root_(dir_.path().toStdString()) {
    QDir().mkpath(QString::fromStdString(root_ + "/class/tty"));
    QDir().mkpath(QString::fromStdString(root_ + "/devices/usb/1-1"));
    QDir().mkpath(QString::fromStdString(root_ + "/devices/platform/serial8250"));
  }
  std::string tty() const { return root_ + "/class/tty"; }
  // A tty entry; `device` "" means none (a virtual terminal), else a
  // directory under devices/ the link points at; `type` "" means no file.
  void Add(const std::string &name, const std::string &device, const std::string &type = "") {
    const std::string base = tty() + "/" + name;
    QDir().mkpath(QString::fromStdString(base));
    // symlink() does not check its target, so a device the constructor did not create, such as
    // "usb/gone", leaves a dangling link.
    if (!device.empty()) ::symlink((root_ + "/devices/" + device).c_str(), (base + "/device").c_str());
    if (!type.empty()) std::ofstream(base + "/type") << type << "\n";
  }
  void Consoles(const std::string &active) {
    QDir().mkpath(QString::fromStdString(tty() + "/console"));
    std::ofstream(tty() + "/console/active") << active << "\n";
  }

 private:
  // Must stay declared before root_, which is initialised from its path; its destructor removes
  // the whole tree.
  QTemporaryDir dir_;
  std::string root_;
};

// An entry is expected only if its device link resolves, its type is not 0 and it is not an active
// console. Of ten entries four remain, sorted by number within a name: ttyS2 comes before ttyS10.
TEST(SerialPortList, ScanKeepsRealDevicesOnly) {
  FakeSysfs fs;
  fs.Add("tty0", "");
  fs.Add("tty1", "");
  fs.Add("ptmx", "");
  fs.Add("ttyS0", "platform/serial8250", "4");  // a real UART, but the console
  fs.Add("ttyS1", "platform/serial8250", "0");  // placeholder without a UART
  fs.Add("ttyS10", "platform/serial8250", "4");
  fs.Add("ttyS2", "platform/serial8250", "4");
  fs.Add("ttyUSB0", "usb/1-1");
  fs.Add("ttyACM0", "usb/1-1");
  fs.Add("ttyUSB9", "usb/gone");  // dangling link: unplugged
  fs.Consoles("tty0 ttyS0");
  const std::vector<std::string> expected = {"/dev/ttyACM0", "/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB0"};
  EXPECT_EQ(SerialPortList::ScanSysfs(fs.tty(), "/dev"), expected);
}

TEST(SerialPortList, ScanOfAMissingTreeIsEmpty) {
  EXPECT_TRUE(SerialPortList::ScanSysfs("/nonexistent/class/tty").empty());
}

TEST(SerialPortList, NaturalOrder) {
  EXPECT_TRUE(SerialPortList::NaturalLess("ttyS2", "ttyS10"));
  EXPECT_FALSE(SerialPortList::NaturalLess("ttyS10", "ttyS2"));
  EXPECT_TRUE(SerialPortList::NaturalLess("ttyACM0", "ttyS0"));
  // 1 and 01 have the same value, so the digits tie and the trailing x puts the second name later.
  EXPECT_TRUE(SerialPortList::NaturalLess("ttyUSB1", "ttyUSB01x"));
  // Equal names must compare false both ways, as std::sort requires of a strict ordering.
  EXPECT_FALSE(SerialPortList::NaturalLess("ttyS3", "ttyS3"));
}

TEST(SerialPortList, ReplacementStandsForTheWholeList) {
  // Set before the replacement to show that extra ports are hidden while it stands, yet kept: they
  // reappear once it is cleared.
  SerialPortList::SetExtraPorts({"/dev/extra0"});
  SerialPortList::SetReplacement(std::vector<std::string>{"/dev/pts/77"});
  EXPECT_EQ(SerialPortList::Available(), (std::vector<std::string>{"/dev/pts/77"}));
  EXPECT_EQ(MountController::GetAvailableComPortNames(), QStringList{"/dev/pts/77"});
  SerialPortList::ClearReplacement();
  const auto scanned = SerialPortList::Available();
  // Guards the back() below, which is undefined on an empty vector.
  ASSERT_FALSE(scanned.empty());
  EXPECT_EQ(scanned.back(), "/dev/extra0") << "extra ports follow the scan";
  // The list is static state shared by the whole process, so the extra port would otherwise show
  // up in later tests.
  SerialPortList::SetExtraPorts({});
}

}  // namespace
