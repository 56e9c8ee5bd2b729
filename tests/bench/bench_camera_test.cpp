// The bench's camera and optics part: the optics model against its closed
// form, the frame renderer against moments and levels computed here, the
// simulated cameras' node rules, frame pacing and buffer handling in
// simulated time, and the injected faults.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "bench_camera_layer.h"
#include "bench_camera_node_map.h"
#include "bench_camera_renderer.h"
#include "optics_model.h"

namespace {
using bench::BeamParameters;
using bench::BeamRenderer;
using bench::BeamShape;
using bench::BenchCameraLayer;
using bench::BenchNodeMap;
using bench::BenchOptions;
using bench::OpticsModel;
using bench::OpticsParameters;
using zandel_sdk::CameraLayerDevice;
using zandel_sdk::CameraLayerError;

// A counter source whose readings the test writes by hand, keyed by (channel, axis). A pair that
// was not set reads 0, like a mirror that has not moved.
class FakeCounters : public bench::AxisCounterSource {
 public:
  int64_t Counter(int channel, int axis) const override {
    // Looks the pair up with find, because operator[] would insert an entry and cannot be called
    // on the map in a const method.
    auto it = counts.find({channel, axis});
    return it == counts.end() ? 0 : it->second;
  }
  std::map<std::pair<int, int>, int64_t> counts;
};

// Brightness sum and centroid of a window, in pixels from the window's own corner. Callers that
// render with an offset must add it back.
struct Moments {
  double sum = 0, cx = 0, cy = 0;
};
// Centroid of the pixels above the background level (an independent measure).
Moments Centroid(const uint8_t *p, int w, int h, double background) {
  Moments m;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Clamped at zero: a pixel darker than the background would otherwise get a negative weight
      // and push the centroid away from the beam.
      const double v = std::max(0.0, p[y * w + x] - background);
      m.sum += v;
      m.cx += v * x;
      m.cy += v * y;
    }
  // Until here cx and cy hold weighted sums. A window with nothing above the background keeps sum,
  // cx and cy at 0 instead of dividing by zero.
  if (m.sum > 0) {
    m.cx /= m.sum;
    m.cy /= m.sum;
  }
  return m;
}

// A beam without background or noise, so tests can pass 0 as the background and compare levels
// directly. The unequal sigmas make swapped axes show up, and flat_radius matters to the FLAT_TOP
// tests. With 0.04 counts per microsecond, 2500 us at 0 dB gives a peak of 100.
BeamParameters Clean(BeamShape shape = BeamShape::GAUSSIAN) {
  BeamParameters b;
  b.shape = shape;
  b.sigma_x = 6;
  b.sigma_y = 4;
  b.flat_radius = 10;
  b.background_level = 0;
  b.background_noise = 0;
  b.shot_noise = 0;
  b.counts_per_us = 0.04;
  return b;
}

// ---- optics ---------------------------------------------------------------------

TEST(BenchOptics, CentreIsOffsetPlusDriftPlusPlantTimesWiredCounters) {
  OpticsParameters p;
  p.start_offset = {{{-10, 4}, {7, -3}}};
  p.drift = {{{0.5, -0.25}, {0, 1}}};
  // The rows are near x, near y, far x and far y; the columns are the four mirror axes in wiring
  // order: near horizontal, near vertical, far horizontal, far vertical.
  p.plant = {{{0.1, 0, 0.02, 0}, {0, 0.1, 0, 0.02}, {0.3, 0, 0.2, 0}, {0, 0.3, 0, 0.2}}};
  // Each entry is channel, axis and sign, so a count of 50 on channel 3 axis 2 enters the plant as
  // -50. Channel 4 axis 2 is wired but has no count here, so it adds 0.
  p.wiring = {{{3, 1, 1}, {3, 2, -1}, {4, 1, 1}, {4, 2, 1}}};
  OpticsModel m(p);
  FakeCounters c;
  c.counts[{3, 1}] = 100;  // near horizontal
  c.counts[{3, 2}] = 50;   // near vertical, wired with a minus sign
  c.counts[{4, 1}] = -20;  // far horizontal
  c.counts[{1, 1}] = 999;  // not wired: no effect
  const auto mirror = m.MirrorAxes(&c);
  // Camera 0 after 8 s on a 200 x 100 frame, whose middle is (100, 50). In x: 100 - 10 + 4 + 10 -
  // 0.4 = 103.6; in y: 50 + 4 - 2 - 5 = 47.
  const auto near_c = m.BeamCentre(0, 8.0, 200, 100, mirror);
  EXPECT_DOUBLE_EQ(near_c.x, 100 - 10 + 0.5 * 8 + 0.1 * 100 + 0.02 * -20);
  EXPECT_DOUBLE_EQ(near_c.y, 50 + 4 - 0.25 * 8 + 0.1 * -50);
  // The same mirror positions seen by camera 1, through the lower two plant rows: x = 100 + 7 + 30
  // - 4 = 133 and y = 50 - 3 + 8 - 15 = 40.
  const auto far_c = m.BeamCentre(1, 8.0, 200, 100, mirror);
  EXPECT_DOUBLE_EQ(far_c.x, 100 + 7 + 0.3 * 100 + 0.2 * -20);
  EXPECT_DOUBLE_EQ(far_c.y, 50 - 3 + 8 + 0.3 * -50);
}

