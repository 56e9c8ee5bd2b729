// The acquisition loop on the simulated bench: frames on the camera's own
// thread at the set rate, time-outs, a lost device announced once, the
// restart after a loss, and the stream-start failure.
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "bench_rig.h"
#include "log_capture.h"
#include "signal_recorder.h"
#include "wait_for.h"

namespace camera_test {
namespace {
using zandel_sdk::LucidCamera;

// Drives a LucidCamera on the simulated bench, from connecting through streaming to stopping, loss
// or destruction. A typical test connects through the rig, hooks a lambda to frameGrabbed, starts
// the stream and waits for a condition before judging flags, signal order and log lines. Lambdas
// connected without a context object run directly on the emitting acquisition thread, so what they
// share with the test is atomic or is read only once that thread has ended. Faults are injected
// through the rig's layer, and order matters: settings, recorders and handlers go in before the
// stream starts.
TEST(AcquisitionLoop, FramesArriveOnTheCameraThreadAtTheSetRate) {
  BenchRig rig;
  auto cam = rig.near_cam;
  ASSERT_TRUE(rig.Connect(cam, "BN0001"));
  cam->SetFrameRate(8.0);
  std::atomic<int> frames{0};
  std::atomic<bool> wrong_thread{false};
  std::atomic<bool> wrong_size{false};
  std::atomic<int64_t> first_ns{0}, last_ns{0};
  std::atomic<bool> streaming_while_framing{false};
  QObject::connect(cam.get(), &LucidCamera::frameGrabbed, [&](cv::Mat m) {
    if (QThread::currentThread() != cam.get()) wrong_thread = true;
    if (m.rows != 192 || m.cols != 256 || m.type() != CV_8UC1) wrong_size = true;
    const int n = ++frames;
    if (n == 1) streaming_while_framing = cam->isStreaming();
    if (n == 1) first_ns = rig.clock->SteadyNs();
    if (n == 41) last_ns = rig.clock->SteadyNs();
    if (n == 41) cam->RequestStreamingStop();
  });
  ASSERT_TRUE(cam->SetStreaming(true));
  // In simulated time the 41 frames may all be out before this thread looks
  // again: the flag is checked while the frames come.
  ASSERT_TRUE(WaitFor([&] { return !cam->isRunning(); }));
  EXPECT_TRUE(streaming_while_framing);
  EXPECT_FALSE(wrong_thread);
  EXPECT_FALSE(wrong_size);
  // 40 frame periods of 1/8 s in the bench's time.
  EXPECT_NEAR((last_ns - first_ns) * 1e-9, 40 / 8.0, 1e-6);
  EXPECT_FALSE(cam->isStreaming());
}

TEST(AcquisitionLoop, SignalsBracketTheStreamAndLogTheSettingsOnce) {
  BenchRig rig;
  auto cam = rig.near_cam;
  ASSERT_TRUE(rig.Connect(cam, "BN0001"));
  LogCapture log;
  // Capture and recorder are created after Connect, so nothing from connecting gets into them; the
  // event list below is compared whole and would fail on one extra signal.
  SignalRecorder rec(*cam);
  std::atomic<int> frames{0};
  QObject::connect(cam.get(), &LucidCamera::frameGrabbed, [&](cv::Mat) { ++frames; });
  ASSERT_TRUE(cam->SetStreaming(true));
  ASSERT_TRUE(WaitFor([&] { return frames >= 3; }));
  EXPECT_TRUE(cam->SetStreaming(false));
  // No wait is needed here: SetStreaming(false) called from another thread returns only when the
  // loop has ended.
  EXPECT_FALSE(cam->isRunning());
  EXPECT_EQ(rec.Events(),
            (QStringList{"beforeStreamingStarted", "streamingChanged(1)", "beforeStreamingFinished",
                         "afterStreamingFinished", "streamingChanged(0)"}));
  // The title is counted first, so a missing or repeated block shows up apart from a wrong setting
  // in the full text below. The test sets no rate, so the 10 in that text is the rate the camera
  // has after connecting.
  ASSERT_EQ(log.CountContaining("INFO", "[Start Stream - NearField]"), 1);
  const QString expected =
      "INFO: \n[Start Stream - NearField] \n PTP enable=false \n PTP status=Disabled \n Acquisition start "
      "mode=0"
      " \n Acquisition frame rate=10 \n PTP sync frame rate=-1 \n Trigger mode=false \n Packet resend "
      "enable=true"
      " \n Auto negotiate packet size=true \n Packet size=1500 \n Stream channel packet delay=0"
      " \n Stream channel frame transmission delay=0 \n Link throughput reserve=10 \n";
  EXPECT_TRUE(log.Lines().contains(expected)) << log.Lines().join("|").toStdString();
}

TEST(AcquisitionLoop, SetStreamingRefusals) {
  BenchRig rig;
  auto cam = rig.near_cam;
  LogCapture log;
  EXPECT_FALSE(cam->SetStreaming(true));
  EXPECT_EQ(log.Count("ERROR", "SetStreaming error: Object has disconnected."), 1);
  ASSERT_TRUE(rig.Connect(cam, "BN0001"));
  EXPECT_FALSE(cam->SetStreaming(false));  // idle
  ASSERT_TRUE(cam->SetStreaming(true));
  EXPECT_FALSE(cam->SetStreaming(true));  // already streaming
  EXPECT_TRUE(cam->isRunning());
  EXPECT_FALSE(cam->SetTriggerMode(true));
  EXPECT_EQ(log.Count("ERROR",
                      "Camera::SetTriggerMode error: Cannot change trigger mode when camera is streaming."),
            1);
  // Nothing returned is looked at here, so the log line is the evidence of the refusal.
  cam->SetPixelFormat(1);
  EXPECT_EQ(log.Count("ERROR", "Cannot change pixel format in streaming mode."), 1);
  // The sensor refuses a new size while it streams; the refusal is logged.
  cam->SetWidth(64);
  EXPECT_EQ(log.CountContaining("ERROR",
                                "Camera SetNodeValue 'Width' failed: Node Width is locked while streaming"),
            1);
  // Returns true because the stream outlived all the refusals; on an idle camera the same call
  // returned false above.
  EXPECT_TRUE(cam->SetStreaming(false));
}

TEST(AcquisitionLoop, ImageTimeOutIsLoggedAndTheLoopGoesOn) {
  BenchRig rig;
  auto cam = rig.near_cam;
  ASSERT_TRUE(rig.Connect(cam, "BN0001"));
  LogCapture log;
  // Injected before the start, so the loop meets both time-outs on its way to the five frames
  // awaited below. Reaching five shows that a time-out ends neither the loop nor the connection.
  rig.layer->Camera(0).InjectImageTimeouts(2);
  std::atomic<int> frames{0};
  QObject::connect(cam.get(), &LucidCamera::frameGrabbed, [&](cv::Mat) { ++frames; });
  ASSERT_TRUE(cam->SetStreaming(true));
  ASSERT_TRUE(WaitFor([&] { return frames >= 5; }));
  cam->SetStreaming(false);
  EXPECT_EQ(log.Count("ERROR", "Acquisition image failed: Image time-out"), 2);
  EXPECT_TRUE(cam->connected());
}

TEST(AcquisitionLoop, FramesCarryTheirMetadataAndFailedBuffersSayWhyWithoutBeingEmitted) {
  BenchRig rig;
  auto cam = rig.near_cam;
  ASSERT_TRUE(rig.Connect(cam, "BN0001"));
  cam->SetFrameRate(8.0);
  cam->SetExposure(3000.0);
  cam->SetGain(6.0);
  LogCapture log;
  rig.layer->Camera(0).InjectIncompleteImages(2);
  // A plain vector without a lock: only the acquisition thread appends, and the test reads it
  // after isRunning() has turned false.
  std::vector<zandel_sdk::CameraLayerFrameMetadata> seen;
  QObject::connect(cam.get(), &LucidCamera::frameGrabbed,
                   [&](cv::Mat, const zandel_sdk::CameraLayerFrameMetadata &m) {
                     seen.push_back(m);
                     // Changed on the acquisition thread: the next frame is taken with it.
                     if (seen.size() == 2) {
                       cam->SetExposure(1500.0);
                       cam->SetGain(12.0);
                     }
                     if (seen.size() == 4) cam->RequestStreamingStop();
                   });
  ASSERT_TRUE(cam->SetStreaming(true));
  ASSERT_TRUE(WaitFor([&] { return !cam->isRunning(); }));
  ASSERT_EQ(seen.size(), 4u);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].status, zandel_sdk::CameraLayerImageStatus::COMPLETE);
    // The two incomplete images used up ids 1 and 2 without being emitted, so the four seen frames
    // carry 3, 4, 5 and 6.
    EXPECT_EQ(seen[i].frame_id, i + 3) << "frames 1 and 2 failed";
    if (i > 0) {
      // One period at 8 frames per second is 1/8 s = 125,000,000 ns exactly. The gap holds across
      // the exposure change too, as the new exposure does not alter the rate.
      EXPECT_EQ(seen[i].timestamp_ns - seen[i - 1].timestamp_ns, 125'000'000);
    }
    // The handler changes the values while it holds the second frame, index 1. Indices 0 and 1
    // therefore report 3000 and 6, indices 2 and 3 report 1500 and 12.
    EXPECT_DOUBLE_EQ(seen[i].exposure, i < 2 ? 3000.0 : 1500.0) << i;
    EXPECT_DOUBLE_EQ(seen[i].gain, i < 2 ? 6.0 : 12.0) << i;
  }
  EXPECT_EQ(log.Count("ERROR", "Acquisition image failed: missing packets (frame 1)"), 1);
  EXPECT_EQ(log.Count("ERROR", "Acquisition image failed: missing packets (frame 2)"), 1);
  EXPECT_TRUE(cam->connected());
}

