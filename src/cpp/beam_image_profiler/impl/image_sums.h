#pragma once
// Exact integer sums over an 8-bit image: the raw moments up to second order
// and the 256-bin histogram. Both split the rows into stripes run through
// cv::parallel_for_ (so they follow cv::setNumThreads) and add the stripes'
// integer sums, which makes the result independent of the thread count.
#include <array>
#include <cstdint>
#include <opencv2/core.hpp>

namespace zandel_sdk {

// Pixel (row r, column c) lies at x = c, y = r.
struct MomentSums {
  int64_t s = 0;    // sum v
  int64_t sx = 0;   // sum x v
  int64_t sy = 0;   // sum y v
  int64_t sxx = 0;  // sum x^2 v
  int64_t syy = 0;  // sum y^2 v
  int64_t sxy = 0;  // sum x y v
};

MomentSums ComputeMomentSums(const cv::Mat &img8);

using Histogram256 = std::array<int64_t, 256>;

Histogram256 ComputeHistogram(const cv::Mat &img8);

// Largest value present in a histogram (0 for an empty one).
int HighestValue(const Histogram256 &hist);

}  // namespace zandel_sdk
