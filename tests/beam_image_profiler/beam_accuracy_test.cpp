// The default profiling path (9 x 9 smoothing, threshold, iterative rotated
// window) measured on analytic Gaussian beams against closed-form references.
//
// The reference carries every known, deterministic effect of the path instead
// of a loosened tolerance:
// - the 9 x 9 sigma 0.5 smoothing adds its kernel's variance (0.215 px^2) to
//   each axis and lowers the peak by sqrt(s2 / (s2 + 0.215)) per axis;
// - the 8-bit rounding and the threshold to zero act together as a cut at
//   floor(255 t) + 0.5 grey levels of the smoothed field (smaller values round
//   into the zeroed levels); the second moment of the cut beam is the
//   closed form of TruncatedVariance (with the flat background where present);
// - the widths are moments of the frame's own pixels in each window, so no
//   resampling enters them; the axis profiles come from the last window
//   resampled once (bilinear), which adds 1/6 px^2 per axis to a rotated
//   beam's profiles.
// Tolerances: D4σ within 0.5 % (the required accuracy; the effects above are
// each 0.5 to 2 % at sigma 3 to 5 px, so they must be in the reference), the
// centroid within 0.05 px (0.1 px with noise), the
// orientation within 0.5° for beams of ellipticity below 0.87 (round beams
// have no orientation), FWHM and 1/e² within ±1 px of the index rule applied
// to the analytic profile (the profile is placed into the frame at a whole
// index, so its sampling may shift by up to one index).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "beam_frame_processor.h"
#include "synthetic_beam.h"

using namespace zandel_sdk;
using beam_test::GaussianBeam;

