#include "image_sums.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <opencv2/core/utility.hpp>
#include <vector>

namespace zandel_sdk {
namespace {
// Rows per stripe, the unit of work of parallel_for_.
constexpr int kStripeRows = 64;
// The 32-bit column sums of one task are added into the totals after this
// many rows, so they stay below 2^32 (2^20 rows x 255) in any frame.
constexpr int kColumnFlushRows = 1 << 20;

int StripeCount(int rows) { return (rows + kStripeRows - 1) / kStripeRows; }

// Sums of n pixels of one row from p: sum v and sum k v (k = 0 .. n - 1, the
// place in the span), and v added to col_sum[k]. For spans up to 4096 pixels
// the second fits in 32 bits (4095 * 4096 / 2 * 255 < 2^32), which keeps the
// loop in vector registers. Runs of 16 dark pixels, most of a thresholded
// frame, are passed over at once.
template <typename Acc>
inline void SpanSums(const uint8_t *p, int n, uint32_t *col_sum, int64_t &sum, int64_t &moment) {
  uint32_t s = 0;
  Acc m = 0;
  int k = 0;
  for (; k + 16 <= n; k += 16) {
    uint64_t a, b;
    std::memcpy(&a, p + k, 8);
    std::memcpy(&b, p + k + 8, 8);
    if ((a | b) == 0) continue;
    for (int i = k; i < k + 16; ++i) {
      const uint32_t v = p[i];
      s += v;
      m += static_cast<Acc>(v) * static_cast<Acc>(i);
      col_sum[i] += v;
    }
  }
  for (; k < n; ++k) {
    const uint32_t v = p[k];
    s += v;
    m += static_cast<Acc>(v) * static_cast<Acc>(k);
    col_sum[k] += v;
  }
  sum = s;
  moment = static_cast<int64_t>(m);
}

RowSpan Clip(const RowSpan &span, int cols) { return {std::max(span.begin, 0), std::min(span.end, cols)}; }
}  // namespace

MomentSums ComputeMomentSums(const cv::Mat &img8) {
  return ComputeSpanMomentSums(img8, 0, std::vector<RowSpan>(static_cast<size_t>(img8.rows), {0, img8.cols}));
}

LitPixels::LitPixels(const cv::Mat &img8) { Assign(img8); }

void LitPixels::Assign(const cv::Mat &img8) {
  CV_Assert(img8.type() == CV_8UC1);
  available_ = false;
  cols_.clear();
  values_.clear();
  row_start_.clear();
  pixels_ = static_cast<int64_t>(img8.total());
  const size_t limit = static_cast<size_t>(kMaxLitShare * static_cast<double>(img8.total()));
  row_start_.reserve(static_cast<size_t>(img8.rows) + 1);
  row_start_.push_back(0);
  const int cols = img8.cols;
  for (int r = 0; r < img8.rows; ++r) {
    const uint8_t *p = img8.ptr<uint8_t>(r);
    int c = 0;
    for (; c + 64 <= cols; c += 64) {
      // Dark stretches of 64 pixels are passed over with one test.
      uint64_t w[8];
      std::memcpy(w, p + c, 64);
      if ((w[0] | w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) == 0) continue;
      for (int b = 0; b < 8; ++b) {
        if (w[b] == 0) continue;
        for (int k = c + 8 * b; k < c + 8 * b + 8; ++k)
          if (p[k] != 0) {
            cols_.push_back(k);
            values_.push_back(p[k]);
          }
      }
    }
    for (; c < cols; ++c)
      if (p[c] != 0) {
        cols_.push_back(c);
        values_.push_back(p[c]);
      }
    // Too much light for a list to pay: more than the share in all, or a
    // first stretch of rows more than half lit (a bright frame is seen early).
    const bool dense_start =
        r + 1 == kStripeRows && cols_.size() * 2 > static_cast<size_t>(kStripeRows) * cols;
    if (cols_.size() > limit || dense_start) {
      cols_.clear();
      values_.clear();
      row_start_.clear();
      return;
    }
    row_start_.push_back(cols_.size());
  }
  available_ = true;
}

Histogram256 LitPixels::Histogram() const {
  Histogram256 h{};
  for (const uint8_t v : values_) ++h[v];
  h[0] = pixels_ - static_cast<int64_t>(values_.size());
  return h;
}

namespace {
// The span sums over the lit pixels only, each row summed directly in 64
// bits, with no column sums to merge.
MomentSums LitSpanSums(const std::vector<RowSpan> &spans, int first_row, int cols, const LitPixels &lit,
                       int r0, int r1) {
  MomentSums total;
  std::mutex merge_lock;
  const int32_t *col = lit.Columns().data();
  const uint8_t *value = lit.Values().data();
  cv::parallel_for_(cv::Range(0, StripeCount(r1 - r0)), [&](const cv::Range &range) {
    MomentSums part;
    const int r_end = std::min(r1, r0 + range.end * kStripeRows);
    for (int r = r0 + range.start * kStripeRows; r < r_end; ++r) {
      const RowSpan span = Clip(spans[r - first_row], cols);
      if (span.begin >= span.end) continue;
      const int32_t *first = std::lower_bound(col + lit.RowBegin(r), col + lit.RowEnd(r), span.begin);
      const int32_t *last = std::lower_bound(first, col + lit.RowEnd(r), span.end);
      int64_t s = 0, sx = 0, sxx = 0;
      for (const int32_t *k = first; k < last; ++k) {
        const int64_t v = value[k - col];
        const int64_t c = *k;
        s += v;
        sx += v * c;
        sxx += v * c * c;
      }
      const int64_t y = r;
      part.s += s;
      part.sx += sx;
      part.sxx += sxx;
      part.sy += y * s;
      part.syy += y * y * s;
      part.sxy += y * sx;
    }
    std::lock_guard<std::mutex> guard(merge_lock);
    total.s += part.s;
    total.sx += part.sx;
    total.sxx += part.sxx;
    total.sy += part.sy;
    total.syy += part.syy;
    total.sxy += part.sxy;
  });
  return total;
}
}  // namespace

MomentSums ComputeSpanMomentSums(const cv::Mat &img8, int first_row, const std::vector<RowSpan> &spans,
                                 const LitPixels *lit) {
  CV_Assert(img8.type() == CV_8UC1);
  MomentSums total;
  const int r0 = std::max(first_row, 0);
  const int r1 =
      static_cast<int>(std::min<int64_t>(first_row + static_cast<int64_t>(spans.size()), img8.rows));
  if (r0 >= r1) return total;
  if (lit && lit->Available()) return LitSpanSums(spans, first_row, img8.cols, *lit, r0, r1);
  // The columns any span covers: the column sums need no more.
  int c0 = img8.cols, c1 = 0;
  for (int r = r0; r < r1; ++r) {
    const RowSpan span = Clip(spans[r - first_row], img8.cols);
    if (span.begin >= span.end) continue;
    c0 = std::min(c0, span.begin);
    c1 = std::max(c1, span.end);
  }
  if (c0 >= c1) return total;
  const size_t width = static_cast<size_t>(c1 - c0);
  std::vector<int64_t> col_total(width, 0);
  std::mutex merge_lock;

  cv::parallel_for_(cv::Range(0, StripeCount(r1 - r0)), [&](const cv::Range &range) {
    std::vector<uint32_t> col_sum(width, 0);
    MomentSums part;
    const int r_begin = r0 + range.start * kStripeRows;
    const int r_end = std::min(r1, r0 + range.end * kStripeRows);
    for (int r = r_begin; r < r_end; ++r) {
      const RowSpan span = Clip(spans[r - first_row], img8.cols);
      if (span.begin < span.end) {
        int64_t row_sum = 0;
        int64_t row_moment = 0;  // sum x v
        const int n = span.end - span.begin;
        const uint8_t *p = img8.ptr<uint8_t>(r) + span.begin;
        uint32_t *cols = col_sum.data() + (span.begin - c0);
        int64_t span_moment = 0;
        if (n <= 4096)
          SpanSums<uint32_t>(p, n, cols, row_sum, span_moment);
        else
          SpanSums<uint64_t>(p, n, cols, row_sum, span_moment);
        row_moment = span_moment + int64_t{span.begin} * row_sum;
        const int64_t y = r;
        part.s += row_sum;
        part.sy += y * row_sum;
        part.syy += y * y * row_sum;
        part.sxy += y * row_moment;
      }
      if ((r - r_begin + 1) % kColumnFlushRows == 0) {
        std::lock_guard<std::mutex> guard(merge_lock);
        for (size_t k = 0; k < width; ++k) col_total[k] += col_sum[k];
        std::fill(col_sum.begin(), col_sum.end(), 0u);
      }
    }
    std::lock_guard<std::mutex> guard(merge_lock);
    for (size_t k = 0; k < width; ++k) col_total[k] += col_sum[k];
    total.s += part.s;
    total.sy += part.sy;
    total.syy += part.syy;
    total.sxy += part.sxy;
  });

  for (size_t k = 0; k < width; ++k) {
    const int64_t x = c0 + static_cast<int64_t>(k);
    total.sx += x * col_total[k];
    total.sxx += x * x * col_total[k];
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
