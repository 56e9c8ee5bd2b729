#pragma once
// FFT low-pass stage of the noise reduction: a 15th-order Butterworth-like mask
// on the zero-padded spectrum, then a min-max stretch back to the input's peak.
#include <cstddef>
#include <memory>
#include <opencv2/core.hpp>

namespace zandel_sdk {

// Keeps the transform plans and the mask of the last frame size, so a stream
// of equal-sized frames builds them once. Not thread-safe: one instance per
// acquisition thread (each profiler owns one).
class FftLowpassFilter {
 public:
  FftLowpassFilter();
  ~FftLowpassFilter();
  FftLowpassFilter(const FftLowpassFilter &) = delete;
  FftLowpassFilter &operator=(const FftLowpassFilter &) = delete;

  // Filters an 8-bit one-channel image in place; the result has the input's
  // size and its maximum equals the input's maximum. Any other type raises
  // cv::Exception ("img.type() == CV_8UC1").
  void Apply(cv::Mat &img);

  // The padded transform size used for a side of n pixels: OpenCV's optimal
  // DFT size, made even so the spectrum halves are whole.
  static int PaddedSize(int n);

 private:
  struct Plan;
  void __Prepare(int rows, int cols);
  std::unique_ptr<Plan> plan_;
};

// One-shot form (builds plans and mask for this call only).
void FftLowpass(cv::Mat &img);

}  // namespace zandel_sdk
