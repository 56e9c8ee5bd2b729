#pragma once
// OpenCV drawing shared by the plot viewers: a series as anti-aliased
// segments (or one dot when a single point is visible) and a QColor-free
// colour conversion. Pure; the caller's thread.
#include <opencv2/core.hpp>
#include <vector>

#include "plot_core.h"

namespace zandel_sdk {

// Points i in [first, last) at (xs[i], rows[i]) in drawn pixels: one visible
// point is a filled dot of radius 1, more are joined by anti-aliased lines
// of thickness 1.
void DrawSeries(cv::Mat &picture, const std::vector<double> &xs, const std::vector<double> &rows, int first,
                int last, const cv::Scalar &colour);

// A line across the picture at row `y` from x0 to x1, solid or dashed (dash 4),
// 8-connected, thickness 1.
void DrawAcross(cv::Mat &picture, int x0, int x1, int y, const cv::Scalar &colour, bool dashed);

// The error graph's frame of one layout in drawn pixels (`rows` are the
// picture rows, for the two-axes layout's panel zero lines); primary colour,
// thickness 1, 8-connected, dashes of 4.
void DrawErrorFrame(cv::Mat &picture, int type, const cv::Scalar &primary, int left, int right, int top,
                    int middle, int bottom, const PlotRows &rows);

// The data graph's frame: the left side and the bottom solid, dashed lines
// half-way to the middle, at the middle and half-way below it.
void DrawDataFrame(cv::Mat &picture, const cv::Scalar &primary, int left, int right, int top, int middle,
                   int bottom);

}  // namespace zandel_sdk
