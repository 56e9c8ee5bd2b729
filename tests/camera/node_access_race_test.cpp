// Node access racing a disconnection: the GUI thread reads and writes the
// camera's nodes while the busy-work thread disconnects and reconnects it,
// with the acquisition thread streaming. Nothing may touch a destroyed
// device (run under ThreadSanitizer / AddressSanitizer to see it).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "bench_rig.h"

namespace camera_test {
namespace {
using zandel_sdk::LucidCamera;

TEST(NodeAccessRace, ReadsWhileTheBusyThreadDisconnects) {
  BenchRig rig;
  auto cam = rig.near_cam;
  ASSERT_TRUE(rig.Connect(cam, "BN0001"));
  std::atomic<int> frames{0};
  QObject::connect(cam.get(), &LucidCamera::frameGrabbed, [&](cv::Mat m) {
    // The frame handler's per-frame reads, on the acquisition thread.
    cam->GetExposure();
    cam->GetGain();
    frames += m.rows > 0;
  });
  std::atomic<bool> done{false};
  std::thread busy([&] {
    for (int i = 0; i < 60; ++i) {
      cam->SetStreaming(true);
      rig.system->DisconnectDevice(cam);
      rig.Connect(cam, "BN0001");
    }
    done = true;
  });
  int reads = 0;
  while (!done) {
    // A start requested on the GUI thread while the busy-work thread disconnects.
    if (reads % 16 == 0) cam->SetStreaming(true);
    cam->GetExposure();
    cam->GetUserName();
    cam->GetPtpStatus();
    cam->SetGain(3.0);
    cam->GetWidth();
    cam->GetTriggerSource();
    ++reads;
  }
  busy.join();
  EXPECT_GT(reads, 0);
  EXPECT_LE(rig.system->DeviceCount(), 1);
  cam->SetStreaming(false);
}

TEST(NodeAccessRace, ReadsWhileTheDeviceIsLostAndReleased) {
  BenchRig rig;
  auto cam = rig.near_cam;
  std::atomic<int> losses{0};
  QObject::connect(cam.get(), &LucidCamera::deviceLostExceptionThrown, [&](const QString &) { ++losses; });
  for (int round = 0; round < 20; ++round) {
    rig.layer->Camera(0).Replug();
    ASSERT_TRUE(rig.Connect(cam, "BN0001"));
    ASSERT_TRUE(cam->SetStreaming(true));
    std::atomic<bool> done{false};
    std::thread reader([&] {
      while (!done) {
        cam->GetExposure();
        cam->GetMaxFrameRate();
      }
    });
    rig.layer->Camera(0).InjectDeviceLoss();
    while (cam->isRunning()) std::this_thread::yield();
    rig.system->DisconnectDevice(cam);
    done = true;
    reader.join();
  }
  // One announcement per connection, however many accesses saw the loss.
  EXPECT_EQ(losses.load(), 20);
}

}  // namespace
}  // namespace camera_test
