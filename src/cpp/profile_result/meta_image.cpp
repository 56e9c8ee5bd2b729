/*
 * Averages profile results: += adds one result to a running sum and /= divides that sum by the
 * count. The entries of data below kFirstSummed are overwritten by the latest result and skipped
 * by the division, so they keep their plain value. Neither operator touches the image, exposure,
 * gain or the two flags.
 */
#include "meta_image.h"

#include <algorithm>

namespace zandel_sdk {
namespace {
// The first entries hold the clip level and the target: set, never summed.
constexpr int kFirstSummed = INDEX_CENTROID_X;

void AddPoints(std::vector<cv::Point2d> &acc, const std::vector<cv::Point2d> &add) {
  if (acc.empty() || acc.size() != add.size()) return;
  for (size_t i = 0; i < acc.size(); ++i) acc[i] += add[i];
}

void AddValues(std::vector<double> &acc, const std::vector<double> &add) {
  if (acc.empty() || acc.size() != add.size()) return;
  for (size_t i = 0; i < acc.size(); ++i) acc[i] += add[i];
}
}  // namespace

// The axis points start at -1, not 0, so a sum has to start from a copy of the first result:
// adding (10, 10) to a default object gives (9, 9).
MetaImage::MetaImage()
    : data(kDataCount, 0.0), majorAxis(2, cv::Point2d(-1, -1)), minorAxis(2, cv::Point2d(-1, -1)) {}

MetaImage::MetaImage(const MetaImage &other)
    : time(other.time),
      image(other.image),
      valid(other.valid.load()),
      beamFound(other.beamFound),
      exposure(other.exposure),
      gain(other.gain),
      data(other.data),
      majorAxis(other.majorAxis),
      minorAxis(other.minorAxis),
      verticalProfile(other.verticalProfile),
      horizontalProfile(other.horizontalProfile) {}

MetaImage &MetaImage::operator=(const MetaImage &other) {
  if (this == &other) return *this;
  time = other.time;
  data = other.data;
  majorAxis = other.majorAxis;
  minorAxis = other.minorAxis;
  verticalProfile = other.verticalProfile;
  horizontalProfile = other.horizontalProfile;
  return *this;
}

MetaImage &MetaImage::operator+=(const MetaImage &other) {
  time = other.time;
  const size_t n = std::min(data.size(), other.data.size());
  for (size_t i = 0; i < n; ++i) {
    if (static_cast<int>(i) < kFirstSummed)
      data[i] = other.data[i];
    else
      data[i] += other.data[i];
  }
  AddPoints(majorAxis, other.majorAxis);
  AddPoints(minorAxis, other.minorAxis);
  AddValues(verticalProfile, other.verticalProfile);
  AddValues(horizontalProfile, other.horizontalProfile);
  return *this;
}

MetaImage &MetaImage::operator/=(double n) {
  // A zero count leaves the sum undivided instead of filling it with infinities or NaN.
  if (n == 0) return *this;
  // Summed entries 4 and 6 give 10, and dividing by 2 gives 5; a clip level of 50 stays 50.
  for (size_t i = kFirstSummed; i < data.size(); ++i) data[i] /= n;
  for (auto &p : majorAxis) p /= n;
  for (auto &p : minorAxis) p /= n;
  for (auto &v : verticalProfile) v /= n;
  for (auto &v : horizontalProfile) v /= n;
  return *this;
}

}  // namespace zandel_sdk
