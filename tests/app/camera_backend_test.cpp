// The choice of camera backend: a setting, then the environment, then the bench.
#include "camera_backend.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "bench_camera_layer.h"

namespace {

TEST(CameraBackend, SettingThenEnvironmentThenBench) {
  ::unsetenv("ORVANTA_CAMERA_BACKEND");
  EXPECT_EQ(SelectedCameraBackend(), "bench");
  EXPECT_EQ(SelectedCameraBackend("gige"), "gige");
  ::setenv("ORVANTA_CAMERA_BACKEND", "gige", 1);
  EXPECT_EQ(SelectedCameraBackend(), "gige");
  EXPECT_EQ(SelectedCameraBackend("bench"), "bench");
  ::setenv("ORVANTA_CAMERA_BACKEND", "usb", 1);
  EXPECT_EQ(SelectedCameraBackend(), "bench");
  ::unsetenv("ORVANTA_CAMERA_BACKEND");
  // Opening the bench backend never touches the network.
  auto layer = OpenCameraLayer("bench");
  EXPECT_NE(std::dynamic_pointer_cast<bench::BenchCameraLayer>(layer), nullptr);
}

}  // namespace
