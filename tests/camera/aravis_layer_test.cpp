// The GigE Vision backend against the fake GigE Vision camera of the Aravis
// tools, over real GigE Vision on 127.0.0.1, inside a network namespace that
// has only loopback (no discovery broadcast leaves this machine). Every test
// runs as its own process: it enters its own namespace and starts its own
// fake camera.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "aravis_camera_layer.h"
#include "camera_system.h"
#include "fake_gige_camera.h"
#include "log_capture.h"
#include "loopback_namespace.h"
#include "lucid_camera.h"
#include "wait_for.h"

namespace camera_test {
namespace {
using zandel_sdk::AravisCameraLayer;
using zandel_sdk::CameraLayerDeviceInfo;
using zandel_sdk::CameraLayerError;
using zandel_sdk::CameraSystem;
using zandel_sdk::LucidCamera;

constexpr const char *kSerial = "GVTEST01";

class GigE : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FakeGigECamera::Installed())
      GTEST_SKIP() << "arv-fake-gv-camera-0.8 is not installed (aravis-tools)";
    const std::string why = EnterLoopbackOnlyNetworkNamespace();
    if (!why.empty()) GTEST_SKIP() << "no loopback-only network namespace: " << why;
    StartFakeCamera();
  }
  void TearDown() override { StopFakeCamera(); }

  // lost_per_thousand: GigE Vision stream packets the camera drops on purpose.
  void StartFakeCamera(int lost_per_thousand = 0) {
    fake_ = std::make_unique<FakeGigECamera>("127.0.0.1", kSerial, lost_per_thousand);
    ASSERT_TRUE(fake_->Running());
  }
  // SIGTERM ends it as a shut-down would; SIGKILL as a power cut does.
  void StopFakeCamera(int signal = SIGTERM) {
    if (fake_) fake_->Stop(signal);
  }

  // Discovery takes about a second; the fake camera may need a moment to listen.
  CameraLayerDeviceInfo Discover(zandel_sdk::CameraLayer &layer) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      layer.UpdateDevices(100);
      for (const auto &i : layer.Devices())
        if (i.serial_number == kSerial) return i;
    }
    return {};
  }

  std::unique_ptr<FakeGigECamera> fake_;
};

TEST_F(GigE, DiscoveryListsTheFakeCamera) {
  AravisCameraLayer layer;
  const auto info = Discover(layer);
  ASSERT_EQ(info.serial_number, kSerial);
  EXPECT_EQ(info.model_name, "Fake");
  EXPECT_FALSE(info.device_id.empty());
}

TEST_F(GigE, NodesOfTheFakeCamera) {
  AravisCameraLayer layer;
  const auto info = Discover(layer);
  ASSERT_EQ(info.serial_number, kSerial);
  auto *device = layer.CreateDevice(info);
  auto &n = device->NodeMap();
  EXPECT_TRUE(device->IsConnected());
  EXPECT_GT(n.GetIntegerMax("Width"), 0);
  n.SetInteger("Width", 256);
  EXPECT_EQ(n.GetInteger("Width"), 256);
  n.SetInteger("Height", 128);
  EXPECT_EQ(n.GetInteger("Height"), 128);
  // Older names: ExposureTimeAbs (float) and GainRaw (integer) answer for ExposureTime and Gain.
  n.SetFloat("ExposureTime", 2000.0);
  EXPECT_NEAR(n.GetFloat("ExposureTime"), 2000.0, 1.0);
  EXPECT_LT(n.GetFloatMin("ExposureTime"), n.GetFloatMax("ExposureTime"));
  n.SetFloat("Gain", 2.0);
  EXPECT_DOUBLE_EQ(n.GetFloat("Gain"), 2.0);
  EXPECT_EQ(n.GetString("PixelFormat"), "Mono8");
  n.SetString("TriggerMode", "Off");
  EXPECT_EQ(n.GetString("TriggerMode"), "Off");
  EXPECT_GT(n.GetInteger("GevSCPSPacketSize"), 0);
  // The user-defined name lives in the bootstrap register on this camera.
  n.SetString("DeviceUserID", "NF-fake");
  EXPECT_EQ(n.GetString("DeviceUserID"), "NF-fake");
  EXPECT_EQ(n.GetString("DeviceSerialNumber"), kSerial);
  EXPECT_THROW(n.GetFloat("PTPSyncFrameRate"), CameraLayerError);
  auto &s = device->StreamNodeMap();
  s.SetBool("StreamAutoNegotiatePacketSize", true);
  s.SetBool("StreamPacketResendEnable", true);
  s.SetString("StreamBufferHandlingMode", "NewestOnly");
  EXPECT_EQ(s.GetString("StreamBufferHandlingMode"), "NewestOnly");
  layer.DestroyDevice(device);
  // The name written is listed by the next discovery.
  EXPECT_EQ(Discover(layer).user_defined_name, "NF-fake");
}