TEST(BenchOptics, WithoutCountersTheMirrorsRest) {
  OpticsModel m;
  // A null source is allowed and gives 0 for every axis, so an optics model works before any mount
  // is connected.
  const auto mirror = m.MirrorAxes(nullptr);
  for (double a : mirror) EXPECT_EQ(a, 0.0);
}

// ---- renderer ---------------------------------------------------------------------

TEST(BenchRenderer, GaussianCentroidAndPeakMatchTheRequest) {
  BeamRenderer r(128, 96, 3, Clean());
  std::vector<uint8_t> f(128 * 96);
  const double peak = BeamRenderer::PeakLevel(r.Beam(), 2500, 0);  // 0.04 * 2500 = 100
  EXPECT_DOUBLE_EQ(peak, 100.0);
  // The arguments after the buffer are the window's offset and size, then the beam centre in
  // sensor pixels, the peak level and a number that varies the noise from frame to frame.
  r.Render(f.data(), 0, 0, 128, 96, 60.3, 41.7, peak, 1);
  const Moments m = Centroid(f.data(), 128, 96, 0);
  EXPECT_NEAR(m.cx, 60.3, 0.05);
  EXPECT_NEAR(m.cy, 41.7, 0.05);
  // Volume of a sampled 2-D Gaussian: 2 pi sx sy peak.
  EXPECT_NEAR(m.sum, 2 * M_PI * 6 * 4 * 100, 0.01 * 2 * M_PI * 6 * 4 * 100);
  // Pixel (60, 42) lies 0.3 px from the centre in both axes, so it should read about 99.6; the
  // tolerance of one level leaves room for rounding.
  EXPECT_NEAR(f[42 * 128 + 60], 100 * std::exp(-0.5 * (0.3 * 0.3 / 36 + 0.3 * 0.3 / 16)), 1.0);
}

TEST(BenchRenderer, AmplitudeFollowsExposureAndGainAndClipsAt255) {
  struct Case {
    double exposure, gain, expected_top;
  };
  // Gain is in decibels of amplitude: 6.0206 dB doubles the level (40 to 80) and 20 dB multiplies
  // it by 10, so 400 clips at 255. An exposure of 100000 us would reach 4000 and clips too.
  const Case cases[] = {{1000, 0, 40}, {2000, 0, 80}, {1000, 6.0206, 80}, {1000, 20, 255}, {100000, 0, 255}};
  BeamRenderer r(64, 64, 3, Clean(BeamShape::FLAT_TOP));
  for (const auto &c : cases) {
    std::vector<uint8_t> f(64 * 64);
    r.Render(f.data(), 0, 0, 64, 64, 32, 32, BeamRenderer::PeakLevel(r.Beam(), c.exposure, c.gain), 1);
    // The pixel is a whole grey level, so it may differ from the requested amplitude by half a
    // level; 0.6 covers that.
    EXPECT_NEAR(f[32 * 64 + 32], c.expected_top, 0.6) << c.exposure << " us " << c.gain << " dB";
  }
}

TEST(BenchRenderer, FlatTopIsFlatInsideItsRadiusAndDarkOutside) {
  BeamRenderer r(64, 64, 3, Clean(BeamShape::FLAT_TOP));
  std::vector<uint8_t> f(64 * 64);
  r.Render(f.data(), 0, 0, 64, 64, 32, 32, 120, 1);
  EXPECT_EQ(f[32 * 64 + 32], 120);
  EXPECT_EQ(f[32 * 64 + 32 + 9], 120);  // r = 9 < 10
  // The soft edge ends half a pixel beyond the radius, at 10.5, so a pixel at 12 must be exactly 0
  // with the background switched off.
  EXPECT_EQ(f[32 * 64 + 32 + 12], 0);   // r = 12 > 10.5
  // Area of the disc: pi r^2 (the soft edge ramps over one pixel around r).
  const Moments m = Centroid(f.data(), 64, 64, 0);
  // Dividing the sum by the level of 120 turns it into an area in pixels: about 314, with 3.1
  // allowed.
  EXPECT_NEAR(m.sum / 120, M_PI * 10 * 10, 0.01 * M_PI * 100);
}

