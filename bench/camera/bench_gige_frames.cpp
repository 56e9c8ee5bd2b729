// Whole frames over GigE Vision: two fake cameras of the Aravis tools at
// full sensor and their own frame rate on loopback, each streamed by a
// LucidCamera as the application does (packet size negotiated, packet resend
// on, newest frame only), inside a loopback-only network namespace; with
// packet_size set, the operator's packet size is used instead of the
// negotiated one (the fake answers no negotiation and keeps its 1400 bytes). Reports,
// per camera and over both, the frames handed out a second and the share of
// buffers that came incomplete (the receiver's own counts). Also the time of
// one exposure read through the node access of a fake camera, which the
// frames no longer need.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QObject>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "aravis_camera_layer.h"
#include "camera_system.h"
#include "clock.h"
#include "fake_gige_camera.h"
#include "loopback_namespace.h"
#include "lucid_camera.h"

namespace {
using camera_test::FakeGigECamera;

constexpr double kStreamSeconds = 10.0;

// The fake at address, opened by address (discovery is not needed for it).
zandel_sdk::CameraLayerDeviceInfo InfoOf(const std::string &address, const std::string &serial) {
  zandel_sdk::CameraLayerDeviceInfo info;
  info.device_id = address;
  info.serial_number = serial;
  return info;
}

struct Camera {
  std::shared_ptr<zandel_sdk::LucidCamera> cam = std::make_shared<zandel_sdk::LucidCamera>();
  std::atomic<int64_t> frames{0};
};

void BM_TwoFakeCamerasAtFullSensor(benchmark::State &state) {
  const int packet_size = static_cast<int>(state.range(0));
  FakeGigECamera near_fake("127.0.0.1", "GVBENCH1");
  FakeGigECamera far_fake("127.0.0.2", "GVBENCH2");
  auto layer = std::make_shared<zandel_sdk::AravisCameraLayer>();
  zandel_sdk::CameraSystem system([layer] { return layer; });
  Camera cams[2];
  const zandel_sdk::CameraLayerDeviceInfo infos[2] = {InfoOf("127.0.0.1", "GVBENCH1"),
                                                      InfoOf("127.0.0.2", "GVBENCH2")};
  for (int i = 0; i < 2; ++i) {
    bool connected = false;
    // The fake may need a moment before it answers.
    for (int attempt = 0; attempt < 50 && !connected; ++attempt) {
      connected = system.ConnectDevice(cams[i].cam, infos[i]);
      if (!connected) RealClock().SleepFor(100);
    }
    if (!connected) {
      state.SkipWithError("a fake camera did not connect");
      return;
    }
    auto &cam = *cams[i].cam;
    cam.SetWidth(cam.GetMaxWidth());
    cam.SetHeight(cam.GetMaxHeight());
    if (packet_size > 0) {
      cam.GetDevice()->StreamNodeMap().SetBool("StreamAutoNegotiatePacketSize", false);
      cam.SetStreamChannelPacketSize(packet_size);
    }
    QObject::connect(
        cams[i].cam.get(), &zandel_sdk::LucidCamera::frameGrabbed, cams[i].cam.get(),
        [counter = &cams[i].frames](cv::Mat frame) {
          benchmark::DoNotOptimize(frame.data);
          ++*counter;
        },
        Qt::DirectConnection);
  }
  const int width = cams[0].cam->GetWidth();
  const int height = cams[0].cam->GetHeight();
  const double rate = cams[0].cam->GetFrameRate();
  int64_t delivered[2] = {0, 0};
  int64_t incomplete[2] = {0, 0};
  int64_t frames[2] = {0, 0};
  for (auto _ : state) {
    for (auto &c : cams) {
      c.frames = 0;
      c.cam->SetStreaming(true);
    }
    RealClock().SleepFor(kStreamSeconds * 1000);
    for (int i = 0; i < 2; ++i) {
      // Read while the stream still exists; the counts are since its start.
      auto *device = cams[i].cam->GetDevice();
      delivered[i] += device->StreamNodeMap().GetInteger("StreamDeliveredFrameCount");
      incomplete[i] += device->StreamNodeMap().GetInteger("StreamIncompleteFrameCount");
    }
    for (int i = 0; i < 2; ++i) {
      cams[i].cam->SetStreaming(false);
      frames[i] += cams[i].frames.load();
    }
    state.SetIterationTime(kStreamSeconds);
  }
  const double seconds = kStreamSeconds * static_cast<double>(state.iterations());
  double all = 0, failed = 0;
  for (int i = 0; i < 2; ++i) {
    const std::string tag = i == 0 ? "near" : "far";
    const double total = static_cast<double>(delivered[i] + incomplete[i]);
    state.counters[tag + "_fps"] = frames[i] / seconds;
    state.counters[tag + "_incomplete_pct"] = total > 0 ? 100.0 * incomplete[i] / total : 0;
    all += total;
    failed += static_cast<double>(incomplete[i]);
  }
  state.counters["incomplete_pct"] = all > 0 ? 100.0 * failed / all : 0;
  state.counters["camera_fps_set"] = rate;
  state.counters["packet_size"] = cams[0].cam->GetStreamChannelPacketSize();
  state.counters["width"] = width;
  state.counters["height"] = height;
  for (auto &c : cams) system.DisconnectDevice(c.cam);
}
BENCHMARK(BM_TwoFakeCamerasAtFullSensor)
    ->ArgName("packet_size")
    ->Arg(0)
    ->Arg(8192)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_ExposureReadFromAFakeCamera(benchmark::State &state) {
  FakeGigECamera fake("127.0.0.1", "GVBENCH1");
  auto layer = std::make_shared<zandel_sdk::AravisCameraLayer>();
  zandel_sdk::CameraSystem system([layer] { return layer; });
  auto cam = std::make_shared<zandel_sdk::LucidCamera>();
  bool connected = false;
  for (int attempt = 0; attempt < 50 && !connected; ++attempt) {
    connected = system.ConnectDevice(cam, InfoOf("127.0.0.1", "GVBENCH1"));
    if (!connected) RealClock().SleepFor(100);
  }
  if (!connected) {
    state.SkipWithError("the fake camera did not connect");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(cam->GetExposure());
  system.DisconnectDevice(cam);
}
BENCHMARK(BM_ExposureReadFromAFakeCamera)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  // Before any thread: the namespace is the calling thread's and its children's.
  std::string why = camera_test::EnterLoopbackOnlyNetworkNamespace();
  if (why.empty()) why = camera_test::AddLoopbackAddress(1);  // 127.0.0.2 for the far camera
  if (!why.empty() || !FakeGigECamera::Installed()) {
    std::printf("bench_gige_frames: skipped: %s\n",
                why.empty() ? "arv-fake-gv-camera-0.8 is not installed" : why.c_str());
    return 0;
  }
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