TEST_F(GigE, FramesAndThePopTimeOut) {
  AravisCameraLayer layer;
  const auto info = Discover(layer);
  ASSERT_EQ(info.serial_number, kSerial);
  auto *device = layer.CreateDevice(info);
  device->NodeMap().SetInteger("Width", 320);
  device->NodeMap().SetInteger("Height", 240);
  device->StartStream(20);
  for (int i = 0; i < 3; ++i) {
    zandel_sdk::CameraLayerImage *img = device->GetImage(3000);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->Metadata().status, zandel_sdk::CameraLayerImageStatus::COMPLETE);
    EXPECT_EQ(img->Width(), 320);
    EXPECT_EQ(img->Height(), 240);
    EXPECT_NE(img->Data(), nullptr);
    device->RequeueImage(img);
  }
  device->StopStream();
  // Triggered by software with no trigger: the wait ends in the layer's time-out error.
  device->NodeMap().SetString("TriggerMode", "On");
  device->NodeMap().SetString("TriggerSource", "Software");
  device->StartStream(20);
  try {
    device->GetImage(300);
    FAIL() << "an image came without a trigger";
  } catch (const CameraLayerError &e) {
    EXPECT_STREQ(e.what(), "Image time-out");
  }
  device->StopStream();
  layer.DestroyDevice(device);
}

// What the buffers say of themselves: ids counting up by one, device times
// moving forward by the frame period, the exposure and gain written.
TEST_F(GigE, FramesCarryTheirIdTimeAndTheSettingsInForce) {
  AravisCameraLayer layer;
  const auto info = Discover(layer);
  ASSERT_EQ(info.serial_number, kSerial);
  auto *device = layer.CreateDevice(info);
  auto &n = device->NodeMap();
  n.SetInteger("Width", 256);
  n.SetInteger("Height", 128);
  n.SetFloat("AcquisitionFrameRate", 20.0);
  n.SetFloat("ExposureTime", 2500.0);
  n.SetFloat("Gain", 3.0);
  device->StreamNodeMap().SetString("StreamBufferHandlingMode", "OldestFirst");
  device->StartStream(20);
  std::vector<zandel_sdk::CameraLayerFrameMetadata> seen;
  for (int i = 0; i < 6; ++i) {
    auto *img = device->GetImage(3000);
    seen.push_back(img->Metadata());
    device->RequeueImage(img);
    if (i == 2) n.SetFloat("Gain", 5.0);
  }
  device->StopStream();
  layer.DestroyDevice(device);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].status, zandel_sdk::CameraLayerImageStatus::COMPLETE) << i;
    EXPECT_DOUBLE_EQ(seen[i].exposure, 2500.0) << i;
    EXPECT_DOUBLE_EQ(seen[i].gain, i < 3 ? 3.0 : 5.0) << i;
    if (i == 0) continue;
    EXPECT_EQ(seen[i].frame_id, seen[i - 1].frame_id + 1) << i;
    EXPECT_GT(seen[i].timestamp_ns, seen[i - 1].timestamp_ns) << i;
  }
  // 20 Hz: five periods of 50 ms between the first and the last frame (the
  // fake stamps frames with its own clock, so only loosely).
  EXPECT_NEAR((seen.back().timestamp_ns - seen.front().timestamp_ns) * 1e-9, 0.25, 0.1);
}

