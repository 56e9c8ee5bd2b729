#pragma once
// The list of candidate serial ports for finding the mount controller.
//
// By default the list is the scan of /sys/class/tty (ScanSysfs) followed by the
// extra ports named in the settings. Tests and the simulated bench replace the
// whole list (SetReplacement) with the emulator's terminal, so nothing ever
// writes the probe to a real port of the machine. Thread-safe: a short lock of
// its own guards the replacement and the extra names.
#include <functional>
#include <string>
#include <vector>

class SerialPortList {
 public:
  using Provider = std::function<std::vector<std::string>()>;

  // Serial devices under `sys_class_tty` that have a real device behind them:
  // entries with a "device" link, except serial-core ports whose "type" is 0
  // (the 8250 placeholders without a UART) and the active kernel consoles
  // listed in `<sys_class_tty>/console/active`. Returns "<dev_dir>/<name>",
  // sorted by name with numbers in numeric order (ttyS2 before ttyS10).
  // Reads files only; touches no port.
  static std::vector<std::string> ScanSysfs(const std::string &sys_class_tty = "/sys/class/tty",
                                            const std::string &dev_dir = "/dev");

  // The candidate list: the replacement when one is set, else the scan
  // followed by the extra ports that the scan did not already list.
  static std::vector<std::string> Available();

  // Replaces the candidate list by what `provider` returns (called on each
  // Available()); an empty provider restores the scan.
  static void SetReplacement(Provider provider);
  // Convenience: replaces the candidate list by fixed names.
  static void SetReplacement(std::vector<std::string> names);
  static void ClearReplacement();

  // Extra port names (for example a USB adapter that the scan does not find),
  // appended to the scan; the setting of the application.
  static void SetExtraPorts(std::vector<std::string> names);
  static std::vector<std::string> ExtraPorts();

  // Directories searched for UUCP lock files ("LCK..<name>") of other
  // programs; {"/var/lock", "/run/lock"} unless set (tests use their own).
  // An empty list restores the default.
  static void SetLockDirs(std::vector<std::string> dirs);
  static std::vector<std::string> LockDirs();

  // "ttyS10" < "ttyS9" is false here: digit runs compare by value.
  static bool NaturalLess(const std::string &a, const std::string &b);
};
