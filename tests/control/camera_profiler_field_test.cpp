// The field adapter over a real BeamImageProfiler and a (disconnected)
// LucidCamera: flags consumed, beam loss reaching the handler, handler removal.
#include "camera_profiler_field.h"

#include <gtest/gtest.h>

#include <atomic>
#include <opencv2/imgproc.hpp>

#include "beam_image_profiler.h"
#include "lucid_camera.h"

namespace {

cv::Mat BeamFrame() {
  cv::Mat m(120, 160, CV_8UC1, cv::Scalar(0));
  cv::circle(m, cv::Point(90, 50), 8, cv::Scalar(220), -1);
  cv::GaussianBlur(m, m, cv::Size(0, 0), 3);
  return m;
}

TEST(CameraProfilerField, FlagsAndBeamLossReachTheLoop) {
  zandel_sdk::LucidCamera camera;
  zandel_sdk::BeamImageProfiler profiler;
  CameraProfilerField field(camera, profiler);
  EXPECT_FALSE(field.IsCameraConnected());
  EXPECT_FALSE(field.IsCameraStreaming());
  EXPECT_EQ(field.AverageCount(), 1);
  EXPECT_FALSE(field.AveragingResetPending());
  ASSERT_NE(field.NewestResult(), nullptr);  // a default result while the ring is empty

  std::atomic<int> lost{0};
  field.SetBeamNotFoundHandler([&] { ++lost; });
  profiler.SetRawImage(cv::Mat(120, 160, CV_8UC1, cv::Scalar(0)));
  EXPECT_EQ(lost.load(), 1);
  EXPECT_TRUE(field.TakeFrameProcessed());
  EXPECT_FALSE(field.TakeFrameProcessed());  // consumed
  EXPECT_FALSE(field.TakeProfileReady());

  profiler.SetRawImage(BeamFrame());
  EXPECT_TRUE(field.TakeProfileReady());
  EXPECT_FALSE(field.TakeProfileReady());
  const auto r = field.NewestResult();
  EXPECT_TRUE(r->beamFound);
  // Centroid right of and above the image centre: target x - centroid x < 0,
  // centroid y - target y > 0.
  EXPECT_LT(r->data[zandel_sdk::INDEX_ERROR_X], -5.0);
  EXPECT_GT(r->data[zandel_sdk::INDEX_ERROR_Y], 5.0);

  field.SetBeamNotFoundHandler(nullptr);
  profiler.SetRawImage(cv::Mat(120, 160, CV_8UC1, cv::Scalar(0)));
  EXPECT_EQ(lost.load(), 1);
}

TEST(CameraProfilerField, AveragingResetStartsAFreshAverage) {
  zandel_sdk::LucidCamera camera;
  zandel_sdk::BeamImageProfiler profiler;
  CameraProfilerField field(camera, profiler);
  profiler.SetAverageCount(3);
  profiler.SetRawImage(BeamFrame());
  profiler.SetRawImage(BeamFrame());
  field.RequestAveragingReset();
  profiler.SetRawImage(BeamFrame());  // would have completed the old average
  EXPECT_FALSE(field.TakeProfileReady());
  profiler.SetRawImage(BeamFrame());
  profiler.SetRawImage(BeamFrame());
  EXPECT_TRUE(field.TakeProfileReady());
}

TEST(CameraProfilerField, AResetIsPendingUntilTheNextFrameAndWithdrawsAnOlderReadyFlag) {
  zandel_sdk::LucidCamera camera;
  zandel_sdk::BeamImageProfiler profiler;
  CameraProfilerField field(camera, profiler);
  profiler.SetRawImage(BeamFrame());  // a profile of the old position, not yet consumed
  ASSERT_TRUE(profiler.profileReady.load());
  field.RequestAveragingReset();
  field.RequestAveragingReset();  // two requests before a frame are one reset
  EXPECT_TRUE(field.AveragingResetPending());
  profiler.SetAverageCount(2);
  profiler.SetRawImage(BeamFrame());  // takes the reset up: the old flag goes, one frame of two
  EXPECT_FALSE(field.AveragingResetPending());
  EXPECT_FALSE(field.TakeProfileReady());
  profiler.SetRawImage(BeamFrame());
  EXPECT_TRUE(field.TakeProfileReady());
  EXPECT_FALSE(field.AveragingResetPending());
}

// The alignment thread reads the newest result as soon as it sees
// profileReady, while the acquisition thread may still be storing the
// profile: by then the ring must already hold it.
TEST(CameraProfilerField, AReadyProfileIsTheNewestResultOnceTheFlagIsUp) {
  zandel_sdk::LucidCamera camera;
  zandel_sdk::BeamImageProfiler profiler;
  CameraProfilerField field(camera, profiler);
  int checked = 0;
  QObject::connect(
      &profiler, &zandel_sdk::BeamImageProfiler::newProfilingCompleted, &profiler,
      [&](std::shared_ptr<zandel_sdk::MetaImage> result) {
        ASSERT_TRUE(profiler.profileReady.load());
        EXPECT_EQ(field.NewestResult().get(), result.get());
        ++checked;
      },
      Qt::DirectConnection);
  profiler.SetRawImage(BeamFrame());
  profiler.SetRawImage(BeamFrame());
  EXPECT_EQ(checked, 2);
}

}  // namespace
