/*
 * Keeps, for each integration window, a pair of mutually inverse affine maps between frame and
 * window coordinates, and reads the frame through them. A chain starts at WholeFrame with identity
 * maps, and each Next composes one more turn and whole-pixel shift onto both maps without touching
 * pixel data. FrameSpans goes from frame to window to pick the frame pixels to sum, while Resample
 * and the row and column samplers go from window to frame to fill cells. Integer x and y are pixel
 * or cell centres in both systems, hence the half-cell margins in the bounds.
 */
#include "rotated_window.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace zandel_sdk {
namespace {
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// Adds the row (0, 0, 1), so that affine maps can be chained by matrix product and inverted;
// Affine drops it again.
cv::Matx33d Square(const cv::Matx23d &m) {
  return cv::Matx33d(m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), 0, 0, 1);
}

cv::Matx23d Affine(const cv::Matx33d &m) {
  return cv::Matx23d(m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2));
}

// OpenCV's getRotationMatrix2D, in double precision throughout.
cv::Matx23d Rotation(const cv::Point2d &c, double angle_rad) {
  const double a = std::cos(angle_rad), b = std::sin(angle_rad);
  // The last column makes c map to itself. With y pointing down, 90 degrees about (0, 0) gives a =
  // 0, b = 1 and takes (1, 0) to (0, -1), which is upwards on the screen.
  return cv::Matx23d(a, b, (1 - a) * c.x - b * c.y, -b, a, b * c.x + (1 - a) * c.y);
}

cv::Point2d Apply(const cv::Matx23d &m, const cv::Point2d &p) {
  return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2)};
}

// Narrows [lo, hi] to the c with a c + b in [from, to).
void Narrow(double a, double b, double from, double to, double &lo, double &hi) {
  // Below this slope c has no real influence and the division would blow up, so the last branch
  // tests b alone. The bounds only tighten an interval; the end at `to` stays included here, so
  // callers must still test the pixels there.
  if (a > 1e-12) {
    lo = std::max(lo, (from - b) / a);
    hi = std::min(hi, (to - b) / a);
  } else if (a < -1e-12) {
    // Dividing by a negative slope swaps which limit bounds which side.
    lo = std::max(lo, (to - b) / a);
    hi = std::min(hi, (from - b) / a);
  } else if (!(b >= from && b < to)) {
    // An empty interval, which a further Narrow call cannot reopen.
    lo = 1;
    hi = 0;
  }
}
}  // namespace

IntegrationWindow IntegrationWindow::WholeFrame(int cols, int rows) {
  IntegrationWindow w;
  w.cols_ = cols;
  w.rows_ = rows;
  return w;
}

IntegrationWindow IntegrationWindow::Next(const cv::Point2d &center, double angle_rad, bool rotate, int cols,
                                          int rows) const {
  IntegrationWindow w;
  w.cols_ = cols;
  w.rows_ = rows;
  // For cols = 101 and center.x = 30.2 the shift is lround(20.3) = 20, so the centre lands at
  // 50.2. A whole shift lets unrotated windows copy pixels without interpolation.
  w.ox_ = static_cast<int>(std::lround(cols / 2.0 - center.x));
  w.oy_ = static_cast<int>(std::lround(rows / 2.0 - center.y));
  // Once a cut has rotated, every later window in the chain stays unaligned, even if it only
  // shifts.
  w.axis_aligned_ = axis_aligned_ && !rotate;
  // Next-window point q' = R q + o for a point q of this window.
  cv::Matx23d forward = rotate ? Rotation(center, angle_rad) : cv::Matx23d(1, 0, 0, 0, 1, 0);
  forward(0, 2) += w.ox_;
  forward(1, 2) += w.oy_;
  const cv::Matx33d f = Square(forward);
  // The new step is applied after the earlier cuts, so it multiplies on the left here, and its
  // inverse on the right below.
  w.frame_to_window_ = Affine(f * Square(frame_to_window_));
  w.window_to_frame_ = Affine(Square(window_to_frame_) * f.inv());
  if (w.axis_aligned_) {
    // Only whole shifts: keep the maps exact.
    w.window_to_frame_ =
        cv::Matx23d(1, 0, window_to_frame_(0, 2) - w.ox_, 0, 1, window_to_frame_(1, 2) - w.oy_);
    // Resample and __Sample cast these offsets to int, where 19.999... would become 19; hence no
    // product or inverse is used for them.
    w.frame_to_window_ = cv::Matx23d(1, 0, -w.window_to_frame_(0, 2), 0, 1, -w.window_to_frame_(1, 2));
  }
  return w;
}

