// The job queue under the camera selection dialog: jobs run one at a time,
// in order, on the queue's own thread; a keyed request replaces a pending one
// of its key in place; WaitUntilIdle returns once everything has run.
#include "serial_job_queue.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the jobs did, in order, and on which thread.
struct Record {
  std::mutex mutex;
  std::vector<std::string> order;
  std::vector<std::thread::id> threads;
  void Add(const std::string &what) {
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(what);
    threads.push_back(std::this_thread::get_id());
  }
};

}  // namespace

TEST(SerialJobQueue, RunsInOrderOffTheCallersThreadAndTheNewestKeyedRequestWins) {
  Record record;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::promise<void> started;
  SerialJobQueue queue;
  // The first job holds the queue, so the rest wait as pending jobs.
  queue.Post([&] {
    started.set_value();
    gate.wait();
    record.Add("gate");
  });
  started.get_future().wait();
  queue.Post([&] { record.Add("list near 1"); }, "list 0");
  queue.Post([&] { record.Add("connect"); });
  queue.Post([&] { record.Add("list far"); }, "list 1");
  queue.Post([&] { record.Add("list near 2"); }, "list 0");
  queue.Post([&] { record.Add("list near 3"); }, "list 0");
  EXPECT_EQ(queue.Pending(), 3u);
  release.set_value();
  queue.WaitUntilIdle();
  EXPECT_EQ(queue.Pending(), 0u);
  // The near listing kept its place and ran once, with the newest request.
  EXPECT_EQ(record.order, (std::vector<std::string>{"gate", "list near 3", "connect", "list far"}));
  for (const auto &id : record.threads) {
    EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(id, record.threads.front());
  }
  // A request made once the earlier one of its key has started runs again.
  queue.Post([&] { record.Add("list near 4"); }, "list 0");
  queue.WaitUntilIdle();
  EXPECT_EQ(record.order.back(), "list near 4");
}

TEST(SerialJobQueue, ADestroyedQueueEndsTheRunningJobAndDropsThePendingOnes) {
  Record record;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  auto queue = std::make_unique<SerialJobQueue>();
  SerialJobQueue *raw = queue.get();
  // The running job ends only once the destructor has dropped the pending one.
  std::promise<void> started;
  queue->Post([&] {
    started.set_value();
    gate.wait();
    while (raw->Pending() != 0) std::this_thread::yield();
    record.Add("running");
  });
  started.get_future().wait();
  queue->Post([&] { record.Add("pending"); });
  release.set_value();
  queue.reset();
  EXPECT_EQ(record.order, std::vector<std::string>{"running"});
}
