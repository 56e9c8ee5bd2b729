/*
 * A single worker thread takes jobs from the front of a list that callers fill under `mutex_`.
 * `wake_` tells the worker of new jobs or of the stop, and `idle_` releases waiting callers.
 */
#include "serial_job_queue.h"

#include <algorithm>
#include <utility>

// `thread_` is the last member declared, so the mutex, conditions and flags it uses exist before
// it starts.
SerialJobQueue::SerialJobQueue() : thread_([this] { __Run(); }) {}

SerialJobQueue::~SerialJobQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    pending_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

void SerialJobQueue::Post(std::function<void()> job, const std::string &key) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    auto same = key.empty() ? pending_.end()
                            : std::find_if(pending_.begin(), pending_.end(),
                                           [&](const Job &pending) { return pending.key == key; });
    if (same != pending_.end()) {
      same->run = std::move(job);
    } else {
      pending_.push_back({key, std::move(job)});
    }
  }
  wake_.notify_one();
}

size_t SerialJobQueue::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size();
}

void SerialJobQueue::WaitUntilIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return (pending_.empty() && !running_job_) || stopping_; });
}

void SerialJobQueue::__Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    if (stopping_) break;
    // Moved out while locked, because Post may change or reallocate the list during the run.
    Job job = std::move(pending_.front());
    pending_.erase(pending_.begin());
    running_job_ = true;
    lock.unlock();
    // Jobs must not throw: nothing on this thread catches, and an escaping exception ends the
    // process.
    job.run();
    // The job's captures go before the queue reports idle.
    job = Job();
    lock.lock();
    running_job_ = false;
    if (pending_.empty()) idle_.notify_all();
  }
  running_job_ = false;
  idle_.notify_all();
}