TEST(AcquisitionLoop, PausedOutputFetchesFramesWithoutEmitting) {
  BenchRig rig;
  auto cam = rig.near_cam;
  ASSERT_TRUE(rig.Connect(cam, "BN0001"));
  std::atomic<int> frames{0};
  QObject::connect(cam.get(), &LucidCamera::frameGrabbed, [&](cv::Mat) { ++frames; });
  // Paused before the start, so that not even the first frame can be emitted; the final count has
  // to be exactly zero.
  cam->SetFrameOutputPaused(true);
  ASSERT_TRUE(cam->SetStreaming(true));
  // Progress is read from the simulated camera because the signal is silent while paused. It shows
  // that the loop still fetches frames, rather than standing still.
  ASSERT_TRUE(WaitFor([&] { return rig.layer->Camera(0).FramesDelivered() >= 30; }));
  cam->SetStreaming(false);
  EXPECT_EQ(frames.load(), 0);
}

TEST(AcquisitionLoop, LossWhileStreamingIsAnnouncedOnceAndTheCameraConnectsAgain) {
  BenchRig rig;
  auto cam = rig.near_cam;
  ASSERT_TRUE(rig.Connect(cam, "BN0001"));
  LogCapture log;
  SignalRecorder rec(*cam);
  std::atomic<int> frames{0};
  // The frame handler reads exposure and gain for every frame, as the
  // application's does: after the loss those reads fail too.
  QObject::connect(cam.get(), &LucidCamera::frameGrabbed, [&](cv::Mat) {
    cam->GetExposure();
    cam->GetGain();
    if (++frames == 3) rig.layer->Camera(0).InjectDeviceLoss();
  });
  ASSERT_TRUE(cam->SetStreaming(true));
  // Nobody asks for a stop here: the loop has to end by itself once the device is gone.
  ASSERT_TRUE(WaitFor([&] { return !cam->isRunning(); }));
  EXPECT_EQ(log.Count("ERROR", "Camera streaming failed: Device connection lost"), 1);
  EXPECT_EQ(rec.Count("deviceLostExceptionThrown"), 1);
  EXPECT_FALSE(cam->connected());
  EXPECT_FALSE(cam->isStreaming());
  // Only the tail is compared, which leaves the place of the loss and connection signals open. A
  // lost device still closes with afterStreamingFinished, unlike the loop that finds its camera
  // disconnected in the next test.
  const QStringList ev = rec.Events();
  ASSERT_GE(ev.size(), 3);
  EXPECT_EQ(ev.mid(ev.size() - 3),
            (QStringList{"beforeStreamingFinished", "afterStreamingFinished", "streamingChanged(0)"}));
  EXPECT_TRUE(ev.contains("connectedChanged(0)"));

  // The application's loss handler: release, then connect again when the camera is back.
  EXPECT_TRUE(rig.system->DisconnectDevice(cam));
  EXPECT_EQ(rig.system->DisconnectDevice(cam), false);  // a second loss handler run finds nothing
  rig.layer->Camera(0).Replug();
  ASSERT_TRUE(rig.Connect(cam, "BN0001"));
  // The handler from the first run is still connected. Starting from 10 keeps it from reaching 3
  // again and injecting a second loss, and makes the wait for 15 need five new frames. No loop is
  // running, so the write races with nothing.
  frames = 10;
  ASSERT_TRUE(cam->SetStreaming(true));
  ASSERT_TRUE(WaitFor([&] { return frames >= 15; }));
  EXPECT_TRUE(cam->SetStreaming(false));
  // Releasing and connecting again leaves one entry for the device, not two.
  EXPECT_EQ(rig.system->DeviceCount(), 1);
}

