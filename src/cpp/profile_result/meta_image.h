#pragma once
// The result of profiling one camera frame. Always handed around as
// std::shared_ptr<MetaImage>; after publication only `valid` is cleared and
// the data model orders the width pairs.
#include <atomic>
#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "data_index.h"

namespace zandel_sdk {

class MetaImage {
 public:
  MetaImage();
  // Copies every field; `image` shares its pixels with the source.
  MetaImage(const MetaImage &other);

  // Averaging assignment: copies time, data, the axis points and the profiles;
  // image, valid, beamFound, exposure and gain of the target stay.
  MetaImage &operator=(const MetaImage &other);
  // Accumulate: time and data[0..2] from `other`, data[3..26], axis points and
  // profiles added element by element where the sizes match.
  MetaImage &operator+=(const MetaImage &other);
  // Divides data[3..26], the axis points and the profiles; 0 changes nothing.
  MetaImage &operator/=(double n);

  int64_t time = 0;
  cv::Mat image;
  // Cleared on the acquisition thread (ring, flush, table change) while
  // viewers and streams read it on theirs.
  std::atomic<bool> valid{true};
  bool beamFound = false;
  double exposure = 0;
  double gain = 0;
  std::vector<double> data;
  std::vector<cv::Point2d> majorAxis;
  std::vector<cv::Point2d> minorAxis;
  std::vector<double> verticalProfile;
  std::vector<double> horizontalProfile;
};

using MetaImagePtr = std::shared_ptr<MetaImage>;

}  // namespace zandel_sdk
