#pragma once
// The messages waiting for one subscriber of a broadcast, oldest first,
// holding at most `limit`: a message pushed onto a full queue drops the
// oldest one and counts it, so a client that stops reading costs a bounded
// amount of memory and never holds up the broadcaster. The messages are
// shared: one broadcast builds its message once for every subscriber.
// Pure: no Qt, no locks (the registry that owns the queue locks it).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace remote {

template <typename Message>
class SubscriberQueue {
 public:
  explicit SubscriberQueue(size_t limit) : limit_(limit < 1 ? 1 : limit) {}

  void Push(std::shared_ptr<const Message> message) {
    if (messages_.size() >= limit_) {
      messages_.pop_front();
      ++dropped_;
    }
    messages_.push_back(std::move(message));
  }
  // Every waiting message, oldest first; the queue is empty afterwards.
  std::vector<std::shared_ptr<const Message>> TakeAll() {
    std::vector<std::shared_ptr<const Message>> all(messages_.begin(), messages_.end());
    messages_.clear();
    return all;
  }
  bool Empty() const { return messages_.empty(); }
  size_t Size() const { return messages_.size(); }
  // How many messages were dropped unsent.
  uint64_t Dropped() const { return dropped_; }

 private:
  size_t limit_;
  std::deque<std::shared_ptr<const Message>> messages_;
  uint64_t dropped_ = 0;
};

}  // namespace remote