TEST(AcquisitionLoop, ALoopThatFindsTheCameraDisconnectedEndsAsAFailure) {
  BenchRig rig;
  auto cam = rig.near_cam;
  ASSERT_TRUE(rig.Connect(cam, "BN0001"));
  LogCapture log;
  SignalRecorder rec(*cam);
  std::atomic<int> frames{0};
  QObject::connect(cam.get(), &LucidCamera::frameGrabbed, [&](cv::Mat) {
    // Only the camera's connected flag is cleared; the simulated device is not lost. The loop must
    // therefore notice the flag itself, and no device-loss error is involved.
    if (++frames == 2) cam->setConnected(false);
  });
  ASSERT_TRUE(cam->SetStreaming(true));
  ASSERT_TRUE(WaitFor([&] { return !cam->isRunning(); }));
  EXPECT_EQ(log.Count("ERROR", "Camera run error: Object has disconnected."), 1);
  EXPECT_FALSE(cam->isStreaming());
  const QStringList ev = rec.Events();
  ASSERT_GE(ev.size(), 3);
  // streamingFailed takes the place of afterStreamingFinished, so a receiver gets one closing
  // signal or the other, followed by streamingChanged(0).
  EXPECT_EQ(ev.mid(ev.size() - 3),
            (QStringList{"beforeStreamingFinished", "streamingFailed", "streamingChanged(0)"}));
  EXPECT_FALSE(ev.contains("afterStreamingFinished"));
  // The device stays with the camera system until released; released, the
  // camera connects and streams again.
  EXPECT_TRUE(rig.system->DisconnectDevice(cam));
  ASSERT_TRUE(rig.Connect(cam, "BN0001"));
  ASSERT_TRUE(cam->SetStreaming(true));
  // The counter runs on from the first stream and is already past 2, so the handler does not
  // disconnect the camera again.
  ASSERT_TRUE(WaitFor([&] { return frames >= 6; }));
  EXPECT_TRUE(cam->SetStreaming(false));
}

