#pragma once
// Running sums of the window statistics of the values 3..26: plain values in,
// means and population deviations out. A non-finite value is never summed and
// counts for nothing; each value keeps its own count so a NaN in one value
// does not bias the mean of another. No locks; the model calls it under its
// lock.
#include <array>
#include <vector>

namespace zandel_sdk {

class WindowStatistics {
 public:
  static constexpr int kFirst = 3;  // INDEX_CENTROID_X
  static constexpr int kLast = 26;  // INDEX_EDGE_STEEPNESS
  static constexpr int kValues = 27;

  void Clear();
  // Adds the finite values data[3..26].
  void Add(const std::vector<double> &data);
  // Removes values re-read from a stored row; `present[i]` false (a NULL
  // column, a missing value) and non-finite values are skipped.
  void Subtract(const std::vector<double> &data, const std::vector<bool> &present);

  int count(int index) const { return counts_[index]; }
  double sum(int index) const { return sums_[index]; }
  double square_sum(int index) const { return square_sums_[index]; }

  // With more than one value counted, writes the mean and the population
  // deviation of value i into mean[i] / stdev[i]; a variance that rounding
  // makes negative is taken as 0. With one value or none, the entries stay.
  void Update(std::vector<double> *mean, std::vector<double> *stdev) const;

  // The mean a profile is tested against (event conditions): for each value
  // 3..26, the published `mean` while more than one value is counted, the
  // single counted value while one is, and NaN while none is, so that a test
  // against a window without samples never fires. Values 0..2 are NaN.
  std::vector<double> ReferenceMean(const std::vector<double> &mean) const;

 private:
  std::array<double, kValues> sums_{};
  std::array<double, kValues> square_sums_{};
  std::array<int, kValues> counts_{};
};

// Mean and sample deviation of a list (the recomputation from the table):
// mean = sum / n (0 for none); deviation with n - 1, 0 for n < 2; clamped.
void SampleMeanStdev(const std::vector<double> &values, double *mean, double *stdev);

}  // namespace zandel_sdk
