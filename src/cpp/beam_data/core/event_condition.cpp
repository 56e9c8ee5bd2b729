/*
 * Decides whether a profile has moved far enough from a reference to count as an event.
 * EventConditionFires picks the mean or the previous profile as reference, and EventDistance
 * measures the gap in the condition's quantity.
 */
#include "event_condition.h"

#include <cmath>
#include <limits>

namespace zandel_sdk {
namespace {
constexpr int kCentroidX = 3, kCentroidY = 4, kErrorX = 5, kErrorY = 6, kDiameter = 7, kPower = 17;

// A profile that is too short, such as an empty previous one, yields NaN rather than an
// out-of-range read.
double At(const std::vector<double> &v, int i) {
  return i < static_cast<int>(v.size()) ? v[i] : std::numeric_limits<double>::quiet_NaN();
}
}  // namespace

double EventDistance(const EventCondition &condition, const std::vector<double> &data,
                     const std::vector<double> &reference) {
  switch (condition.data_index) {
    case kEventTargetCentroid:
      // Straight-line distance: a shift of 3 in x and 4 in y gives 5.
      return std::hypot(At(data, kCentroidX) - At(reference, kCentroidX),
                        At(data, kCentroidY) - At(reference, kCentroidY));
    case kEventTargetError:
      return std::hypot(At(data, kErrorX) - At(reference, kErrorX),
                        At(data, kErrorY) - At(reference, kErrorY));
    case kEventTargetPower:
      return std::fabs(At(data, kPower) - At(reference, kPower));
    case kEventTargetDiameter:
      return std::fabs(At(data, kDiameter) - At(reference, kDiameter));
    default:
      return std::numeric_limits<double>::quiet_NaN();
  }
}

bool EventConditionFires(const EventCondition &condition, const std::vector<double> &data,
                         const std::vector<double> &mean, const std::vector<double> &previous) {
  const std::vector<double> *reference = nullptr;
  if (condition.comp_index == kEventCompareMean)
    reference = &mean;
  else if (condition.comp_index == kEventComparePrevData)
    reference = &previous;
  else
    return false;
  const double d = EventDistance(condition, data, *reference);
  // The threshold itself fires, so a distance of 5 meets a value of 5, and a value of 0 fires even
  // without change.
  return !std::isnan(d) && d >= condition.value;
}

}  // namespace zandel_sdk