TEST(AcquisitionLoop, RestartWaitsForTheLoopThatIsStillEnding) {
  BenchRig rig;
  auto cam = rig.near_cam;
  ASSERT_TRUE(rig.Connect(cam, "BN0001"));
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> release_f = release.get_future().share();
  std::atomic<int> frames{0};
  QObject::connect(cam.get(), &LucidCamera::frameGrabbed, [&](cv::Mat) {
    // Only the first frame may enter: a second set_value on the same promise would throw.
    if (++frames == 1) {
      entered.set_value();
      release_f.wait();
    }
  });
  ASSERT_TRUE(cam->SetStreaming(true));
  entered.get_future().wait();
  // Cleared directly, as a trigger-mode change does: the loop is still in its frame.
  cam->RequestStreamingStop();
  // The release needs its own thread, since SetStreaming(true) below blocks this one until the old
  // loop ends. Releasing after that call would deadlock; releasing before it could let the loop
  // finish early and leave nothing to wait for.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release.set_value();
  });
  EXPECT_TRUE(cam->SetStreaming(true));
  releaser.join();
  // A new loop runs: frames keep coming.
  ASSERT_TRUE(WaitFor([&] { return frames >= 10; }));
  EXPECT_TRUE(cam->isRunning());
  EXPECT_TRUE(cam->SetStreaming(false));
}

