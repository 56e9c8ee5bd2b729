#pragma once
// Profile coordinates (pixels from the picture's centre, y up) back to
// picture pixels (x right, y down): the inverse of the profiler's centred
// frame, in double, so a mark sits on the beam for odd picture sizes too.
// Pure; any thread.
#include <opencv2/core.hpp>

namespace zandel_sdk {

inline cv::Point2d FromCentredFrame(double x, double y, int width, int height) {
  return cv::Point2d(x + width * 0.5, height * 0.5 - y);
}

}  // namespace zandel_sdk
