#pragma once
// The newest profile results of one profiler, newest at the back, at most
// kCapacity of them. Every function takes the ring lock and may be called from
// any thread; the lock is never held while calling out.
#include <deque>
#include <memory>
#include <mutex>

#include "meta_image.h"

namespace zandel_sdk {

class ResultRing {
 public:
  static constexpr size_t kCapacity = 50;

  // Pushes onto the back; an entry pushed out at the front is marked invalid
  // and returned (null when none left).
  std::shared_ptr<MetaImage> Push(std::shared_ptr<MetaImage> result);
  // The newest entry, or a new default result when the ring is empty.
  std::shared_ptr<MetaImage> Newest() const;
  // Marks every entry invalid and empties the ring.
  void Flush();
  size_t Size() const;

 private:
  mutable std::mutex lock_;
  std::deque<std::shared_ptr<MetaImage>> entries_;
};

}  // namespace zandel_sdk
