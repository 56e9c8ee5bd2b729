/*
 * Builds the rotated box by picking a diameter pair, matching it to the drawn axis nearer the
 * ellipse angle, and scaling it to the picture.
 */
#include "diameter_box.h"

#include <cmath>

#include "data_index.h"

namespace zandel_sdk {

namespace {

// |atan(|dy| / |dx|)| of the axis end point with the larger y, from the centroid.
double __AxisAngle(const cv::Point2f &centroid, const std::vector<cv::Point2d> &axis) {
  if (axis.empty()) return 0;
  cv::Point2d end = axis[0];
  for (const cv::Point2d &p : axis) {
    if (p.y > end.y) end = p;
  }
  return std::fabs(std::atan(std::fabs(end.y - centroid.y) / std::fabs(end.x - centroid.x)));
}

}  // namespace

cv::RotatedRect DiameterBox(const cv::Point2f &centroid, const std::vector<cv::Point2d> &major_axis,
                            const std::vector<cv::Point2d> &minor_axis, const std::vector<double> &data,
                            int diameter_type, double scale_x, double scale_y) {
  // Too few profile values give an empty box at the centroid, which also keeps the indexing below
  // in bounds.
  if (data.size() < static_cast<size_t>(kDataCount)) return cv::RotatedRect(centroid, cv::Size2f(0, 0), 0);
  int major_index = INDEX_D4SIG_MAJOR;
  int minor_index = INDEX_D4SIG_MINOR;
  if (diameter_type == DIAMETER_FWHM) {
    major_index = INDEX_FWHM_MAJOR;
    minor_index = INDEX_FWHM_MINOR;
  } else if (diameter_type == DIAMETER_1E2) {
    major_index = INDEX_1E2_MAJOR;
    minor_index = INDEX_1E2_MINOR;
  }
  const double e = data[INDEX_ELLIPSE];
  const double a_major = __AxisAngle(centroid, major_axis);
  const double a_minor = __AxisAngle(centroid, minor_axis);
  double width = data[major_index];
  double height = data[minor_index];
  // With e = 0.3 and axis angles 0.2 (major) and 1.4 (minor), 0.1 <= 1.1 keeps the order. A tie
  // keeps it too; a NaN angle fails the comparison and swaps.
  if (!(std::fabs(a_major - e) <= std::fabs(a_minor - e))) std::swap(width, height);
  // The angle is converted from radians: pi / 6 becomes -30 degrees.
  return cv::RotatedRect(
      centroid, cv::Size2f(static_cast<float>(width * scale_x), static_cast<float>(height * scale_y)),
      static_cast<float>(-e * 180.0 / M_PI));
}

}  // namespace zandel_sdk
