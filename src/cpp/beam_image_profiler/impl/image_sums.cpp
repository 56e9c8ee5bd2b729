#include "image_sums.h"

#include <cstring>
#include <mutex>
#include <opencv2/core/utility.hpp>
#include <vector>

namespace zandel_sdk {
namespace {
// Rows per stripe: enough work per task, and column sums of one stripe stay
// far inside 32 bits (stripe rows x 255).
constexpr int kStripeRows = 64;

int StripeCount(int rows) { return (rows + kStripeRows - 1) / kStripeRows; }

// Sums of one row: sum v and sum c v. For rows up to 4096 columns the second
// fits in 32 bits (4095 * 4096 / 2 * 255 < 2^32), which keeps the loop in
// vector registers.
template <typename Acc>
inline void RowSums(const uint8_t *p, int cols, uint32_t *col_sum, int64_t &row_sum, int64_t &row_moment) {
  uint32_t s = 0;
  Acc m = 0;
  for (int c = 0; c < cols; ++c) {
    const uint32_t v = p[c];
    s += v;
    m += static_cast<Acc>(v) * static_cast<Acc>(c);
    col_sum[c] += v;
  }
  row_sum = s;
  row_moment = static_cast<int64_t>(m);
}
}  // namespace

MomentSums ComputeMomentSums(const cv::Mat &img8) {
  CV_Assert(img8.type() == CV_8UC1);
  MomentSums total;
  const int rows = img8.rows;
  const int cols = img8.cols;
  if (rows == 0 || cols == 0) return total;
  std::vector<int64_t> col_total(static_cast<size_t>(cols), 0);
  std::mutex merge_lock;

  cv::parallel_for_(cv::Range(0, StripeCount(rows)), [&](const cv::Range &range) {
    std::vector<uint32_t> col_sum(static_cast<size_t>(cols), 0);
    MomentSums part;
    const int r_begin = range.start * kStripeRows;
    const int r_end = std::min(rows, range.end * kStripeRows);
    for (int r = r_begin; r < r_end; ++r) {
      int64_t row_sum = 0;
      int64_t row_moment = 0;
      if (cols <= 4096)
        RowSums<uint32_t>(img8.ptr<uint8_t>(r), cols, col_sum.data(), row_sum, row_moment);
      else
        RowSums<uint64_t>(img8.ptr<uint8_t>(r), cols, col_sum.data(), row_sum, row_moment);
      const int64_t y = r;
      part.s += row_sum;
      part.sy += y * row_sum;
      part.syy += y * y * row_sum;
      part.sxy += y * row_moment;
      // Flush the 32-bit column sums before they could overflow.
      if ((r - r_begin + 1) % (1 << 20) == 0) {
        std::lock_guard<std::mutex> guard(merge_lock);
        for (int c = 0; c < cols; ++c) col_total[c] += col_sum[c];
        std::fill(col_sum.begin(), col_sum.end(), 0u);
      }
    }
    std::lock_guard<std::mutex> guard(merge_lock);
    for (int c = 0; c < cols; ++c) col_total[c] += col_sum[c];
    total.s += part.s;
    total.sy += part.sy;
    total.syy += part.syy;
    total.sxy += part.sxy;
  });

  for (int c = 0; c < cols; ++c) {
    const int64_t x = c;
    total.sx += x * col_total[c];
    total.sxx += x * x * col_total[c];
  }
  return total;
}

Histogram256 ComputeHistogram(const cv::Mat &img8) {
  CV_Assert(img8.type() == CV_8UC1);
  Histogram256 total{};
  const int rows = img8.rows;
  const int cols = img8.cols;
  if (rows == 0 || cols == 0) return total;
  std::mutex merge_lock;
  cv::parallel_for_(cv::Range(0, StripeCount(rows)), [&](const cv::Range &range) {
    // Four interleaved sub-histograms avoid the store-to-load stall of
    // repeated equal values (the dark background is mostly one value).
    std::array<std::array<uint32_t, 256>, 4> h{};
    const int r_end = std::min(rows, range.end * kStripeRows);
    for (int r = range.start * kStripeRows; r < r_end; ++r) {
      const uint8_t *p = img8.ptr<uint8_t>(r);
      int c = 0;
      for (; c + 16 <= cols; c += 16) {
        // Thresholded frames are mostly 0: count dark runs 16 at a time.
        uint64_t a, b;
        std::memcpy(&a, p + c, 8);
        std::memcpy(&b, p + c + 8, 8);
        if ((a | b) == 0) {
          h[0][0] += 16;
          continue;
        }
        for (int k = 0; k < 16; k += 4) {
          ++h[0][p[c + k]];
          ++h[1][p[c + k + 1]];
          ++h[2][p[c + k + 2]];
          ++h[3][p[c + k + 3]];
        }
      }
      for (; c + 4 <= cols; c += 4) {
        ++h[0][p[c]];
        ++h[1][p[c + 1]];
        ++h[2][p[c + 2]];
        ++h[3][p[c + 3]];
      }
      for (; c < cols; ++c) ++h[0][p[c]];
    }
    std::lock_guard<std::mutex> guard(merge_lock);
    for (int v = 0; v < 256; ++v) total[v] += int64_t{h[0][v]} + h[1][v] + h[2][v] + h[3][v];
  });
  return total;
}

int HighestValue(const Histogram256 &hist) {
  for (int v = 255; v > 0; --v)
    if (hist[v] > 0) return v;
  return 0;
}

}  // namespace zandel_sdk