TEST(AcquisitionLoop, StreamStartThatThrowsIsAFailedStart) {
  BenchRig rig;
  auto cam = rig.near_cam;
  ASSERT_TRUE(rig.Connect(cam, "BN0001"));
  LogCapture log;
  SignalRecorder rec(*cam);
  rig.layer->Camera(0).FailNextStreamStart();
  EXPECT_FALSE(cam->SetStreaming(true));
  EXPECT_FALSE(cam->isStreaming());
  EXPECT_FALSE(cam->isRunning());
  EXPECT_EQ(log.Count("ERROR", "LucidCamera::SetStreaming error: stream start failed: Stream start refused"),
            1);
  // A refused start emits nothing, so receivers never see a beforeStreamingStarted without a
  // matching end.
  EXPECT_TRUE(rec.Events().isEmpty());
  // The injected failure covers one start only, and the camera stays connected after it: the
  // second attempt works without reconnecting.
  EXPECT_TRUE(cam->SetStreaming(true));
  EXPECT_TRUE(cam->SetStreaming(false));
}

TEST(AcquisitionLoop, StartOnADeviceFoundLostAnnouncesIt) {
  BenchRig rig;
  auto cam = rig.near_cam;
  ASSERT_TRUE(rig.Connect(cam, "BN0001"));
  LogCapture log;
  SignalRecorder rec(*cam);
  // The device is gone before any loop exists, so SetStreaming itself finds the loss, on the
  // calling thread, and must announce it just as the loop does.
  rig.layer->Camera(0).InjectDeviceLoss();
  EXPECT_FALSE(cam->SetStreaming(true));
  EXPECT_EQ(log.Count("ERROR", "SetStreaming failed: Device connection lost"), 1);
  EXPECT_EQ(rec.Count("deviceLostExceptionThrown"), 1);
}

TEST(AcquisitionLoop, ALossFoundAtTheStartMayBeHandledOnTheStartingThread) {
  BenchRig rig;
  auto cam = rig.near_cam;
  ASSERT_TRUE(rig.Connect(cam, "BN0001"));
  // The loss handler runs directly when the start was asked on its own
  // thread (the GUI thread) and releases the device there.
  std::atomic<int> released{0};
  // Qt::DirectConnection runs the handler on the emitting thread, inside SetStreaming. The default
  // type would queue it to the thread the camera object lives in, because the start comes from
  // another one, and the re-entrant release would not be exercised.
  QObject::connect(
      cam.get(), &LucidCamera::deviceLostExceptionThrown, cam.get(),
      [&](QString) { released += rig.system->DisconnectDevice(cam); }, Qt::DirectConnection);
  rig.layer->Camera(0).InjectDeviceLoss();
  std::promise<bool> result;
  std::future<bool> done = result.get_future();
  // The start runs on a helper thread so that a deadlock shows as a time-out instead of hanging
  // the test.
  std::thread starter([&] { result.set_value(cam->SetStreaming(true)); });
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "SetStreaming blocked inside its own loss announcement";
    // A blocked starter can be neither joined nor destroyed: the destructor of a joinable
    // std::thread calls terminate. Leaving the process at once also skips destructors that would
    // pull the rig from under it.
    std::_Exit(1);
  }
  starter.join();
  EXPECT_FALSE(done.get());
  // DisconnectDevice's result is added as 0 or 1, so 1 means a single successful release.
  EXPECT_EQ(released, 1);
  EXPECT_FALSE(cam->connected());
  EXPECT_EQ(rig.system->DeviceCount(), 0);
}

TEST(AcquisitionLoop, TriggeredCameraDeliversOneFramePerSoftwareTrigger) {
  BenchRig rig;
  auto cam = rig.near_cam;
  ASSERT_TRUE(rig.Connect(cam, "BN0001"));
  ASSERT_TRUE(cam->SetTriggerMode(true));
  cam->SetTriggerSource(LucidCamera::TRIGGERSOURCE_SOFTWARE);
  LogCapture log;
  std::atomic<int> frames{0};
  QObject::connect(cam.get(), &LucidCamera::frameGrabbed, [&](cv::Mat) { ++frames; });
  // Both triggers are given before the stream starts and are kept until it does. After their two
  // frames the loop has nothing to fetch, so the awaited time-out shows that no third frame
  // follows.
  cam->SoftwareTrigger();
  cam->SoftwareTrigger();
  ASSERT_TRUE(cam->SetStreaming(true));
  ASSERT_TRUE(WaitFor([&] { return frames >= 2 && log.CountContaining("ERROR", "Image time-out") >= 1; }));
  cam->SetStreaming(false);
  EXPECT_EQ(frames.load(), 2);
}