TEST(BenchRenderer, NoiseDependsOnTheSeedOnly) {
  BeamParameters b;  // default noise
  b.sigma_x = 8;
  b.sigma_y = 8;
  // r1 and r2 share a seed and r3 differs in nothing but the seed. f4 comes from r1 again with
  // another frame number, so repeated frames of one camera do not carry the same noise.
  BeamRenderer r1(96, 64, 11, b), r2(96, 64, 11, b), r3(96, 64, 12, b);
  std::vector<uint8_t> f1(96 * 64), f2(96 * 64), f3(96 * 64), f4(96 * 64);
  r1.Render(f1.data(), 0, 0, 96, 64, 40, 30, 150, 5);
  r2.Render(f2.data(), 0, 0, 96, 64, 40, 30, 150, 5);
  r3.Render(f3.data(), 0, 0, 96, 64, 40, 30, 150, 5);
  r1.Render(f4.data(), 0, 0, 96, 64, 40, 30, 150, 6);
  EXPECT_EQ(f1, f2);
  EXPECT_NE(f1, f3);
  EXPECT_NE(f1, f4);
}

TEST(BenchRenderer, AWindowIsTheCropOfTheFullSensor) {
  BeamParameters b;
  b.sigma_x = 5;
  b.sigma_y = 5;
  BeamRenderer r(128, 96, 4, b);
  std::vector<uint8_t> full(128 * 96), win(64 * 32);
  r.Render(full.data(), 0, 0, 128, 96, 70, 50, 90, 9);
  // The beam centre stays in sensor coordinates although the window starts at (48, 40). Within the
  // window the beam therefore sits at (22, 10).
  r.Render(win.data(), 48, 40, 64, 32, 70, 50, 90, 9);
  // The beam's noise is drawn per frame in window order, so compare the
  // background outside the beam and the centroid inside.
  EXPECT_EQ(win[0], full[40 * 128 + 48]);
  // The window's last pixel (63, 31) is sensor pixel (111, 71). Both compared corners lie more
  // than four sigmas from the beam, where its level rounds to nothing.
  EXPECT_EQ(win[31 * 64 + 63], full[71 * 128 + 111]);
  // The level four noise deviations above the background keeps background pixels from pulling the
  // centroid toward the window's middle.
  const Moments m = Centroid(win.data(), 64, 32, b.background_level + 4 * b.background_noise);
  EXPECT_NEAR(m.cx + 48, 70, 0.5);
  // The window's top edge is only two sigmas above the beam centre, so the cut tail can shift the
  // centroid a little downward. That is why half a pixel is allowed.
  EXPECT_NEAR(m.cy + 40, 50, 0.5);
}

// ---- node rules ---------------------------------------------------------------------

BenchNodeMap SmallNodes() {
  bench::BenchNodeMapConfig c;
  c.sensor_width = 256;
  c.sensor_height = 192;
  c.max_frame_rate = 20;
  return BenchNodeMap(c);
}

TEST(BenchNodes, ExposureMaximumFollowsTheFrameRate) {
  auto n = SmallNodes();
  // The exposure must end 50 us before the frame period does: at 20 Hz that is 50000 - 50 = 49950
  // us.
  EXPECT_NEAR(n.GetFloatMax("ExposureTime"), 1e6 / 20 - 50, 1e-9);  // free-running at the maximum rate
  n.SetBool("AcquisitionFrameRateEnable", true, 0);
  n.SetFloat("AcquisitionFrameRate", 2.0);
  EXPECT_NEAR(n.GetFloatMax("ExposureTime"), 1e6 / 2 - 50, 1e-9);
  n.SetFloat("ExposureTime", 400000);
  // Raising the rate pulls a stored exposure down to the new limit, here from 400000 to 99950 us.
  // Writing a value beyond the limit directly is refused instead, as the last check shows.
  n.SetFloat("AcquisitionFrameRate", 10.0);  // the longer exposure no longer fits
  EXPECT_NEAR(n.GetFloat("ExposureTime"), 1e6 / 10 - 50, 1e-9);
  EXPECT_THROW(n.SetFloat("ExposureTime", 1e6), CameraLayerError);
}

