#include "profile_averager.h"

namespace zandel_sdk {

ProfileAverager::ProfileAverager()
    : accumulator_(std::make_shared<MetaImage>()), last_average_(std::make_shared<MetaImage>()) {}

void ProfileAverager::Reset() { counter_ = 0; }

bool ProfileAverager::Add(MetaImage &result, int count) {
  if (count <= 1) {
    // Single frames are complete; a partial average from before must not be
    // mixed into a later one.
    counter_ = 0;
    return true;
  }
  ++counter_;
  last_average_->time = result.time;
  last_average_->image = result.image;
  if (counter_ == 1)
    *accumulator_ = result;
  else
    *accumulator_ += result;
  if (counter_ < count) {
    result = *last_average_;
    return false;
  }
  // Divide by the profiles actually held: after a lowered count there are
  // more of them than the new count.
  auto average = std::make_shared<MetaImage>(*accumulator_);
  *average /= static_cast<double>(counter_);
  last_average_ = average;
  counter_ = 0;
  result = *last_average_;
  return true;
}

}  // namespace zandel_sdk