cv::Matx22d IntegrationWindow::FrameToWindowLinear() const {
  return cv::Matx22d(frame_to_window_(0, 0), frame_to_window_(0, 1), frame_to_window_(1, 0),
                     frame_to_window_(1, 1));
}

cv::Point2d IntegrationWindow::WindowToFrame(const cv::Point2d &p) const {
  return Apply(window_to_frame_, p);
}

cv::Point2d IntegrationWindow::FrameToWindow(const cv::Point2d &p) const {
  return Apply(frame_to_window_, p);
}

bool IntegrationWindow::__Inside(double x, double y) const {
  const cv::Matx23d &m = frame_to_window_;
  const double qx = m(0, 0) * x + m(0, 1) * y + m(0, 2);
  const double qy = m(1, 0) * x + m(1, 1) * y + m(1, 2);
  return qx >= -0.5 && qx < cols_ - 0.5 && qy >= -0.5 && qy < rows_ - 0.5;
}

std::vector<RowSpan> IntegrationWindow::FrameSpans(int frame_cols, int frame_rows, int *first_row) const {
  // The frame rows the window's corners reach.
  double y_lo = 1e300, y_hi = -1e300;
  // The corners are the outer cell edges; an affine map takes its extreme y at one of them.
  for (const cv::Point2d q : {cv::Point2d(-0.5, -0.5), cv::Point2d(cols_ - 0.5, -0.5),
                              cv::Point2d(-0.5, rows_ - 0.5), cv::Point2d(cols_ - 0.5, rows_ - 0.5)}) {
    const double y = WindowToFrame(q).y;
    y_lo = std::min(y_lo, y);
    y_hi = std::max(y_hi, y);
  }
  const int r0 = std::max(0, static_cast<int>(std::floor(y_lo)));
  const int r1 = std::min(frame_rows, static_cast<int>(std::ceil(y_hi)) + 1);
  *first_row = r0;
  // A window wholly above or below the frame gives no spans. Rows skipped below keep the default
  // {0, 0}, which is an empty span.
  std::vector<RowSpan> spans(static_cast<size_t>(std::max(0, r1 - r0)));
  const cv::Matx23d &m = frame_to_window_;
  for (int r = r0; r < r1; ++r) {
    double lo = 0, hi = frame_cols - 1;
    // Along one frame row each window coordinate is linear in the column, so both conditions
    // reduce to bounds on the column.
    Narrow(m(0, 0), m(0, 1) * r + m(0, 2), -0.5, cols_ - 0.5, lo, hi);
    Narrow(m(1, 0), m(1, 1) * r + m(1, 2), -0.5, rows_ - 0.5, lo, hi);
    if (lo > hi + 1e-6) continue;
    // A slightly generous range from the bounds, then the pixel test itself
    // decides each end (the cells' union is convex: one span per row).
    int begin = std::max(0, static_cast<int>(std::ceil(lo - 1e-6)));
    int end = std::min(frame_cols, static_cast<int>(std::floor(hi + 1e-6)) + 1);
    while (begin < end && !__Inside(begin, r)) ++begin;
    while (end > begin && !__Inside(end - 1, r)) --end;
    spans[static_cast<size_t>(r - r0)] = {begin, end};
  }
  return spans;
}

