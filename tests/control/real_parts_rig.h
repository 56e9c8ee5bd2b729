#pragma once
// The real system's chain on the simulated bench, in real time, for the
// end-to-end tests and the measured cycle benchmark: the bench's two cameras
// streamed by real LucidCameras through a CameraSystem, each frame profiled
// by a real BeamImageProfiler on its camera's acquisition thread and stored
// in the real SQLite file ("near", "far", "align_information"), the real
// MountController on the mount emulator's pseudo-terminal (found through the
// replaced port list), ControlSettings with the device type applied through
// MountControllerPort, and AlignmentLoop on its own thread with the real
// clock. The bench's optics are its own model of a hardware variant
// (bench_plant.h).
//
// Threads: build, start, stop and tear down on the test's thread (the GUI
// thread's stand-in); the recorders are filled on the alignment thread (cycle
// reports, messages) and the acquisition threads (frame timings), under
// `mutex_`.
#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "alignment_loop.h"
#include "beam_data_run_recorder.h"
#include "beam_image_profiler.h"
#include "bench_camera_layer.h"
#include "bench_plant.h"
#include "camera_profiler_field.h"
#include "camera_system.h"
#include "clock.h"
#include "control_settings.h"
#include "lucid_camera.h"
#include "mount_controller.h"
#include "mount_controller_port.h"
#include "mount_emulator.h"

namespace control_test {

constexpr int kRigFrameSize = 256;     // both sensors, square
constexpr double kRigFrameHz = 100.0;  // the cameras' rate and the loop's cameraHz

// What the bench and the application look like for one run.
struct BenchSetUp {
  int app_type = 3;  // device type set in the application
  bench::BenchPlantOptions plant;
  int average = 1;            // profilers' averageCount
  int pacing_ms = 10;         // mount command interval
  double step_rate = 2000.0;  // emulated controller, steps per second
};

struct UserMessage {
  QString text;
  bool ask_stop_auto_aligning = false;
  bool ask_stop_camera_streaming = false;
};

using SteadyTime = std::chrono::steady_clock::time_point;

// One frame on its acquisition thread: handed to the profiler, back from it.
struct FrameTiming {
  SteadyTime arrived;
  SteadyTime done;
};

class RealPartsRig {
 public:
  RealPartsRig() = default;
  ~RealPartsRig();
  RealPartsRig(const RealPartsRig &) = delete;
  RealPartsRig &operator=(const RealPartsRig &) = delete;

  // Builds the whole chain; false with the failed step in `error`.
  bool Build(const BenchSetUp &s, std::string *error);
  // Stops a run, ends every thread and releases everything. Idempotent.
  void TearDownRig();

  // Clears the recorders and starts a run.
  bool StartRun();

  // Waits (real time) until pred(reports, messages) holds.
  template <typename Pred>
  bool WaitFor(Pred pred, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> l(mutex_);
    return changed_.wait_for(l, limit, [&] { return pred(reports_, errors_); });
  }
  bool WaitForCycles(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Waits for the cycle report of a failure with `what` and, when `told`,
  // a message to the user; the index of that report, or -1.
  int WaitForFailure(const std::string &what, bool told,
                     std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Whether a completed cycle follows report `index`.
  bool WaitForCompletedCycleAfter(int index, std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Index of the first of three consecutive completed cycles with all steps
  // 0, or -1.
  static int SettledAt(const std::vector<AlignmentCycleReport> &r, size_t from = 0);
  // Waits until the run has settled or `limit` cycles passed; SettledAt.
  int WaitUntilSettled(int limit);

  std::vector<AlignmentCycleReport> Reports();
  // Steady time at which each report was recorded (the end of its cycle).
  std::vector<SteadyTime> CycleEnds();
  std::vector<UserMessage> Errors();
  std::vector<bool> AligningSignals();
  // The newest frames of field 0 or 1 (at most a few thousand).
  std::vector<FrameTiming> FrameTimings(int field);
  // Runs on the alignment thread at the end of every cycle, after the report
  // is recorded.
  void OnCycle(std::function<void(const AlignmentCycleReport &)> f);

  // The error of each axis as the bench itself has the beams now (targets at
  // the centre): the independent reading of the profiled errors.
  PointingErrors TrueErrors() const;
  bool BeamOnSensor(int field) const;

  BenchSetUp setup_;
  std::string database_path_;
  std::shared_ptr<bench::MountEmulator> emulator_;
  std::shared_ptr<bench::BenchCameraLayer> layer_;
  std::unique_ptr<zandel_sdk::CameraSystem> system_;
  std::shared_ptr<zandel_sdk::LucidCamera> cams_[2];
  std::unique_ptr<zandel_sdk::BeamImageProfiler> profilers_[2];
  std::unique_ptr<MountController> mount_;
  std::unique_ptr<MountControllerPort> port_;
  ControlSettings settings_;
  std::unique_ptr<CameraProfilerField> fields_[2];
  BeamDataRunRecorder recorder_;
  std::unique_ptr<AlignmentLoop> loop_;

 private:
  bool __Fail(std::string *error, const std::string &what);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<AlignmentCycleReport> reports_;
  std::vector<SteadyTime> cycle_ends_;
  std::vector<UserMessage> errors_;
  std::vector<bool> aligning_signals_;
  std::deque<FrameTiming> frames_[2];
  std::function<void(const AlignmentCycleReport &)> on_cycle_;
};

}  // namespace control_test
