// Frame delivery overhead of the camera layer at 2448 x 2048 on the bench:
// from the moment the bench image is ready (rendering done, not counted) to
// the return of the frameGrabbed receiver on the acquisition thread, whose
// receiver takes the frame's exposure and gain as the application's frame
// handler does: from the frame's metadata (settings:frame) or, for
// comparison, read through the camera's node access (settings:nodes, two
// locked node reads a frame). Also the bench's frame making and one
// exposure read through the layer.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QObject>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "bench_camera_layer.h"
#include "camera_system.h"
#include "lucid_camera.h"

namespace {

bench::BenchOptions FullSensor() {
  bench::BenchOptions o;
  o.frame_width = 2448;
  o.frame_height = 2048;
  o.clock = std::make_shared<SimulatedClock>();  // no pacing: frames as fast as taken
  return o;
}

// The near bench camera, connected through the camera system.
struct ConnectedCamera {
  explicit ConnectedCamera(const bench::BenchOptions &o)
      : layer(std::make_shared<bench::BenchCameraLayer>(o)),
        system([l = layer] { return l; }),
        cam(std::make_shared<zandel_sdk::LucidCamera>()) {
    const auto infos = system.GetDeviceInfos();
    ok = !infos.empty() && system.ConnectDevice(cam, infos[0]);
  }
  std::shared_ptr<bench::BenchCameraLayer> layer;
  zandel_sdk::CameraSystem system;
  std::shared_ptr<zandel_sdk::LucidCamera> cam;
  bool ok = false;
};

void BM_FrameDeliveryOverhead(benchmark::State &state) {
  const bool read_nodes = state.range(0) != 0;
  ConnectedCamera c(FullSensor());
  if (!c.ok) {
    state.SkipWithError("bench camera did not connect");
    return;
  }
  auto &layer = c.layer;
  auto &cam = c.cam;
  bench::BenchCamera &hw = layer->Camera(0);
  std::mutex lock;
  std::condition_variable cv;
  std::deque<double> overheads;
  QObject context;
  QObject::connect(
      cam.get(), &zandel_sdk::LucidCamera::frameGrabbed, &context,
      [&](cv::Mat frame, const zandel_sdk::CameraLayerFrameMetadata &metadata) {
        benchmark::DoNotOptimize(frame.data);
        double exposure = metadata.exposure;
        double gain = metadata.gain;
        if (read_nodes) {
          exposure = cam->GetExposure();
          gain = cam->GetGain();
        }
        benchmark::DoNotOptimize(exposure);
        benchmark::DoNotOptimize(gain);
        const double s = (RealClock().SteadyNs() - hw.LastImageReadyNs()) * 1e-9;
        std::lock_guard<std::mutex> g(lock);
        if (overheads.size() < 64) overheads.push_back(s);
        cv.notify_one();
      },
      Qt::DirectConnection);
  cam->SetStreaming(true);
  for (auto _ : state) {
    std::unique_lock<std::mutex> g(lock);
    cv.wait(g, [&] { return !overheads.empty(); });
    state.SetIterationTime(overheads.front());
    overheads.pop_front();
  }
  cam->SetStreaming(false);
  state.counters["frame_bytes"] = 2448.0 * 2048.0;
}
// Fixed iterations: each frame costs a full-size render that the manual time leaves out.
BENCHMARK(BM_FrameDeliveryOverhead)
    ->ArgName("settings:nodes")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(400)
    ->Unit(benchmark::kMicrosecond);

void BM_BenchFrameMaking(benchmark::State &state) {
  bench::BeamParameters beam;
  bench::BeamRenderer renderer(2448, 2048, 1, beam);
  std::vector<uint8_t> frame(2448u * 2048u);
  uint64_t seed = 0;
  for (auto _ : state) {
    renderer.Render(frame.data(), 0, 0, 2448, 2048, 1224.5, 1024.5, 180.0, ++seed);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}
BENCHMARK(BM_BenchFrameMaking)->Unit(benchmark::kMicrosecond);

void BM_ExposureReadThroughTheLayer(benchmark::State &state) {
  auto o = FullSensor();
  o.frame_width = 256;
  o.frame_height = 192;
  ConnectedCamera c(o);
  if (!c.ok) {
    state.SkipWithError("bench camera did not connect");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(c.cam->GetExposure());
}
BENCHMARK(BM_ExposureReadThroughTheLayer);

}  // namespace

// The cameras' timers need a Qt application object.
int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
