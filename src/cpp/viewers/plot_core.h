#pragma once
// The pure arithmetic of the plot viewers: times to columns, values to rows,
// the visible index range of a viewport, the hover search by boundaries, the
// centroid plot's square and the nearest-dot search. Plain values; any thread.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace zandel_sdk {

// Linear map of `value` with value_a -> row_a and value_b -> row_b; when the
// two values are equal every value goes to (row_a + row_b) / 2.
double MapLinear(double value, double value_a, double row_a, double value_b, double row_b);

// The times mapped linearly onto [1, width - 1] (min-max; all on 1 when they
// are equal, as a min-max normalisation does).
std::vector<double> TimePositions(const std::vector<int64_t> &times, int width);

// Hover boundaries: half-way between neighbouring positions, the last at width - 1.
std::vector<double> Boundaries(const std::vector<double> &positions, int width);

// Visible range [first, last) of ascending positions in [left, left + span],
// widened by one point at each side.
struct IndexRange {
  int first = 0;
  int last = 0;
};
IndexRange VisibleRange(const std::vector<double> &positions, double left, double span);

// The index of the first boundary not less than x (boundaries.size() when none).
int BoundaryIndex(const std::vector<double> &boundaries, double x);

// The time axis of a graph `width` columns wide over ascending `times`, as
// its preparation and hover search use it: each point's column drawn
// through the viewport ((column - origin_x) * scale_x), the hover
// boundaries, and the points visible in the viewport [left, left + span]
// (one more at each side).
struct TimeAxis {
  std::vector<double> boundaries;
  std::vector<double> drawn_x;
  IndexRange range;
};
TimeAxis MakeTimeAxis(const std::vector<int64_t> &times, int width, double left, double span, double origin_x,
                      double scale_x);

// The drawn column of point `index` while it is visible, else -1.
int AxisColumn(const TimeAxis &axis, int index);

// The index of the entry nearest in time to t among n ascending times read
// by time_at(i), a tie giving the earlier entry; -1 when there is none.
template <typename TimeAt>
int NearestTimeAt(size_t n, TimeAt time_at, int64_t t) {
  if (n == 0) return -1;
  size_t lo = 0;
  size_t hi = n - 1;
  // The first entry not earlier than t, the last one when all are earlier.
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (time_at(mid) < t)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == 0) return 0;
  const int64_t after = std::llabs(time_at(lo) - t);
  const int64_t before = std::llabs(time_at(lo - 1) - t);
  return static_cast<int>(before <= after ? lo - 1 : lo);
}

// The centroid plot's square: centre (cx, cy) and half-range R containing
// every point and the target with at least 10 pixels to spare.
struct PlotSquare {
  double cx = 0;
  double cy = 0;
  double r = 0;
};
PlotSquare CentroidSquare(const std::vector<double> &xs, const std::vector<double> &ys, double target_x,
                          double target_y);

// The nearest dot to (mx, my) in canvas pixels (integer distances), a later
// dot winning a tie; -1 when any dot lies `limit` or more pixels away on
// either axis, or there are none.
int NearestDot(const std::vector<double> &xs, const std::vector<double> &ys, int mx, int my, int limit = 600);

// The age ramp of n dots: value k * 255 / n rounded (k = 1..n), newest 255.
std::vector<unsigned char> AgeRamp(int n);

// Error graph layouts.
enum ErrorGraphType : int {
  ERRORGRAPH_ABSOLUTE = 0,
  ERRORGRAPH_SIGNED_ONE_AXIS = 1,
  ERRORGRAPH_SIGNED_TWO_AXES = 2,
};

// The rows of a picture of `height` rows: row 1 at the top, the bottom row
// height - 1 and the middle row (bottom - 1) / 2 + 1.
struct PlotRows {
  int top = 1;
  int middle = 0;
  int bottom = 0;
};
PlotRows ErrorRows(int height);

// Rows of an x and a y error on scale m in one of the layouts.
void ErrorToRows(int type, double m, const PlotRows &rows, double x, double y, double *x_row, double *y_row);

}  // namespace zandel_sdk
