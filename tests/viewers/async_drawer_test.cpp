// The asynchronous drawer's request collapsing, pool saturation, visibility
// and destruction, with a Prepare held on a latch.
#include "async_drawer.h"

#include <gtest/gtest.h>

#include <QRunnable>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app_test_support.h"

namespace zandel_sdk {
namespace {

// A gate the test opens once per expected Prepare.
class Latch {
 public:
  // Permits are counted, so an Open that comes before any Pass is kept and lets a later Prepare
  // through without a stop.
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++permits_;
    cv_.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The waiter is counted and announced before it blocks, so AwaitWaiter can see it. One
    // condition variable serves both kinds of waiting, hence notify_all: waking a single thread
    // could pick one whose condition is still false.
    ++waiting_;
    cv_.notify_all();
    cv_.wait(lock, [this] { return permits_ > 0; });
    --permits_;
    --waiting_;
  }
  // Blocks until a Prepare waits at the gate.
  void AwaitWaiter() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return waiting_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int permits_ = 0;
  int waiting_ = 0;
};

class LatchedDrawer : public AsyncDrawer {
 public:
  // Must run here and not be left to the base class: latch and runs are destroyed before the base
  // destructor starts, and a Prepare on a pool thread still uses them.
  ~LatchedDrawer() override { StopPreparing(); }
  void paint(QPainter *) override {}
  void Prepare() override {
    latch.Pass();
    ++runs;
    // The flag belongs to the test, so it can be read after the drawer is gone.
    if (left) *left = true;
  }
  Latch latch;
  std::atomic<int> runs{0};
  std::atomic<bool> *left = nullptr;  // set when a Prepare returns
};

class AsyncDrawerTest : public ::testing::Test {
 protected:
  void SetUp() override { pool_size_ = QThreadPool::globalInstance()->maxThreadCount(); }
  void TearDown() override {
    // The pool is shared by the whole process, so it must be idle and back at its old size before
    // the next test.
    QThreadPool::globalInstance()->waitForDone();
    QThreadPool::globalInstance()->setMaxThreadCount(pool_size_);
  }
  bool WaitIdle(AsyncDrawer &d) {
    // qWaitFor keeps handling events while it waits, so work posted to this thread goes on; a
    // plain sleep would hold it up.
    return QTest::qWaitFor([&] { return !d.IsPreparing(); }, 10000);
  }
  int pool_size_ = 0;
  app_test::Watchdog watchdog_{"AsyncDrawerTest"};
};

TEST_F(AsyncDrawerTest, TenRequestsDuringARunGiveOneMoreRun) {
  LatchedDrawer d;
  d.RequestPrepare();
  d.latch.AwaitWaiter();
  // The first Prepare is held at the gate, so all ten requests fall within its run: 1 run + 1
  // collapsed run = 2.
  for (int i = 0; i < 10; ++i) d.RequestPrepare();
  d.latch.Open();
  d.latch.AwaitWaiter();  // the one further run
  d.latch.Open();
  ASSERT_TRUE(WaitIdle(d));
  EXPECT_EQ(d.runs.load(), 2);
}

TEST_F(AsyncDrawerTest, RequestDuringTheRunIsNotLostOnASmallPool) {
  // One pool thread, taken by the drawer's own task: the request made
  // meanwhile still gives its run.
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  LatchedDrawer d;
  d.RequestPrepare();
  d.latch.AwaitWaiter();
  d.RequestPrepare();
  d.latch.Open();
  d.latch.AwaitWaiter();
  d.latch.Open();
  ASSERT_TRUE(WaitIdle(d));
  EXPECT_EQ(d.runs.load(), 2);
}

TEST_F(AsyncDrawerTest, SaturatedPoolStartsNothingYetThePictureComesOnceAThreadFrees) {
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  Latch blocker;
  QThreadPool::globalInstance()->start(QRunnable::create([&blocker] { blocker.Pass(); }));
  // Makes sure the only pool thread is really taken before the drawer asks for it.
  blocker.AwaitWaiter();
  LatchedDrawer d;
  // Opened in advance, so a count of 0 below means that no Prepare started, not that one is stuck
  // at the gate.
  d.latch.Open();
  d.RequestPrepare();
  EXPECT_FALSE(d.IsPreparing());
  EXPECT_EQ(d.runs.load(), 0);
  blocker.Open();
  EXPECT_TRUE(QTest::qWaitFor([&] { return d.runs.load() == 1; }, 10000));
  ASSERT_TRUE(WaitIdle(d));
  EXPECT_EQ(d.runs.load(), 1);
}

TEST_F(AsyncDrawerTest, RefreshIntervalReadsBackWithoutSignal) {
  LatchedDrawer d;
  QSignalSpy spy(&d, &AsyncDrawer::refreshHzChanged);
  EXPECT_EQ(d.GetRefreshHz(), 33);
  d.SetRefreshHz(100);
  EXPECT_EQ(d.GetRefreshHz(), 100);
  EXPECT_EQ(d.property("refreshHz").toInt(), 100);
  EXPECT_EQ(spy.count(), 0);
}

TEST_F(AsyncDrawerTest, HiddenItemStartsNothingAndStopsItsTimer) {
  LatchedDrawer d;
  EXPECT_TRUE(d.IsRefreshing());
  d.setVisible(false);
  EXPECT_FALSE(d.IsRefreshing());
  // The latch is still closed, so a Prepare started by mistake would stay at the gate and show in
  // IsPreparing.
  d.RequestPrepare();
  EXPECT_FALSE(d.IsPreparing());
  EXPECT_EQ(d.runs.load(), 0);
  d.setVisible(true);
  EXPECT_TRUE(d.IsRefreshing());
  d.latch.Open();
  d.RequestPrepare();
  ASSERT_TRUE(WaitIdle(d));
  EXPECT_EQ(d.runs.load(), 1);
}

TEST_F(AsyncDrawerTest, DestructionDuringPrepareWaitsForIt) {
  std::atomic<bool> left{false};
  auto *d = new LatchedDrawer;
  d->left = &left;
  d->RequestPrepare();
  d->latch.AwaitWaiter();
  d->RequestPrepare();  // a pending run is dropped by the closing drawer
  std::atomic<bool> deleting{false};
  std::thread opener([&] {
    while (!deleting.load()) std::this_thread::yield();
    // Gives one permit only: if the pending run started as well, it would find the gate shut and
    // the delete would not return.
    d->latch.Open();
  });
  deleting = true;
  delete d;  // returns only after the Prepare has left
  EXPECT_TRUE(left.load());
  opener.join();
}

}  // namespace
}  // namespace zandel_sdk
