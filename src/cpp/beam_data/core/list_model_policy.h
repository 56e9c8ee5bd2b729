#pragma once
// How the series of a data model are thinned or averaged: plain values in,
// the entry to store (if any) out. No locks; the model calls it under its lock.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zandel_sdk {

// One entry of the series: a time and the 27 values in DataIndex order
// (centroid 3/4, error 5/6, and the registered values).
struct SeriesEntry {
  int64_t time = 0;
  std::vector<double> data;
};

// Group size N of a policy (the BeamDataModel::ListModelPolicy values): 1 for
// "all", 5 or 10, the custom count for the custom ones; 0 for an unknown one.
int PolicyGroupSize(int policy, int custom_count);
bool PolicyAverages(int policy);
// The text of listModelPolicyString ("" for the custom ones and unknown values).
std::string PolicyText(int policy);

class ListPolicyState {
 public:
  int policy() const { return policy_; }
  int custom_count() const { return custom_count_; }
  int counter() const { return counter_; }

  // A new policy: the group restarts and the accumulators are zeroed.
  void SetPolicy(int policy);
  // A new custom count: the counter and the accumulators stay.
  void SetCustomCount(int count) { custom_count_ = count; }
  // Counter back to 1, accumulators zeroed (Reset of the model).
  void Restart();

  // Feeds one profile; returns the entry to push, or nothing. A group size
  // below 1 never stores anything.
  std::optional<SeriesEntry> Feed(int64_t time, const std::vector<double> &data);

 private:
  int policy_ = 0;
  int custom_count_ = 0;
  int counter_ = 1;
  std::vector<double> accumulator_;
};

}  // namespace zandel_sdk