TEST(BenchNodes, FrameRateNeedsItsEnableAndItsMaximumFollowsTheHeight) {
  auto n = SmallNodes();
  EXPECT_THROW(n.SetFloat("AcquisitionFrameRate", 5.0), CameraLayerError);
  // Half the height reads out in half the time, so the limit of 20 Hz doubles to 40. With the rate
  // setting not enabled, the camera runs at that limit.
  n.SetInteger("Height", 96);
  EXPECT_DOUBLE_EQ(n.GetFloatMax("AcquisitionFrameRate"), 40.0);
  EXPECT_DOUBLE_EQ(n.EffectiveFrameRate(), 40.0);
}

TEST(BenchNodes, SizeAndFormatAreLockedWhileStreaming) {
  auto n = SmallNodes();
  n.SetStreaming(true);
  EXPECT_THROW(n.SetInteger("Width", 128), CameraLayerError);
  EXPECT_THROW(n.SetInteger("Height", 128), CameraLayerError);
  EXPECT_THROW(n.SetString("PixelFormat", "Mono12"), CameraLayerError);
  EXPECT_THROW(n.SetString("TriggerMode", "On"), CameraLayerError);
  n.SetFloat("Gain", 3.0);  // not locked
  n.SetStreaming(false);
  n.SetInteger("Width", 131);  // lowered to the step of 8
  EXPECT_EQ(n.GetInteger("Width"), 128);
  // The offset may use what the width leaves free: 256 - 128 = 128.
  EXPECT_EQ(n.GetIntegerMax("OffsetX"), 128);
}

TEST(BenchNodes, TypesRangesAndReadOnlyNodesAreEnforced) {
  auto n = SmallNodes();
  EXPECT_THROW(n.GetInteger("ExposureTime"), CameraLayerError);
  EXPECT_THROW(n.SetString("DeviceSerialNumber", "X"), CameraLayerError);
  EXPECT_THROW(n.SetString("PtpStatus", "Master"), CameraLayerError);
  EXPECT_THROW(n.SetString("TriggerSource", ""), CameraLayerError);
  // The text has exactly 16 characters and is already too long.
  EXPECT_THROW(n.SetString("DeviceUserID", "sixteen chars!!!"), CameraLayerError);
  EXPECT_THROW(n.SetInteger("GevSCPSPacketSize", 10000), CameraLayerError);
  EXPECT_THROW(n.GetFloat("NoSuchNode"), CameraLayerError);
  // Removing a node makes even reading it an error. Once restored, the gain reads 0 again, the
  // value it had before.
  n.RemoveNode("Gain");
  EXPECT_THROW(n.GetFloat("Gain"), CameraLayerError);
  n.RestoreNode("Gain");
  EXPECT_DOUBLE_EQ(n.GetFloat("Gain"), 0.0);
}

TEST(BenchNodes, PtpSyncNeedsPtpAndLocksTheTrigger) {
  auto n = SmallNodes();
  EXPECT_THROW(n.SetString("AcquisitionStartMode", "PTPSync"), CameraLayerError);
  n.SetBool("PtpEnable", true, 0);
  // Accepted now because PTP was enabled first; the order matters. While this mode is active the
  // trigger source and activation are locked.
  n.SetString("AcquisitionStartMode", "PTPSync");
  EXPECT_THROW(n.SetString("TriggerSource", "Software"), CameraLayerError);
  EXPECT_THROW(n.SetString("TriggerActivation", "AnyEdge"), CameraLayerError);
  // Switching PTP off also returns the start mode to Normal, so the node map is not left in a mode
  // that needs PTP.
  n.SetBool("PtpEnable", false, 0);
  EXPECT_EQ(n.GetString("AcquisitionStartMode", 0), "Normal");
}

TEST(BenchNodes, PtpStatusSequence) {
  auto n = SmallNodes();
  // The role is the state the sequence ends in. Until PTP is enabled the status stays Disabled,
  // whatever the role.
  n.SetPtpRole("Master");
  EXPECT_EQ(n.GetString("PtpStatus", 0), "Disabled");
  // A start time other than zero shows that the phases are counted from the moment PTP was
  // enabled. Each phase already holds at exactly its limit.
  const int64_t t0 = 10'000'000'000;
  n.SetBool("PtpEnable", true, t0);
  EXPECT_EQ(n.GetString("PtpStatus", t0), "Initializing");
  EXPECT_EQ(n.GetString("PtpStatus", t0 + BenchNodeMap::kPtpListeningNs), "Listening");
  EXPECT_EQ(n.GetString("PtpStatus", t0 + BenchNodeMap::kPtpUncalibratedNs), "Uncalibrated");
  EXPECT_EQ(n.GetString("PtpStatus", t0 + BenchNodeMap::kPtpSettledNs), "Master");
}

