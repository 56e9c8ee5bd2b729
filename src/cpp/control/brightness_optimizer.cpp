/*
 * Start claims optimizing_ and launches a worker that runs two bisection passes over exposure or
 * gain, the first pass's result capping the second. Each pass applies a value through
 * BrightnessField, waits for a profile averaged after settling and feeds the reading back to
 * BrightnessBisection. A stop, a timeout or lost streaming ends the probing early, yet the worker
 * still stores a report and emits the end signals. The worker must not take operation_mutex_,
 * because Stop holds it while waiting for the thread.
 */
#include "brightness_optimizer.h"

#include <QDebug>
#include <QThread>
#include <cmath>
#include <limits>

#include "brightness_bisection.h"

namespace {

constexpr double kPollMs = 5.0;

// A negative index turns into a huge size_t and fails the same bound check as one past the end.
// The NaN then makes a comparison such as >= false.
double ValueAt(const zandel_sdk::MetaImage &r, int index) {
  return static_cast<size_t>(index) < r.data.size() ? r.data[index]
                                                    : std::numeric_limits<double>::quiet_NaN();
}

const char *QuantityName(BrightnessQuantity q) {
  return q == BrightnessQuantity::EXPOSURE ? "exposure" : "gain";
}

// The camera as a pass probes it: nothing stored, frames handed on only
// while a probe waits, 10 Hz. Put back on every way out of the pass.
class ProbingState {
 public:
  ProbingState(BrightnessField &field, double restore_hz) : field_(field), restore_hz_(restore_hz) {
    field_.SetRecordingEnabled(false);
    field_.SetFrameOutputPaused(true);
    field_.SetFrameRate(BrightnessOptimizer::kProbingHz);
  }
  ~ProbingState() {
    field_.SetFrameRate(restore_hz_);
    field_.SetFrameOutputPaused(false);
    field_.SetRecordingEnabled(true);
  }
  ProbingState(const ProbingState &) = delete;
  ProbingState &operator=(const ProbingState &) = delete;

 private:
  BrightnessField &field_;
  const double restore_hz_;
};

}  // namespace

// State of one optimisation, shared by run_ and the worker's closure. Start makes a new one, so a
// raised stop or a timeout can't carry over to the next run.
struct BrightnessOptimizer::Run {
  StopSignal stop;  // cuts the settling and profile waits short
  bool timed_out = false;
};

BrightnessOptimizer::BrightnessOptimizer(BrightnessField &field, const ControlSettings &settings,
                                         Clock &clock, QObject *parent)
    : QObject(parent), field_(field), settings_(settings), clock_(clock) {}

BrightnessOptimizer::~BrightnessOptimizer() {
  {
    std::lock_guard<std::mutex> lock(operation_mutex_);
    optimizing_ = false;
    if (run_) run_->stop.Raise();
  }
  // The lock above must be released first: WaitForThread takes the same non-recursive mutex.
  WaitForThread();
}

void BrightnessOptimizer::WaitForThread() {
  std::lock_guard<std::mutex> lock(operation_mutex_);
  if (thread_) thread_->wait();
}

BrightnessRunReport BrightnessOptimizer::LastReport() const {
  std::lock_guard<std::mutex> lock(report_mutex_);
  return report_;
}

int BrightnessOptimizer::Start(BrightnessQuantity quantity, bool auto_aligning) {
  std::lock_guard<std::mutex> lock(operation_mutex_);
  if (!field_.IsCameraConnected()) return NOT_CONNECTED;
  if (!field_.IsCameraStreaming()) return NOT_STREAMING;
  bool expected = false;
  if (!optimizing_.compare_exchange_strong(expected, true)) return ALREADY_RUNNING;
  // The flag is claimed from here on, so each refusal below has to give it back, or later starts
  // would get ALREADY_RUNNING.
  zandel_sdk::MetaImagePtr first = field_.NewestResult();
  if (!first || !first->beamFound) {
    optimizing_ = false;
    return NO_BEAM;
  }
  if (auto_aligning) {
    optimizing_ = false;
    return ALIGNING;
  }
  // The previous worker has cleared the flag as its last step.
  if (thread_) thread_->wait();
  emit startExposureOptimization();
  emit isOptimizingCameraBrightnessChanged();
  run_ = std::make_shared<Run>();
  const std::shared_ptr<Run> run = run_;
  // The closure holds its own references, so the worker picks its first bound from the very
  // profile that passed the beam check.
  thread_.reset(QThread::create([this, run, quantity, first] { __Worker(run, quantity, first); }));
  thread_->setObjectName(QStringLiteral("brightness"));
  thread_->start(QThread::InheritPriority);
  return STARTED;
}

// Raising the signal cuts a sleep short, which clearing the flag alone would not do. The end
// signal is emitted here even when no worker was running.
void BrightnessOptimizer::Stop() {
  std::lock_guard<std::mutex> lock(operation_mutex_);
  optimizing_ = false;
  if (run_) run_->stop.Raise();
  if (thread_) thread_->wait();
  emit endExposureOptimization();
}

bool BrightnessOptimizer::__Running(const Run &run) const {
  return optimizing_.load() && !run.stop.IsRaised() && !run.timed_out;
}

