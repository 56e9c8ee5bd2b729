#pragma once
// The integration window of the iterative width measurement: the frame turned
// about the centroid onto the beam's axes and cut to a window centred on it.
#include <opencv2/core.hpp>

namespace zandel_sdk {

struct Window {
  cv::Mat image;  // 8-bit, zero where no frame pixel lands
  int ox = 0;     // frame pixel (r, c) lands at window pixel (r + oy, c + ox)
  int oy = 0;
};

// OpenCV's rotation about `center` by `angle_deg` (counter-clockwise on the
// screen), scale 1, applied to a point.
cv::Point2d RotatePoint(const cv::Point2d &p, const cv::Point2d &center, double angle_deg);

// The product of a 2 x 3 affine matrix (CV_64F) and (x, y, 1).
cv::Point2d Transform(const cv::Mat &m, const cv::Point2d &p);

// Cuts a window of `cols` x `rows` pixels around `center`: the frame is first
// rotated about `center` by `angle_deg` (bilinear, constant border 0, same
// size as the frame) when `rotate` is set. Only the window's pixels are
// computed: each takes the rotated frame's pixel it covers, and stays 0 where
// that pixel lies outside the rotated frame's own bounds, so the window equals
// cutting it from a whole rotated frame.
Window CutWindow(const cv::Mat &frame, const cv::Point2d &center, double angle_deg, bool rotate, int cols,
                 int rows);

}  // namespace zandel_sdk
