#pragma once
// The box of the diameter ellipse a beam view draws: centred on the drawn
// centroid, sized by the selected diameter pair, turned by the ellipse angle.
// Pure; any thread.
#include <opencv2/core.hpp>
#include <vector>

namespace zandel_sdk {

// The diameter types of the views (3 and 4 are drawn like 0).
enum DiameterType : int {
  DIAMETER_D4SIG = 0,
  DIAMETER_FWHM = 1,
  DIAMETER_1E2 = 2,
  DIAMETER_D86 = 3,
  DIAMETER_CUSTOM_PERCENTAGE = 4,
};

// `centroid` and the axis end points in picture pixels (y down), `data` the
// 27 profile values, `scale_x`/`scale_y` drawn pixels per source pixel. The
// major diameter goes along the axis whose direction is nearer the ellipse
// angle; the angle is the ellipse's in degrees, negated (y down).
cv::RotatedRect DiameterBox(const cv::Point2f &centroid, const std::vector<cv::Point2d> &major_axis,
                            const std::vector<cv::Point2d> &minor_axis, const std::vector<double> &data,
                            int diameter_type, double scale_x = 1.0, double scale_y = 1.0);

}  // namespace zandel_sdk
