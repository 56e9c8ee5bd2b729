/*
 * Keeps running sums, squares and counts per value so that a sliding window's mean and deviation
 * need no second pass over its profiles. Add takes a profile in and Subtract takes it out, so
 * Subtract must be given the same values Add saw. Update and ReferenceMean then read the totals.
 */
#include "window_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zandel_sdk {

void WindowStatistics::Clear() {
  sums_.fill(0.0);
  square_sums_.fill(0.0);
  counts_.fill(0);
}

void WindowStatistics::Add(const std::vector<double> &data) {
  const int last = std::min<int>(kLast, static_cast<int>(data.size()) - 1);
  for (int i = kFirst; i <= last; ++i) {
    const double v = data[i];
    // One NaN or infinity would spoil the running sum for good, so each value has its own count of
    // finite samples.
    if (!std::isfinite(v)) continue;
    sums_[i] += v;
    square_sums_[i] += v * v;
    ++counts_[i];
  }
}

void WindowStatistics::Subtract(const std::vector<double> &data, const std::vector<bool> &present) {
  const int last =
      std::min<int>({kLast, static_cast<int>(data.size()) - 1, static_cast<int>(present.size()) - 1});
  for (int i = kFirst; i <= last; ++i) {
    const double v = data[i];
    if (!present[i] || !std::isfinite(v) || counts_[i] == 0) continue;
    sums_[i] -= v;
    square_sums_[i] -= v * v;
    --counts_[i];
    if (counts_[i] == 0) {
      // Nothing left in the window: drop the rounding residue as well.
      sums_[i] = 0;
      square_sums_[i] = 0;
    }
  }
}

void WindowStatistics::Update(std::vector<double> *mean, std::vector<double> *stdev) const {
  for (int i = kFirst; i <= kLast; ++i) {
    // With fewer than two samples the caller's old mean and deviation stay in place.
    if (counts_[i] <= 1) continue;
    if (static_cast<int>(mean->size()) <= i || static_cast<int>(stdev->size()) <= i) continue;
    const double n = counts_[i];
    const double m = sums_[i] / n;
    // Population variance, divided by n: samples 1 and 3 give 10 / 2 - 4 = 1. Rounding can push
    // the difference slightly below zero, which would make the square root NaN.
    const double variance = std::max(0.0, square_sums_[i] / n - m * m);
    (*mean)[i] = m;
    (*stdev)[i] = std::sqrt(variance);
  }
}

std::vector<double> WindowStatistics::ReferenceMean(const std::vector<double> &mean) const {
  std::vector<double> reference(kValues, std::numeric_limits<double>::quiet_NaN());
  for (int i = kFirst; i <= kLast; ++i) {
    if (counts_[i] == 0) continue;
    // Update skips a count of 1, so the mean passed in may be stale there; the single sample is
    // taken from the sums instead.
    if (counts_[i] > 1 && i < static_cast<int>(mean.size()))
      reference[i] = mean[i];
    else
      reference[i] = sums_[i] / counts_[i];
  }
  return reference;
}

void SampleMeanStdev(const std::vector<double> &values, double *mean, double *stdev) {
  const size_t n = values.size();
  *mean = 0;
  *stdev = 0;
  if (n == 0) return;
  double sum = 0;
  for (double v : values) sum += v;
  *mean = n == 1 ? values.front() : sum / static_cast<double>(n);
  // The sample deviation divides by n - 1, so one value keeps a deviation of 0; 1 and 3 give the
  // root of 2, unlike Update's 1.
  if (n < 2) return;
  double squares = 0;
  for (double v : values) squares += (v - *mean) * (v - *mean);
  *stdev = std::sqrt(std::max(0.0, squares / static_cast<double>(n - 1)));
}

}  // namespace zandel_sdk
