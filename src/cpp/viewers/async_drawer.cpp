/*
 * Schedules picture preparation on Qt's global thread pool with at most one run per item under
 * way. Three flags under one mutex decide what a request does: it starts a task, marks one more
 * pass for the run in progress, or arms the retry timer when the pool is full. The condition
 * variable lets destruction wait for the last run to end.
 */
#include "async_drawer.h"

#include <QDebug>
#include <QThreadPool>
#include <exception>

namespace zandel_sdk {

namespace {
constexpr int kRefreshIntervalMs = 33;
// A saturated pool is asked again after this long.
constexpr int kRetryIntervalMs = 5;
}  // namespace

AsyncDrawer::AsyncDrawer(QQuickItem *parent) : QmltypeFlickablePaintedItem(parent) {
  SetPaintDirectly(false);
  refresh_timer_.setInterval(kRefreshIntervalMs);
  retry_timer_.setSingleShot(true);
  retry_timer_.setInterval(kRetryIntervalMs);
  connect(&retry_timer_, &QTimer::timeout, this, &AsyncDrawer::RequestPrepare);
  connect(this, &QmltypeFlickablePaintedItem::updateRequested, this, &AsyncDrawer::RequestPrepare);
  connect(
      &refresh_timer_, &QTimer::timeout, this, [this] { update(); }, Qt::QueuedConnection);
  connect(this, &QQuickItem::visibleChanged, this, [this] {
    if (isVisible()) {
      refresh_timer_.start();
    } else {
      refresh_timer_.stop();
    }
  });
  // visibleChanged reports changes only, so an item that is already visible needs its timer
  // started here.
  if (isVisible()) refresh_timer_.start();
}

AsyncDrawer::~AsyncDrawer() { StopPreparing(); }

void AsyncDrawer::SetRefreshHz(int interval_ms) {
  if (interval_ms == refresh_timer_.interval()) return;
  refresh_timer_.setInterval(interval_ms);
}

void AsyncDrawer::RequestPrepare() {
  if (!isVisible()) return;
  std::lock_guard<std::mutex> lock(drawer_lock_);
  if (closing_) return;
  // A run under way takes every request made meanwhile into one more run,
  // whatever the pool's load: the last change is never lost.
  if (running_) {
    pending_ = true;
    return;
  }
  QThreadPool *pool = QThreadPool::globalInstance();
  if (pool->activeThreadCount() >= pool->maxThreadCount()) {
    // A timer already armed is left alone; restarting it on every request would let a steady
    // stream of them postpone the retry endlessly.
    if (!retry_timer_.isActive()) retry_timer_.start();
    return;
  }
  // Set before the task is queued, so a request that arrives before a pool thread picks it up
  // becomes pending instead of starting a second task.
  running_ = true;
  auto *task = new PrepareTask(this);
  task->setAutoDelete(true);
  pool->start(task, 0);
}

bool AsyncDrawer::PrepareNow() {
  {
    std::lock_guard<std::mutex> lock(drawer_lock_);
    if (running_ || closing_) return false;
    running_ = true;
  }
  try {
    Prepare();
  } catch (const std::exception &e) {
    qDebug().noquote() << "AsyncDrawer::PrepareNow exception:" << e.what();
  }
  {
    std::lock_guard<std::mutex> lock(drawer_lock_);
    running_ = false;
    pending_ = false;
    finished_.notify_all();
  }
  return true;
}

bool AsyncDrawer::IsPreparing() const {
  std::lock_guard<std::mutex> lock(drawer_lock_);
  return running_;
}

void AsyncDrawer::StopPreparing() {
  retry_timer_.stop();
  std::unique_lock<std::mutex> lock(drawer_lock_);
  // Set before the wait, so that the pool loop ends after its current pass instead of taking up a
  // pending one.
  closing_ = true;
  finished_.wait(lock, [this] { return !running_; });
}

void AsyncDrawer::PrepareTask::run() { drawer_.load(std::memory_order_acquire)->__RunPrepare(); }

void AsyncDrawer::__RunPrepare() {
  for (;;) {
    try {
      if (preparation_) {
        preparation_();
      } else {
        Prepare();
      }
    } catch (const std::exception &e) {
      qDebug().noquote() << "AsyncDrawer::Prepare exception:" << e.what();
    } catch (...) {
      qDebug().noquote() << "AsyncDrawer::Prepare exception: unknown";
    }
    std::unique_lock<std::mutex> lock(drawer_lock_);
    // `running_` stays true between passes, so no second task can start in the gap. Five requests
    // during one pass set the same flag and lead to a single further pass.
    if (pending_ && !closing_) {
      pending_ = false;
      continue;
    }
    pending_ = false;
    running_ = false;
    // Notified under the lock: a destructor waiting for this may destroy the
    // drawer as soon as the lock is released.
    finished_.notify_all();
    return;
  }
}

}  // namespace zandel_sdk
