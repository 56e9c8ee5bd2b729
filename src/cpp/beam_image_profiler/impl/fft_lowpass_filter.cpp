#include "fft_lowpass_filter.h"

#include <fftw3.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <vector>

namespace zandel_sdk {
namespace {
// The FFTW planner is not thread-safe; executing a plan is. Both profilers
// plan on their own acquisition threads, so planning is serialised here.
std::mutex &PlannerLock() {
  static std::mutex lock;
  return lock;
}

// Planning measures candidate algorithms on the real sizes, bounded so that
// switching the filter on stalls the acquisition thread only briefly; FFTW
// keeps what it learnt for the process (a second camera of the same size
// plans at once).
constexpr double kPlanningSeconds = 1.0;
// The transform threads follow OpenCV's thread setting, up to this many.
constexpr int kMaxTransformThreads = 8;

int TransformThreads() { return std::max(1, std::min(cv::getNumThreads(), kMaxTransformThreads)); }

struct FftwFree {
  void operator()(void *p) const { fftwf_free(p); }
};
template <typename T>
using FftwBuffer = std::unique_ptr<T, FftwFree>;

template <typename T>
FftwBuffer<T> Allocate(size_t n) {
  return FftwBuffer<T>(static_cast<T *>(fftwf_malloc(sizeof(T) * n)));
}
}  // namespace

struct FftLowpassFilter::Plan {
  int rows = 0;  // input size the plan was made for
  int cols = 0;
  int threads = 1;
  int padded_rows = 0;
  int padded_cols = 0;
  int spectrum_cols = 0;  // padded_cols / 2 + 1 (half spectrum of a real input)
  FftwBuffer<float> real_in;
  FftwBuffer<fftwf_complex> spectrum;
  FftwBuffer<float> real_out;
  std::vector<float> mask;  // filter times 1 / (R x C), one value per half-spectrum bin
  fftwf_plan forward = nullptr;
  fftwf_plan inverse = nullptr;

