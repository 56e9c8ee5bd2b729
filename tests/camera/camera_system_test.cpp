// The camera system over the bench: device list, connection with its set-up,
// disconnection with the announcements, failures, and its lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "bench_rig.h"
#include "log_capture.h"
#include "signal_recorder.h"

namespace camera_test {
namespace {
using zandel_sdk::CameraLayerDeviceInfo;
using zandel_sdk::CameraSystem;
using zandel_sdk::LucidCamera;

// Appends one camera per name with a serial number made from its index. Three names give SN100,
// SN101 and SN102 with fields 0, 1 and 0, so duplicate or empty names still leave distinct serial
// numbers.
bench::BenchOptions WithNames(const std::vector<std::string> &names) {
  auto o = BenchRig::SmallOptions();
  for (size_t i = 0; i < names.size(); ++i) {
    bench::BenchCameraSpec s;
    s.user_name = names[i];
    s.serial_number = "SN" + std::to_string(100 + i);
    s.field = static_cast<int>(i % 2);
    o.cameras.push_back(s);
  }
  return o;
}

TEST(CameraSystem, ListsTheTwoBenchCamerasByName) {
  BenchRig rig;
  const auto infos = rig.system->GetDeviceInfos();
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].user_defined_name, "NearField");
  EXPECT_EQ(infos[0].serial_number, "BN0001");
  EXPECT_EQ(infos[1].user_defined_name, "FarField");
  EXPECT_EQ(infos[1].serial_number, "BN0002");
  EXPECT_FALSE(infos[0].model_name.empty());
}

TEST(CameraSystem, NamesAsTheBenchIsBuilt) {
  struct Case {
    std::vector<std::string> names;
  };
  // Covers an empty name, the same name twice and a bench of three cameras. Each list must come
  // back unchanged and in its order.
  const Case cases[] = {{{"", "FarCam"}}, {{"NearCam", "NearCam"}}, {{"near-far", "FF-2", "nf3"}}};
  for (const auto &c : cases) {
    BenchRig rig(WithNames(c.names));
    const auto infos = rig.system->GetDeviceInfos();
    ASSERT_EQ(infos.size(), c.names.size());
    for (size_t i = 0; i < infos.size(); ++i) EXPECT_EQ(infos[i].user_defined_name, c.names[i]);
  }
}

TEST(CameraSystem, NoCameraGivesAnEmptyList) {
  BenchRig rig;
  // A lost camera drops out of the listing, so losing both leaves a list that is empty although
  // the layer itself is open.
  rig.layer->Camera(0).InjectDeviceLoss();
  rig.layer->Camera(1).InjectDeviceLoss();
  EXPECT_TRUE(rig.system->GetDeviceInfos().empty());
}

TEST(CameraSystem, AFailedOpenBehavesAsNoCamera) {
  LogCapture log;
  // The factory throws while the system is being constructed. The constructor must catch that, log
  // it and leave a closed system whose calls return empty or false instead of throwing.
  CameraSystem system(
      []() -> std::shared_ptr<zandel_sdk::CameraLayer> { throw std::runtime_error("no driver"); });
  EXPECT_FALSE(system.IsOpen());
  // Count compares the whole text, so the line break that starts the message belongs to the
  // expected string.
  EXPECT_EQ(log.Count("ERROR", "\nStandard exception thrown: no driver"), 1);
  EXPECT_TRUE(system.GetDeviceInfos().empty());
  auto cam = std::make_shared<LucidCamera>();
  EXPECT_FALSE(system.ConnectDevice(cam, CameraLayerDeviceInfo{"NearField", "BN0001", "m", "BN0001"}));
  EXPECT_FALSE(system.DisconnectDevice(cam));
}

TEST(CameraSystem, ConnectConfiguresAndAnnouncesEveryValue) {
  BenchRig rig;
  SignalRecorder rec(*rig.near_cam);
  ASSERT_TRUE(rig.Connect(rig.near_cam, "BN0001"));
  EXPECT_TRUE(rig.near_cam->connected());
  const QStringList ev = rec.Events();
  // The order matters to receivers: ranges come first, then the values that lie within them, and
  // the connected signal last, when everything else has been announced.
  ASSERT_EQ(ev.size(), 15);
  // Only the start is compared, since the upper limit is a fraction that follows from the frame
  // rate: 1000000 / 24 - 50, about 41616.67.
  EXPECT_TRUE(ev[0].startsWith("exposureRangeChanged(20,"));
  EXPECT_EQ(ev[1], "gainRangeChanged(0,48)");
  EXPECT_EQ(ev[2], "fpsRangeChanged(1,24)");
  EXPECT_EQ(ev[3], "exposureChanged(5000)");
  EXPECT_EQ(ev[6], "roiWidthChanged(256)");
  EXPECT_EQ(ev[7], "roiHeightChanged(192)");
  EXPECT_EQ(ev[10], "triggerSourceChanged(1)");
  EXPECT_EQ(ev[12], "userNameChanged(NearField)");
  EXPECT_EQ(ev[13], "physicalPixelSizeChanged(3.45)");
  EXPECT_EQ(ev[14], "connectedChanged(1)");
  EXPECT_EQ(rig.system->DeviceCount(), 1);
}

