// mount_emulator: the mirror mount's motion controller on a pseudo-terminal,
// for pointing the application at by hand. Prints the terminal's path on the
// first line of standard output and runs until interrupted (Ctrl-C, SIGTERM).
//
//   mount_emulator [--baud 921600|115200|both|none] [--step-rate STEPS_PER_S]
//                  [--seed N] [--jitter MS] [--trace]
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "mount_emulator.h"

namespace {

void Usage() {
  std::cerr << "usage: mount_emulator [--baud 921600|115200|both|none] [--step-rate STEPS_PER_S]\n"
               "                      [--seed N] [--jitter MS] [--trace]\n";
}

bool ParseLong(const char *text, long &value) {
  char *end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0';
}

}  // namespace

int main(int argc, char **argv) {
  bench::MountEmulatorOptions options;
  bool trace = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    long n = 0;
    if (arg == "--baud" && has_value) {
      const std::string v = argv[++i];
      if (v == "921600")
        options.baud_rates = {921600};
      else if (v == "115200")
        options.baud_rates = {115200};
      else if (v == "both")
        options.baud_rates = {921600, 115200};
      else if (v == "none")
        options.baud_rates = {};
      else
        return Usage(), 2;
    } else if (arg == "--step-rate" && has_value && ParseLong(argv[i + 1], n) && n > 0) {
      options.controller.step_rate = static_cast<double>(n);
      ++i;
    } else if (arg == "--seed" && has_value && ParseLong(argv[i + 1], n)) {
      options.seed = static_cast<uint64_t>(n);
      ++i;
    } else if (arg == "--jitter" && has_value && ParseLong(argv[i + 1], n) && n >= 0 && n <= 10000) {
      options.reply_jitter_ms = static_cast<int>(n);
      ++i;
    } else if (arg == "--trace") {
      trace = true;
    } else {
      Usage();
      return 2;
    }
  }

  // Block the stop signals before any thread starts, then wait for one.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  bench::MountEmulator emulator(options);
  std::string error;
  if (!emulator.Start(&error)) {
    std::cerr << "mount_emulator: cannot open a pseudo-terminal: " << error << "\n";
    return 1;
  }
  std::cout << emulator.TerminalPath() << std::endl;

  std::thread printer;
  std::atomic<bool> done{false};
  if (trace) {
    printer = std::thread([&] {
      std::size_t shown = 0;  // commands printed so far, counted from the start
      while (!done) {
        emulator.WaitForCommands(shown + 1, std::chrono::milliseconds(200));
        std::size_t first = 0;
        const auto commands = emulator.Trace(&first);
        if (shown < first) shown = first;  // older ones left the trace unseen
        for (; shown < first + commands.size(); ++shown) {
          const auto &c = commands[shown - first];
          std::cerr << c.text << " @" << c.baud << (c.heard ? "" : " (not heard)") << "\n";
        }
      }
    });
  }

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  done = true;
  if (printer.joinable()) printer.join();
  emulator.Stop();
  return 0;
}