  ~Plan() {
    std::lock_guard<std::mutex> guard(PlannerLock());
    if (forward) fftwf_destroy_plan(forward);
    if (inverse) fftwf_destroy_plan(inverse);
  }
};

FftLowpassFilter::FftLowpassFilter() = default;
FftLowpassFilter::~FftLowpassFilter() = default;

int FftLowpassFilter::PaddedSize(int n) {
  int size = cv::getOptimalDFTSize(n);
  // An odd size would lose a row or column when the spectrum halves are
  // swapped; the next optimal size that is even keeps the whole frame.
  while (size % 2 != 0) size = cv::getOptimalDFTSize(size + 1);
  return size;
}

void FftLowpassFilter::__Prepare(int rows, int cols) {
  const int threads = TransformThreads();
  if (plan_ && plan_->rows == rows && plan_->cols == cols && plan_->threads == threads) return;
  plan_.reset();
  auto p = std::make_unique<Plan>();
  p->rows = rows;
  p->cols = cols;
  p->threads = threads;
  p->padded_rows = PaddedSize(rows);
  p->padded_cols = PaddedSize(cols);
  p->spectrum_cols = p->padded_cols / 2 + 1;
  const size_t real_n = static_cast<size_t>(p->padded_rows) * p->padded_cols;
  const size_t spec_n = static_cast<size_t>(p->padded_rows) * p->spectrum_cols;
  p->real_in = Allocate<float>(real_n);
  p->spectrum = Allocate<fftwf_complex>(spec_n);
  p->real_out = Allocate<float>(real_n);
  {
    std::lock_guard<std::mutex> guard(PlannerLock());
    static const bool threads_ready = fftwf_init_threads() != 0;
    fftwf_plan_with_nthreads(threads_ready ? threads : 1);
    fftwf_set_timelimit(kPlanningSeconds);
    // Measuring overwrites the buffers; they are filled afterwards.
    p->forward = fftwf_plan_dft_r2c_2d(p->padded_rows, p->padded_cols, p->real_in.get(), p->spectrum.get(),
                                       FFTW_MEASURE);
    p->inverse = fftwf_plan_dft_c2r_2d(p->padded_rows, p->padded_cols, p->spectrum.get(), p->real_out.get(),
                                       FFTW_MEASURE);
  }
  if (!p->forward || !p->inverse)
    cv::error(cv::Error::StsError, "no transform plan", "FftLowpass", __FILE__, __LINE__);
  // The padding stays zero: only the image region is rewritten per frame.
  std::fill(p->real_in.get(), p->real_in.get() + real_n, 0.0f);

  // Mask on the unshifted half spectrum. Bin k of a side of n lies at the
  // signed frequency k (k < n/2) or k - n, which is exactly u = i - n/2 of the
  // quadrant-swapped layout. The mask is real (H + 0i): a real, even mask
  // keeps the low-passed image real, at its own scale, with no clipping.
  const float d0 = 0.7f * static_cast<float>(std::min(rows, cols) / 2);
  const float scale = 1.0f / (static_cast<float>(p->padded_rows) * static_cast<float>(p->padded_cols));
  p->mask.resize(spec_n);
  for (int i = 0; i < p->padded_rows; ++i) {
    const int u = i < p->padded_rows / 2 ? i : i - p->padded_rows;
    for (int j = 0; j < p->spectrum_cols; ++j) {
      const int v = j < p->padded_cols / 2 ? j : j - p->padded_cols;
      const float d = std::sqrt(static_cast<float>(u * u + v * v));
      // A side of one pixel gives D0 = 0: the limit of the mask, which keeps
      // only the mean.
      const float h = d0 > 0 ? 1.0f / (1.0f + std::pow(d / d0, 15.0f)) : (d == 0 ? 1.0f : 0.0f);
      p->mask[static_cast<size_t>(i) * p->spectrum_cols + j] = h * scale;
    }
  }
  plan_ = std::move(p);
}

void FftLowpassFilter::Apply(cv::Mat &img) {
  if (img.type() != CV_8UC1)
    cv::error(cv::Error::StsAssert, "img.type() == CV_8UC1", "FftLowpass", __FILE__, __LINE__);
  if (img.empty()) return;
  __Prepare(img.rows, img.cols);
  Plan &p = *plan_;
  double in_max = 0;
  cv::minMaxLoc(img, nullptr, &in_max);

  cv::Mat real_in(p.padded_rows, p.padded_cols, CV_32F, p.real_in.get());
  img.convertTo(real_in(cv::Rect(0, 0, img.cols, img.rows)), CV_32F);
  fftwf_execute(p.forward);

  fftwf_complex *spectrum_data = p.spectrum.get();
  const float *mask = p.mask.data();
  const int spectrum_cols = p.spectrum_cols;
  cv::parallel_for_(cv::Range(0, p.padded_rows), [&](const cv::Range &rows) {
    for (int i = rows.start; i < rows.end; ++i) {
      fftwf_complex *s = spectrum_data + static_cast<size_t>(i) * spectrum_cols;
      const float *m = mask + static_cast<size_t>(i) * spectrum_cols;
      for (int j = 0; j < spectrum_cols; ++j) {
        s[j][0] *= m[j];
        s[j][1] *= m[j];
      }
    }
  });
  fftwf_execute(p.inverse);

  // Magnitude of the (real) result, rounded and saturated to 8 bits, cut to
  // the input's size, in one pass that also finds its range.
  const float *out = p.real_out.get();
  std::vector<int> lo(static_cast<size_t>(img.rows)), hi(static_cast<size_t>(img.rows));
  cv::parallel_for_(cv::Range(0, img.rows), [&](const cv::Range &rows) {
    for (int r = rows.start; r < rows.end; ++r) {
      const float *src = out + static_cast<size_t>(r) * p.padded_cols;
      uint8_t *dst = img.ptr<uint8_t>(r);
      int row_lo = 255, row_hi = 0;
      for (int c = 0; c < img.cols; ++c) {
        const uint8_t v = cv::saturate_cast<uint8_t>(std::fabs(src[c]));
        dst[c] = v;
        row_lo = std::min<int>(row_lo, v);
        row_hi = std::max<int>(row_hi, v);
      }
      lo[r] = row_lo;
      hi[r] = row_hi;
    }
  });
  // The min-max stretch to 0 .. the input's maximum, with the scale and
  // shift cv::normalize uses.
  const double smin = *std::min_element(lo.begin(), lo.end());
  const double smax = *std::max_element(hi.begin(), hi.end());
  const double scale = in_max * (smax - smin > DBL_EPSILON ? 1.0 / (smax - smin) : 0.0);
  const double shift = -smin * scale;
  img.convertTo(img, -1, scale, shift);
}

void FftLowpass(cv::Mat &img) {
  FftLowpassFilter filter;
  filter.Apply(img);
}

}  // namespace zandel_sdk
