#include "alignment_loop.h"

#include <QDateTime>
#include <QDebug>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <limits>

#include "alignment_exceptions.h"

namespace {

constexpr const char *kAxisNames[4] = {"Nx", "Ny", "Fx", "Fy"};
constexpr double kPollMs = 1.0;
// A field counts as still delivering frames when one was processed this
// recently (at least a second, and two frame periods for slow cameras).
double RecentFrameWindowMs(double camera_hz) { return std::max(1000.0, 2.0 * CycleSleepMs(camera_hz)); }

// "Near field, Far field", "Near field" or "Far field" for the flagged fields.
std::string FieldList(bool near_flag, bool far_flag) {
  if (near_flag && far_flag) return "Near field, Far field";
  return near_flag ? "Near field" : "Far field";
}

PointingErrors ErrorsOf(const zandel_sdk::MetaImage &near_result, const zandel_sdk::MetaImage &far_result) {
  auto value = [](const zandel_sdk::MetaImage &r, int index) {
    return static_cast<size_t>(index) < r.data.size() ? r.data[index]
                                                      : std::numeric_limits<double>::quiet_NaN();
  };
  PointingErrors e;
  e.near_x = value(near_result, zandel_sdk::INDEX_ERROR_X);
  e.near_y = value(near_result, zandel_sdk::INDEX_ERROR_Y);
  e.far_x = value(far_result, zandel_sdk::INDEX_ERROR_X);
  e.far_y = value(far_result, zandel_sdk::INDEX_ERROR_Y);
  return e;
}

// A log line as support reads it: the label directly followed by the value.
QString LogLine(const char *label, const QString &value) { return QLatin1String(label) + value; }
// A run's time in the log: local date and time to the millisecond.
QString LogTime(int64_t ms) {
  return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

zandel_sdk::MetaImagePtr OrDefault(zandel_sdk::MetaImagePtr p) {
  return p ? p : std::make_shared<zandel_sdk::MetaImage>();
}

}  // namespace

// State of one run, shared by the caller of Start/Stop, the run's thread and
// the beam-lost handlers on the acquisition threads.
struct AlignmentLoop::Run {
  int64_t id = -1;
  int64_t start_ms = 0;
  StopSignal stop;  // each run has its own, so a restart never clears an earlier run's
  std::atomic<bool> beam_lost[2] = {{false}, {false}};
  // Stops of the streaming counted when the run started: a later one
  // withdraws the set-up's start of the cameras.
  uint64_t streaming_stops_at_start = 0;
  std::function<void()> before_camera_start;
  std::function<void()> after_camera_start;
  std::function<void(const AlignmentCycleReport &)> observer;

  // The run before this one; its thread must have ended before this run
  // touches the mount. Released once waited for.
  std::shared_ptr<Run> previous;

  void MarkFinished() {
    {
      std::lock_guard<std::mutex> lock(finished_mutex);
      finished = true;
    }
    finished_cv.notify_all();
  }
  void WaitFinished() {
    std::unique_lock<std::mutex> lock(finished_mutex);
    finished_cv.wait(lock, [this] { return finished; });
  }

