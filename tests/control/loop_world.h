#pragma once
// A simulated bench for the alignment loop, all in simulated time: a clock, two
// fields (camera + profiler with averaging), a mount that wires logical steps
// onto controller axes like the real controller, and optics that place the
// two beams from the controller's physical positions through the bench's own
// copy of the device table. Frames are produced when the loop waits or moves
// (the only things that let time pass), so a run of hundreds of cycles takes
// milliseconds and no test sleeps.
//
// Every member is guarded by one recursive mutex: the alignment thread drives
// the world, the test thread configures it and reads it.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "alignment_field.h"
#include "alignment_mount.h"
#include "alignment_run_recorder.h"
#include "axis_counter_source.h"
#include "clock.h"
#include "control_test_support.h"
#include "mount_axis_mapper.h"

namespace control_test {

class LoopWorld;

// Camera + profiler of one field.
class SimField : public AlignmentField {
 public:
  SimField(LoopWorld &world, int index) : world_(world), index_(index) {}

  bool IsCameraConnected() const override;
  bool IsCameraStreaming() const override;
  void StartCameraStreaming() override;
  bool TakeFrameProcessed() override { return frame_processed_.exchange(false); }
  bool TakeProfileReady() override { return profile_ready_.exchange(false); }
  zandel_sdk::MetaImagePtr NewestResult() const override;
  void RequestAveragingReset() override;
  bool AveragingResetPending() const override;
  int AverageCount() const override;
  void ResetRealFps() override;
  void SetBeamNotFoundHandler(std::function<void()> handler) override;

  // Test controls.
  void SetConnected(bool v);
  void SetStreaming(bool v);
  void SetFramesFlowing(bool v);  // false: connected but no frame arrives
  void SetBeamPresent(bool v);
  void SetAverageCount(int n);
  // false: the profiler drops reset requests and cannot report them pending
  // (a profiler without the request flag).
  void SetHonoursReset(bool v);

  int ResetRequests() const;
  int StartStreamingCalls() const;
  int ResetRealFpsCalls() const;
  bool HasBeamNotFoundHandler() const;

  // Called by the world for a frame taken at `wall_ms` with the true errors.
  void ProcessFrame(int64_t wall_ms, double err_x, double err_y);

 private:
  LoopWorld &world_;
  const int index_;
  bool connected_ = true;
  bool streaming_ = true;
  bool frames_flowing_ = true;
  bool beam_present_ = true;
  bool honours_reset_ = true;
  int average_count_ = 1;
  bool reset_requested_ = false;
  int reset_requests_ = 0;
  int start_streaming_calls_ = 0;
  int reset_fps_calls_ = 0;
  int counter_ = 0;
  double acc_x_ = 0, acc_y_ = 0;
  double avg_x_ = 0, avg_y_ = 0;
  std::atomic<bool> frame_processed_{false};
  std::atomic<bool> profile_ready_{false};
  zandel_sdk::MetaImagePtr newest_;
  std::function<void()> beam_not_found_;
};

// The mount: logical steps -> controller axes through the application's
// mapping (as the controller's SteppingAll does).
class SimMount : public AlignmentMount, public MountAxisMapper {
 public:
  explicit SimMount(LoopWorld &world) : world_(world) {}

  bool IsConnected() const override;
  bool InitCumulativeSteps(MountAxis axis) override;
  int CumulativeSteps(MountAxis axis) const override;
  bool Sign(MountAxis axis) const override;
  bool SteppingAll(const AxisSteps &steps, int timeout_ms) override;
  bool StopAllAxes() override;  // logs "stop Nx" ... "stop Fy"
  void SetAxisMapping(MountAxis axis, const AxisConfig &mapping) override;

  // Test controls.
  void SetConnected(bool v);
  void SetSteppingFails(bool v);                       // SteppingAll returns false (after the move time)
  void SetMoveMs(double ms);                           // virtual duration of a move with steps
  void SetBeforeStepping(std::function<void()> hook);  // runs on the alignment thread, no lock held
  AxisConfig Mapping(MountAxis axis) const;
  std::vector<AxisSteps> SteppingCalls() const;
  std::vector<std::string> CallLog() const;
  int64_t Physical(int channel, int axis) const;
  void SetCumulativeSteps(MountAxis axis, int value);