// A camera that loses stream packets, with resend off: the buffers come back
// by value with why they failed, and their ids still count up.
TEST_F(GigE, ABufferWithPacketsLostSaysSoByItsStatus) {
  StopFakeCamera();
  StartFakeCamera(200);
  AravisCameraLayer layer;
  const auto info = Discover(layer);
  ASSERT_EQ(info.serial_number, kSerial);
  auto *device = layer.CreateDevice(info);
  device->NodeMap().SetInteger("Width", 512);
  device->NodeMap().SetInteger("Height", 512);
  device->StreamNodeMap().SetBool("StreamPacketResendEnable", false);
  device->StreamNodeMap().SetString("StreamBufferHandlingMode", "OldestFirst");
  device->StartStream(20);
  int failed = 0;
  uint64_t last_id = 0;
  for (int i = 0; i < 5; ++i) {
    auto *img = device->GetImage(3000);
    const auto m = img->Metadata();
    const uint8_t *data = img->Data();
    device->RequeueImage(img);
    if (m.status != zandel_sdk::CameraLayerImageStatus::COMPLETE) {
      ++failed;
      // Lost packets end a frame as missing or, when its end never came, timed out.
      EXPECT_TRUE(m.status == zandel_sdk::CameraLayerImageStatus::MISSING_PACKETS ||
                  m.status == zandel_sdk::CameraLayerImageStatus::TIMEOUT)
          << zandel_sdk::CameraLayerImageStatusText(m.status);
      EXPECT_EQ(data, nullptr);
    }
    // A buffer that lost its leader has no id (0); the others count up.
    if (m.frame_id != 0) {
      EXPECT_GT(m.frame_id, last_id);
      last_id = m.frame_id;
    }
  }
  device->StopStream();
  layer.DestroyDevice(device);
  // A 512 x 512 frame is some 180 packets; with one in five dropped, none is whole.
  EXPECT_EQ(failed, 5);
}

// Two cameras at full sensor stream side by side, as near and far do: each
// hands out whole frames of its full size, ids counting up. (The share of
// incomplete buffers at the cameras' full rate is the benchmark's,
// bench_gige_frames.)
TEST_F(GigE, TwoCamerasAtFullSensorDeliverWholeFrames) {
  const std::string why = AddLoopbackAddress(1);
  if (!why.empty()) GTEST_SKIP() << "no second loopback address: " << why;
  FakeGigECamera far_fake("127.0.0.2", "GVTEST02");
  ASSERT_TRUE(far_fake.Running());
  auto layer = std::make_shared<AravisCameraLayer>();
  CameraSystem system([layer] { return layer; });
  struct Seen {
    std::shared_ptr<LucidCamera> cam = std::make_shared<LucidCamera>();
    std::atomic<int> whole{0};
    std::atomic<bool> wrong_size{false};
    std::atomic<bool> ids_went_back{false};
    uint64_t last_id = 0;  // acquisition thread only
  } seen[2];
  const char *addresses[2] = {"127.0.0.1", "127.0.0.2"};
  for (int i = 0; i < 2; ++i) {
    CameraLayerDeviceInfo info;
    info.device_id = addresses[i];
    // The fake may need a moment before it answers.
    ASSERT_TRUE(WaitFor([&] { return system.ConnectDevice(seen[i].cam, info); }, 10000)) << addresses[i];
    auto &cam = *seen[i].cam;
    cam.SetWidth(cam.GetMaxWidth());
    cam.SetHeight(cam.GetMaxHeight());
    cam.SetFrameRate(5.0);
    Seen *s = &seen[i];
    QObject::connect(s->cam.get(), &LucidCamera::frameGrabbed,
                     [s](cv::Mat m, const zandel_sdk::CameraLayerFrameMetadata &meta) {
                       if (m.cols != 2048 || m.rows != 2048) s->wrong_size = true;
                       if (meta.frame_id <= s->last_id) s->ids_went_back = true;
                       s->last_id = meta.frame_id;
                       ++s->whole;
                     });
  }
  for (auto &s : seen) ASSERT_TRUE(s.cam->SetStreaming(true));
  EXPECT_TRUE(WaitFor([&] { return seen[0].whole >= 8 && seen[1].whole >= 8; }, 20000))
      << seen[0].whole << " and " << seen[1].whole << " whole frames";
  for (auto &s : seen) {
    s.cam->SetStreaming(false);
    EXPECT_FALSE(s.wrong_size);
    EXPECT_FALSE(s.ids_went_back);
    EXPECT_TRUE(system.DisconnectDevice(s.cam));
  }
}

