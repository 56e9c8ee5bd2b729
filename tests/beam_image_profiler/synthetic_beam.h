#pragma once
// Analytic Gaussian beams rendered into 8-bit frames, and the closed-form
// reference of what the second-moment method must measure on them.
#include <cmath>
#include <cstdint>
#include <opencv2/core.hpp>
#include <random>

namespace beam_test {

struct GaussianBeam {
  int cols = 640, rows = 480;
  double cx = 320, cy = 240;  // centre, image coordinates (x = column, y = row down)
  double sigma_major = 20;    // pixels
  double sigma_minor = 20;
  double angle = 0;       // direction of the major axis, radians, from +x toward +y (row down)
  double peak = 250;      // grey levels
  double background = 0;  // constant offset, grey levels
  double noise = 0;       // standard deviation of added white noise, grey levels
  uint32_t seed = 1;
};

inline GaussianBeam MakeBeam(int cols, int rows, double cx, double cy, double sigma_major, double sigma_minor,
                             double angle, double peak = 250, double background = 0, double noise = 0) {
  GaussianBeam b;
  b.cols = cols;
  b.rows = rows;
  b.cx = cx;
  b.cy = cy;
  b.sigma_major = sigma_major;
  b.sigma_minor = sigma_minor;
  b.angle = angle;
  b.peak = peak;
  b.background = background;
  b.noise = noise;
  return b;
}

inline double Evaluate(const GaussianBeam &b, double x, double y) {
  const double dx = x - b.cx, dy = y - b.cy;
  const double c = std::cos(b.angle), s = std::sin(b.angle);
  const double u = c * dx + s * dy;   // along the major axis
  const double v = -s * dx + c * dy;  // along the minor axis
  return b.peak *
         std::exp(-0.5 * (u * u / (b.sigma_major * b.sigma_major) + v * v / (b.sigma_minor * b.sigma_minor)));
}

// Point samples at the pixel centres, plus background and noise, rounded and
// saturated to 8 bits.
inline cv::Mat Render(const GaussianBeam &b) {
  cv::Mat img(b.rows, b.cols, CV_8UC1);
  std::mt19937 rng(b.seed);
  std::normal_distribution<double> noise(0.0, b.noise > 0 ? b.noise : 1.0);
  for (int r = 0; r < b.rows; ++r)
    for (int c = 0; c < b.cols; ++c) {
      double v = Evaluate(b, c, r) + b.background;
      if (b.noise > 0) v += noise(rng);
      img.at<uint8_t>(r, c) = cv::saturate_cast<uint8_t>(v);
    }
  return img;
}

// Variance a sampled 9 x 9 Gaussian kernel of sigma 0.5 adds to each axis:
// weights exp(-2 k^2), sum k^2 w / sum w = 0.2150.
inline double SmoothingVariance(double sigma) {
  double sw = 0, skw = 0;
  for (int k = -4; k <= 4; ++k) {
    const double w = std::exp(-0.5 * k * k / (sigma * sigma));
    sw += w;
    skw += k * k * w;
  }
  return skw / sw;
}

// Mean variance a bilinear resampling at uniformly spread sub-pixel offsets
// adds per axis: the integral of a (1 - a) over 0..1.
constexpr double kBilinearVariance = 1.0 / 6.0;

// Second moment along one principal axis of a Gaussian of variance s2 and
// peak a (grey levels) on a flat background b, as an 8-bit frame sees it:
// every value is rounded to an integer level k, and the levels up to `cut`
// (the threshold to zero) are 0. The level set g = a e^-s of the Gaussian is
// an ellipse whose area grows linearly in s (dA ∝ ds) and whose per-axis
// second moment is s2 * s, so the pixels that round to level k, those with
// a e^-s in [k - 0.5 - b, k + 0.5 - b), add k (s_hi^2 - s_lo^2) / 2 to the
// moment and k (s_hi - s_lo) to the sum. The result is the staircase form of
// s2 (1 - f ln(1/f) / (1 - f)), which it approaches for a fine staircase.
// Valid when the background itself is cut (b <= floor(cut)) and the beam is
// wide enough for areas to stand for pixel counts (sigma of a few pixels).
inline double QuantisedVariance(double s2, double a, double b, double cut) {
  double num = 0, den = 0;
  const int k_min = static_cast<int>(std::floor(cut)) + 1;
  const int k_max = static_cast<int>(std::lround(a + b));
  for (int k = k_min; k <= k_max; ++k) {
    const double g_lo = k - 0.5 - b;
    const double g_hi = std::min(k + 0.5 - b, a);
    if (g_lo <= 0 || g_hi <= g_lo) continue;
    const double s_lo = std::log(a / g_hi);
    const double s_hi = std::log(a / g_lo);
    num += k * (s_hi * s_hi - s_lo * s_lo) / 2;
    den += k * (s_hi - s_lo);
  }
  return den > 0 ? s2 * num / den : 0;
}

}  // namespace beam_test
