#pragma once
// An event condition of a data model and its test against one profile: plain
// values in, a verdict out.
#include <vector>

namespace zandel_sdk {

// `data_index` is an EventDataTarget, `comp_index` an EventComparisonTarget
// (the enums of BeamDataModel, same values); `value` is the threshold in the
// unit of the tested quantity.
struct EventCondition {
  int data_index = 0;
  int comp_index = 0;
  double value = 0;

  bool operator==(const EventCondition &other) const {
    return data_index == other.data_index && comp_index == other.comp_index && value == other.value;
  }
  bool operator!=(const EventCondition &other) const { return !(*this == other); }
};

enum EventDataTargetValue : int {
  kEventTargetCentroid = 0,
  kEventTargetError = 1,
  kEventTargetPower = 2,
  kEventTargetDiameter = 3,
};
enum EventComparisonValue : int { kEventCompareMean = 0, kEventComparePrevData = 1 };

// Distance of `data` from `reference` (both 27 values in DataIndex order) for
// the condition's target; NaN for an unknown target.
double EventDistance(const EventCondition &condition, const std::vector<double> &data,
                     const std::vector<double> &reference);

// True when the distance is at least the threshold. A NaN distance, an unknown
// target or an unknown comparison never fires.
bool EventConditionFires(const EventCondition &condition, const std::vector<double> &data,
                         const std::vector<double> &mean, const std::vector<double> &previous);

}  // namespace zandel_sdk