 private:
  friend class LoopWorld;
  LoopWorld &world_;
  bool connected_ = true;
  bool stepping_fails_ = false;
  double move_ms_ = 0;
  std::function<void()> before_stepping_;
  std::array<AxisConfig, 4> mapping_{};
  int64_t physical_[5][3] = {};
  int64_t counter_[5][3] = {};
  std::vector<AxisSteps> stepping_calls_;
  std::vector<std::string> call_log_;
};

class SimRecorder : public AlignmentRunRecorder {
 public:
  explicit SimRecorder(LoopWorld &world) : world_(world) {}

  struct Row {
    int64_t id = 0;
    int64_t start_time = 0, end_time = 0;
    int64_t near_count = 0, far_count = 0;
    int near_v = 0, near_h = 0, far_v = 0, far_h = 0;
    bool near_left_is_negative = false, near_up_is_negative = false;
    bool far_left_is_negative = false, far_up_is_negative = false;
    int updates = 0;
  };

  std::optional<int64_t> InsertRun(const AlignRunStartRow &row) override;
  AlignRunCounts CountProfiles(int64_t from_ms, int64_t to_ms) override;
  bool CompleteRun(int64_t run_id, int64_t end_ms, const AlignRunCounts &counts,
                   const AlignRunFinalSteps &steps) override;
  bool DeleteRun(int64_t run_id) override;

  void SetInsertFails(bool v);
  void SetCountFails(bool v);
  std::map<int64_t, Row> Rows() const;
  // Stored profile times per field (wall ms), as the database would hold them.
  void AddStoredProfile(int field, int64_t wall_ms);

 private:
  LoopWorld &world_;
  bool insert_fails_ = false;
  bool count_fails_ = false;
  int64_t next_id_ = 1;
  std::map<int64_t, Row> rows_;
  std::vector<int64_t> stored_[2];
};

// The optics: where the beams sit for given controller positions.
struct Optics {
  Matrix4 k_bench{};                     // the bench's own copy of the variant's matrix
  std::array<AxisConfig, 4> wiring{};    // the bench's wiring of logical axes to controller axes
  Matrix4 g{};                           // plant gain: logical steps move the errors by -g K^-1 steps
  std::array<double, 4> start_errors{};  // errors (near x, near y, far x, far y) at the start position
  double noise_px = 0;
  std::array<double, 4> drift_px_per_s{};
};

class LoopWorld : public Clock {
 public:
  static constexpr int64_t kWallOrigin = SimulatedClock::kDefaultWallOriginMs;

  LoopWorld();

  // Clock: the world's SimulatedClock. A wait that its wake-up does not end
  // lets the world's time run to the deadline (frames are taken on the way)
  // with the caller's lock released, then yields so the test thread can act
  // while the loop spins in simulated time.
  int64_t WallMs() const override { return clock_.WallMs(); }
  int64_t SteadyNs() const override { return clock_.SteadyNs(); }
  bool WaitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, int64_t deadline_ns,
                 const std::function<bool()> &wake) override;
  // Runs on the waiting thread at the start of every wait, with the wait's
  // length in ms, before the wake-up is tested (no lock held).
  void SetBeforeWait(std::function<void(double ms)> hook);

  // Lets simulated time pass: frames are taken every frame period.
  void Advance(double ms);
  void SetFrameHz(double hz);
  void SetOptics(const Optics &optics, uint32_t seed = 1);
  // The optics read the controller positions from `source` (a mount
  // emulator) instead of the simulated mount. Null: the simulated mount.
  void SetCounterSource(const bench::AxisCounterSource *source);
  // The true errors (near x, near y, far x, far y) now, without noise.
  std::array<double, 4> TrueErrors() const;
  // Simulated milliseconds since the world began.
  double Now() const { return SteadyMs(); }

  std::recursive_mutex &Mutex() const { return mutex_; }

  SimField near_field;
  SimField far_field;
  SimMount mount;
  SimRecorder recorder;

 private:
  std::array<double, 4> __ErrorsAt(double t_ms) const;

  mutable std::recursive_mutex mutex_;
  SimulatedClock clock_;
  std::function<void(double)> before_wait_;
  double frame_period_ms_ = 100;
  double next_frame_ms_ = 100;
  Optics optics_;
  const bench::AxisCounterSource *counter_source_ = nullptr;
  Matrix4 m_{};  // centroid displacement per logical step
  std::mt19937 rng_{1};
};

}  // namespace control_test