  std::mutex finished_mutex;
  std::condition_variable finished_cv;
  bool finished = false;
};

AlignmentLoop::AlignmentLoop(const ControlSettings &settings, Devices devices, QObject *parent)
    : QObject(parent), settings_(settings), devices_(devices) {}

AlignmentLoop::~AlignmentLoop() {
  {
    std::lock_guard<std::recursive_mutex> lock(operation_mutex_);
    if (current_run_) current_run_->stop.Raise();
    auto_aligning_ = false;
  }
  WaitForThreads();
}

void AlignmentLoop::SetCycleObserver(std::function<void(const AlignmentCycleReport &)> observer) {
  std::lock_guard<std::mutex> lock(observer_mutex_);
  observer_ = std::move(observer);
}

void AlignmentLoop::WaitForThreads() {
  std::vector<std::unique_ptr<QThread>> threads;
  {
    std::lock_guard<std::recursive_mutex> lock(operation_mutex_);
    threads.swap(threads_);
  }
  for (auto &t : threads) t->wait();
}

void AlignmentLoop::WithdrawCameraStart() {
  std::lock_guard<std::mutex> lock(camera_start_mutex_);
  ++streaming_stops_;
}

void AlignmentLoop::SetCameraStartHooks(std::function<void()> before, std::function<void()> after) {
  std::lock_guard<std::mutex> lock(observer_mutex_);
  before_camera_start_ = std::move(before);
  after_camera_start_ = std::move(after);
}

void AlignmentLoop::__ReapFinishedThreads() {
  threads_.erase(std::remove_if(threads_.begin(), threads_.end(),
                                [](const std::unique_ptr<QThread> &t) { return t->isFinished(); }),
                 threads_.end());
}

bool AlignmentLoop::Start(const StartContext &context) {
  std::lock_guard<std::recursive_mutex> lock(operation_mutex_);
  if (auto_aligning_) return false;

  const int policy = settings_.AutoAlignPolicy();
  const double camera_hz = settings_.CameraHz();
  qInfo().noquote() << (QString("\nStart auto-aligning \n policy=") +
                        (policy != NO_MOVE ? "Move" : "No Move") +
                        " \n align_with_user_trigger_=" + (context.user_trigger ? "true" : "false") +
                        " \n align_trigger_activation_=" + QString::number(context.trigger_source) +
                        " \n near_error_boundary_=" + QString::number(settings_.NearMarginOfError()) +
                        " \n far_error_boundary_=" + QString::number(settings_.FarMarginOfError()) +
                        " \n auto_align_camera_hz_=" + QString::number(camera_hz, 'g', 6) +
                        " \n profiling_average_count_=" + QString::number(context.profiling_average_count) +
                        " \n camera_ptp_enabled_=" + (context.camera_ptp_enabled ? "true" : "false") + "\n");

  if (!devices_.near_field->IsCameraConnected() || !devices_.far_field->IsCameraConnected()) {
    qCritical() << "Failed to start auto-aligning: camera connection error";
    return false;
  }
  if (policy != NO_MOVE && !devices_.mount->IsConnected()) {
    qCritical() << "Failed to start auto-aligning: mirror-mount connection error";
    return false;
  }

  AlignRunStartRow row;
  row.start_time_ms = devices_.clock->WallMs();
  row.near_left_is_negative = devices_.mount->Sign(MOUNT_AXIS_NX);
  row.near_up_is_negative = !devices_.mount->Sign(MOUNT_AXIS_NY);
  row.far_left_is_negative = devices_.mount->Sign(MOUNT_AXIS_FX);
  row.far_up_is_negative = !devices_.mount->Sign(MOUNT_AXIS_FY);
  const std::optional<int64_t> id = devices_.recorder->InsertRun(row);
  if (!id) {
    qCritical() << "Failed to start auto-aligning: init auto align database failed";
    return false;
  }

  auto run = std::make_shared<Run>();
  run->id = *id;
  run->start_ms = row.start_time_ms;
  run->previous = current_run_;
  {
    std::lock_guard<std::mutex> observer_lock(observer_mutex_);
    run->observer = observer_;
    run->before_camera_start = before_camera_start_;
    run->after_camera_start = after_camera_start_;
  }
  run->streaming_stops_at_start = streaming_stops_.load();
  current_run_ = run;
  run_start_ms_ = run->start_ms;

  auto_aligning_ = true;
  emit autoAligningChanged(true);

  __ReapFinishedThreads();
  std::unique_ptr<QThread> thread(QThread::create([this, run] { __RunThread(run); }));
  thread->setObjectName(QStringLiteral("alignment"));
  thread->start(QThread::TimeCriticalPriority);
  threads_.push_back(std::move(thread));
  return true;
}

void AlignmentLoop::Stop() {
  std::lock_guard<std::recursive_mutex> lock(operation_mutex_);
  // A second stop (the error dialog stops on hide, run or not) must not
  // rewrite the last run's row.
  if (!auto_aligning_ || !current_run_) return;

  qInfo() << "Stop auto-aligning";
  auto_aligning_ = false;
  const std::shared_ptr<Run> run = current_run_;
  run->stop.Raise();  // the thread leaves its pause or profile wait at once

  const int64_t s = run->start_ms;
  const int64_t e = devices_.clock->WallMs();
  AlignRunCounts counts = devices_.recorder->CountProfiles(s, e);
  if (!counts.ok) {
    // Keep the row: a failed count must not delete the record of a run.
    qCritical() << "AlignmentLoop::Stop error: counting the run's profiles failed; the run's row is kept";
    counts.near_count = 0;
    counts.far_count = 0;
  }
  qInfo().noquote() << LogLine(" > Near count=", QString::number(counts.near_count));
  qInfo().noquote() << LogLine(" > Far count=", QString::number(counts.far_count));

  if (!counts.ok || counts.near_count > 0 || counts.far_count > 0) {
    AlignRunFinalSteps steps;
    steps.near_v = devices_.mount->CumulativeSteps(MOUNT_AXIS_NY);
    steps.near_h = devices_.mount->CumulativeSteps(MOUNT_AXIS_NX);
    steps.far_v = devices_.mount->CumulativeSteps(MOUNT_AXIS_FY);
    steps.far_h = devices_.mount->CumulativeSteps(MOUNT_AXIS_FX);
    if (!devices_.recorder->CompleteRun(run->id, e, counts, steps))
      qCritical() << "AlignmentLoop::Stop error: the run's row could not be completed";
    qInfo().noquote() << LogLine(" > Start time=", LogTime(s));
    qInfo().noquote() << LogLine(" > End time=", LogTime(e));
    qInfo().noquote() << LogLine(" > Near vertical cumulative steps=", QString::number(steps.near_v));
    qInfo().noquote() << LogLine(" > Near horizontal cumulative steps=", QString::number(steps.near_h));
    qInfo().noquote() << LogLine(" > Far vertical cumulative steps=", QString::number(steps.far_v));
    qInfo().noquote() << LogLine(" > Far horizontal cumulative steps=", QString::number(steps.far_h));
  } else if (!devices_.recorder->DeleteRun(run->id)) {
    qCritical() << "AlignmentLoop::Stop error: the empty run's row could not be deleted";
  }

  emit alignHistoryChanged();
  emit autoAligningChanged(false);
}

void AlignmentLoop::__RequestAveragingReset() {
  devices_.near_field->RequestAveragingReset();
  devices_.far_field->RequestAveragingReset();
}

void AlignmentLoop::__SetUp(Run &run) {
  image_count_ = 0;
  current_hz_ = 0.0;
  mean_hz_ = 0.0;
  emit imageCountChanged(0);
  emit currentHzChanged(0.0);
  emit meanHzChanged(0.0);

  for (int a = MOUNT_AXIS_NX; a <= MOUNT_AXIS_FY; ++a) {
    const bool ok = devices_.mount->InitCumulativeSteps(static_cast<MountAxis>(a));
    qDebug().noquote() << QString("%1 Cum. step init:").arg(QLatin1String(kAxisNames[a])) << ok;
  }
  AlignmentField *fields[2] = {devices_.near_field, devices_.far_field};
  if (run.before_camera_start) run.before_camera_start();
  {
    // A stop of the streaming or of the run since the start wins: the
    // cameras stay stopped, and the stop's wait for their acquisition
    // threads cannot be overtaken by a restart.
    std::lock_guard<std::mutex> lock(camera_start_mutex_);
    if (!run.stop.IsRaised() && streaming_stops_.load() == run.streaming_stops_at_start) {
      for (AlignmentField *f : fields)
        if (!f->IsCameraStreaming()) f->StartCameraStreaming();
    }
  }
  if (run.after_camera_start) run.after_camera_start();
  for (AlignmentField *f : fields) {
    f->RequestAveragingReset();
    f->ResetRealFps();
  }
  run.beam_lost[0] = false;
  run.beam_lost[1] = false;
}

void AlignmentLoop::__RunThread(const std::shared_ptr<Run> &run) {
  // A restart never runs two loops at once: wait for the previous run's
  // thread (it has its own stop request, so it is already leaving).
  if (run->previous) {
    run->previous->WaitFinished();
    run->previous.reset();
  }

  if (!run->stop.IsRaised()) {
    __SetUp(*run);
    // The handlers run on the acquisition threads and only set the run's
    // flag; a late call after the run has gone finds nothing to set.
    std::weak_ptr<Run> weak = run;
    devices_.near_field->SetBeamNotFoundHandler([weak] {
      if (auto r = weak.lock()) r->beam_lost[0] = true;
    });
    devices_.far_field->SetBeamNotFoundHandler([weak] {
      if (auto r = weak.lock()) r->beam_lost[1] = true;
    });

    for (;;) {
      if (settings_.AutoAlignPolicy() == NO_MOVE) break;
      if (run->stop.IsRaised()) {
        devices_.near_field->ResetRealFps();
        devices_.far_field->ResetRealFps();
        break;
      }
      AlignmentCycleReport report;
      CycleEnd end = CycleEnd::COMPLETED;
      try {
        end = __Cycle(*run, report);
      } catch (const CameraTimeout &e) {
        __ReportFailure(e, true, report);
      } catch (const BeamNotFoundException &e) {
        __ReportFailure(e, true, report);
      } catch (const ProfilingTimeout &e) {
        __ReportFailure(e, true, report);
      } catch (const MirrorMountTimeout &e) {
        __ReportFailure(e, false, report);
      } catch (const std::exception &e) {
        // A device adapter that throws must not end the process from this
        // thread: log it and go on like any failed cycle.
        __RequestAveragingReset();
        qCritical().noquote() << QString("AlignmentLoop::Cycle error: %1").arg(QString::fromUtf8(e.what()));
        report.failure = e.what();
      }
      if (end == CycleEnd::STOPPED) continue;  // the check above ends the loop
      if (run->observer) run->observer(report);
    }

    devices_.near_field->SetBeamNotFoundHandler(nullptr);
    devices_.far_field->SetBeamNotFoundHandler(nullptr);
  }
  run->MarkFinished();
}

void AlignmentLoop::__ReportFailure(const std::exception &e, bool tell_user, AlignmentCycleReport &report) {
  __RequestAveragingReset();
  qCritical().noquote() << e.what();
  report.failure = e.what();
  if (!tell_user) {
    // A failed move is only put to the user when the mount has gone.
    if (devices_.mount->IsConnected()) return;
    qCritical() << " > Mirror-Mount connection lost.";
  }
  emit errorMessageInvoked(QString::fromStdString(e.what()), true, false);
}

AlignmentLoop::CycleEnd AlignmentLoop::__Cycle(Run &run, AlignmentCycleReport &report) {
  Clock &clock = *devices_.clock;
  const ControlLawParameters params = settings_.LawParameters();
  const double camera_hz = settings_.CameraHz();

  const double cycle_start = clock.SteadyMs();
  const int n = ++image_count_;
  report.cycle = n;
  if (clock.SleepFor(run.stop, CycleSleepMs(camera_hz))) return CycleEnd::STOPPED;
  const double wait_start = clock.SteadyMs();
  report.sleep_ms = wait_start - cycle_start;

  CycleEnd waited;
  try {
    waited = __WaitForFreshProfiles(run, camera_hz, cycle_start);
  } catch (...) {
    report.wait_ms = clock.SteadyMs() - wait_start;
    throw;
  }
  if (waited == CycleEnd::STOPPED) return CycleEnd::STOPPED;
  const double move_start = clock.SteadyMs();
  report.wait_ms = move_start - wait_start;

  const zandel_sdk::MetaImagePtr near_result = OrDefault(devices_.near_field->NewestResult());
  const zandel_sdk::MetaImagePtr far_result = OrDefault(devices_.far_field->NewestResult());
  report.errors = ErrorsOf(*near_result, *far_result);

  if (params.policy == MOVE_BOTH_AXES) {
    report.law = ComputeAlignmentSteps(params, report.errors);
    if (report.law.rejected) {
      qCritical().noquote()
          << QString(
                 "AlignmentLoop::Cycle error: %1 step count %2 is not a usable int; no move "
                 "this cycle")
                 .arg(QLatin1String(kAxisNames[report.law.rejected_axis]))
                 .arg(report.law.rejected_value);
    }
    report.moved = true;
    report.move_succeeded = devices_.mount->SteppingAll(report.law.steps, kSteppingTimeoutMs);
    report.move_ms = clock.SteadyMs() - move_start;
    if (!report.law.steps.IsZero() || !report.move_succeeded) __MarkMoveDone();
    if (!report.move_succeeded) {
      // Moves already sent may still run: stop them, so later moves do not
      // pile up on moving axes and the counters keep their meaning.
      devices_.mount->StopAllAxes();
      throw MirrorMountTimeout("Failed to control mirror mount.");
    }
  }

  report.cycle_ms = clock.SteadyMs() - cycle_start;
  report.rate = UpdateCycleRate(mean_hz_.load(), n, report.cycle_ms);
  current_hz_ = report.rate.current_hz;
  mean_hz_ = report.rate.mean_hz;
  emit imageCountChanged(n);
  emit currentHzChanged(report.rate.current_hz);
  emit meanHzChanged(report.rate.mean_hz);
  return CycleEnd::COMPLETED;
}

void AlignmentLoop::__MarkMoveDone() {
  // Profiles that are ready now, or averages still holding frames from
  // before or during the move, describe where the beam was: the next
  // correction must see only frames taken after the move.
  __RequestAveragingReset();
  devices_.near_field->TakeProfileReady();
  devices_.far_field->TakeProfileReady();
}

AlignmentLoop::CycleEnd AlignmentLoop::__WaitForFreshProfiles(Run &run, double camera_hz,
                                                              double cycle_start_ms) {
  Clock &clock = *devices_.clock;
  AlignmentField *fields[2] = {devices_.near_field, devices_.far_field};
  const int average_count = std::max(fields[0]->AverageCount(), fields[1]->AverageCount());
  const double limit_ms = ProfileWaitLimitMs(camera_hz, average_count);
  const double recent_ms = RecentFrameWindowMs(camera_hz);

  bool ready[2] = {false, false};
  double last_frame[2] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (;;) {
    const double now = clock.SteadyMs();
    for (int i = 0; i < 2; ++i) {
      if (fields[i]->TakeFrameProcessed()) last_frame[i] = now;
      if (ready[i]) continue;
      // While a reset is pending, a set profileReady belongs to frames taken
      // before it; the profiler clears it when it takes the reset up.
      if (fields[i]->AveragingResetPending()) continue;
      if (fields[i]->TakeProfileReady()) ready[i] = true;
    }
    if (ready[0] && ready[1]) return CycleEnd::COMPLETED;

    // The limit counts from the restart of the cycle timer, the pause included.
    if (now - cycle_start_ms > limit_ms) {
      const bool connected[2] = {fields[0]->IsCameraConnected(), fields[1]->IsCameraConnected()};
      if (!connected[0] || !connected[1])
        throw CameraTimeout("Camera connection lost: " + FieldList(!connected[0], !connected[1]));
      const bool lost[2] = {run.beam_lost[0].load(), run.beam_lost[1].load()};
      if (lost[0] || lost[1])
        throw BeamNotFoundException("Beam had been disappeared: " + FieldList(lost[0], lost[1]));
      // Keep waiting only while every field still owing a profile is
      // processing frames; a stalled field is reported, not waited for.
      bool alive = true;
      for (int i = 0; i < 2; ++i)
        if (!ready[i] && now - last_frame[i] > recent_ms) alive = false;
      if (!alive) throw ProfilingTimeout("Profiling takes too long.");
    }
    if (clock.SleepFor(run.stop, kPollMs)) return CycleEnd::STOPPED;
  }
}
