// The noise-reduction stages, the detection level and the FFT low-pass
// against a second implementation built from OpenCV's own transforms.
#include "impl/noise_reduction.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "impl/fft_lowpass_filter.h"
#include "synthetic_beam.h"

using namespace zandel_sdk;

namespace {
// The low-pass as the straightforward reading builds it with OpenCV: complex
// transform of the padded frame, quadrant swap, mask H + 0i, inverse,
// magnitude, 8 bits, cut, stretch to the input's maximum.
cv::Mat ReferenceLowpass(const cv::Mat &img) {
  // The padded size comes from the filter under test, so both transforms have the same frequency
  // grid; the size rule itself is checked in PaddingSizes.
  const int R = FftLowpassFilter::PaddedSize(img.rows);
  const int C = FftLowpassFilter::PaddedSize(img.cols);
  cv::Mat padded;
  cv::copyMakeBorder(img, padded, 0, R - img.rows, 0, C - img.cols, cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::Mat planes[] = {cv::Mat_<float>(padded), cv::Mat::zeros(padded.size(), CV_32F)};
  cv::Mat complex;
  cv::merge(planes, 2, complex);
  cv::dft(complex, complex);
  // Swaps diagonal quadrants in place, since q0 to q3 are views into m. This moves the zero
  // frequency from (0, 0) to (R / 2, C / 2), and a second call undoes it. Both hold only for even
  // sizes; an odd size would leave its last row or column unswapped.
  auto shift = [](cv::Mat &m) {
    const int cx = m.cols / 2, cy = m.rows / 2;
    cv::Mat q0(m, cv::Rect(0, 0, cx, cy)), q1(m, cv::Rect(cx, 0, cx, cy)), q2(m, cv::Rect(0, cy, cx, cy)),
        q3(m, cv::Rect(cx, cy, cx, cy));
    cv::Mat tmp;
    q0.copyTo(tmp);
    q3.copyTo(q0);
    tmp.copyTo(q3);
    q1.copyTo(tmp);
    q2.copyTo(q1);
    tmp.copyTo(q2);
  };
  shift(complex);
  cv::Mat h(R, C, CV_32F);
  // The cut-off radius follows the unpadded image, and the halving is an integer division: 301 x
  // 199 gives 99, so d0 is 69.3.
  const float d0 = 0.7f * static_cast<float>(std::min(img.cols, img.rows) / 2);
  for (int i = 0; i < R; ++i)
    for (int j = 0; j < C; ++j) {
      const int u = i - R / 2, v = j - C / 2;
      const float d = std::sqrt(static_cast<float>(u * u + v * v));
      // The mask is 1 at the centre, 0.5 at d = d0, and about 1/32769 at twice d0.
      h.at<float>(i, j) = 1.0f / (1.0f + std::pow(d / d0, 15.0f));
    }
  // With a zero imaginary part the complex product scales both parts of the spectrum by H alone.
  // Putting H in both planes would multiply the magnitude by sqrt(2).
  cv::Mat mask_planes[] = {h, cv::Mat::zeros(h.size(), CV_32F)};
  cv::Mat mask;
  cv::merge(mask_planes, 2, mask);
  cv::mulSpectrums(complex, mask, complex, 0);
  // The inverse transform expects the zero frequency back at (0, 0).
  shift(complex);
  // DFT_SCALE divides by R * C; without it the magnitudes would saturate in the 8-bit conversion.
  cv::idft(complex, complex, cv::DFT_SCALE);
  cv::split(complex, planes);
  cv::Mat mag;
  cv::magnitude(planes[0], planes[1], mag);
  cv::Mat out8;
  mag.convertTo(out8, CV_8U);
  out8 = out8(cv::Rect(0, 0, img.cols, img.rows)).clone();
  double in_max = 0;
  cv::minMaxLoc(img, nullptr, &in_max);
  cv::normalize(out8, out8, 0, in_max, cv::NORM_MINMAX);
  return out8;
}

// The beam sits off centre, so a flipped or shifted result cannot match. Both sigmas scale with
// the columns: 320 x 240 gives a centre of (144, 132) and sigmas of about 26.7 and 16.
beam_test::GaussianBeam NoisyBeam(int cols, int rows) {
  beam_test::GaussianBeam b;
  b.cols = cols;
  b.rows = rows;
  b.cx = cols * 0.45;
  b.cy = rows * 0.55;
  b.sigma_major = cols / 12.0;
  b.sigma_minor = cols / 20.0;
  b.angle = 0.5;
  b.peak = 250;
  b.background = 8;
  b.noise = 4;
  return b;
}
}  // namespace

TEST(NoiseReduction, EveryStageOffLeavesTheImageAndLevel) {
  const cv::Mat img = beam_test::Render(NoisyBeam(160, 120));
  cv::Mat work = img.clone();
  NoiseReductionSettings s;
  // The threshold is on by default, as the next test relies on, so it has to be switched off here.
  s.thresholdEnabled = false;
  NoiseReduction nr;
  // With no threshold the level is 1.5 % of full scale: 255 * 0.015 = 3.825.
  EXPECT_DOUBLE_EQ(nr.Apply(work, s), 3.825);
  EXPECT_EQ(cv::norm(work, img, cv::NORM_INF), 0);
}

TEST(NoiseReduction, ThresholdWithoutSmoothing) {
  cv::Mat img(1, 256, CV_8UC1);
  for (int v = 0; v < 256; ++v) img.at<uint8_t>(0, v) = static_cast<uint8_t>(v);
  NoiseReductionSettings s;
  s.thresholdGaussianSigma = 0;
  s.sensorThreshold = 0.1;
  NoiseReduction nr;
  // The threshold is 0.1 * 255 = 25.5, and the level lies 1.5 % of the remaining range above it,
  // at 28.9425. Pixels are cut at the threshold, not at the level: 25 becomes 0, while 26 keeps
  // its value.
  EXPECT_DOUBLE_EQ(nr.Apply(img, s), 25.5 + 229.5 * 0.015);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(img.at<uint8_t>(0, v), v <= 25 ? 0 : v) << v;
}

TEST(NoiseReduction, BackgroundFactorTakesTheIntegerPart) {
  cv::Mat img(2, 3, CV_8UC1, cv::Scalar(10));
  img.at<uint8_t>(0, 0) = 1;
  SubtractBackground(img, 0.01);  // 2.55 -> 2
  // 1 - 2 stops at 0 instead of wrapping to 255.
  EXPECT_EQ(img.at<uint8_t>(0, 0), 0);
  EXPECT_EQ(img.at<uint8_t>(1, 2), 8);
  cv::Mat wrap(1, 1, CV_8UC1, cv::Scalar(200));
  SubtractBackground(wrap, 1.5);  // 382 mod 256 = 126
  EXPECT_EQ(wrap.at<uint8_t>(0, 0), 74);
}

TEST(NoiseReduction, MedianKernelSizeRule) {
  // An even second argument moves to the odd neighbour on the side away from the first: 4 lies
  // below 5 and gives 3, 6 lies above 5 and gives 7. An odd one is kept.
  EXPECT_EQ(NormalizedMedianKernelSize(5, 4), 3);
  EXPECT_EQ(NormalizedMedianKernelSize(5, 6), 7);
  EXPECT_EQ(NormalizedMedianKernelSize(7, 8), 9);
  EXPECT_EQ(NormalizedMedianKernelSize(3, 4), 5);
  EXPECT_EQ(NormalizedMedianKernelSize(5, 9), 9);
  // An even size reaching the filter skips it.
  cv::Mat img = beam_test::Render(NoisyBeam(64, 48));
  cv::Mat work = img.clone();
  MedianFilter(work, 4);
  EXPECT_EQ(cv::norm(work, img, cv::NORM_INF), 0);
  MedianFilter(work, 5);
  cv::Mat ref;
  cv::medianBlur(img, ref, 5);
  EXPECT_EQ(cv::norm(work, ref, cv::NORM_INF), 0);
}

TEST(NoiseReduction, StagesRunInOrder) {
  const cv::Mat img = beam_test::Render(NoisyBeam(200, 150));
  NoiseReductionSettings s;
  s.lowpassFilterEnabled = s.backgroundRemovalEnabled = s.medianFilterEnabled = true;
  s.backgroundRemovalFactor = 0.05;
  s.medianFilterKernelSize = 3;
  s.thresholdGaussianSigma = 0.5;
  s.sensorThreshold = 0.05;
  cv::Mat work = img.clone();
  NoiseReduction nr;
  nr.Apply(work, s);
  cv::Mat ref = ReferenceLowpass(img);
  // 0.05 * 255 = 12.75, of which the integer part is subtracted. The threshold below uses the full
  // 12.75, so there 12 is cleared and 13 stays.
  cv::subtract(ref, cv::Scalar(12), ref);
  cv::medianBlur(ref, ref, 3);
  cv::GaussianBlur(ref, ref, cv::Size(9, 9), 0.5, 0.5);
  cv::threshold(ref, ref, 255 * 0.05, 255, cv::THRESH_TOZERO);
  EXPECT_LE(cv::norm(work, ref, cv::NORM_INF), 1);
}

TEST(FftLowpass, MatchesOpenCvTransformWithoutClipping) {
  // The sizes cover an even frame, one with odd sides that must be padded both ways, and a large
  // one whose width grows from 2440 to 2500.
  for (cv::Size size : {cv::Size(320, 240), cv::Size(301, 199), cv::Size(2440, 2048)}) {
    const cv::Mat img = beam_test::Render(NoisyBeam(size.width, size.height));
    cv::Mat fast = img.clone();
    FftLowpassFilter filter;
    filter.Apply(fast);
    const cv::Mat ref = ReferenceLowpass(img);
    ASSERT_EQ(fast.size(), img.size());
    double in_max = 0, out_max = 0;
    cv::minMaxLoc(img, nullptr, &in_max);
    cv::minMaxLoc(fast, nullptr, &out_max);
    EXPECT_EQ(out_max, in_max);
    // Float transforms of two libraries may round a tie differently.
    cv::Mat diff;
    cv::absdiff(fast, ref, diff);
    EXPECT_LE(cv::norm(diff, cv::NORM_INF), 1) << size;
    // Fewer than about one pixel in a thousand may differ: for 320 x 240 the limit is 77.
    EXPECT_LT(cv::countNonZero(diff), static_cast<int>(img.total() / 1000) + 1) << size;
    // The low-passed beam keeps its shape: no plateau at the maximum (the
    // sqrt(2)-scaled mask flattened thousands of pixels there).
    EXPECT_LT(cv::countNonZero(fast >= out_max - 1), cv::countNonZero(img >= in_max - 6) + 50) << size;
    // The same filter object reused on the next frame of the same size.
    cv::Mat again = img.clone();
    filter.Apply(again);
    // The match must be exact, so no state left by the first frame may reach the second.
    EXPECT_EQ(cv::norm(again, fast, cv::NORM_INF), 0);
  }
}

TEST(FftLowpass, PaddingSizes) {
  EXPECT_EQ(FftLowpassFilter::PaddedSize(2440), 2500);
  EXPECT_EQ(FftLowpassFilter::PaddedSize(2048), 2048);
  // Steps of 7 from 1 visit odd and even lengths alike. An even result is what the quadrant swap
  // in ReferenceLowpass depends on.
  for (int n = 1; n < 3000; n += 7) {
    const int p = FftLowpassFilter::PaddedSize(n);
    EXPECT_GE(p, n);
    EXPECT_EQ(p % 2, 0) << n;
  }
}

TEST(FftLowpass, RejectsOtherTypes) {
  cv::Mat img(10, 10, CV_16UC1, cv::Scalar(5));
  try {
    FftLowpass(img);
    // FAIL records the failure and returns without throwing, so the handler below cannot swallow
    // it.
    FAIL() << "no exception";
  } catch (const cv::Exception &e) {
    // The message quotes the asserted expression and the function name, so renaming the parameter
    // or rewording the check breaks this test.
    EXPECT_NE(std::string(e.what()).find("img.type() == CV_8UC1"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("FftLowpass"), std::string::npos);
  }
}

// The smoothing stage uses a 3 x 3 kernel where OpenCV's fixed-point 9 x 9
// kernel has nothing beyond the first neighbours: the results must be equal.
TEST(NoiseReduction, ShortKernelEqualsTheNineTapSmoothing) {
  cv::Mat img(257, 311, CV_8UC1);
  cv::RNG rng(7);
  // The upper bound is exclusive, so the noise covers 0 to 255. The fixed seed repeats the same
  // image on every run.
  rng.fill(img, cv::RNG::UNIFORM, 0, 256);
  for (double sigma : {0.05, 0.2, 0.35, 0.45, 0.5, 0.6, 1.0}) {
    cv::Mat nine, ours = img.clone();
    cv::GaussianBlur(img, nine, cv::Size(9, 9), sigma, sigma, cv::BORDER_REFLECT_101);
    // A threshold of 0 changes no pixel, which leaves the smoothing alone to be compared, border
    // pixels included. At sigma 1.0 the outer weights matter, so a 3 x 3 kernel could not pass
    // there.
    SmoothAndThreshold(ours, sigma, 0);
    EXPECT_EQ(cv::norm(ours, nine, cv::NORM_INF), 0) << sigma << " kernel " << SmoothingKernelSize(sigma);
  }
}

TEST(FftLowpass, OnePixelHighFrameStaysFinite) {
  // In the reference formula min(50, 1) / 2 is 0, which makes d0 zero and d / d0 an undefined 0 /
  // 0 at the centre frequency.
  cv::Mat img(1, 50, CV_8UC1);
  for (int c = 0; c < 50; ++c) img.at<uint8_t>(0, c) = static_cast<uint8_t>(c * 5);
  FftLowpass(img);
  ASSERT_EQ(img.size(), cv::Size(50, 1));
  // Only the mean passes: a flat line, stretched to nothing.
  EXPECT_EQ(cv::countNonZero(img), 0);
}
