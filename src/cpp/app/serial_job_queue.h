#pragma once
// Runs jobs one at a time, in the order posted, on a thread of its own, so
// that a slow call (a camera discovery that takes a second) never runs on the
// thread that posts it. A job posted under a key replaces a pending job of
// the same key that has not started yet: the newest request of a kind wins,
// and a burst of requests costs one run.
//
// Threads: Post and Pending from any thread; jobs on the queue's own thread.
// `mutex_` guards the pending list and the stop flag; it is never held while
// a job runs. The destructor lets the job in progress end, drops the pending
// ones and joins the thread.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SerialJobQueue {
 public:
  SerialJobQueue();
  ~SerialJobQueue();
  SerialJobQueue(const SerialJobQueue &) = delete;
  SerialJobQueue &operator=(const SerialJobQueue &) = delete;

  // Appends `job`; with a non-empty `key`, a pending job of that key is
  // replaced in its place instead. Any thread.
  void Post(std::function<void()> job, const std::string &key = std::string());
  // Jobs posted and not yet started. Any thread.
  size_t Pending() const;
  // Waits until no job is pending or running. Any thread but the queue's own.
  void WaitUntilIdle();

 private:
  struct Job {
    std::string key;
    std::function<void()> run;
  };
  void __Run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::vector<Job> pending_;
  bool running_job_ = false;
  bool stopping_ = false;
  std::thread thread_;
};