TEST(CameraSystem, AFailedSetUpReleasesTheDeviceSoTheNextConnectionWorks) {
  BenchRig rig;
  LogCapture log;
  // The fault hits one set-up only, so the second Connect below succeeds without any repair. It
  // could not if the first attempt had left the device open or counted.
  rig.layer->Camera(0).FailNextConfigure();
  EXPECT_FALSE(rig.Connect(rig.near_cam, "BN0001"));
  EXPECT_FALSE(rig.near_cam->connected());
  EXPECT_EQ(rig.system->DeviceCount(), 0);
  EXPECT_FALSE(rig.layer->Camera(0).IsOpen());
  EXPECT_EQ(log.Count("ERROR", "LucidCamera::Configure error: Node not found: StreamBufferHandlingMode"), 1);
  EXPECT_TRUE(rig.Connect(rig.near_cam, "BN0001"));
  EXPECT_EQ(rig.system->DeviceCount(), 1);
}

TEST(CameraSystem, ACameraInUseCannotBeOpenedTwice) {
  BenchRig rig;
  LogCapture log;
  ASSERT_TRUE(rig.Connect(rig.near_cam, "BN0001"));
  // A second camera object asks for the device that the first one holds. The refusal must leave
  // the first connection counted, so the count stays 1 and does not become 0 or 2.
  EXPECT_FALSE(rig.Connect(rig.far_cam, "BN0001"));
  EXPECT_EQ(log.Count("ERROR", "\nGenICam exception thrown: Camera BN0001 is in use"), 1);
  EXPECT_EQ(rig.system->DeviceCount(), 1);
}

TEST(CameraSystem, DisconnectAnnouncesTheDisconnectedDefaultsLastConnected) {
  BenchRig rig;
  ASSERT_TRUE(rig.Connect(rig.near_cam, "BN0001"));
  // Recording starts after the connection, so the list below holds the signals of the
  // disconnection alone.
  SignalRecorder rec(*rig.near_cam);
  EXPECT_TRUE(rig.system->DisconnectDevice(rig.near_cam));
  // The full list is compared, so a signal added, dropped or moved fails here. Numbers fall to 0,
  // the trigger choices to -1 and the pixel size to 2.74, the value given without a device.
  EXPECT_EQ(rec.Events(),
            (QStringList{"exposureRangeChanged(0,0)", "gainRangeChanged(0,0)", "fpsRangeChanged(0,0)",
                         "exposureChanged(0)", "gainChanged(0)", "fpsChanged(0)", "roiWidthChanged(0)",
                         "roiHeightChanged(0)", "streamingChanged(0)", "triggerModeChanged(0)",
                         "triggerSourceChanged(-1)", "triggerActivationChanged(-1)", "userNameChanged()",
                         "physicalPixelSizeChanged(2.74)", "connectedChanged(0)"}));
  EXPECT_FALSE(rig.layer->Camera(0).IsOpen());
  EXPECT_EQ(rig.near_cam->GetDevice(), nullptr);
}

TEST(CameraSystem, DisconnectingAStreamingCameraEndsItsThreadFirst) {
  BenchRig rig;
  ASSERT_TRUE(rig.Connect(rig.near_cam, "BN0001"));
  std::atomic<int> frames{0};
  // With no receiver object the lambda runs on the thread that emits the frame, hence the atomic
  // counter. The streaming thread has to end before the counter goes out of scope.
  QObject::connect(rig.near_cam.get(), &LucidCamera::frameGrabbed, [&](cv::Mat) { ++frames; });
  SignalRecorder rec(*rig.near_cam);
  ASSERT_TRUE(rig.near_cam->SetStreaming(true));
  while (frames < 3) std::this_thread::yield();
  EXPECT_TRUE(rig.system->DisconnectDevice(rig.near_cam));
  EXPECT_FALSE(rig.near_cam->isRunning());
  const QStringList ev = rec.Events();
  EXPECT_LT(ev.indexOf("afterStreamingFinished"), ev.indexOf("exposureRangeChanged(0,0)"));
  EXPECT_EQ(ev.last(), "connectedChanged(0)");
}

