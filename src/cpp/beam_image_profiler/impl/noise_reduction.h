#pragma once
// The noise-reduction stages run on every frame before detection, in this
// order when switched on: FFT low-pass, background subtraction, median filter,
// Gaussian smoothing with threshold to zero. Plain values in, values out.
#include <opencv2/core.hpp>

#include "fft_lowpass_filter.h"

namespace zandel_sdk {

struct NoiseReductionSettings {
  bool lowpassFilterEnabled = false;
  bool backgroundRemovalEnabled = false;
  bool medianFilterEnabled = false;
  double backgroundRemovalFactor = 0.01;  // fraction of full scale
  int medianFilterKernelSize = 5;
  bool thresholdEnabled = true;
  double thresholdGaussianSigma = 0.5;  // pixels; 0 switches the smoothing off
  double sensorThreshold = 0;           // fraction of full scale
};

// Full scale of the 8-bit frames.
constexpr double kFullScale8 = 255.0;

// Subtracts floor(255 * factor) mod 256 from every pixel, saturating at 0.
void SubtractBackground(cv::Mat &img, double factor);

// Median blur with an odd aperture; any even size skips the stage.
void MedianFilter(cv::Mat &img, int kernel_size);

// Largest sigma for which the 9 x 9 smoothing equals a 3 x 3 one.
constexpr double kExactThreeTapSigma = 0.5;
// Kernel size used for the 9 x 9 smoothing of `sigma` (3 where that is exact).
int SmoothingKernelSize(double sigma);

// 9 x 9 Gaussian smoothing (when sigma > 0), then every pixel not above
// 255 * threshold becomes 0.
void SmoothAndThreshold(cv::Mat &img, double sigma, double threshold);

// The level a pixel must reach (>=) for a beam to count as present.
double DetectionLevel(bool threshold_enabled, double sensor_threshold);

// The kernel-size rule of the median setting: an even request below the
// current size becomes request - 1, any other even request request + 1.
int NormalizedMedianKernelSize(int current, int requested);

// Runs the enabled stages in place and returns the detection level. Owns the
// low-pass filter's cached plans and mask; used by one thread at a time.
class NoiseReduction {
 public:
  double Apply(cv::Mat &img, const NoiseReductionSettings &settings);

 private:
  FftLowpassFilter lowpass_;
};

}  // namespace zandel_sdk