namespace {
constexpr double kPi = 3.14159265358979323846;
double Deg(double d) { return d * kPi / 180.0; }

struct Case {
  std::string name;
  GaussianBeam beam;
  double sensor_threshold = 0;
  double d4s_tolerance = 0.005;  // relative
  double centroid_tolerance = 0.05;
};

// The range of widths the index rule (nearest sample at or below the level
// on each side of the centre index) gives on the 8-bit profile of a Gaussian
// of variance s2 and peak `peak` on background b, levels up to `threshold`
// zeroed: over every sampling phase of the beam centre and a centre index up
// to one sample off the peak (the profile is placed into the frame at a whole
// index, so neither phase nor centre index is fixed by the beam).
struct WidthRange {
  int lo = 1 << 30, hi = 0;
};

WidthRange IndexRuleRange(double s2, double peak, double b, double threshold, double fraction) {
  WidthRange range;
  const int n = static_cast<int>(12 * std::sqrt(s2)) + 20;
  const double floor_t = std::floor(threshold);
  std::vector<double> p(static_cast<size_t>(n));
  for (int step = 0; step < 20; ++step) {
    const double centre = n / 2 + step / 20.0;
    for (int k = 0; k < n; ++k) {
      const double v = std::round(peak * std::exp(-0.5 * (k - centre) * (k - centre) / s2) + b);
      p[k] = v > floor_t ? v : 0;
    }
    for (int offset = -1; offset <= 1; ++offset) {
      const int i = static_cast<int>(centre) + offset;
      const double level = fraction * p[i];
      int left = 0, right = n - 1;
      for (int k = i - 1; k >= 0; --k)
        if (p[k] <= level) {
          left = k;
          break;
        }
      for (int k = i + 1; k < n; ++k)
        if (p[k] <= level) {
          right = k;
          break;
        }
      range.lo = std::min(range.lo, right - left);
      range.hi = std::max(range.hi, right - left);
    }
  }
  return range;
}

GaussianBeam Beam(int cols, int rows, double cx, double cy, double smaj, double smin, double angle_deg,
                  double peak = 250, double bg = 0, double noise = 0) {
  return beam_test::MakeBeam(cols, rows, cx, cy, smaj, smin, Deg(angle_deg), peak, bg, noise);
}

std::vector<Case> Cases() {
  std::vector<Case> c;
  c.push_back({"round_sigma20", Beam(640, 480, 320.3, 240.6, 20, 20, 0)});
  c.push_back({"round_sigma3", Beam(200, 160, 100.25, 80.5, 3, 3, 0)});
  c.push_back({"axis_3x2_sigma3", Beam(200, 160, 99.6, 80.2, 4.5, 3, 0)});
  c.push_back({"elliptical_x_30x15", Beam(640, 480, 320, 240, 30, 15, 0)});
  c.push_back({"elliptical_y_30x15", Beam(640, 480, 300.5, 250.5, 30, 15, 90)});
  c.push_back({"rot10to1_17deg", Beam(640, 480, 320.4, 240.2, 50, 5, 17)});
  c.push_back({"rot10to1_30deg", Beam(640, 480, 320, 240, 50, 5, 30)});
  c.push_back({"rot10to1_45deg", Beam(640, 480, 319.7, 240.1, 50, 5, 45)});
  c.push_back({"rot10to1_m60deg", Beam(640, 480, 320.2, 239.6, 50, 5, -60)});
  c.push_back({"rot_60x35_30deg", Beam(640, 480, 330.5, 230.5, 60, 35, 30)});
  c.push_back({"large_sigma200", Beam(2448, 2048, 1224.4, 1023.7, 200, 200, 0)});
  c.push_back({"large_200x120_25deg", Beam(2448, 2048, 1200, 1000, 200, 120, 25)});
  c.push_back({"off_centre", Beam(640, 480, 100.3, 370.7, 15, 10, 30)});
  c.push_back({"near_edge", Beam(640, 480, 45.2, 240.0, 10, 10, 0)});
  c.push_back({"near_corner_rotated", Beam(640, 480, 600.5, 50.5, 12, 6, -35)});
  c.push_back({"quantised_peak40", Beam(640, 480, 320.5, 240.5, 12, 8, 20, 40)});
  Case thr{"threshold_0.2", Beam(640, 480, 320, 240, 25, 25, 0)};
  thr.sensor_threshold = 0.2;
  c.push_back(thr);
  Case bg{"background_20_threshold", Beam(640, 480, 320.5, 240.5, 40, 20, 30, 220, 20)};
  bg.sensor_threshold = 0.12;
  c.push_back(bg);
  Case noisy{"noise_background", Beam(640, 480, 320.5, 240.5, 40, 20, 30, 220, 12, 2)};
  noisy.sensor_threshold = 0.1;
  noisy.centroid_tolerance = 0.1;
  c.push_back(noisy);
  return c;
}

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class AnalyticBeam : public ::testing::TestWithParam<Case> {};

TEST_P(AnalyticBeam, DefaultPathMatchesClosedForm) {
  const Case &tc = GetParam();
  const GaussianBeam &b = tc.beam;
  MetaImage result;
  result.image = beam_test::Render(b);
  ProfilingSettings s;
  s.noise.sensorThreshold = tc.sensor_threshold;
  BeamFrameProcessor processor;
  ASSERT_TRUE(processor.Process(result, s)) << tc.name;
  const auto &d = result.data;

  // Reference in image coordinates, then to the centred y-up frame.
  const double ks = beam_test::SmoothingVariance(0.5);
  const double s2maj = b.sigma_major * b.sigma_major + ks;
  const double s2min = b.sigma_minor * b.sigma_minor + ks;
  const double smoothed_peak = b.peak * std::sqrt(b.sigma_major * b.sigma_major / s2maj) *
                               std::sqrt(b.sigma_minor * b.sigma_minor / s2min);
  const bool round = b.sigma_minor / b.sigma_major >= 0.87;
  const bool rotated = !round && std::fmod(std::fabs(b.angle), kPi / 2) > 1e-9;
  const double bilinear = rotated ? beam_test::kBilinearVariance : 0.0;  // profiles only
  const double d4_major = 4 * std::sqrt(beam_test::QuantisedVariance(s2maj, smoothed_peak, b.background,
                                                                     255.0 * tc.sensor_threshold));
  const double d4_minor = 4 * std::sqrt(beam_test::QuantisedVariance(s2min, smoothed_peak, b.background,
                                                                     255.0 * tc.sensor_threshold));

  const double cx = b.cx - b.cols / 2.0;
  const double cy = b.rows / 2.0 - b.cy;
  std::printf(
      "%-26s D4s %9.4f/%9.4f ref %9.4f/%9.4f (%+.3f%% %+.3f%%) c %+.4f %+.4f ell %+.4f fwhm %g/%g e2 %g/%g\n",
      tc.name.c_str(), d[INDEX_D4SIG_MAJOR], d[INDEX_D4SIG_MINOR], d4_major, d4_minor,
      100 * (d[INDEX_D4SIG_MAJOR] / d4_major - 1), 100 * (d[INDEX_D4SIG_MINOR] / d4_minor - 1),
      d[INDEX_CENTROID_X] - cx, d[INDEX_CENTROID_Y] - cy, d[INDEX_ELLIPSE], d[INDEX_FWHM_MAJOR],
      d[INDEX_FWHM_MINOR], d[INDEX_1E2_MAJOR], d[INDEX_1E2_MINOR]);
  EXPECT_NEAR(d[INDEX_D4SIG_MAJOR] / d4_major, 1.0, tc.d4s_tolerance) << tc.name;
  EXPECT_NEAR(d[INDEX_D4SIG_MINOR] / d4_minor, 1.0, tc.d4s_tolerance) << tc.name;
  EXPECT_NEAR(d[INDEX_CENTROID_X], cx, tc.centroid_tolerance) << tc.name;
  EXPECT_NEAR(d[INDEX_CENTROID_Y], cy, tc.centroid_tolerance) << tc.name;

  if (!round) {
    // INDEX_ELLIPSE is the angle of the dx axis (|angle| < pi/4 per
    // iteration), counter-clockwise in the y-up frame; the major axis may be
    // the other one, so compare modulo 90°. The major axis end points give
    // the major axis direction itself (modulo 180°).
    const double expected_ccw = -b.angle;
    double diff = std::remainder(d[INDEX_ELLIPSE] - expected_ccw, kPi / 2);
    EXPECT_NEAR(diff, 0.0, Deg(0.5)) << tc.name;
    const cv::Point2d axis = result.majorAxis[1] - result.majorAxis[0];
    const double major_dir = std::atan2(axis.y, axis.x);
    diff = std::remainder(major_dir - expected_ccw, kPi);
    EXPECT_NEAR(diff, 0.0, Deg(0.5)) << tc.name;
    EXPECT_NEAR(std::hypot(axis.x, axis.y), d[INDEX_D4SIG_MAJOR], 1e-6) << tc.name;
  }

  // FWHM and 1/e²: the profiles run along the window's axes through the
  // centroid, so each is a Gaussian of the smoothed (and, turned, once
  // resampled) variance.
  const double p2maj = s2maj + bilinear, p2min = s2min + bilinear;
  const double t = 255.0 * tc.sensor_threshold;
  const double inv_e2 = std::exp(-2.0);
  const struct {
    int index;
    double s2, fraction;
  } widths[] = {{INDEX_FWHM_MAJOR, p2maj, 0.5},
                {INDEX_FWHM_MINOR, p2min, 0.5},
                {INDEX_1E2_MAJOR, p2maj, inv_e2},
                {INDEX_1E2_MINOR, p2min, inv_e2}};
  for (const auto &w : widths) {
    const WidthRange r = IndexRuleRange(w.s2, smoothed_peak, b.background, t, w.fraction);
    EXPECT_GE(d[w.index], r.lo - 1) << tc.name << " " << kDataColumnNames[w.index];
    EXPECT_LE(d[w.index], r.hi + 1) << tc.name << " " << kDataColumnNames[w.index];
  }
  for (double v : d) EXPECT_TRUE(std::isfinite(v)) << tc.name;
}

INSTANTIATE_TEST_SUITE_P(Table, AnalyticBeam, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case> &i) {
                           return i.param.name == "" ? std::string("x") : [&] {
                             std::string n = i.param.name;
                             for (char &ch : n)
                               if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                           }();
                         });

