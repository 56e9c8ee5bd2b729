/*
 * Builds a CameraSystem whose factory returns one shared bench layer, so a test can use the system
 * and inject faults into the same layer. Connect picks a device by serial number; Nodes then
 * bypasses the camera's getters.
 */
#include "bench_rig.h"

namespace camera_test {

bench::BenchOptions SmallBenchOptions(int width, int height) {
  bench::BenchOptions o;
  o.frame_width = width;
  o.frame_height = height;
  o.seed = 7;
  o.beam.sigma_x = 10;
  o.beam.sigma_y = 8;
  o.optics.start_offset = {{{-20.0, 10.0}, {15.0, -12.0}}};
  return o;
}

BenchRig::BenchRig(bench::BenchOptions options) {
  clock = std::make_shared<SimulatedClock>();
  // A clock already in the options is kept; the rig's own clock member then does not drive the
  // bench.
  if (!options.clock) options.clock = clock;
  layer = std::make_shared<bench::BenchCameraLayer>(options);
  auto l = layer;
  system = std::make_unique<zandel_sdk::CameraSystem>([l] { return l; });
  near_cam = std::make_shared<zandel_sdk::LucidCamera>();
  far_cam = std::make_shared<zandel_sdk::LucidCamera>();
}

BenchRig::~BenchRig() {
  system.reset();
  near_cam.reset();
  far_cam.reset();
}

bool BenchRig::Connect(const std::shared_ptr<zandel_sdk::LucidCamera> &camera, const std::string &serial) {
  for (const auto &info : system->GetDeviceInfos())
    if (info.serial_number == serial) return system->ConnectDevice(camera, info);
  return false;
}

// The camera must be connected, because GetDevice() is null after a disconnection.
zandel_sdk::CameraLayerNodeMap &BenchRig::Nodes(const std::shared_ptr<zandel_sdk::LucidCamera> &camera) {
  return camera->GetDevice()->NodeMap();
}

}  // namespace camera_test
