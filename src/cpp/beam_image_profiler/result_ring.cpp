#include "result_ring.h"

namespace zandel_sdk {

void ResultRing::Push(std::shared_ptr<MetaImage> result) {
  std::lock_guard<std::mutex> guard(lock_);
  entries_.push_back(std::move(result));
  while (entries_.size() > kCapacity) {
    entries_.front()->valid = false;
    entries_.pop_front();
  }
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