TEST(CameraSystem, AReceiverOfTheDisconnectionMayStartTheCameraAgain) {
  BenchRig rig;
  ASSERT_TRUE(rig.Connect(rig.near_cam, "BN0001"));
  LogCapture log;
  // A receiver on the disconnecting thread (a QML handler on the GUI thread)
  // that asks for streaming again: it must be refused, not block forever.
  std::atomic<int> refused{0};
  QObject::connect(
      rig.near_cam.get(), &LucidCamera::connectedChanged, rig.near_cam.get(),
      [&](bool connected) {
        // Reacts to the disconnection only. SetStreaming is called while DisconnectDevice is still
        // running further up the same stack, so waiting there for a lock that DisconnectDevice
        // holds would never end.
        if (!connected && !rig.near_cam->SetStreaming(true)) ++refused;
      },
      Qt::DirectConnection);
  std::promise<bool> result;
  std::future<bool> done = result.get_future();
  // The disconnection gets a thread of its own so that the test can put a limit on it and report a
  // block instead of hanging.
  std::thread busy([&] { result.set_value(rig.system->DisconnectDevice(rig.near_cam)); });
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "DisconnectDevice blocked inside its own announcement";
    // A blocked thread cannot be joined, and destroying a joinable std::thread ends in
    // std::terminate. Leaving at once skips the destructors, which could block too.
    std::_Exit(1);
  }
  busy.join();
  EXPECT_TRUE(done.get());
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(log.Count("ERROR", "SetStreaming error: Object has disconnected."), 1);
}

TEST(CameraSystem, DisconnectOfANeverConnectedCameraChangesNothing) {
  BenchRig rig;
  SignalRecorder rec(*rig.near_cam);
  // Returns false and emits nothing: the defaults are not announced for a camera that had no
  // device to lose.
  EXPECT_FALSE(rig.system->DisconnectDevice(rig.near_cam));
  EXPECT_TRUE(rec.Events().isEmpty());
}

TEST(CameraSystem, ConnectDisconnectConnectLeavesOneDevice) {
  BenchRig rig;
  ASSERT_TRUE(rig.Connect(rig.near_cam, "BN0001"));
  ASSERT_TRUE(rig.system->DisconnectDevice(rig.near_cam));
  // The same camera object takes another device, so the name read at the end must be that of
  // BN0002, with nothing kept from BN0001.
  ASSERT_TRUE(rig.Connect(rig.near_cam, "BN0002"));
  EXPECT_EQ(rig.system->DeviceCount(), 1);
  EXPECT_EQ(rig.near_cam->GetUserName(), "FarField");
}

TEST(CameraSystem, UserNameWrittenByTheCameraSurvivesReconnection) {
  BenchRig rig;
  ASSERT_TRUE(rig.Connect(rig.near_cam, "BN0001"));
  rig.near_cam->SetUserName("NF-Bench");
  ASSERT_TRUE(rig.system->DisconnectDevice(rig.near_cam));
  // The name is read from a fresh listing with the camera disconnected, so it must come from the
  // device and not from a value the camera object remembers.
  EXPECT_EQ(rig.system->GetDeviceInfos()[0].user_defined_name, "NF-Bench");
}

TEST(CameraSystem, ClosingWithAStreamingCameraDestroysItsDeviceFirst) {
  BenchRig rig;
  ASSERT_TRUE(rig.Connect(rig.near_cam, "BN0001"));
  std::atomic<int> frames{0};
  QObject::connect(rig.near_cam.get(), &LucidCamera::frameGrabbed, [&](cv::Mat) { ++frames; });
  ASSERT_TRUE(rig.near_cam->SetStreaming(true));
  while (frames < 2) std::this_thread::yield();
  // The rig still holds the camera object, so it outlives the system. Destroying the system must
  // therefore stop the thread and release the device itself, without waiting for the camera's
  // destructor.
  rig.system.reset();
  EXPECT_FALSE(rig.near_cam->isRunning());
  EXPECT_FALSE(rig.near_cam->connected());
  EXPECT_FALSE(rig.layer->Camera(0).IsOpen());
}

TEST(CameraSystem, ListingWhileAnotherThreadConnectsAndDisconnects) {
  BenchRig rig;
  std::atomic<bool> stop{false};
  std::atomic<bool> listing{false};
  std::thread busy([&] {
    // Starts once the listing runs, so the two overlap however the threads are scheduled.
    while (!listing) std::this_thread::yield();
    for (int i = 0; i < 200; ++i) {
      // Results are not checked here; the point is the overlap. Each round ends with a
      // disconnection, which is why the device count must be 0 at the end.
      rig.Connect(rig.near_cam, "BN0001");
      rig.system->DisconnectDevice(rig.near_cam);
    }
    stop = true;
  });
  int lists = 0;
  while (!stop) {
    const auto infos = rig.system->GetDeviceInfos();
    // The listing holds both cameras whether or not one of them is connected at that moment.
    EXPECT_EQ(infos.size(), 2u);
    ++lists;
    // Set after the first complete listing. The other thread waits for it before it can set stop,
    // so the loop runs at least once.
    listing = true;
  }
  busy.join();
  EXPECT_GT(lists, 0);
  EXPECT_EQ(rig.system->DeviceCount(), 0);
}

}  // namespace
}  // namespace camera_test
