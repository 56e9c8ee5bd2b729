/*
 * Checks how a MetaImage is built, copied, assigned, summed and divided. A helper fills objects
 * with values that differ from slot to slot, so a swapped or skipped element shows in the expected
 * numbers. Copy construction carries over the capture fields and flags, while assignment leaves
 * the target's own in place. Summing and dividing treat the first three data slots apart from the
 * rest.
 */
#include "meta_image.h"

#include <gtest/gtest.h>

using zandel_sdk::MetaImage;

namespace {
// With base 1, data runs from 1 to 27, the axis coordinates from 1 to 8, and the profiles hold 1
// and 2. The image, exposure, gain and both flags keep their defaults.
MetaImage Filled(double base, int64_t time, size_t profile_len) {
  MetaImage m;
  m.time = time;
  for (int i = 0; i < zandel_sdk::kDataCount; ++i) m.data[i] = base + i;
  m.majorAxis = {{base, base + 1}, {base + 2, base + 3}};
  m.minorAxis = {{base + 4, base + 5}, {base + 6, base + 7}};
  m.verticalProfile.assign(profile_len, base);
  m.horizontalProfile.assign(profile_len, base * 2);
  return m;
}
}  // namespace

TEST(MetaImage, DefaultConstruction) {
  MetaImage m;
  EXPECT_TRUE(m.valid);
  EXPECT_FALSE(m.beamFound);
  EXPECT_EQ(m.time, 0);
  ASSERT_EQ(m.data.size(), 27u);
  for (double v : m.data) EXPECT_EQ(v, 0.0);
  ASSERT_EQ(m.majorAxis.size(), 2u);
  ASSERT_EQ(m.minorAxis.size(), 2u);
  for (const auto &p : m.majorAxis) EXPECT_EQ(p, cv::Point2d(-1, -1));
  for (const auto &p : m.minorAxis) EXPECT_EQ(p, cv::Point2d(-1, -1));
  EXPECT_TRUE(m.verticalProfile.empty());
  EXPECT_TRUE(m.horizontalProfile.empty());
  EXPECT_TRUE(m.image.empty());
}

TEST(MetaImage, AssignmentKeepsImageAndCaptureFields) {
  MetaImage target;
  target.image = cv::Mat(2, 2, CV_8UC1, cv::Scalar(7));
  target.exposure = 100;
  target.gain = 3;
  target.valid = false;
  target.beamFound = true;
  MetaImage src = Filled(1, 42, 4);
  src.image = cv::Mat(3, 3, CV_8UC1, cv::Scalar(1));
  src.exposure = 5;
  // By default src has valid true and beamFound false, the opposite of target, so an assignment
  // that copied either flag would be caught.
  target = src;
  EXPECT_EQ(target.time, 42);
  EXPECT_EQ(target.data, src.data);
  EXPECT_EQ(target.majorAxis, src.majorAxis);
  EXPECT_EQ(target.verticalProfile, src.verticalProfile);
  EXPECT_EQ(target.image.rows, 2);
  EXPECT_EQ(target.exposure, 100);
  EXPECT_EQ(target.gain, 3);
  EXPECT_FALSE(target.valid);
  EXPECT_TRUE(target.beamFound);
}

TEST(MetaImage, AccumulateTakesTimeAndTargetAndSumsTheRest) {
  MetaImage acc = Filled(1, 10, 3);
  const MetaImage add = Filled(100, 20, 3);
  acc += add;
  EXPECT_EQ(acc.time, 20);
  // Slots 0 to 2 are replaced by the right-hand values 100, 101 and 102. From slot 3 on both sides
  // add up: slot 3 is 4 + 103 = 107.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(acc.data[i], 100 + i) << i;
  for (int i = 3; i < 27; ++i) EXPECT_EQ(acc.data[i], 101 + 2 * i) << i;
  EXPECT_EQ(acc.majorAxis[0], cv::Point2d(101, 103));
  EXPECT_EQ(acc.minorAxis[1], cv::Point2d(113, 115));
  EXPECT_EQ(acc.verticalProfile, std::vector<double>(3, 101));
  EXPECT_EQ(acc.horizontalProfile, std::vector<double>(3, 202));
}

TEST(MetaImage, AccumulateWithDifferentProfileLengthsKeepsProfiles) {
  MetaImage acc = Filled(1, 10, 3);
  // Profiles of 3 and 5 values cannot be added element by element, so both stay as they were, yet
  // the data slots are still summed.
  acc += Filled(100, 20, 5);
  EXPECT_EQ(acc.verticalProfile, std::vector<double>(3, 1));
  EXPECT_EQ(acc.horizontalProfile, std::vector<double>(3, 2));
  EXPECT_EQ(acc.data[10], 10 + 1 + 100 + 10);
}

TEST(MetaImage, DivideByZeroChangesNothingAndByThreeKeepsTimeAndTarget) {
  MetaImage m = Filled(3, 99, 2);
  // This initialisation runs the copy constructor, not the assignment operator.
  const MetaImage before = m;
  m /= 0;
  EXPECT_EQ(m.data, before.data);
  EXPECT_EQ(m.majorAxis, before.majorAxis);
  EXPECT_EQ(m.verticalProfile, before.verticalProfile);
  m /= 3;
  EXPECT_EQ(m.time, 99);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.data[i], before.data[i]);
  for (int i = 3; i < 27; ++i) EXPECT_DOUBLE_EQ(m.data[i], before.data[i] / 3) << i;
  EXPECT_EQ(m.majorAxis[1], cv::Point2d(5.0 / 3, 2));
  EXPECT_EQ(m.verticalProfile, std::vector<double>(2, 1));
}

TEST(MetaImage, CopyConstructionCopiesEveryFieldAndSharesPixels) {
  MetaImage src = Filled(2, 77, 3);
  src.image = cv::Mat(4, 5, CV_8UC1, cv::Scalar(9));
  src.valid = false;
  src.beamFound = true;
  src.exposure = 1500;
  src.gain = 6;
  const MetaImage copy(src);
  EXPECT_EQ(copy.time, 77);
  EXPECT_FALSE(copy.valid);
  EXPECT_TRUE(copy.beamFound);
  EXPECT_EQ(copy.exposure, 1500);
  EXPECT_EQ(copy.gain, 6);
  EXPECT_EQ(copy.data, src.data);
  EXPECT_EQ(copy.majorAxis, src.majorAxis);
  EXPECT_EQ(copy.minorAxis, src.minorAxis);
  EXPECT_EQ(copy.verticalProfile, src.verticalProfile);
  EXPECT_EQ(copy.horizontalProfile, src.horizontalProfile);
  // Equal pointers mean both objects use one pixel buffer, so writing pixels through one changes
  // the other; clone the image first where that matters.
  EXPECT_EQ(copy.image.data, src.image.data);
}