TEST(BenchNodes, SoftwareTriggerCountsOnlyInSoftwareTriggerMode) {
  auto n = SmallNodes();
  EXPECT_THROW(n.Execute("TriggerSoftware"), CameraLayerError);
  n.SetString("TriggerMode", "On");
  n.LineTrigger("Line0");  // the default source
  // Taking a trigger uses it up. The line pulse counts here because Line0 is the selected source,
  // despite the method's name.
  EXPECT_TRUE(n.TakeSoftwareTrigger());
  n.SetString("TriggerSource", "Software");
  n.Execute("TriggerSoftware");
  n.LineTrigger("Line0");  // not the source any more
  EXPECT_TRUE(n.TakeSoftwareTrigger());
  // Of the software trigger and the line pulse, just the first was counted, so after one take
  // nothing is left.
  EXPECT_FALSE(n.TakeSoftwareTrigger());
}

// ---- the layer: pacing, buffers, faults ---------------------------------------------

struct LayerRig {
  explicit LayerRig(BenchOptions o = Small()) {
    // If the caller brings a clock, the layer runs on that one and the rig's own clock member does
    // not drive it; such a test must advance its own clock.
    if (!o.clock) o.clock = clock;
    layer = std::make_unique<BenchCameraLayer>(o);
    for (const auto &i : layer->Devices())
      if (i.serial_number == "BN0001") info = i;
    device = layer->CreateDevice(info);
  }
  static BenchOptions Small() {
    BenchOptions o;
    o.frame_width = 128;
    o.frame_height = 96;
    o.beam = Clean();
    return o;
  }
  void FreeRunAt(double hz) {
    // The enable has to come first, because the node map refuses a rate while it is off.
    device->NodeMap().SetBool("AcquisitionFrameRateEnable", true);
    device->NodeMap().SetFloat("AcquisitionFrameRate", hz);
  }
  std::shared_ptr<SimulatedClock> clock = std::make_shared<SimulatedClock>();
  std::unique_ptr<BenchCameraLayer> layer;
  zandel_sdk::CameraLayerDeviceInfo info;
  CameraLayerDevice *device = nullptr;
};

TEST(BenchLayer, DefaultCamerasAreNearAndFar) {
  LayerRig r;
  const auto infos = r.layer->Devices();
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].user_defined_name, "NearField");
  EXPECT_EQ(infos[1].user_defined_name, "FarField");
}

TEST(BenchLayer, FramesComeAtTheSetRateInBenchTime) {
  LayerRig r;
  r.FreeRunAt(5.0);
  r.device->StartStream(20);
  const int64_t t0 = r.clock->SteadyNs();
  // Waiting for a frame moves the simulated clock, so ten frames at 5 Hz take exactly 2 s of bench
  // time and no real waiting.
  for (int i = 0; i < 10; ++i) r.device->RequeueImage(r.device->GetImage(5000));
  EXPECT_EQ(r.clock->SteadyNs() - t0, 10 * 200'000'000);
  r.device->StopStream();
}