zandel_sdk::MetaImagePtr BrightnessOptimizer::__Measure(Run &run, BrightnessQuantity q, double value,
                                                        double *read_back) {
  field_.SetValue(q, value);
  // Settling counts from the return of SetValue, so the time spent on the read-back is part of the
  // 500 ms.
  const double deadline_ms = clock_.SteadyMs() + kSettlingMs;
  if (read_back) *read_back = field_.Value(q);
  field_.SetFrameOutputPaused(false);
  struct Repause {
    BrightnessField &f;
    ~Repause() { f.SetFrameOutputPaused(true); }
  } repause{field_};

  const double remaining = deadline_ms - clock_.SteadyMs();
  if (remaining > 0 && clock_.SleepFor(run.stop, remaining)) return nullptr;
  // A fresh average from here on: the profile decided on holds only frames
  // taken after the value settled.
  field_.RequestAveragingReset();
  // An average of 10 frames gives 2000 + 10 * 100 = 3000 ms, counted from the settling deadline,
  // so about 3500 ms after the value was set.
  const double limit_ms = kProfileWaitBaseMs + field_.AverageCount() * (1000.0 / kProbingHz);
  for (;;) {
    if (!__Running(run) || !field_.IsCameraStreaming()) return nullptr;
    // The order matters: while the reset is pending, a ready profile may still hold frames from
    // before it, so the ready flag is not taken yet.
    if (!field_.AveragingResetPending() && field_.TakeProfileReady()) return field_.NewestResult();
    if (clock_.SteadyMs() - deadline_ms > limit_ms) {
      qCritical().noquote() << QStringLiteral(
                                   "BrightnessOptimizer::__Measure error: no profile within %1 ms at %2 "
                                   "%3; the optimisation ends with the last value probed")
                                   .arg(limit_ms)
                                   .arg(QLatin1String(QuantityName(q)))
                                   .arg(value);
      run.timed_out = true;
      return nullptr;
    }
    if (clock_.SleepFor(run.stop, kPollMs)) return nullptr;
  }
}

double BrightnessOptimizer::__Bisect(Run &run, BrightnessQuantity q, int index, double target, double upper,
                                     std::vector<BrightnessRunReport::Probe> &probes) {
  if (index < 0 || index >= zandel_sdk::kDataCount) return -1;
  if (!field_.IsCameraStreaming()) return -1;
  const double d = q == BrightnessQuantity::EXPOSURE ? kExposureTolerance : kGainTolerance;
  const double lower = field_.MinValue(q);
  if (upper < 0) upper = field_.MaxValue(q);
  ProbingState probing(field_, settings_.CameraHz());
  BrightnessBisection b(lower, upper, d, target);
  while (b.HasNextProbe() && __Running(run)) {
    BrightnessRunReport::Probe p;
    p.requested = b.NextProbe();
    const zandel_sdk::MetaImagePtr result = __Measure(run, q, p.requested, &p.read_back);
    if (!result) break;
    p.measured = ValueAt(*result, index);
    // The bisection gets the value the camera took, not the one requested, so its bounds stay true
    // when the two differ.
    b.Record(p.read_back, p.measured);
    probes.push_back(p);
  }
  return b.Result();
}

void BrightnessOptimizer::__Worker(const std::shared_ptr<Run> &run, BrightnessQuantity q,
                                   zandel_sdk::MetaImagePtr first) {
  BrightnessRunReport report;
  report.quantity = q;
  const double start_ms = clock_.SteadyMs();
  // The first profile shows the beam before any probe. For exposure, a peak of 0.97 means the
  // present value is already too high and becomes the upper bound; at 0.60 the search may reach
  // the maximum.
  const bool saturated = ValueAt(*first, zandel_sdk::INDEX_PEAK) >= kPeakTarget;
  if (q == BrightnessQuantity::EXPOSURE) {
    report.first_upper = saturated ? field_.Value(q) : field_.MaxValue(q);
  } else {
    report.first_upper = saturated ? field_.MaxValue(q) : kDefaultGainUpper;
  }
  report.first_result =
      __Bisect(*run, q, zandel_sdk::INDEX_PEAK, kPeakTarget, report.first_upper, report.first_pass);
  // The second pass searches below the first's result, never above it: a
  // first pass that found nothing gives the minimum, not "no bound".
  const double minimum = field_.MinValue(q);
  // With a minimum of 0, a result of -1 becomes 0; passed on unchanged, it would make __Bisect
  // search up to the camera's maximum.
  const double second_upper = std::max(report.first_result, minimum);
  report.second_result = __Bisect(*run, q, zandel_sdk::INDEX_MAX_POWER_DENSITY, kPowerDensityTarget,
                                  second_upper, report.second_pass);
  report.completed = __Running(*run) && field_.IsCameraStreaming();
  report.timed_out = run->timed_out;

  if (report.completed) {
    // The camera takes the largest tested value that met both targets.
    double final_value = report.second_result;
    if (final_value < minimum) {
      qCritical().noquote() << QStringLiteral(
                                   "BrightnessOptimizer: no tested %1 kept the beam below the targets; the "
                                   "camera is set to its minimum %1")
                                   .arg(QLatin1String(QuantityName(q)));
      final_value = minimum;
    }
    // Each pass has already put the camera back, so the final measurement needs the probing state
    // again.
    ProbingState probing(field_, settings_.CameraHz());
    __Measure(*run, q, final_value, nullptr);
  }
  report.final_value = field_.Value(q);

  const double power = ValueAt(*field_.NewestResult(), zandel_sdk::INDEX_POWER);
  target_power_ = power;
  report.power = power;
  report.duration_ms = clock_.SteadyMs() - start_ms;
  {
    // Stored before the signals below, so a slot that calls LastReport on the end signal gets this
    // run's report.
    std::lock_guard<std::mutex> lock(report_mutex_);
    report_ = report;
  }
  emit autoExposureTargetPowerChanged(power);
  optimizing_ = false;
  emit isOptimizingCameraBrightnessChanged();
  emit endExposureOptimization();
}
