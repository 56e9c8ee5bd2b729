/*
 * Converts times and values to picture columns and rows, and finds the point under the mouse.
 * MakeTimeAxis runs the time side: TimePositions makes the columns, Boundaries and VisibleRange
 * both work on them unscaled, and the viewport's shift and scale go into drawn_x alone. The
 * functions keep no state, and the binary searches rely on ascending input without checking it.
 */
#include "plot_core.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zandel_sdk {

double MapLinear(double value, double value_a, double row_a, double value_b, double row_b) {
  // Avoids a division by zero. Otherwise value_a may be the larger end, as in ErrorToRows, which
  // puts m above -m.
  if (value_a == value_b) return (row_a + row_b) / 2.0;
  return row_a + (value - value_a) * (row_b - row_a) / (value_b - value_a);
}

std::vector<double> TimePositions(const std::vector<int64_t> &times, int width) {
  std::vector<double> positions(times.size(), 1.0);
  if (times.empty()) return positions;
  const auto [lo, hi] = std::minmax_element(times.begin(), times.end());
  const double t0 = static_cast<double>(*lo);
  const double span = static_cast<double>(*hi - *lo);
  if (span <= 0) return positions;
  // With width - 2 the earliest time lands on 1 and the latest on width - 1: times 0, 50, 100 at
  // width 102 give 1, 51, 101.
  const double scale = (width - 2) / span;
  for (size_t i = 0; i < times.size(); ++i) positions[i] = 1.0 + (static_cast<double>(times[i]) - t0) * scale;
  return positions;
}

std::vector<double> Boundaries(const std::vector<double> &t, int width) {
  std::vector<double> b(t.size());
  if (t.empty()) return b;
  for (size_t i = 0; i + 1 < t.size(); ++i) b[i] = t[i] + (t[i + 1] - t[i]) / 2;
  // Gives the last point everything up to the right edge. Columns 1, 51, 101 at width 102 give 26,
  // 76, 101, so BoundaryIndex answers 1 for x = 30.
  b.back() = width - 1;
  return b;
}

IndexRange VisibleRange(const std::vector<double> &t, double left, double span) {
  const int n = static_cast<int>(t.size());
  IndexRange r;
  // Ascending positions: the first at or right of the left edge, and one past
  // the last at or left of the right edge.
  const auto first = std::lower_bound(t.begin(), t.end(), left);
  r.first = first == t.end() ? 0 : static_cast<int>(first - t.begin());
  const auto last = std::upper_bound(t.begin(), t.end(), left + span);
  r.last = last == t.begin() ? n : static_cast<int>(last - t.begin());
  // The neighbours outside keep the segments that cross the viewport's edges: columns 1, 51, 101
  // seen through [40, 60] give [1, 2), widened to [0, 3).
  if (r.first >= 1) --r.first;
  if (r.last < n) ++r.last;
  return r;
}

int BoundaryIndex(const std::vector<double> &boundaries, double x) {
  return static_cast<int>(std::lower_bound(boundaries.begin(), boundaries.end(), x) - boundaries.begin());
}

TimeAxis MakeTimeAxis(const std::vector<int64_t> &times, int width, double left, double span, double origin_x,
                      double scale_x) {
  TimeAxis axis;
  const std::vector<double> columns = TimePositions(times, width);
  axis.boundaries = Boundaries(columns, width);
  axis.range = VisibleRange(columns, left, span);
  axis.drawn_x.resize(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) axis.drawn_x[i] = (columns[i] - origin_x) * scale_x;
  return axis;
}

int AxisColumn(const TimeAxis &axis, int index) {
  if (index < axis.range.first || index >= axis.range.last) return -1;
  if (index < 0 || index >= static_cast<int>(axis.drawn_x.size())) return -1;
  return static_cast<int>(axis.drawn_x[index]);
}

PlotSquare CentroidSquare(const std::vector<double> &xs, const std::vector<double> &ys, double target_x,
                          double target_y) {
  PlotSquare sq;
  if (xs.empty() || ys.empty()) return sq;
  const auto [xlo, xhi] = std::minmax_element(xs.begin(), xs.end());
  const auto [ylo, yhi] = std::minmax_element(ys.begin(), ys.end());
  const double sx = *xhi - *xlo;
  const double sy = *yhi - *ylo;
  sq.cx = *xlo + sx / 2;
  sq.cy = *ylo + sy / 2;
  const double dx = target_x - sq.cx;
  const double dy = target_y - sq.cy;
  sq.r = 5 * std::max(sx, sy);
  const double d = std::fabs(dy) > std::fabs(dx) ? dy : dx;
  // Keeps the target inside. With x from 100 to 104, y from 50 to 52 and the target at (150, 51),
  // r is first 20, then 48 + 10 = 58.
  if (std::fabs(d) + 10 > sq.r) sq.r = std::fabs(d) + 10;
  return sq;
}

int NearestDot(const std::vector<double> &xs, const std::vector<double> &ys, int mx, int my, int limit) {
  int best = -1;
  int64_t best_distance = 0;
  const size_t n = std::min(xs.size(), ys.size());
  for (size_t i = 0; i < n; ++i) {
    // The fraction is dropped before comparing, so dots 3.1 and 3.9 pixels away tie and the later
    // one wins.
    const int ex = static_cast<int>(std::fabs(mx - xs[i]));
    const int ey = static_cast<int>(std::fabs(my - ys[i]));
    if (ex >= limit || ey >= limit) return -1;
    const int64_t distance = static_cast<int64_t>(ex) * ex + static_cast<int64_t>(ey) * ey;
    if (best < 0 || distance <= best_distance) {
      best = static_cast<int>(i);
      best_distance = distance;
    }
  }
  return best;
}

std::vector<unsigned char> AgeRamp(int n) {
  std::vector<unsigned char> ramp(n > 0 ? n : 0);
  for (int k = 1; k <= n; ++k) {
    ramp[k - 1] = static_cast<unsigned char>(std::lround(static_cast<double>(k) * 255.0 / n));
  }
  return ramp;
}

PlotRows ErrorRows(int height) {
  PlotRows rows;
  rows.bottom = height - 1;
  rows.middle = (rows.bottom - 1) / 2 + 1;
  return rows;
}

void ErrorToRows(int type, double m, const PlotRows &rows, double x, double y, double *x_row, double *y_row) {
  switch (type) {
    case ERRORGRAPH_SIGNED_ONE_AXIS:
      *x_row = MapLinear(x, m, rows.top, -m, rows.bottom);
      *y_row = MapLinear(y, m, rows.top, -m, rows.bottom);
      break;
    // x takes the upper panel and y the lower: with rows 1, 50, 99 and m = 10, an error of 5 lands
    // on 13.25 for x and 62.25 for y.
    case ERRORGRAPH_SIGNED_TWO_AXES:
      *x_row = MapLinear(x, m, rows.top, -m, rows.middle);
      *y_row = MapLinear(y, m, rows.middle, -m, rows.bottom);
      break;
    // Zero error lies on the middle row, x growing upwards and y downwards. m == 0 is caught here
    // because MapLinear would answer half-way between the middle and the outer row.
    default:  // ERRORGRAPH_ABSOLUTE
      *x_row = m == 0 ? rows.middle : MapLinear(std::fabs(x), 0, rows.middle, m, rows.top);
      *y_row = m == 0 ? rows.middle : MapLinear(std::fabs(y), 0, rows.middle, m, rows.bottom);
      break;
  }
}

}  // namespace zandel_sdk