TEST(AcquisitionLoop, DestroyingAStreamingCameraEndsItsThreadFirst) {
  BenchRig rig;
  // A camera of the test's own: the rig keeps its pointer to near_cam, so resetting a copy of that
  // one would not destroy it.
  auto cam = std::make_shared<LucidCamera>();
  ASSERT_TRUE(rig.Connect(cam, "BN0001"));
  std::atomic<int> frames{0};
  QObject::connect(cam.get(), &LucidCamera::frameGrabbed, [&](cv::Mat) { ++frames; });
  ASSERT_TRUE(cam->SetStreaming(true));
  ASSERT_TRUE(WaitFor([&] { return frames >= 2; }));
  LucidCamera *raw = cam.get();
  EXPECT_TRUE(raw->isRunning());
  cam.reset();  // the destructor waits for the loop; nothing runs afterwards
  const int after = frames.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(frames.load(), after);
}

}  // namespace
}  // namespace camera_test

namespace camera_test {
namespace {

// Both bench cameras at once, as the application runs them: listed by name,
// connected, configured, each streaming on its own time-critical thread at
// its own rate, and each seeing its own field's beam.
TEST(AcquisitionLoop, NearAndFarStreamTogetherOnTheirOwnThreads) {
  BenchRig rig;
  ASSERT_TRUE(rig.Connect(rig.near_cam, "BN0001"));
  ASSERT_TRUE(rig.Connect(rig.far_cam, "BN0002"));
  EXPECT_EQ(rig.near_cam->GetUserName(), "NearField");
  EXPECT_EQ(rig.far_cam->GetUserName(), "FarField");
  rig.near_cam->SetFrameRate(10.0);
  rig.far_cam->SetFrameRate(5.0);
  // Each entry is written by one camera's thread and read by the test. The two flags start true
  // and are only ever cleared, so a single bad frame stays visible to the end.
  struct Seen {
    std::atomic<int> frames{0};
    std::atomic<bool> own_thread{true};
    std::atomic<bool> time_critical{true};
    std::atomic<double> cx{0}, cy{0};
  } seen[2];
  for (int i = 0; i < 2; ++i) {
    LucidCamera *cam = i == 0 ? rig.near_cam.get() : rig.far_cam.get();
    QObject::connect(cam, &LucidCamera::frameGrabbed, [cam, s = &seen[i]](cv::Mat m) {
      if (QThread::currentThread() != cam) s->own_thread = false;
      if (QThread::currentThread()->priority() != QThread::TimeCriticalPriority) s->time_critical = false;
      // Centroid above the background, to find the beam's field.
      double sum = 0, sx = 0, sy = 0;
      for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x) {
          // Values up to 20 count as zero: a pixel of 15 adds nothing, one of 120 adds 100.
          // Without this the background would pull the centroid towards the middle of the image.
          const double v = std::max(0, m.at<uint8_t>(y, x) - 20);
          sum += v;
          sx += v * x;
          sy += v * y;
        }
      // A frame with nothing above the background keeps the previous centroid and avoids a
      // division by zero.
      if (sum > 0) {
        s->cx = sx / sum;
        s->cy = sy / sum;
      }
      // Counted last, so once the test sees ten frames the centroids of those frames have been
      // stored.
      ++s->frames;
    });
  }
  ASSERT_TRUE(rig.near_cam->SetStreaming(true));
  ASSERT_TRUE(rig.far_cam->SetStreaming(true));
  ASSERT_TRUE(WaitFor([&] { return seen[0].frames >= 10 && seen[1].frames >= 10; }));
  EXPECT_TRUE(rig.near_cam->SetStreaming(false));
  EXPECT_TRUE(rig.far_cam->SetStreaming(false));
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(seen[i].own_thread) << i;
    EXPECT_TRUE(seen[i].time_critical) << i;
  }
  // The rig's optics put the near beam 20 px left of centre and the far beam 15 px right.
  EXPECT_LT(seen[0].cx.load(), 128.0 - 10);
  // The middle column of a 256 px wide frame is about 128. The near beam is expected near 108 and
  // must lie below 118, the far beam near 143 and must lie above 136.
  EXPECT_GT(seen[1].cx.load(), 128.0 + 8);
}

}  // namespace
}  // namespace camera_test

