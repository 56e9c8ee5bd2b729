#include "beam_profile_calculator.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "impl/rotated_window.h"

namespace zandel_sdk {
namespace {
__extension__ typedef __int128 Int128;

// The method's reference values, with exactly these digits: the degrees per
// radian and the ellipse-area factor are 180/pi and pi/4 cut short, and the
// results equal the reference results only with the same digits.
// kQuarterPi, the orientation when the x and y variances are equal, is
// pi/4 to double precision.
constexpr double kRadToDeg = 57.295779513;
constexpr double kQuarterPi = 0.78539816339744830962;
constexpr double kEllipseAreaFactor = 0.78539816339;
// Pixels above this 8-bit value enter the histogram whose mode is the
// maximum power density (0.135 of full scale, rounded).
constexpr int kModeCut = 34;

double Sign(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }

double SqrtOrZero(double v) { return v > 0 ? std::sqrt(v) : 0.0; }

// Whether p rounded to the nearest cell (ties to even) lies in a grid of
// cols x rows cells.
bool RoundedInside(const cv::Point2d &p, int cols, int rows) {
  const double xr = std::nearbyint(p.x);
  const double yr = std::nearbyint(p.y);
  return xr >= 0 && yr >= 0 && xr < cols && yr < rows;
}

void Normalise(std::vector<double> &p) {
  if (p.empty()) return;
  const auto mm = std::minmax_element(p.begin(), p.end());
  const double lo = *mm.first;
  const double span = *mm.second - lo;
  for (double &v : p) v = span > 0 ? (v - lo) / span : 0.0;
}

// Places `profile` into an array of `size` zeros, starting at `start`;
// values outside the array are dropped.
std::vector<double> Place(const std::vector<double> &profile, int size, int start) {
  std::vector<double> out(static_cast<size_t>(std::max(size, 0)), 0.0);
  for (size_t k = 0; k < profile.size(); ++k) {
    const long idx = static_cast<long>(start) + static_cast<long>(k);
    if (idx >= 0 && idx < size) out[static_cast<size_t>(idx)] = profile[k];
  }
  return out;
}

}  // namespace

// What the window loop measured: every iteration with its window, the
// widths of the last, and the orientation.
struct BeamProfileCalculator::WindowLoop {
  // One measured iteration.
  struct Iteration {
    IntegrationWindow window;  // where its moments were taken
    cv::Point2d centroid;      // in the window's coordinates
    double phi = 0;            // angle measured (or kept) in this iteration
    bool profiled = false;     // took the axis profiles (its rounded centroid lies in the window)
  };
  std::vector<Iteration> iterations;
  BeamWidths widths;
  bool circular = false;
  double phi0 = 0;       // angle of iteration 0
  double theta_sum = 0;  // sum of the measured angles (not circular)
  double Orientation() const { return circular ? phi0 : theta_sum; }
};

cv::Point2d BeamProfileCalculator::Centroid(const cv::Mat &img8) {
  const MomentSums s = ComputeMomentSums(img8);
  if (s.s == 0) return {-1, -1};
  return {static_cast<double>(s.sx) / static_cast<double>(s.s),
          static_cast<double>(s.sy) / static_cast<double>(s.s)};
}

CentralMoments BeamProfileCalculator::Moments(const MomentSums &s) {
  CentralMoments m;
  if (s.s == 0) return m;
  const double S = static_cast<double>(s.s);
  m.x = static_cast<double>(s.sx) / S;
  m.y = static_cast<double>(s.sy) / S;
  // sum (x - x̄)^2 v / S = (S sxx - sx^2) / S^2, exact in 128-bit integers, so
  // the moments carry no cancellation error and equality is decided exactly.
  const Int128 nxx = Int128(s.s) * s.sxx - Int128(s.sx) * s.sx;
  const Int128 nyy = Int128(s.s) * s.syy - Int128(s.sy) * s.sy;
  const Int128 nxy = Int128(s.s) * s.sxy - Int128(s.sx) * s.sy;
  const double S2 = S * S;
  m.sx2 = static_cast<double>(nxx) / S2;
  m.sy2 = static_cast<double>(nyy) / S2;
  m.sxy = static_cast<double>(nxy) / S2;
  m.sx2_equals_sy2 = nxx == nyy;
  return m;
}

double BeamProfileCalculator::PrincipalAngle(const CentralMoments &m) {
  if (m.sx2_equals_sy2) return Sign(m.sxy) * kQuarterPi;
  return 0.5 * std::atan(2.0 * m.sxy / (m.sx2 - m.sy2));
}

BeamWidths BeamProfileCalculator::Widths(const CentralMoments &m) {
  BeamWidths w;
  const double t = 8.0 * (m.sx2 + m.sy2);
  if (m.sx2_equals_sy2) {
    w.dx = SqrtOrZero(t + 16.0 * std::fabs(m.sxy));
    w.dy = SqrtOrZero(t - 16.0 * std::fabs(m.sxy));
  } else {
    const double diff = m.sx2 - m.sy2;
    const double r = std::sqrt(diff * diff + 4.0 * m.sxy * m.sxy);
    const double g = Sign(diff);
    w.dx = SqrtOrZero(t + 8.0 * g * r);
    w.dy = SqrtOrZero(t - 8.0 * g * r);
  }
  w.diameter = 2.0 * std::sqrt(2.0) * SqrtOrZero(m.sx2 + m.sy2);
  return w;
}

bool BeamProfileCalculator::AxisProfiles(const cv::Mat &img8, const cv::Point2d &p,
                                         std::vector<double> &horizontal, std::vector<double> &vertical) {
  const double xr = std::nearbyint(p.x);
  const double yr = std::nearbyint(p.y);
  if (xr < 0 || yr < 0 || xr >= img8.cols || yr >= img8.rows) return false;
  const int c = static_cast<int>(xr);
  const int r = static_cast<int>(yr);
  horizontal.resize(static_cast<size_t>(img8.cols));
  const uint8_t *row = img8.ptr<uint8_t>(r);
  for (int k = 0; k < img8.cols; ++k) horizontal[k] = row[k] / 255.0;
  vertical.resize(static_cast<size_t>(img8.rows));
  for (int k = 0; k < img8.rows; ++k) vertical[k] = img8.ptr<uint8_t>(k)[c] / 255.0;
  Normalise(horizontal);
  Normalise(vertical);
  return true;
}

int BeamProfileCalculator::WidthAtLevel(const std::vector<double> &p, int index, double fraction) {
  const int n = static_cast<int>(p.size());
  if (index < 0 || index >= n) return 0;
  const double level = fraction * p[index];
  int left = 0;
  for (int k = index - 1; k >= 0; --k)
    if (p[k] <= level) {
      left = k;
      break;
    }
  int right = n - 1;
  for (int k = index + 1; k < n; ++k)
    if (p[k] <= level) {
      right = k;
      break;
    }
  return right - left;
}

void BeamProfileCalculator::PowerDensityFigures(const Histogram256 &hist, double c,
                                                std::vector<double> &data) {
  int64_t weighted = 0;       // sum of v
  int64_t n = 0;              // pixels with p >= c
  int64_t clip_weighted = 0;  // sum of v over those
  int64_t a = 0, b = 0;       // pixels with p >= 0.1, p >= 0.9
  int peak = 0;
  for (int v = 0; v < 256; ++v) {
    const int64_t count = hist[v];
    if (count == 0) continue;
    const double p = v / 255.0;
    weighted += count * v;
    if (p >= c) {
      n += count;
      clip_weighted += count * v;
    }
    if (p >= 0.1) a += count;
    if (p >= 0.9) b += count;
    peak = v;
  }
  const double m = n > 0 ? static_cast<double>(clip_weighted) / 255.0 / static_cast<double>(n) : 0.0;
  double spread = 0;  // sum over p > c of (p - m)^2
  for (int v = 0; v < 256; ++v) {
    const double p = v / 255.0;
    if (hist[v] > 0 && p > c) spread += static_cast<double>(hist[v]) * (p - m) * (p - m);
  }
  data[INDEX_POWER] = static_cast<double>(weighted) / 255.0;
  data[INDEX_CLIP_LEVEL_IRRADIATION_AREA] = static_cast<double>(n);
  data[INDEX_CLIP_LEVEL_AVERAGE_POWER_DENSITY] = m;
  // No pixel at the clip level: no plateau to describe, so the figures are 0.
  data[INDEX_FLATNESS] = (n > 0 && peak > 0) ? m / (peak / 255.0) : 0.0;
  data[INDEX_UNIFORMITY] = (n > 0 && m > 0) ? std::sqrt(spread / static_cast<double>(n)) / m : 0.0;

  // Histogram of the lit part: bins below the cut hold -1, the cut bin 0.
  std::array<int64_t, 256> lit{};
  for (int v = 0; v < 256; ++v) lit[v] = v < kModeCut ? -1 : (v == kModeCut ? 0 : hist[v]);
  int mode = 0;
  int64_t best = 0;
  for (int v = 0; v < 256; ++v)
    if (lit[v] > best) {
      best = lit[v];
      mode = v;
    }
  const int64_t half = static_cast<int64_t>(static_cast<double>(lit[mode]) * 0.5);
  int left = 0;
  for (int v = mode - 1; v >= 0; --v)
    if (lit[v] <= half) {
      left = v;
      break;
    }
  int right = 255;
  for (int v = mode + 1; v < 256; ++v)
    if (lit[v] <= half) {
      right = v;
      break;
    }
  data[INDEX_MAX_POWER_DENSITY] = mode / 255.0;
  data[INDEX_PLATEAU_UNIFORMITY] = (right - left) / 255.0;
  data[INDEX_EDGE_STEEPNESS] = a > 0 ? static_cast<double>(a - b) / static_cast<double>(a) : 0.0;
}

bool BeamProfileCalculator::Profile(MetaImage &result, bool position_only, int format) {
  if (format != 0 || result.image.type() != CV_8UC1 || result.image.empty()) return false;
  return Profile(result, position_only, ComputeHistogram(result.image));
}

bool BeamProfileCalculator::Profile(MetaImage &result, bool position_only, const Histogram256 &hist,
                                    const LitPixels *lit) {
  const cv::Mat &frame = result.image;
  if (frame.type() != CV_8UC1 || frame.empty()) return false;
  std::vector<double> &data = result.data;
  if (data.size() != static_cast<size_t>(kDataCount)) data.resize(kDataCount, 0.0);
  data[INDEX_PEAK] = HighestValue(hist) / 255.0;
  std::unique_ptr<LitPixels> own_lit;
  if (!lit) {
    own_lit = std::make_unique<LitPixels>(frame);
    lit = own_lit.get();
  }
  if (position_only) {
    __WritePositionOnly(frame, *lit, data);
    return true;
  }
  WindowLoop loop;
  if (!__MeasureInWindows(frame, *lit, loop)) return false;
  last_iterations_ = static_cast<int>(loop.iterations.size());
  const cv::Point2d c = __CentroidInFrame(loop);
  __WriteShape(loop, c, data);
  __WriteProfiles(loop, c, result);
  __WriteAxes(loop, c, result);
  PowerDensityFigures(hist, data[INDEX_CLIP_LEVEL], data);
  return true;
}

// Centroid of the whole frame, and the errors from it.
void BeamProfileCalculator::__WritePositionOnly(const cv::Mat &frame, const LitPixels &lit,
                                                std::vector<double> &data) {
  const MomentSums s = ComputeSpanMomentSums(
      frame, 0, std::vector<RowSpan>(static_cast<size_t>(frame.rows), {0, frame.cols}), &lit);
  // An all-dark frame gives (-1, -1); detection keeps it from coming here.
  const cv::Point2d c = s.s == 0 ? cv::Point2d(-1, -1)
                                 : cv::Point2d(static_cast<double>(s.sx) / static_cast<double>(s.s),
                                               static_cast<double>(s.sy) / static_cast<double>(s.s));
  data[INDEX_CENTROID_X] = c.x;
  data[INDEX_CENTROID_Y] = c.y;
  data[INDEX_ERROR_X] = data[INDEX_TARGET_POSITION_X] - c.x;
  data[INDEX_ERROR_Y] = data[INDEX_TARGET_POSITION_Y] - c.y;
}

// The iterative width measurement: moments, widths and angle in each window,
// the next window cut onto the beam's axes, until the widths settle, one
// collapses or the cap is reached. Every window's moments come from the
// frame's own pixels inside it, so no iteration measures a resampling.
// False when no beam can be profiled.
bool BeamProfileCalculator::__MeasureInWindows(const cv::Mat &frame, const LitPixels &lit,
                                               WindowLoop &loop) const {
  std::vector<WindowLoop::Iteration> &its = loop.iterations;
  its.reserve(static_cast<size_t>(max_iterations_));
  IntegrationWindow window = IntegrationWindow::WholeFrame(frame.cols, frame.rows);
  BeamWidths previous;
  for (int j = 0; j < max_iterations_; ++j) {
    CentralMoments m;
    if (!MomentsInWindow(frame, window, m, &lit)) return false;
    const BeamWidths widths = Widths(m);
    loop.widths = widths;
    const double largest = std::max({widths.diameter, widths.dx, widths.dy});
    if (largest > std::max(window.Rows(), window.Cols())) return false;
    its.push_back({window, {m.x, m.y}, 0.0, false});
    if (widths.dx <= 0 || widths.dy <= 0) break;

    double phi = loop.phi0;
    if (!loop.circular) phi = PrincipalAngle(m);
    if (j == 0) {
      loop.phi0 = phi;
      loop.circular = std::min(widths.dx, widths.dy) / std::max(widths.dx, widths.dy) >= kCircularRatio;
    }
    its.back().phi = phi;
    if (!loop.circular) loop.theta_sum += phi;
    its.back().profiled = RoundedInside(its.back().centroid, window.Cols(), window.Rows());

    if (j >= 1 && std::fabs(widths.dx - previous.dx) < kSettleTolerance &&
        std::fabs(widths.dy - previous.dy) < kSettleTolerance)
      break;
    previous = widths;
    if (j == max_iterations_ - 1) break;

    // A width below a third of a pixel still gets a window of one column or row.
    const int wcols = std::max(1, static_cast<int>(std::lround(3.0 * widths.dx)));
    const int wrows = std::max(1, static_cast<int>(std::lround(3.0 * widths.dy)));
    window = window.Next(its.back().centroid, phi, !loop.circular, wcols, wrows);
  }
  return true;
}

bool BeamProfileCalculator::MomentsInWindow(const cv::Mat &frame, const IntegrationWindow &window,
                                            CentralMoments &m, const LitPixels *lit) {
  int first_row = 0;
  const std::vector<RowSpan> spans = window.FrameSpans(frame.cols, frame.rows, &first_row);
  const MomentSums sums = ComputeSpanMomentSums(frame, first_row, spans, lit);
  if (sums.s == 0) return false;
  const CentralMoments f = Moments(sums);  // frame axes, exact
  m = f;
  const cv::Point2d c = window.FrameToWindow({f.x, f.y});
  m.x = c.x;
  m.y = c.y;
  if (window.AxisAligned()) return true;
  // The window's axes are turned against the frame's: turn the second
  // moments with them (m = L f L^T).
  const cv::Matx22d L = window.FrameToWindowLinear();
  m.sx2 = L(0, 0) * L(0, 0) * f.sx2 + 2 * L(0, 0) * L(0, 1) * f.sxy + L(0, 1) * L(0, 1) * f.sy2;
  m.sy2 = L(1, 0) * L(1, 0) * f.sx2 + 2 * L(1, 0) * L(1, 1) * f.sxy + L(1, 1) * L(1, 1) * f.sy2;
  m.sxy =
      L(0, 0) * L(1, 0) * f.sx2 + (L(0, 0) * L(1, 1) + L(0, 1) * L(1, 0)) * f.sxy + L(0, 1) * L(1, 1) * f.sy2;
  m.sx2_equals_sy2 = m.sx2 == m.sy2;
  return true;
}

// The last centroid carried back through every window to the frame.
cv::Point2d BeamProfileCalculator::__CentroidInFrame(const WindowLoop &loop) {
  const WindowLoop::Iteration &last = loop.iterations.back();
  return last.window.WindowToFrame(last.centroid);
}

// Centroid, errors, diameter, D4σ widths and what follows from them, and the
// orientation.
void BeamProfileCalculator::__WriteShape(const WindowLoop &loop, const cv::Point2d &c,
                                         std::vector<double> &data) {
  const BeamWidths &widths = loop.widths;
  data[INDEX_CENTROID_X] = c.x;
  data[INDEX_CENTROID_Y] = c.y;
  data[INDEX_ERROR_X] = data[INDEX_TARGET_POSITION_X] - c.x;
  data[INDEX_ERROR_Y] = data[INDEX_TARGET_POSITION_Y] - c.y;
  data[INDEX_DIAMETER] = widths.diameter;
  const double major = std::max(widths.dx, widths.dy);
  const double minor = std::min(widths.dx, widths.dy);
  data[INDEX_D4SIG_MAJOR] = major;
  data[INDEX_D4SIG_MINOR] = minor;
  // A beam of no width (one lit pixel) is taken as round: ellipticity 1.
  const double ellipticity = major > 0 ? minor / major : 1.0;
  data[INDEX_ELLIPTICITY] = ellipticity;
  data[INDEX_ECCENTRICITY] = SqrtOrZero(1.0 - ellipticity * ellipticity);
  data[INDEX_CROSS_SECTIONAL_AREA] = kEllipseAreaFactor * widths.dx * widths.dy;
  data[INDEX_ELLIPSE] = loop.Orientation();
}

// The axis profiles of the last iteration that took them, from its window
// resampled once (its row and column through the centroid), placed into
// frame-sized arrays, and the FWHM and 1/e²
// widths read from them.
void BeamProfileCalculator::__WriteProfiles(const WindowLoop &loop, const cv::Point2d &c, MetaImage &result) {
  const cv::Mat &frame = result.image;
  std::vector<double> &data = result.data;
  std::vector<double> horizontal, vertical;
  for (auto it = loop.iterations.rbegin(); it != loop.iterations.rend(); ++it) {
    if (!it->profiled) continue;
    // Only the window's row and column through the centroid are needed.
    const int xr = static_cast<int>(std::nearbyint(it->centroid.x));
    const int yr = static_cast<int>(std::nearbyint(it->centroid.y));
    for (const uint8_t v : it->window.ResampleRow(frame, yr)) horizontal.push_back(v / 255.0);
    for (const uint8_t v : it->window.ResampleColumn(frame, xr)) vertical.push_back(v / 255.0);
    Normalise(horizontal);
    Normalise(vertical);
    break;
  }
  const int h_start = static_cast<int>(c.x - std::floor(horizontal.size() / 2.0));
  const int v_start = static_cast<int>(c.y - std::floor(vertical.size() / 2.0));
  result.horizontalProfile = Place(horizontal, frame.cols, h_start);
  result.verticalProfile = Place(vertical, frame.rows, v_start);
  const int ix = static_cast<int>(c.x);
  const int iy = static_cast<int>(c.y);
  static const double kInvE2 = 1.0 / std::exp(2.0);
  const int fwhm_h = WidthAtLevel(result.horizontalProfile, ix, 0.5);
  const int fwhm_v = WidthAtLevel(result.verticalProfile, iy, 0.5);
  const int e2_h = WidthAtLevel(result.horizontalProfile, ix, kInvE2);
  const int e2_v = WidthAtLevel(result.verticalProfile, iy, kInvE2);
  data[INDEX_FWHM_MAJOR] = std::max(fwhm_h, fwhm_v);
  data[INDEX_FWHM_MINOR] = std::min(fwhm_h, fwhm_v);
  data[INDEX_1E2_MAJOR] = std::max(e2_h, e2_v);
  data[INDEX_1E2_MINOR] = std::min(e2_h, e2_v);
}

// The end points of both axes, turned back by the orientation; the longer
// pair is the major axis.
void BeamProfileCalculator::__WriteAxes(const WindowLoop &loop, const cv::Point2d &c, MetaImage &result) {
  const BeamWidths &widths = loop.widths;
  const double back_deg = -loop.Orientation() * kRadToDeg;
  std::vector<cv::Point2d> first = {RotatePoint({c.x - widths.dx / 2, c.y}, c, back_deg),
                                    RotatePoint({c.x + widths.dx / 2, c.y}, c, back_deg)};
  std::vector<cv::Point2d> second = {RotatePoint({c.x, c.y - widths.dy / 2}, c, back_deg),
                                     RotatePoint({c.x, c.y + widths.dy / 2}, c, back_deg)};
  const cv::Point2d d1 = first[1] - first[0];
  const cv::Point2d d2 = second[1] - second[0];
  if (d1.dot(d1) < d2.dot(d2)) std::swap(first, second);
  result.majorAxis = first;
  result.minorAxis = second;
}

}  // namespace zandel_sdk
