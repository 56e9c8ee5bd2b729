#pragma once
// zandel_sdk::AsyncDrawer: a flickable painted item whose picture is drawn off
// the GUI thread. A viewer implements Prepare, which draws the next picture
// into its back buffer on a thread of Qt's global pool and flips it to the
// front; paint only blits the front buffer. Requests made while a picture is
// prepared collapse into one further run; a 33 ms timer repaints the item
// while it is visible.
//
// Threads: RequestPrepare, the timers and the properties on the GUI thread;
// Prepare on a pool thread (at most one task per drawer). Lock: `drawer_lock_`
// guards running, pending and closing; it is never held while Prepare runs.
// A viewer's destructor calls StopPreparing first, so no task outlives the
// members it uses.
#include <QRunnable>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "flickable_painted_item.h"

namespace zandel_sdk {

class AsyncDrawer : public QmltypeFlickablePaintedItem {
  Q_OBJECT
  Q_PROPERTY(int refreshHz READ GetRefreshHz WRITE SetRefreshHz NOTIFY refreshHzChanged)

 public:
  explicit AsyncDrawer(QQuickItem *parent = nullptr);
  ~AsyncDrawer() override;

  // The repaint interval in milliseconds (33 by default). GUI thread.
  int GetRefreshHz() const { return refresh_timer_.interval(); }
  void SetRefreshHz(int interval_ms);

  // Runs Prepare on the calling thread when no task is running (a caller that
  // needs the next picture at once: the viewers' tests and benchmarks).
  // Returns false when a task was running. Takes `drawer_lock_` briefly.
  bool PrepareNow();
  // True while a preparation task is started and not finished. Any thread.
  bool IsPreparing() const;
  // Whether the repaint timer runs (the item is visible). GUI thread.
  bool IsRefreshing() const { return refresh_timer_.isActive(); }

  // Prepares the next picture into the back buffer and flips it. Pool thread;
  // must not throw (the task also catches and logs).
  virtual void Prepare() = 0;

 signals:
  void refreshHzChanged();

 public slots:
  // Starts a preparation, or marks one more run when one is under way. A
  // hidden item starts nothing; a saturated pool with none running retries
  // on a single-shot timer. GUI thread.
  void RequestPrepare();

 protected:
  // Drops further requests and waits until the running task has finished.
  // Called first by each viewer's destructor. GUI thread.
  void StopPreparing();
  // The preparation the pool task runs, set by each viewer's constructor as a
  // statically bound call of its own Prepare. A virtual call on the pool
  // thread would read the object's vtable pointer while the GUI thread's
  // destruction rewrites it (each destructor layer does so on entry, before
  // StopPreparing runs). Without one the task calls Prepare. GUI thread,
  // before the first request.
  void SetPreparation(std::function<void()> preparation) { preparation_ = std::move(preparation); }

 private:
  class PrepareTask : public QRunnable {
   public:
    // Stored with release and read with acquire: the pool's own hand-over
    // (a futex in Qt) is invisible to ThreadSanitizer, this one orders what
    // the GUI thread wrote before the start with the task.
    explicit PrepareTask(AsyncDrawer *drawer) { drawer_.store(drawer, std::memory_order_release); }
    void run() override;

   private:
    std::atomic<AsyncDrawer *> drawer_{nullptr};
  };
  void __RunPrepare();

  QTimer refresh_timer_;
  QTimer retry_timer_;
  mutable std::mutex drawer_lock_;
  std::condition_variable finished_;
  bool running_ = false;
  bool pending_ = false;
  bool closing_ = false;
  std::function<void()> preparation_;
};

}  // namespace zandel_sdk
