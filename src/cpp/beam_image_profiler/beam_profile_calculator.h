#pragma once
// Measures the beam in one filtered 8-bit frame: centroid, second-moment (D4σ)
// widths in an iterative integration window turned onto the beam's principal
// axes, orientation, FWHM and 1/e² widths of the axis profiles, and the
// power-density figures. Works in image pixel coordinates (x = column to the
// right, y = row down, pixel centres at integer positions). Plain values in,
// values out; used by one thread at a time (the profiler's acquisition thread).
#include <opencv2/core.hpp>
#include <vector>

#include "impl/image_sums.h"
#include "impl/rotated_window.h"
#include "meta_image.h"

namespace zandel_sdk {

// Second moments about the centroid, from exact integer sums.
struct CentralMoments {
  double x = 0, y = 0;  // centroid
  double sx2 = 0, sy2 = 0, sxy = 0;
  bool sx2_equals_sy2 = false;  // exact comparison of the integer numerators
};

// The widths of one iteration (step 4 of the width measurement).
struct BeamWidths {
  double dx = 0, dy = 0, diameter = 0;
};

class BeamProfileCalculator {
 public:
  // Iterations of the window loop at most.
  static constexpr int kMaxIterations = 30;
  // Widths that change less than this between iterations have settled.
  static constexpr double kSettleTolerance = 0.1;
  // Ratio of the widths from which a beam counts as circular (no rotation).
  static constexpr double kCircularRatio = 0.87;

  // Fills result.data (peak, centroid, errors; with position_only false also
  // widths, ellipse and power figures), the axis points and the profiles of
  // result.image. Reads data[INDEX_CLIP_LEVEL] and the target (image
  // coordinates). Returns false when no beam could be profiled; then only
  // INDEX_PEAK has been written. Format 0 (8-bit) only.
  bool Profile(MetaImage &result, bool position_only, int format = 0);
  // The same with the frame's histogram already taken, and its lit pixels
  // when listed (null: the calculator lists them itself).
  bool Profile(MetaImage &result, bool position_only, const Histogram256 &hist,
               const LitPixels *lit = nullptr);

  // `max_iterations` caps the window loop (the system uses kMaxIterations;
  // tests lower it to reach the cap with ordinary beams).
  explicit BeamProfileCalculator(int max_iterations = kMaxIterations)
      : max_iterations_(max_iterations < 1 ? 1 : max_iterations) {}

  // Iterations the last full profile measured (0 before the first).
  int LastIterationCount() const { return last_iterations_; }

  // Helpers, each usable by itself.
  // Centroid of an 8-bit image; (-1, -1) when it holds no light.
  static cv::Point2d Centroid(const cv::Mat &img8);
  static CentralMoments Moments(const MomentSums &sums);
  static BeamWidths Widths(const CentralMoments &m);
  // Centroid and second moments, in the window's own coordinates and axes,
  // of the frame pixels whose centres lie inside the window. False when
  // they hold no light. `lit`, made from img8, lets the sums pass over the
  // dark.
  static bool MomentsInWindow(const cv::Mat &img8, const IntegrationWindow &window, CentralMoments &m,
                              const LitPixels *lit = nullptr);
  // Angle of the first principal axis (|angle| <= pi/4), radians, from +x
  // toward +y (row down): pi/4 signed as sxy when sx2 equals sy2.
  static double PrincipalAngle(const CentralMoments &m);
  // Row and column of img through `p` rounded (ties to even), each normalised
  // min-max to 0..1. False (profiles untouched) when p lies outside.
  static bool AxisProfiles(const cv::Mat &img8, const cv::Point2d &p, std::vector<double> &horizontal,
                           std::vector<double> &vertical);
  // Width at `fraction` of p[index]: the nearest indices on each side whose
  // value is at or below the level (0 and the last index when none).
  static int WidthAtLevel(const std::vector<double> &p, int index, double fraction);
  // Power, clip-level area and mean, flatness, uniformity, maximum power
  // density, plateau uniformity and edge steepness from the frame's histogram;
  // writes them into data.
  static void PowerDensityFigures(const Histogram256 &hist, double clip_level, std::vector<double> &data);

 private:
  struct WindowLoop;
  static void __WritePositionOnly(const cv::Mat &frame, const LitPixels &lit, std::vector<double> &data);
  bool __MeasureInWindows(const cv::Mat &frame, const LitPixels &lit, WindowLoop &loop) const;
  static cv::Point2d __CentroidInFrame(const WindowLoop &loop);
  static void __WriteShape(const WindowLoop &loop, const cv::Point2d &c, std::vector<double> &data);
  static void __WriteProfiles(const WindowLoop &loop, const cv::Point2d &c, MetaImage &result);
  static void __WriteAxes(const WindowLoop &loop, const cv::Point2d &c, MetaImage &result);

  int max_iterations_;
  int last_iterations_ = 0;
};

}  // namespace zandel_sdk