cv::Mat IntegrationWindow::Resample(const cv::Mat &frame) const {
  cv::Mat out = cv::Mat::zeros(rows_, cols_, frame.type());
  if (axis_aligned_) {
    const int dx = static_cast<int>(window_to_frame_(0, 2));
    const int dy = static_cast<int>(window_to_frame_(1, 2));
    // The frame's rectangle in window cells, clipped to the window. With dx = 50, a frame 100 wide
    // and 60 cells, cells 0 to 49 take frame columns 50 to 99 and the rest stay 0.
    const cv::Rect covered = cv::Rect(-dx, -dy, frame.cols, frame.rows) & cv::Rect(0, 0, cols_, rows_);
    if (!covered.empty())
      frame(cv::Rect(covered.x + dx, covered.y + dy, covered.width, covered.height)).copyTo(out(covered));
    return out;
  }
  // The matrix already leads from output cell to source pixel; without WARP_INVERSE_MAP OpenCV
  // would invert it first.
  cv::warpAffine(frame, out, cv::Mat(window_to_frame_), out.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                 cv::BORDER_CONSTANT, cv::Scalar(0));
  return out;
}

uint8_t IntegrationWindow::__Sample(const cv::Mat &frame, int col, int row) const {
  auto at = [&frame](int x, int y) -> double {
    return x >= 0 && y >= 0 && x < frame.cols && y < frame.rows ? frame.at<uint8_t>(y, x) : 0.0;
  };
  const cv::Point2d p = WindowToFrame({static_cast<double>(col), static_cast<double>(row)});
  if (axis_aligned_) return static_cast<uint8_t>(at(static_cast<int>(p.x), static_cast<int>(p.y)));
  // floor, not a cast, keeps the weights in [0, 1) left of the frame: p.x = -0.3 gives x0 = -1 and
  // fx = 0.7, so column 0 counts 0.7 and the outside 0.3 of zero.
  const double fx0 = std::floor(p.x), fy0 = std::floor(p.y);
  const int x0 = static_cast<int>(fx0), y0 = static_cast<int>(fy0);
  const double fx = p.x - fx0, fy = p.y - fy0;
  const double v = (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
                   fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
  return cv::saturate_cast<uint8_t>(v);
}

std::vector<uint8_t> IntegrationWindow::ResampleRow(const cv::Mat &frame, int row) const {
  std::vector<uint8_t> out(static_cast<size_t>(cols_));
  for (int k = 0; k < cols_; ++k) out[static_cast<size_t>(k)] = __Sample(frame, k, row);
  return out;
}

std::vector<uint8_t> IntegrationWindow::ResampleColumn(const cv::Mat &frame, int col) const {
  std::vector<uint8_t> out(static_cast<size_t>(rows_));
  for (int k = 0; k < rows_; ++k) out[static_cast<size_t>(k)] = __Sample(frame, col, k);
  return out;
}

cv::Point2d Transform(const cv::Mat &m, const cv::Point2d &p) {
  const double *a = m.ptr<double>(0);
  const double *b = m.ptr<double>(1);
  return {a[0] * p.x + a[1] * p.y + a[2], b[0] * p.x + b[1] * p.y + b[2]};
}

cv::Point2d RotatePoint(const cv::Point2d &p, const cv::Point2d &center, double angle_deg) {
  return Apply(Rotation(center, angle_deg * kDegToRad), p);
}

Window CutWindow(const cv::Mat &frame, const cv::Point2d &center, double angle_deg, bool rotate, int cols,
                 int rows) {
  const IntegrationWindow w = IntegrationWindow::WholeFrame(frame.cols, frame.rows)
                                  .Next(center, angle_deg * kDegToRad, rotate, cols, rows);
  // With `rotate` set, the offsets hold only the shift that follows the turn, so they apply to
  // points already rotated about `center`.
  return {w.Resample(frame), w.OffsetX(), w.OffsetY()};
}

}  // namespace zandel_sdk
