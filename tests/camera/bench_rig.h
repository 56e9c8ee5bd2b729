#pragma once
// A camera system over a small simulated bench in simulated time, with one
// or two LucidCameras, for the camera tests.
#include <memory>
#include <string>

#include "bench_camera_layer.h"
#include "camera_system.h"
#include "lucid_camera.h"

namespace camera_test {

// Bench of two cameras, 256 x 192 unless given, in simulated time.
bench::BenchOptions SmallBenchOptions(int width = 256, int height = 192);

struct BenchRig {
  explicit BenchRig(bench::BenchOptions options = SmallBenchOptions());
  ~BenchRig();

  static bench::BenchOptions SmallOptions(int width = 256, int height = 192) {
    return SmallBenchOptions(width, height);
  }

  // Connects camera to the listed device of the given serial number.
  bool Connect(const std::shared_ptr<zandel_sdk::LucidCamera> &camera, const std::string &serial);
  // Through the layer itself, not the camera's getters: the independent reading.
  zandel_sdk::CameraLayerNodeMap &Nodes(const std::shared_ptr<zandel_sdk::LucidCamera> &camera);

  std::shared_ptr<SimulatedClock> clock;
  std::shared_ptr<bench::BenchCameraLayer> layer;
  std::unique_ptr<zandel_sdk::CameraSystem> system;
  std::shared_ptr<zandel_sdk::LucidCamera> near_cam;
  std::shared_ptr<zandel_sdk::LucidCamera> far_cam;
};

}  // namespace camera_test