namespace camera_test {
namespace {

TEST(AcquisitionLoop, AReceiverMayStopTheStreamFromInsideTheLoop) {
  BenchRig rig;
  auto cam = rig.near_cam;
  ASSERT_TRUE(rig.Connect(cam, "BN0001"));
  std::atomic<int> frames{0};
  std::atomic<bool> stop_result{false};
  QObject::connect(cam.get(), &LucidCamera::frameGrabbed, [&](cv::Mat) {
    // On the acquisition thread: it cannot wait for itself, so it only clears the flag.
    if (++frames == 3) stop_result = cam->SetStreaming(false);
  });
  ASSERT_TRUE(cam->SetStreaming(true));
  ASSERT_TRUE(WaitFor([&] { return !cam->isRunning(); }));
  EXPECT_TRUE(stop_result);
  // Frame 3 is the last one: after the flag is cleared inside its handler, the loop emits no
  // other.
  EXPECT_EQ(frames.load(), 3);
}

TEST(AcquisitionLoop, DisconnectFromInsideTheLoopIsRefused) {
  BenchRig rig;
  auto cam = rig.near_cam;
  ASSERT_TRUE(rig.Connect(cam, "BN0001"));
  LogCapture log;
  std::atomic<int> frames{0};
  // Starts as true, so the check for a refusal cannot pass unless the handler has really run and
  // stored false.
  std::atomic<bool> result{true};
  QObject::connect(cam.get(), &LucidCamera::frameGrabbed, [&](cv::Mat) {
    if (++frames == 2) result = rig.system->DisconnectDevice(cam);
  });
  ASSERT_TRUE(cam->SetStreaming(true));
  // Two more frames after the refused call show that the refusal left the stream running.
  ASSERT_TRUE(WaitFor([&] { return frames >= 4; }));
  EXPECT_FALSE(result);
  EXPECT_TRUE(cam->connected());
  EXPECT_EQ(log.Count("ERROR",
                      "CameraSystem::DisconnectDevice error: called on the camera's own acquisition thread"),
            1);
  // The same call succeeds from the test's thread although the stream was not stopped first: the
  // refusal depends on the calling thread, not on streaming.
  EXPECT_TRUE(rig.system->DisconnectDevice(cam));
}

TEST(AcquisitionLoop, AReceiverThatThrowsIsLoggedAndItsBufferComesBack) {
  BenchRig rig;
  auto cam = rig.near_cam;
  ASSERT_TRUE(rig.Connect(cam, "BN0001"));
  LogCapture log;
  std::atomic<int> frames{0};
  QObject::connect(cam.get(), &LucidCamera::frameGrabbed, [&](cv::Mat) {
    // Frames 1 to 25 fail and frame 26 is the first to come through. Waiting for 30 makes sure the
    // summary line, written after a good frame, is already in the log.
    if (++frames <= 25) throw std::runtime_error("receiver failed");
  });
  ASSERT_TRUE(cam->SetStreaming(true));
  // More frames than the stream has buffers: every failed frame's buffer was requeued.
  ASSERT_TRUE(WaitFor([&] { return frames >= 30; }));
  EXPECT_TRUE(cam->SetStreaming(false));
  // A failure at frame rate is not logged at frame rate: the first few are,
  // the rest are counted in one line once a frame comes through again.
  EXPECT_EQ(log.Count("ERROR", "Acquisition image failed: receiver failed"), 5);
  // 5 logged failures plus 20 counted ones make up the 25 that were thrown.
  EXPECT_EQ(log.Count("ERROR", "LucidCamera::run error: 20 more acquisition failures not logged"), 1);
}

}  // namespace
}  // namespace camera_test
