#include "rotated_window.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace zandel_sdk {

cv::Point2d Transform(const cv::Mat &m, const cv::Point2d &p) {
  const double *a = m.ptr<double>(0);
  const double *b = m.ptr<double>(1);
  return {a[0] * p.x + a[1] * p.y + a[2], b[0] * p.x + b[1] * p.y + b[2]};
}

cv::Point2d RotatePoint(const cv::Point2d &p, const cv::Point2d &center, double angle_deg) {
  return Transform(cv::getRotationMatrix2D(cv::Point2f(center), angle_deg, 1.0), p);
}

Window CutWindow(const cv::Mat &frame, const cv::Point2d &center, double angle_deg, bool rotate, int cols,
                 int rows) {
  Window w;
  w.image = cv::Mat::zeros(rows, cols, CV_8UC1);
  w.ox = static_cast<int>(std::lround(cols / 2.0 - center.x));
  w.oy = static_cast<int>(std::lround(rows / 2.0 - center.y));
  // Window pixels that a frame-sized (rotated) image covers.
  const cv::Rect covered = cv::Rect(w.ox, w.oy, frame.cols, frame.rows) & cv::Rect(0, 0, cols, rows);
  if (covered.empty()) return w;
  cv::Mat dst = w.image(covered);
  if (!rotate) {
    frame(cv::Rect(covered.x - w.ox, covered.y - w.oy, covered.width, covered.height)).copyTo(dst);
    return w;
  }
  // warpAffine samples the source at the inverse of the forward matrix; this
  // is that inverse, moved so its origin is the covered part's first pixel.
  cv::Mat forward = cv::getRotationMatrix2D(cv::Point2f(center), angle_deg, 1.0);
  cv::Mat inverse;
  cv::invertAffineTransform(forward, inverse);
  double *a = inverse.ptr<double>(0);
  double *b = inverse.ptr<double>(1);
  const double dx = covered.x - w.ox;  // rotated-frame column of dst column 0
  const double dy = covered.y - w.oy;
  a[2] += a[0] * dx + a[1] * dy;
  b[2] += b[0] * dx + b[1] * dy;
  cv::warpAffine(frame, dst, inverse, dst.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                 cv::BORDER_CONSTANT, cv::Scalar(0));
  return w;
}

}  // namespace zandel_sdk
