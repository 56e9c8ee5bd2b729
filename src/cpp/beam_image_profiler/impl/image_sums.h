#pragma once
// Exact integer sums over an 8-bit image: the raw moments up to second order
// (of the whole image or of one span of columns per row) and the 256-bin
// histogram. Both split the rows into stripes run through cv::parallel_for_
// (so they follow cv::setNumThreads) and add the stripes' integer sums, which
// makes the result independent of the thread count.
#include <array>
#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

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

// Columns [begin, end) of one row.
struct RowSpan {
  int begin = 0;
  int end = 0;
};

// The lit (non-zero) pixels of a mostly dark 8-bit image, row by row in
// column order; the rest is 0 and adds nothing to any sum. A thresholded
// frame is mostly dark, so sums over them cost what the light covers, not
// what a window covers. An image of which more than kMaxLitShare is lit gets
// no list (Available() false): the plain sums serve it as well.
class LitPixels {
 public:
  static constexpr double kMaxLitShare = 0.125;

  LitPixels() = default;
  explicit LitPixels(const cv::Mat &img8);
  // Lists the pixels of img8 instead, reusing the storage of the last list.
  void Assign(const cv::Mat &img8);
  bool Available() const { return available_; }
  // The image's histogram, counted from the list (available only).
  Histogram256 Histogram() const;
  // Row r's lit pixels are [RowBegin(r), RowEnd(r)) of Columns() and Values().
  size_t RowBegin(int r) const { return row_start_[static_cast<size_t>(r)]; }
  size_t RowEnd(int r) const { return row_start_[static_cast<size_t>(r) + 1]; }
  const std::vector<int32_t> &Columns() const { return cols_; }
  const std::vector<uint8_t> &Values() const { return values_; }

 private:
  bool available_ = false;
  int64_t pixels_ = 0;  // of the whole image
  std::vector<int32_t> cols_;
  std::vector<uint8_t> values_;
  std::vector<size_t> row_start_;  // rows + 1 offsets
};

// The sums over the pixels of rows first_row, first_row + 1, ..., each row
// over its own span (rows and spans are clipped to the image). The cost is
// one pass over the spans' pixels; with `lit` (made from the same image and
// available) only over their lit pixels.
MomentSums ComputeSpanMomentSums(const cv::Mat &img8, int first_row, const std::vector<RowSpan> &spans,
                                 const LitPixels *lit = nullptr);

Histogram256 ComputeHistogram(const cv::Mat &img8);

// Largest value present in a histogram (0 for an empty one).
int HighestValue(const Histogram256 &hist);

}  // namespace zandel_sdk
