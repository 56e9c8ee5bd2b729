#pragma once
// A plot's own copy of a model series (times ascending, one value per time)
// that is brought up to date with only what changed: entries evicted at the
// front are dropped, entries appended at the back are taken. The reading
// under the model's reader gate (Take) then lasts as long as the new entries
// need, so a writer waits microseconds instead of the copy of a day; a list
// that changed any other way (a reset, a reload) is copied whole.
//
// Not locked: one preparation at a time uses it (the drawer runs one task).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zandel_sdk {

template <typename T>
class SeriesCopy {
 public:
  // Inside the reader gate: n entries, time_at(i) and value_at(i) read them.
  template <typename TimeAt, typename ValueAt>
  void Take(size_t n, TimeAt time_at, ValueAt value_at) {
    drop_ = 0;
    full_ = false;
    tail_times_.clear();
    tail_values_.clear();
    const size_t have = times_.size();
    if (have > 0 && n > 0) {
      // Where the model's first entry sits in the copy.
      const int64_t first = time_at(0);
      const auto at = std::lower_bound(times_.begin(), times_.end(), first);
      const size_t drop = static_cast<size_t>(at - times_.begin());
      const size_t kept = have - drop;
      if (at != times_.end() && *at == first && kept <= n && time_at(kept - 1) == times_.back()) {
        drop_ = drop;
        for (size_t i = kept; i < n; ++i) {
          tail_times_.push_back(time_at(i));
          tail_values_.push_back(value_at(i));
        }
        return;
      }
    }
    full_ = true;
    tail_times_.resize(n);
    tail_values_.resize(n);
    for (size_t i = 0; i < n; ++i) {
      tail_times_[i] = time_at(i);
      tail_values_[i] = value_at(i);
    }
  }

  // Outside the gate: makes the copy equal to what Take read.
  void Apply() {
    if (full_) {
      times_.swap(tail_times_);
      values_.swap(tail_values_);
    } else {
      times_.erase(times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(drop_));
      values_.erase(values_.begin(), values_.begin() + static_cast<std::ptrdiff_t>(drop_));
      times_.insert(times_.end(), tail_times_.begin(), tail_times_.end());
      values_.insert(values_.end(), tail_values_.begin(), tail_values_.end());
    }
    tail_times_.clear();
    tail_values_.clear();
  }

  void Clear() {
    times_.clear();
    values_.clear();
  }
  const std::vector<int64_t> &Times() const { return times_; }
  const std::vector<T> &Values() const { return values_; }

 private:
  std::vector<int64_t> times_;
  std::vector<T> values_;
  std::vector<int64_t> tail_times_;
  std::vector<T> tail_values_;
  size_t drop_ = 0;
  bool full_ = false;
};

}  // namespace zandel_sdk
