/*
 * Thins or averages a stream of profiles in groups of N. Feed counts through the group and returns
 * an entry only when it ends; the averaging policies also sum every profile on the way. SetPolicy
 * restarts the group, while a new custom count takes effect in the middle of one.
 */
#include "list_model_policy.h"

namespace zandel_sdk {
namespace {
enum : int {
  kAll = 0,
  kOnlyFifth,
  kOnlyTenth,
  kFiveAverToOne,
  kTenAverToOne,
  kOnlyCustomth,
  kCustomAverToOne,
};
}  // namespace

int PolicyGroupSize(int policy, int custom_count) {
  switch (policy) {
    case kAll:
      return 1;
    case kOnlyFifth:
    case kFiveAverToOne:
      return 5;
    case kOnlyTenth:
    case kTenAverToOne:
      return 10;
    case kOnlyCustomth:
    case kCustomAverToOne:
      return custom_count;
    default:
      return 0;
  }
}

bool PolicyAverages(int policy) {
  return policy == kFiveAverToOne || policy == kTenAverToOne || policy == kCustomAverToOne;
}

std::string PolicyText(int policy) {
  switch (policy) {
    case kAll:
      return "All";
    case kOnlyFifth:
      return "Only the 5th data each time";
    case kOnlyTenth:
      return "Only the 10th data each time";
    case kFiveAverToOne:
      return "Average of 5 consecutive data";
    case kTenAverToOne:
      return "Average of 10 consecutive data";
    default:
      return "";
  }
}

void ListPolicyState::SetPolicy(int policy) {
  policy_ = policy;
  Restart();
}

void ListPolicyState::Restart() {
  counter_ = 1;
  accumulator_.clear();
}

std::optional<SeriesEntry> ListPolicyState::Feed(int64_t time, const std::vector<double> &data) {
  // Bypasses the counter, as each profile is its own entry.
  if (policy_ == kAll) return SeriesEntry{time, data};
  const int n = PolicyGroupSize(policy_, custom_count_);
  if (n < 1) return std::nullopt;
  if (PolicyAverages(policy_)) {
    // Restart leaves the accumulator empty, so the first profile of a group gives it its size.
    if (accumulator_.size() != data.size()) accumulator_.assign(data.size(), 0.0);
    for (size_t i = 0; i < data.size(); ++i) accumulator_[i] += data[i];
  }
  // The counter starts at 1 and names the profile now being fed: with N = 5, four calls return
  // nothing and the fifth goes on.
  if (counter_ < n) {
    ++counter_;
    return std::nullopt;
  }
  // The counter reached N (or passed a lowered custom count): the group ends.
  // The counter is the number of profiles summed in this group, N unless
  // the custom count was lowered during it.
  const int summed = counter_;
  counter_ = 1;
  // A thinning policy keeps the last profile of the group unchanged.
  if (!PolicyAverages(policy_)) return SeriesEntry{time, data};
  SeriesEntry entry{time, accumulator_};
  // If a custom count of 5 drops to 2 after three profiles, the fourth ends the group and the sums
  // are divided by 4, not 2.
  for (double &v : entry.data) v /= summed;
  accumulator_.assign(data.size(), 0.0);
  return entry;
}

}  // namespace zandel_sdk
