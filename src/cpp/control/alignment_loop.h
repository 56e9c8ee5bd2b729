#pragma once
// An alignment run ("auto-aligning"): while it is active a thread of its own
// waits for a fresh profile of each field, turns the near and far pointing
// errors into steps of the four mount axes (control_law.h) and moves the
// mount; every run is one "align_information" row.
//
// The application object owns one AlignmentLoop and forwards to it:
//   Backend::StartAutoAligning(QString)  -> Start(context)
//   Backend::StopAutoAligning()          -> Stop()
//   isAutoAligning, imageCount, currentHz, meanHz -> the getters below
//   autoAligningChanged, imageCountChanged, currentHzChanged, meanHzChanged,
//   errorMessageInvoked                  -> the signals of the same names
//   alignHistoryChanged                  -> Backend::ReloadAlignHistoryList
//
// Threads: Start and Stop run on the caller's thread (GUI, a camera-loss
// handler, the destructor) and never wait for the alignment thread. The
// alignment thread emits imageCountChanged, currentHzChanged, meanHzChanged
// and errorMessageInvoked; Start and Stop emit autoAligningChanged and
// alignHistoryChanged on the caller's thread. The devices handed in must
// outlive this object.
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "alignment_field.h"
#include "alignment_mount.h"
#include "alignment_run_recorder.h"
#include "clock.h"
#include "control_law.h"
#include "control_settings.h"

class QThread;

// What the alignment thread did in one cycle; handed to the cycle observer.
struct AlignmentCycleReport {
  int cycle = 0;                // imageCount of the cycle
  PointingErrors errors;        // as read from the two profiles
  ControlLawResult law;         // steps commanded (all 0 when rejected)
  bool moved = false;           // SteppingAll was called
  bool move_succeeded = false;  // and returned true
  std::string failure;          // the failure's message, empty when the cycle completed
  double sleep_ms = 0;          // cycle pause
  double wait_ms = 0;           // wait for fresh profiles
  double move_ms = 0;           // SteppingAll
  double cycle_ms = 0;          // whole cycle (the basis of currentHz)
  CycleRate rate;
};

class AlignmentLoop : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isAutoAligning READ IsAutoAligning NOTIFY autoAligningChanged)
  Q_PROPERTY(int imageCount READ ImageCount NOTIFY imageCountChanged)
  Q_PROPERTY(double currentHz READ CurrentHz NOTIFY currentHzChanged)
  Q_PROPERTY(double meanHz READ MeanHz NOTIFY meanHzChanged)

 public:
  struct Devices {
    AlignmentField *near_field = nullptr;  // index 0
    AlignmentField *far_field = nullptr;   // index 1
    AlignmentMount *mount = nullptr;
    AlignmentRunRecorder *recorder = nullptr;
    // Wall time of the run's row, steady time of the cycle timers, and the
    // waits (the cycle pause, the polls of the profile wait) that the run's
    // stop cuts short.
    Clock *clock = nullptr;
  };

  // Values of the application that only the start log line reports.
  struct StartContext {
    bool user_trigger = false;        // userTrigger
    int trigger_source = 1;           // triggerSource
    int profiling_average_count = 1;  // profilingAverageCount
    bool camera_ptp_enabled = false;  // cameraPtpEnabled
  };

  // The time limit handed to SteppingAll.
  static constexpr int kSteppingTimeoutMs = 5000;

  AlignmentLoop(const ControlSettings &settings, Devices devices, QObject *parent = nullptr);
  // Raises the stop request of a running run (its row is left as it is:
  // call Stop first to complete it) and waits for every alignment thread.
  ~AlignmentLoop() override;

  // Starts a run: false when one is active, a camera is not connected, the
  // mount is not connected (unless the policy is NO_MOVE) or the row cannot
  // be inserted. Never waits for a previous run's thread: the new thread
  // waits for it before touching the mount.
  bool Start(const StartContext &context);
  // Ends the active run and completes its row (or deletes it when no profile
  // was stored during the run). Does nothing when no run is active.
  void Stop();
  // Waits until every alignment thread has ended (the destructor's wait).
  void WaitForThreads();
  // The cameras' streaming is being stopped: a run already started whose
  // set-up has not yet started the cameras leaves them stopped (the run goes
  // on and reports the missing profiles like any stall). Call it before
  // stopping the cameras: once it returns, no set-up of an earlier start
  // starts a camera. Any thread; waits while a set-up starts the cameras.
  void WithdrawCameraStart();
  // Test seam: called on the alignment thread right before the set-up takes
  // its decision to start the cameras, and right after it. Set before Start.
  void SetCameraStartHooks(std::function<void()> before, std::function<void()> after);

  bool IsAutoAligning() const { return auto_aligning_.load(); }
  int ImageCount() const { return image_count_.load(); }
  double CurrentHz() const { return current_hz_.load(); }
  double MeanHz() const { return mean_hz_.load(); }
  // Start time (ms since the epoch) of the active or last run; 0 before any.
  int64_t RunStartTimeMs() const { return run_start_ms_.load(); }

  // Called on the alignment thread at the end of every cycle (also failed
  // ones). Set it before Start; it is taken at each start.
  void SetCycleObserver(std::function<void(const AlignmentCycleReport &)> observer);

 signals:
  void autoAligningChanged(bool aligning);
  void imageCountChanged(int count);
  void currentHzChanged(double hz);
  void meanHzChanged(double hz);
  void errorMessageInvoked(QString message, bool ask_stop_auto_aligning, bool ask_stop_camera_streaming);
  // A run's row was completed or deleted.
  void alignHistoryChanged();

 private:
  struct Run;
  enum class CycleEnd { COMPLETED, STOPPED };

  void __RunThread(const std::shared_ptr<Run> &run);
  void __SetUp(Run &run);
  CycleEnd __Cycle(Run &run, AlignmentCycleReport &report);
  CycleEnd __WaitForFreshProfiles(Run &run, double camera_hz, double cycle_start_ms);
  void __MarkMoveDone();
  void __RequestAveragingReset();
  void __ReportFailure(const std::exception &e, bool tell_user, AlignmentCycleReport &report);
  void __ReapFinishedThreads();

  const ControlSettings &settings_;
  const Devices devices_;

  std::atomic<bool> auto_aligning_{false};
  std::atomic<int> image_count_{0};
  std::atomic<double> current_hz_{0.0};
  std::atomic<double> mean_hz_{0.0};
  std::atomic<int64_t> run_start_ms_{0};

  // Serialises Start and Stop (recursive: a direct receiver of their signals
  // may call back). Not taken by the alignment thread.
  std::recursive_mutex operation_mutex_;
  std::shared_ptr<Run> current_run_;
  std::vector<std::unique_ptr<QThread>> threads_;

  // Held by a set-up while it decides on and starts the cameras, and by
  // WithdrawCameraStart while it counts a stop of the streaming.
  std::mutex camera_start_mutex_;
  std::atomic<uint64_t> streaming_stops_{0};
  std::function<void()> before_camera_start_;
  std::function<void()> after_camera_start_;

  mutable std::mutex observer_mutex_;
  std::function<void(const AlignmentCycleReport &)> observer_;
};