TEST_F(GigE, LucidCameraStreamsAndSeesTheCameraGo) {
  auto layer = std::make_shared<AravisCameraLayer>();
  CameraSystem system([layer] { return layer; });
  CameraLayerDeviceInfo info;
  for (int attempt = 0; attempt < 5 && info.serial_number != kSerial; ++attempt)
    for (const auto &i : system.GetDeviceInfos())
      if (i.serial_number == kSerial) info = i;
  ASSERT_EQ(info.serial_number, kSerial);
  auto cam = std::make_shared<LucidCamera>();
  ASSERT_TRUE(system.ConnectDevice(cam, info));
  cam->SetWidth(256);
  cam->SetHeight(128);
  cam->SetExposure(1500);
  EXPECT_NEAR(cam->GetExposure(), 1500, 1.0);
  std::atomic<int> frames{0};
  std::atomic<int> losses{0};
  std::atomic<bool> wrong_size{false};
  QObject::connect(cam.get(), &LucidCamera::frameGrabbed, [&](cv::Mat m) {
    if (m.cols != 256 || m.rows != 128) wrong_size = true;
    ++frames;
  });
  QObject::connect(cam.get(), &LucidCamera::deviceLostExceptionThrown, [&](const QString &) { ++losses; });
  LogCapture log;
  ASSERT_TRUE(cam->SetStreaming(true));
  ASSERT_TRUE(WaitFor([&] { return frames >= 5; }, 10000));
  EXPECT_FALSE(wrong_size);

  // The camera dies (no goodbye on the wire): it is found lost once it has
  // not answered for its heartbeat time-out (3 s on the fake), the loop's
  // wait ends at once, and the loss is announced once.
  std::atomic<int64_t> lost_after_ms{-1};
  const auto killed = std::chrono::steady_clock::now();
  QObject::connect(cam.get(), &LucidCamera::deviceLostExceptionThrown, [&](const QString &) {
    lost_after_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed)
            .count();
  });
  StopFakeCamera(SIGKILL);
  ASSERT_TRUE(WaitFor([&] { return !cam->isRunning(); }, 40000));
  std::printf("[ figure ] loss seen %lld ms after the kill\n", static_cast<long long>(lost_after_ms.load()));
  EXPECT_GE(lost_after_ms.load(), 3000 - 750 - 50) << "lost before the time-out ran out";
  // Seen at the time-out's end; half a second more covers a loaded machine's scheduling.
  EXPECT_LE(lost_after_ms.load(), 3000 + 500) << "not within the heartbeat time-out";
  EXPECT_EQ(losses.load(), 1);
  EXPECT_EQ(log.Count("ERROR", "Camera streaming failed: Device connection lost"), 1);
  EXPECT_FALSE(cam->connected());
  EXPECT_TRUE(system.DisconnectDevice(cam));
}

}  // namespace
}  // namespace camera_test
