/*
 * Runs the mount's zero-pointing on a worker thread: first the axes are freed from their limits,
 * then each in turn is sent to the zero position and polled until ready. Start claims an atomic
 * flag and hands the thread a fresh Run; Stop and the destructor raise that Run's signal and wait
 * for the thread. A finished or timed-out run clears the flag itself, while a stopped one leaves
 * that to Stop. Timeouts travel as MirrorMountTimeout from the helpers to __Routine, which reports
 * the failure.
 */
#include "mount_zero_pointing.h"

#include <QDebug>
#include <QThread>

#include "alignment_exceptions.h"

namespace {

struct AxisTexts {
  const char *name;
  const char *limit_message;
  const char *timeout_message;
};

constexpr AxisTexts kAxisTexts[4] = {
    {"Nx", "The near field's horizontal axis did not move beyond the limit position.",
     "Near field's horizontal axis time out."},
    {"Ny", "The near field's vertical axis did not move beyond the limit position.",
     "Near field's vertical axis time out."},
    {"Fx", "The far field's horizontal axis did not move beyond the limit position.",
     "Far field's horizontal axis time out."},
    {"Fy", "The far field's vertical axis did not move beyond the limit position.",
     "Far field's vertical axis time out."},
};

constexpr MountAxis kOrder[4] = {MOUNT_AXIS_NX, MOUNT_AXIS_NY, MOUNT_AXIS_FX, MOUNT_AXIS_FY};

}  // namespace

// One routine's state: each run has its own stop request, so a stop of an
// earlier run never ends a later one at once.
struct MountZeroPointing::Run {
  StopSignal stop;
};

MountZeroPointing::MountZeroPointing(ZeroPointingMount &mount, Clock &clock, QObject *parent)
    : QObject(parent), mount_(mount), clock_(clock) {}

MountZeroPointing::~MountZeroPointing() {
  {
    // The lock ends with this block because WaitForThread takes the same non-recursive mutex.
    std::lock_guard<std::mutex> lock(operation_mutex_);
    if (run_) run_->stop.Raise();
  }
  WaitForThread();
}

void MountZeroPointing::WaitForThread() {
  std::lock_guard<std::mutex> lock(operation_mutex_);
  if (thread_) thread_->wait();
}

bool MountZeroPointing::Start() {
  std::lock_guard<std::mutex> lock(operation_mutex_);
  bool expected = false;
  if (!zero_pointing_.compare_exchange_strong(expected, true)) {
    qWarning() << "MountZeroPointing::Start error: zero-pointing is already running";
    return false;
  }
  // The previous routine has cleared the flag as its last step: its thread
  // is ending, so this wait is short.
  if (thread_) thread_->wait();
  // Emitted after the wait, so the earlier routine's final false signal has already gone out
  // before this true.
  emit mountIsZeroPointingChanged(true);
  run_ = std::make_shared<Run>();
  const std::shared_ptr<Run> run = run_;
  thread_.reset(QThread::create([this, run] { __Routine(run); }));
  thread_->setObjectName(QStringLiteral("zero-pointing"));
  thread_->start(QThread::TimeCriticalPriority);
  return true;
}

void MountZeroPointing::Stop() {
  std::lock_guard<std::mutex> lock(operation_mutex_);
  qInfo() << "Stop mount zero pointing";
  if (run_) run_->stop.Raise();
  if (thread_) thread_->wait();
  for (MountAxis axis : kOrder) mount_.StopAxis(axis);
  // A stopped routine returns without touching the flag, so it is cleared here, once the axes have
  // been told to stop.
  zero_pointing_ = false;
  emit mountIsZeroPointingChanged(false);
  emit infoMessageInvoked(QStringLiteral("Mirror-mount zero pointing have been terminated by user."));
}

bool MountZeroPointing::__Proceed(Run &run, MountAxis axis) {
  // The stop is tested before the link, so a stopped run on a lost link ends quietly instead of
  // throwing.
  if (run.stop.IsRaised()) return false;
  // A lost link answers nothing: waiting out the limits would only delay
  // the report, and a stale status must never read as ready.
  if (!mount_.IsConnected()) throw MirrorMountTimeout(kAxisTexts[axis].timeout_message);
  return true;
}

void MountZeroPointing::__LeaveLimit(Run &run, MountAxis axis) {
  if (!__Proceed(run, axis)) return;
  mount_.StopAxis(axis);
  for (int j = 0;; ++j) {
    if (!__Proceed(run, axis)) return;
    if (!mount_.Limit(axis)) return;
    // The limit is read once more than the jogs made: j runs 0 to 4 for five jogs, and a limit
    // still active at j = 5 throws.
    if (j > kMaxJogs - 1) throw MirrorMountTimeout(kAxisTexts[axis].limit_message);
    qDebug().noquote() << QStringLiteral(" > %1 is limit so move count=%2 jogging time=%3")
                              .arg(QLatin1String(kAxisTexts[axis].name))
                              .arg(j)
                              .arg(kJogTimeMs);
    // Even j passes false and odd j true, so each retry jogs the opposite way to the one before.
    mount_.JogOffLimit(axis, j % 2 == 1);
    if (clock_.SleepFor(run.stop, kJogTimeMs)) return;
    if (!__Proceed(run, axis)) return;
    mount_.StopCurrentChannel();
  }
}

void MountZeroPointing::__MoveToZero(Run &run, MountAxis axis) {
  if (!__Proceed(run, axis)) return;
  qDebug().noquote() << QStringLiteral(" > Start %1 to zero point").arg(QLatin1String(kAxisTexts[axis].name));
  mount_.MoveAbsolute(axis, kZeroPosition);
  if (clock_.SleepFor(run.stop, kStatusPollMs)) return;
  // The time limit starts after the first poll delay, so the move gets about 2 s beyond
  // kAxisTimeLimitMs.
  const double timer_start = clock_.SteadyMs();
  for (;;) {
    if (!__Proceed(run, axis)) return;
    const bool read = mount_.RefreshStatus(axis);
    const bool ready = read && mount_.Status(axis) == 0;
    // Checked before ready is acted on, so an axis that first reads ready after more than 60000 ms
    // still times out.
    if (clock_.SteadyMs() - timer_start > kAxisTimeLimitMs) {
      throw MirrorMountTimeout(kAxisTexts[axis].timeout_message);
    }
    if (clock_.SleepFor(run.stop, kStatusPollMs)) return;
    if (ready) break;
  }
  qDebug().noquote() << QStringLiteral(" > %1 zero point done").arg(QLatin1String(kAxisTexts[axis].name));
}

void MountZeroPointing::__Routine(const std::shared_ptr<Run> &run) {
  qInfo() << "Start mount zero point";
  try {
    for (MountAxis axis : kOrder) __LeaveLimit(*run, axis);
    for (MountAxis axis : kOrder) __MoveToZero(*run, axis);
    // After a stop the helpers return at once, so the loops above run through without further
    // moves and end here.
    if (run->stop.IsRaised()) return;  // the stop finishes the bookkeeping
    emit mountZeroPointingFinished(true);
  } catch (const MirrorMountTimeout &e) {
    // A stop may arrive while a timeout is being thrown; Stop then does the reporting, and no
    // failure is signalled.
    if (run->stop.IsRaised()) return;
    qCritical().noquote() << e.what();
    if (!mount_.IsConnected()) qCritical().noquote() << " > Mirror-Mount connection lost.";
    emit mountZeroPointingFinished(false);
  }
  qInfo() << "End mount zero point";
  zero_pointing_ = false;
  emit mountIsZeroPointingChanged(false);
}
