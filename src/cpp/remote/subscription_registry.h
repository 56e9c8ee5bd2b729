#pragma once
// The open subscriptions of one server-streaming method, each with its own
// bounded queue (SubscriberQueue). A broadcast only appends its message,
// built once by the caller, to every live subscriber's queue under the
// registry lock, so it never waits for a client; each call's handler thread
// makes every write to its own call outside the lock, in queue order, and
// tests for cancellation at least once every kPollMs. Nothing here logs.
//
// Threads: Broadcast and HasSubscribers on any thread (the GUI thread);
// Serve on the call's gRPC worker thread; Stop and Resume on the GUI thread.
// `mutex_` guards the map, every queue and `stopped_`; it is never held
// during a write or while a signal or a log line goes out.
#include <grpcpp/server_context.h>
#include <grpcpp/support/sync_stream.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "clock.h"
#include "subscriber_queue.h"

namespace remote {

template <typename Message>
class SubscriptionRegistry {
 public:
  // The longest wait between two cancellation tests of a call.
  static constexpr int64_t kPollMs = 1000;
  // Messages a subscriber may fall behind before its oldest are dropped.
  static constexpr size_t kQueueLimit = 1024;

  explicit SubscriptionRegistry(size_t limit = kQueueLimit) : limit_(limit) {}

  // The clock of the cancellation poll (the real clock by default).
  void SetClock(Clock &clock) { clock_ = &clock; }

  // Serves one call until it is cancelled or the registry stops: registers
  // it (replacing an entry of the same context) with `first`, if any, at the
  // head of its queue in the same hold of the lock, so no broadcast reaches
  // the call before it; then writes what its queue receives; then removes
  // it. Returns how many messages were dropped for this call.
  uint64_t Serve(grpc::ServerContext *context, grpc::ServerWriterInterface<Message> *writer,
                 std::shared_ptr<const Message> first = nullptr) {
    auto entry = std::make_shared<Entry>(limit_);
    std::unique_lock<std::mutex> lock(mutex_);
    if (first) entry->queue.Push(std::move(first));
    entries_[context] = entry;
    while (!stopped_ && !context->IsCancelled()) {
      if (entry->queue.Empty()) {
        const int64_t deadline = clock_->SteadyNs() + kPollMs * 1000000;
        clock_->WaitUntil(lock, cv_, deadline,
                          [&] { return stopped_ || !entry->queue.Empty() || context->IsCancelled(); });
        continue;
      }
      const auto batch = entry->queue.TakeAll();
      lock.unlock();
      for (const auto &message : batch) {
        // A failed write means the peer has gone: its cancellation follows.
        if (!writer->Write(*message)) break;
      }
      lock.lock();
    }
    const auto found = entries_.find(context);
    if (found != entries_.end() && found->second == entry) entries_.erase(found);
    return entry->queue.Dropped();
  }

  // False while no call is open: the caller then builds nothing.
  bool HasSubscribers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !entries_.empty();
  }
  size_t Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
  }
  // Messages dropped so far for the calls that are open.
  uint64_t Dropped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t dropped = 0;
    for (const auto &entry : entries_) dropped += entry.second->queue.Dropped();
    return dropped;
  }

  // Appends `message` to the queue of every call not cancelled.
  void Broadcast(std::shared_ptr<const Message> message) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto &entry : entries_) {
        if (!entry.first->IsCancelled()) entry.second->queue.Push(message);
      }
    }
    cv_.notify_all();
  }

  // Ends every Serve at once and makes new ones return at once (the server
  // is shutting down); Resume before the next server starts.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    cv_.notify_all();
  }
  void Resume() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = false;
  }

 private:
  struct Entry {
    explicit Entry(size_t limit) : queue(limit) {}
    SubscriberQueue<Message> queue;
  };

  const size_t limit_;
  Clock *clock_ = &RealClock();
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::map<grpc::ServerContext *, std::shared_ptr<Entry>> entries_;
  bool stopped_ = false;
};

}  // namespace remote