TEST(BenchLayer, FramesCarryTheirIdTimeAndTheSettingsInForce) {
  LayerRig r;
  r.FreeRunAt(5.0);
  r.device->NodeMap().SetFloat("ExposureTime", 4000.0);
  r.device->NodeMap().SetFloat("Gain", 6.0);
  r.clock->Advance(1'000'000'000);  // bench time runs before the stream starts
  r.device->StartStream(20);
  struct Seen {
    zandel_sdk::CameraLayerFrameMetadata m;
    int64_t taken_ns;
  };
  std::vector<Seen> seen;
  auto take = [&] {
    auto *img = r.device->GetImage(5000);
    // The metadata and time are copied before the buffer goes back, since a requeued buffer may be
    // filled again.
    seen.push_back({img->Metadata(), r.clock->SteadyNs()});
    r.device->RequeueImage(img);
  };
  for (int i = 0; i < 3; ++i) take();
  // Bench time stands still between two GetImage calls, so the change falls cleanly between frames
  // 3 and 4.
  r.device->NodeMap().SetFloat("ExposureTime", 2500.0);
  r.device->NodeMap().SetFloat("Gain", 12.0);
  for (int i = 0; i < 3; ++i) take();
  for (size_t i = 0; i < seen.size(); ++i) {
    const auto &m = seen[i].m;
    EXPECT_EQ(m.status, zandel_sdk::CameraLayerImageStatus::COMPLETE);
    EXPECT_EQ(m.frame_id, i + 1);
    // The frame's time is the bench time it was made at: 1 s, then 200 ms a frame.
    EXPECT_EQ(m.timestamp_ns, seen[i].taken_ns);
    EXPECT_EQ(m.timestamp_ns, 1'000'000'000 + static_cast<int64_t>(i + 1) * 200'000'000);
    EXPECT_DOUBLE_EQ(m.exposure, i < 3 ? 4000.0 : 2500.0) << i;
    EXPECT_DOUBLE_EQ(m.gain, i < 3 ? 6.0 : 12.0) << i;
  }
  // A new stream counts from 1 again.
  r.device->StopStream();
  r.device->StartStream(20);
  auto *img = r.device->GetImage(5000);
  EXPECT_EQ(img->Metadata().frame_id, 1u);
  r.device->RequeueImage(img);
}

TEST(BenchLayer, BenchTimeStartsAtZeroWhateverTheClockReads) {
  auto clock = std::make_shared<SimulatedClock>();
  clock->Advance(7'000'000'000);  // a clock whose origin is not the bench's
  auto o = LayerRig::Small();
  o.clock = clock;
  LayerRig r(o);
  // Bench time counts from the clock reading at the layer's creation, here 7 s. The first frame at
  // 5 Hz is thus stamped 0.2 s while the clock reads 7.2 s.
  EXPECT_EQ(r.layer->NowNs(), 0);
  r.FreeRunAt(5.0);
  r.device->StartStream(20);
  auto *img = r.device->GetImage(5000);
  EXPECT_EQ(img->Metadata().timestamp_ns, 200'000'000);
  EXPECT_EQ(clock->SteadyNs(), 7'200'000'000);
  r.device->RequeueImage(img);
}

TEST(BenchLayer, FrameIdsCountTheFramesTheNewestOnlyModeDropped) {
  LayerRig r;
  r.FreeRunAt(10.0);
  r.device->StreamNodeMap().SetString("StreamBufferHandlingMode", "NewestOnly");
  r.device->StartStream(20);
  auto id = [&] {
    auto *img = r.device->GetImage(5000);
    const uint64_t v = img->Metadata().frame_id;
    r.device->RequeueImage(img);
    return v;
  };
  EXPECT_EQ(id(), 1u);
  r.clock->Advance(550'000'000);  // 5.5 frame periods: frames 2 to 6 were made meanwhile
  // Frame 1 came at 100 ms and the clock now reads 650 ms. The newest frame is the one made at 600
  // ms, number 6; the next call waits until 700 ms for number 7.
  EXPECT_EQ(id(), 6u);
  EXPECT_EQ(id(), 7u);
}

TEST(BenchLayer, InjectedIncompleteFramesComeWithTheirStatusInTheirPeriod) {
  LayerRig r;
  r.FreeRunAt(5.0);
  r.device->StartStream(20);
  // Incomplete frames still use up an id and a full period, so the ids and times below run on
  // without a gap.
  r.layer->Camera(0).InjectIncompleteImages(2);
  std::vector<zandel_sdk::CameraLayerImageStatus> statuses;
  std::vector<uint64_t> ids;
  std::vector<int64_t> times;
  for (int i = 0; i < 4; ++i) {
    auto *img = r.device->GetImage(5000);
    statuses.push_back(img->Metadata().status);
    ids.push_back(img->Metadata().frame_id);
    times.push_back(img->Metadata().timestamp_ns);
    r.device->RequeueImage(img);
  }
  using S = zandel_sdk::CameraLayerImageStatus;
  EXPECT_EQ(statuses, (std::vector<S>{S::MISSING_PACKETS, S::MISSING_PACKETS, S::COMPLETE, S::COMPLETE}));
  EXPECT_EQ(ids, (std::vector<uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(times, (std::vector<int64_t>{200'000'000, 400'000'000, 600'000'000, 800'000'000}));
  EXPECT_TRUE(r.device->IsConnected());
}

TEST(BenchLayer, NewestOnlyHandsOutTheNewestFrameOldestFirstQueues) {
  for (const char *mode : {"NewestOnly", "OldestFirst"}) {
    LayerRig r;
    r.FreeRunAt(10.0);
    r.device->StreamNodeMap().SetString("StreamBufferHandlingMode", mode);
    r.device->StartStream(20);
    // Frames were made at 100, 200, 300, 400 and 500 ms; the next is due at 600 ms, 50 ms after
    // the reading taken below.
    r.clock->Advance(550'000'000);  // the consumer was busy for 5.5 frame periods
    const int64_t t0 = r.clock->SteadyNs();
    int immediate = 0;
    for (int i = 0; i < 6; ++i) {
      r.device->RequeueImage(r.device->GetImage(5000));
      // A frame counts as immediate if the simulated clock has not moved since the reading,
      // meaning that the call did not have to wait.
      if (r.clock->SteadyNs() == t0) ++immediate;
    }
    // Oldest first: the five waiting frames come at once; newest only: one,
    // then the next is waited for.
    EXPECT_EQ(immediate, std::string(mode) == "NewestOnly" ? 1 : 5) << mode;
  }
}

TEST(BenchLayer, TriggerModeWaitsForATriggerAndTimesOutWithout) {
  LayerRig r;
  r.device->NodeMap().SetString("TriggerMode", "On");
  r.device->NodeMap().SetString("TriggerSource", "Software");
  r.device->StartStream(20);
  // The trigger is given before the call that waits for it and is kept until then. It yields one
  // frame, so the second call runs through its whole 5 s.
  r.device->NodeMap().Execute("TriggerSoftware");
  r.device->RequeueImage(r.device->GetImage(5000));
  const int64_t t0 = r.clock->SteadyNs();
  EXPECT_THROW(r.device->GetImage(5000), CameraLayerError);
  EXPECT_EQ(r.clock->SteadyNs() - t0, 5'000'000'000);
}

TEST(BenchLayer, InjectedTimeOutsFailAfterTheFullWait) {
  LayerRig r;
  r.device->StartStream(20);
  // One time-out is queued: the next GetImage fails after its full wait, and the one after it
  // delivers a frame over the same connection.
  r.layer->Camera(0).InjectImageTimeouts(1);
  const int64_t t0 = r.clock->SteadyNs();
  try {
    r.device->GetImage(5000);
    FAIL() << "no time-out";
  } catch (const CameraLayerError &e) {
    EXPECT_STREQ(e.what(), "Image time-out");
  }
  EXPECT_EQ(r.clock->SteadyNs() - t0, 5'000'000'000);
  r.device->RequeueImage(r.device->GetImage(5000));
  EXPECT_TRUE(r.device->IsConnected());
}

TEST(BenchLayer, AllBuffersOutIsAnErrorNotAnOverwrite) {
  LayerRig r;
  // With two buffers and neither given back, the third call has nothing to fill. It must fail,
  // because the caller may still be reading the first two images.
  r.device->StartStream(2);
  r.device->GetImage(5000);
  r.device->GetImage(5000);
  EXPECT_THROW(r.device->GetImage(5000), CameraLayerError);
}

TEST(BenchLayer, DeviceLossEndsTheConnectionAndHidesTheCamera) {
  LayerRig r;
  r.device->StartStream(20);
  r.layer->Camera(0).InjectDeviceLoss();
  EXPECT_FALSE(r.device->IsConnected());
  EXPECT_THROW(r.device->GetImage(5000), CameraLayerError);
  EXPECT_THROW(r.device->NodeMap().GetFloat("Gain"), CameraLayerError);
  EXPECT_EQ(r.layer->Devices().size(), 1u);
  EXPECT_THROW(r.layer->CreateDevice(r.info), CameraLayerError);
  // Until it is plugged in again the camera is missing from the device list and cannot be opened.
  r.layer->Camera(0).Replug();
  auto *again = r.layer->CreateDevice(r.info);  // the lost session does not block a new one
  EXPECT_TRUE(again->IsConnected());
  // The lost session still has to be destroyed, and doing so must not close the new session on the
  // same camera.
  r.layer->DestroyDevice(r.device);
  EXPECT_TRUE(again->IsConnected());
  r.layer->DestroyDevice(again);
}

TEST(BenchLayer, DeviceResetDropsTheConnectionAndRestoresFactorySettingsButTheName) {
  LayerRig r;
  r.device->NodeMap().SetFloat("Gain", 10.0);
  r.device->NodeMap().SetString("DeviceUserID", "NF-x");
  r.device->NodeMap().Execute("DeviceReset");
  EXPECT_FALSE(r.device->IsConnected());
  // The reset ends the session, so the settings can only be read back through a new one: the gain
  // has returned from 10 to 0 and the name is kept.
  r.layer->DestroyDevice(r.device);
  auto *d = r.layer->CreateDevice(r.info);
  EXPECT_DOUBLE_EQ(d->NodeMap().GetFloat("Gain"), 0.0);
  EXPECT_EQ(d->NodeMap().GetString("DeviceUserID"), "NF-x");
}

TEST(BenchLayer, FailNextConfigureRemovesTheBufferModeOfOneDevice) {
  LayerRig r;
  // The fault takes hold when a device is created, so the rig's open session is closed first. The
  // session created after the faulty one has the node again.
  r.layer->DestroyDevice(r.device);
  r.layer->Camera(0).FailNextConfigure();
  auto *d = r.layer->CreateDevice(r.info);
  EXPECT_THROW(d->StreamNodeMap().SetString("StreamBufferHandlingMode", "NewestOnly"), CameraLayerError);
  r.layer->DestroyDevice(d);
  d = r.layer->CreateDevice(r.info);
  d->StreamNodeMap().SetString("StreamBufferHandlingMode", "NewestOnly");
}

TEST(BenchLayer, SameSeedSameFrames) {
  auto frames = [](uint64_t seed) {
    auto o = LayerRig::Small();
    o.seed = seed;
    // Clean() has no noise; the default beam brings back the noise that the seed drives, without
    // which different seeds could not be told apart.
    o.beam = BeamParameters{};
    o.beam.sigma_x = 10;
    LayerRig r(o);
    r.device->StartStream(20);
    std::vector<uint8_t> all;
    for (int i = 0; i < 3; ++i) {
      auto *img = r.device->GetImage(5000);
      // Appends the pixels while the buffer is still held, reading the image as one block of width
      // times height bytes.
      all.insert(all.end(), img->Data(), img->Data() + img->Width() * img->Height());
      r.device->RequeueImage(img);
    }
    return all;
  };
  EXPECT_EQ(frames(5), frames(5));
  EXPECT_NE(frames(5), frames(6));
}

TEST(BenchLayer, TheMountCountersMoveTheBeamThroughThePlant) {
  auto o = LayerRig::Small();
  // Drift and start offset are zeroed so that the counters alone can move the beam, which then
  // starts in the middle of the frame at (64, 48).
  o.optics.drift = {{{0, 0}, {0, 0}}};
  o.optics.start_offset = {{{0, 0}, {0, 0}}};
  LayerRig r(o);
  auto counters = std::make_shared<FakeCounters>();
  r.layer->SetCounterSource(counters);
  r.device->StartStream(20);
  auto centroid = [&] {
    auto *img = r.device->GetImage(5000);
    const Moments m = Centroid(img->Data(), img->Width(), img->Height(), 0);
    r.device->RequeueImage(img);
    return m;
  };
  const Moments before = centroid();
  EXPECT_NEAR(before.cx, 64, 0.05);
  EXPECT_NEAR(before.cy, 48, 0.05);
  // Near-horizontal mirror: channel 1 axis 1, +1; near-vertical: channel 1 axis 2, -1.
  counters->counts[{1, 1}] = 500;
  // The test keeps its own pointer to the counters, so new values reach the layer with the next
  // frame. The vertical axis is wired with -1, hence the -250 in the expected shift.
  counters->counts[{1, 2}] = 250;
  const Moments after = centroid();
  const auto &p = o.optics.plant;
  EXPECT_NEAR(after.cx - before.cx, p[0][0] * 500 + p[0][1] * -250, 0.05);
  EXPECT_NEAR(after.cy - before.cy, p[1][0] * 500 + p[1][1] * -250, 0.05);
  // The clock has not moved since the last frame, so the layer's current beam centre is the one
  // that frame was rendered with.
  const auto expected = r.layer->BeamCentreNow(0);
  EXPECT_NEAR(after.cx, expected.x, 0.05);
}

TEST(BenchLayer, TheBeamDriftsSlowlyInBenchTime) {
  auto o = LayerRig::Small();
  o.optics.drift = {{{0.5, -0.25}, {0, 0}}};
  o.optics.start_offset = {{{0, 0}, {0, 0}}};
  LayerRig r(o);
  r.FreeRunAt(1.0);
  // Newest-only mode is needed here: a queue would hand out frame 2, just 1 s after the first,
  // instead of frame 20.
  r.device->StreamNodeMap().SetString("StreamBufferHandlingMode", "NewestOnly");
  r.device->StartStream(20);
  auto *a = r.device->GetImage(5000);
  const Moments ma = Centroid(a->Data(), 128, 96, 0);
  r.device->RequeueImage(a);
  r.clock->Advance(19'000'000'000);
  auto *b = r.device->GetImage(5000);  // the newest frame: 19 s after the first
  const Moments mb = Centroid(b->Data(), 128, 96, 0);
  r.device->RequeueImage(b);
  // The first frame is from 1 s and the second from 20 s, so the beam should have moved by +9.5 px
  // in x and -4.75 px in y.
  EXPECT_NEAR(mb.cx - ma.cx, 0.5 * 19, 0.05);
  EXPECT_NEAR(mb.cy - ma.cy, -0.25 * 19, 0.05);
}

}  // namespace