// The window moments against an independent computation on the same 8-bit
// frame (the filtered one the calculator measures): the pixels whose centres
// lie in a rectangle of three times the D4σ widths, centred on their centroid
// and turned onto their principal axes, found by iterating from the whole
// frame until the set stays the same; centroid and second moments summed
// directly in double precision. Neither a resampling nor a zero border enters
// it, so the calculator must agree to the tolerance of the sums: D4σ within
// 0.1 %, the centroid within 0.02 px and the orientation within 0.01°.
struct PointSampled {
  double cx = 0, cy = 0;  // image coordinates
  double major = 0, minor = 0;
  double angle = 0;  // of the major axis, from +x toward +y (row down)
};

PointSampled PointSampledWindowReference(const cv::Mat &img) {
  PointSampled ref;
  bool whole = true;
  int64_t previous_count = -1;
  for (int pass = 0; pass < 100; ++pass) {
    const double c = std::cos(ref.angle), s = std::sin(ref.angle);
    auto inside = [&](int col, int row) {
      if (whole) return true;
      const double dx = col - ref.cx, dy = row - ref.cy;
      const double u = c * dx + s * dy, v = -s * dx + c * dy;
      return std::fabs(u) <= 1.5 * ref.major && std::fabs(v) <= 1.5 * ref.minor;
    };
    int64_t sum = 0, sum_x = 0, sum_y = 0, count = 0;
    for (int row = 0; row < img.rows; ++row)
      for (int col = 0; col < img.cols; ++col) {
        const int v = img.at<uint8_t>(row, col);
        if (v == 0 || !inside(col, row)) continue;
        sum += v;
        sum_x += int64_t{v} * col;
        sum_y += int64_t{v} * row;
        ++count;
      }
    const double mx = static_cast<double>(sum_x) / sum, my = static_cast<double>(sum_y) / sum;
    double xx = 0, yy = 0, xy = 0;
    for (int row = 0; row < img.rows; ++row)
      for (int col = 0; col < img.cols; ++col) {
        const int v = img.at<uint8_t>(row, col);
        if (v == 0 || !inside(col, row)) continue;
        xx += v * (col - mx) * (col - mx);
        yy += v * (row - my) * (row - my);
        xy += v * (col - mx) * (row - my);
      }
    xx /= sum;
    yy /= sum;
    xy /= sum;
    const double mean = (xx + yy) / 2, half_gap = std::sqrt((xx - yy) * (xx - yy) / 4 + xy * xy);
    const PointSampled next{mx, my, 4 * std::sqrt(mean + half_gap), 4 * std::sqrt(mean - half_gap),
                            0.5 * std::atan2(2 * xy, xx - yy)};
    const bool same = !whole && count == previous_count;
    ref = next;
    previous_count = count;
    whole = false;
    if (same) break;
  }
  return ref;
}

