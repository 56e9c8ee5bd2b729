#pragma once
// The pure arithmetic of the plot viewers: times to columns, values to rows,
// the visible index range of a viewport, the hover search by boundaries, the
// centroid plot's square and the nearest-dot search. Plain values; any thread.
#include <cstdint>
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
