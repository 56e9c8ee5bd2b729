/*
 * Keeps a bounded queue of shared results behind one mutex and clears the valid flag of each entry
 * it drops, so other holders of that result can see it has left.
 */
#include "result_ring.h"

namespace zandel_sdk {

std::shared_ptr<MetaImage> ResultRing::Push(std::shared_ptr<MetaImage> result) {
  std::shared_ptr<MetaImage> evicted;
  std::lock_guard<std::mutex> guard(lock_);
  entries_.push_back(std::move(result));
  // With 50 entries held, the 51st push evicts exactly one.
  while (entries_.size() > kCapacity) {
    entries_.front()->valid = false;
    evicted = std::move(entries_.front());
    entries_.pop_front();
  }
  return evicted;
}

std::shared_ptr<MetaImage> ResultRing::Newest() const {
  std::lock_guard<std::mutex> guard(lock_);
  if (entries_.empty()) return std::make_shared<MetaImage>();
  return entries_.back();
}

void ResultRing::Flush() {
  std::lock_guard<std::mutex> guard(lock_);
  for (auto &e : entries_) e->valid = false;
  entries_.clear();
}

size_t ResultRing::Size() const {
  std::lock_guard<std::mutex> guard(lock_);
  return entries_.size();
}

}  // namespace zandel_sdk