struct WindowCase {
  std::string name;
  GaussianBeam beam;
  double smoothing_sigma = 0.5;
};

std::vector<WindowCase> WindowCases() {
  std::vector<WindowCase> c;
  for (double minor : {6.0, 3.0})
    for (double deg : {17.0, 30.0, 45.0, -60.0}) {
      const std::string name = "ratio10_minor" + std::to_string(static_cast<int>(minor)) + "_" +
                               (deg < 0 ? "m" : "") + std::to_string(static_cast<int>(std::fabs(deg)));
      c.push_back({name, Beam(640, 480, 320.37, 240.21, 10 * minor, minor, deg)});
    }
  // Cut by the bottom edge: the frame holds only part of the beam.
  c.push_back({"edge_cut_10x5_17deg", Beam(200, 160, 100.3, 156.4, 10, 5, 17)});
  c.push_back({"edge_cut_10x5_m35deg", Beam(200, 160, 3.6, 80.2, 10, 5, -35)});
  c.push_back({"round_sigma3_unsmoothed", Beam(200, 160, 100.25, 80.5, 3, 3, 0), 0});
  c.push_back({"round_sigma3_unsmoothed_b", Beam(200, 160, 57.7, 101.1, 3, 3, 0), 0});
  return c;
}

void PrintTo(const WindowCase &c, std::ostream *os) { *os << c.name; }

class WindowMoments : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowMoments, MatchThePointSampledReference) {
  const WindowCase &tc = GetParam();
  MetaImage result;
  result.image = beam_test::Render(tc.beam);
  ProfilingSettings s;
  s.noise.thresholdGaussianSigma = tc.smoothing_sigma;
  BeamFrameProcessor processor;
  ASSERT_TRUE(processor.Process(result, s)) << tc.name;
  const PointSampled ref = PointSampledWindowReference(result.image);  // the filtered frame
  const auto &d = result.data;
  const double cx = ref.cx - result.image.cols / 2.0;
  const double cy = result.image.rows / 2.0 - ref.cy;
  // The calculator's angle is that of its dx axis, the major or the minor
  // one: compare modulo 90°, counter-clockwise in the y-up frame.
  const double angle_diff = std::remainder(d[INDEX_ELLIPSE] + ref.angle, kPi / 2);
  std::printf("%-28s D4s %9.4f/%8.4f ref %9.4f/%8.4f (%+.4f%% %+.4f%%) c %+.5f %+.5f angle %+.5f deg\n",
              tc.name.c_str(), d[INDEX_D4SIG_MAJOR], d[INDEX_D4SIG_MINOR], ref.major, ref.minor,
              100 * (d[INDEX_D4SIG_MAJOR] / ref.major - 1), 100 * (d[INDEX_D4SIG_MINOR] / ref.minor - 1),
              d[INDEX_CENTROID_X] - cx, d[INDEX_CENTROID_Y] - cy, angle_diff * 180 / kPi);
  EXPECT_NEAR(d[INDEX_D4SIG_MAJOR] / ref.major, 1.0, 0.001) << tc.name;
  EXPECT_NEAR(d[INDEX_D4SIG_MINOR] / ref.minor, 1.0, 0.001) << tc.name;
  EXPECT_NEAR(d[INDEX_CENTROID_X], cx, 0.02) << tc.name;
  EXPECT_NEAR(d[INDEX_CENTROID_Y], cy, 0.02) << tc.name;
  if (tc.beam.sigma_minor / tc.beam.sigma_major < 0.87) {
    EXPECT_NEAR(angle_diff, 0.0, Deg(0.01)) << tc.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, WindowMoments, ::testing::ValuesIn(WindowCases()),
                         [](const ::testing::TestParamInfo<WindowCase> &i) { return i.param.name; });

}  // namespace
