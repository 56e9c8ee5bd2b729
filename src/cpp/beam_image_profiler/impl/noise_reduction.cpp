#include "noise_reduction.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace zandel_sdk {

void SubtractBackground(cv::Mat &img, double factor) {
  const int b = static_cast<int>(static_cast<long long>(kFullScale8 * factor) % 256);
  if (b == 0) return;
  // A negative factor gives a negative remainder: nothing to subtract then.
  if (b < 0) return;
  cv::subtract(img, cv::Scalar(b), img);
}

void MedianFilter(cv::Mat &img, int kernel_size) {
  if (kernel_size % 2 != 1) return;
  if (kernel_size == 1) return;  // an aperture of 1 is the identity
  cv::medianBlur(img, img, kernel_size);
}

int SmoothingKernelSize(double sigma) {
  // OpenCV smooths 8-bit images with a fixed-point kernel; up to sigma 0.5
  // every tap beyond the first neighbours rounds to 0, so the 3 x 3 kernel
  // gives bit for bit the 9 x 9 result at less than half the cost (checked by
  // the tests for the OpenCV in use).
  return sigma <= kExactThreeTapSigma ? 3 : 9;
}

void SmoothAndThreshold(cv::Mat &img, double sigma, double threshold) {
  if (sigma > 0) {
    const int k = SmoothingKernelSize(sigma);
    cv::GaussianBlur(img, img, cv::Size(k, k), sigma, sigma, cv::BORDER_REFLECT_101);
  }
  cv::threshold(img, img, kFullScale8 * threshold, kFullScale8, cv::THRESH_TOZERO);
}

double DetectionLevel(bool threshold_enabled, double sensor_threshold) {
  if (!threshold_enabled) return kFullScale8 * 0.015;
  const double t = sensor_threshold;
  return (kFullScale8 - kFullScale8 * t) * 0.015 + kFullScale8 * t;
}

int NormalizedMedianKernelSize(int current, int requested) {
  if (requested % 2 != 0) return requested;
  return requested < current ? requested - 1 : requested + 1;
}

double NoiseReduction::Apply(cv::Mat &img, const NoiseReductionSettings &s) {
  if (s.lowpassFilterEnabled) lowpass_.Apply(img);
  if (s.backgroundRemovalEnabled) SubtractBackground(img, s.backgroundRemovalFactor);
  if (s.medianFilterEnabled) MedianFilter(img, s.medianFilterKernelSize);
  if (s.thresholdEnabled) SmoothAndThreshold(img, s.thresholdGaussianSigma, s.sensorThreshold);
  return DetectionLevel(s.thresholdEnabled, s.sensorThreshold);
}

}  // namespace zandel_sdk
