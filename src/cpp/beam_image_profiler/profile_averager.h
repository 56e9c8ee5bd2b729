#pragma once
// Averaging of profile results over N frames with a beam. Plain values in,
// values out; used by the profiler's acquisition thread only.
#include <memory>

#include "meta_image.h"

namespace zandel_sdk {

class ProfileAverager {
 public:
  ProfileAverager();

  // Feeds one result with a beam. With count <= 1 the result is complete as it
  // is. Otherwise it is accumulated; until the average is complete the result
  // is overwritten with the last average (keeping its own image, capture
  // settings and beamFound, taking this frame's time), and when the counter
  // reaches count (or passes a lowered count) it is overwritten with the mean
  // of the accumulated profiles. Returns whether the result is complete.
  bool Add(MetaImage &result, int count);

  // Drops the partial average: the next frame starts a new one.
  void Reset();

  int Counter() const { return counter_; }
  const MetaImage &LastAverage() const { return *last_average_; }

 private:
  std::shared_ptr<MetaImage> accumulator_;
  std::shared_ptr<MetaImage> last_average_;
  int counter_ = 0;  // profiles in the accumulator
};

}  // namespace zandel_sdk
