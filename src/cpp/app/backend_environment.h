#pragma once
// What the application runs on: the camera backend (the simulated bench by
// default, or GigE Vision), on the bench the mount emulator on a
// pseudo-terminal, the mount link's time limits, and the clock of the camera
// management's pauses. main() takes the process's choice (environment
// variable ORVANTA_CAMERA_BACKEND); tests build their own, with small frames,
// fast pacing and a SimulatedClock.
#include <functional>
#include <memory>
#include <string>

#include "bench_camera_layer.h"
#include "clock.h"
#include "mount_emulator.h"
#include "mount_link_timings.h"

// The period of the automatic save of the loaded configuration preset.
constexpr int kAutoSavePresetIntervalMs = 5000;

struct BackendEnvironment {
  // "bench" or "gige"; empty: SelectedCameraBackend() (the variable).
  std::string camera_backend;
  // The simulated cameras and optics (bench only).
  bench::BenchOptions bench_options;
  // On the bench: run the mount emulator and make its terminal the only
  // serial port the application sees. Without it the bench has no port.
  bool mount_emulator = true;
  bench::MountEmulatorOptions emulator_options;
  // Time limits and pacing of the mount link.
  MountLinkTimings mount_timings;
  // The clock of the camera management's pauses: the 1000 ms pause after a
  // camera let go of its device, the 250 ms before the fallback to the last
  // connected cameras, and the reconnection loop's 1000 ms steps within its
  // 30 s (taken on the GUI and busy-work threads). Null: RealClock().
  std::shared_ptr<Clock> camera_clock;
  // The clock of the outgoing streams' push rate limit. Null: RealClock().
  std::shared_ptr<Clock> stream_clock;
  // The clock of zero-pointing's and brightness optimisation's waits and
  // time limits. Null: RealClock().
  std::shared_ptr<Clock> control_clock;
  // Test seam: called on the alignment thread right before and right after
  // an alignment run's set-up decides on starting the cameras. Null: none.
  std::function<void()> alignment_before_camera_start;
  std::function<void()> alignment_after_camera_start;
  // The auto-save period (tests shorten it).
  int auto_save_interval_ms = kAutoSavePresetIntervalMs;

  // The application's own: backend from the process environment, default
  // bench (two cameras at full size, wall-clock pacing) and emulator.
  static BackendEnvironment FromProcess();
};
