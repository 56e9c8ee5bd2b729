// Brightness optimisation of the near camera on the fast bench, in real
// time, with a flat-top beam and no noise: the bench's own law
// (BeamRenderer::PeakLevel) gives where the maximum power density crosses
// 80 %, and the optimisation must end within two tolerances below it.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cmath>
#include <cstdio>

#include "backend.h"
#include "backend_bench.h"
#include "beam_image_profiler.h"
#include "bench_camera_renderer.h"
#include "lucid_camera.h"

using namespace app_test;

namespace {

// Runs the brightness optimisation three times on one backend: by exposure, by gain, and by gain
// with an average of three. A run sets its start values, waits until a beam is found, starts the
// optimisation, pumps events until it ends and joins its thread before reading the report. The end
// value is then held against the boundary computed from the bench's law, and a profile taken
// afterwards is held against the two targets. The runs share the camera, so gain, exposure and
// average count are set anew at the start of each.
BackendEnvironment FlatTopBench() {
  BackendEnvironment e = FastBenchEnvironment();
  e.bench_options.beam.shape = bench::BeamShape::FLAT_TOP;
  e.bench_options.beam.flat_radius = 40;
  e.bench_options.beam.shot_noise = 0.0;
  return e;
}

struct OptimizationCase {
  BrightnessQuantity quantity;
  int average_count;
};

TEST(BackendBrightnessTest, FlatTopEndsJustBelowTheBoundaryOfTheBenchsLaw) {
  BackendEnvironment env = FlatTopBench();
  const bench::BeamParameters beam = env.bench_options.beam;
  Backend backend(Argc(), Argv(), env);
  ASSERT_TRUE(backend.ConnectCamera("NearField", 1) && backend.ConnectCamera("FarField", 2));
  auto camera = backend.GetCamera(0);
  auto profiler = backend.GetProfiler(0);
  backend.StartCameraStreaming();
  ASSERT_TRUE(camera->isStreaming());

  for (const OptimizationCase &run :
       {OptimizationCase{BrightnessQuantity::EXPOSURE, 1}, OptimizationCase{BrightnessQuantity::GAIN, 1},
        OptimizationCase{BrightnessQuantity::GAIN, 3}}) {
    const bool exposure = run.quantity == BrightnessQuantity::EXPOSURE;
    SCOPED_TRACE(std::string(exposure ? "exposure" : "gain") + ", average " +
                 std::to_string(run.average_count));
    backend.SetProfilingAverageCount(run.average_count);
    camera->SetGain(0.0);
    // A gain run keeps this exposure of 1000 to its end, and the boundary below is computed from
    // it. Gain is 0 at the start of both kinds of run.
    camera->SetExposure(exposure ? 5000.0 : 1000.0);
    ASSERT_TRUE(PumpUntil([&] {
      auto r = profiler->GetRecentMetaImage();
      return r && r->beamFound;
    }));
    QSignalSpy end(&backend, &Backend::endExposureOptimization);
    const int code = exposure ? backend.StartExposureOptimized() : backend.StartGainOptimized();
    ASSERT_EQ(code, 0);
    // A second start while the first is still running is refused with code 3 and must not disturb
    // the run.
    EXPECT_EQ(exposure ? backend.StartExposureOptimized() : backend.StartGainOptimized(), 3);
    ASSERT_TRUE(PumpUntil([&] { return !backend.IsOptimizingCameraBrightness(); }, std::chrono::seconds(90)));
    // The thread is joined before the report is read, so the report is complete and no longer
    // being written.
    backend.GetBrightnessOptimizer().WaitForThread();
    const BrightnessRunReport r = backend.GetBrightnessOptimizer().LastReport();
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(end.count(), 1);

    // The boundary of the bench's law: the plateau's grey level rounds to
    // 204 (0.8 of full scale) from a peak level of 203.5 on.
    const double tolerance = exposure ? 10.0 : 0.5;
    double boundary;
    double final_value;
    if (exposure) {
      // The law is taken as proportional to exposure, so the level at exposure 1.0 is the level
      // per unit. At 0.02 per unit the boundary would be 203.5 / 0.02 = 10175.
      boundary = 203.5 / bench::BeamRenderer::PeakLevel(beam, 1.0, camera->GetGain());
      final_value = camera->GetExposure();
    } else {
      // Gain is in decibels of amplitude: a level of 101.75 at gain 0 needs a factor of 2, which
      // is about 6.02 dB.
      boundary = 20.0 * std::log10(203.5 / bench::BeamRenderer::PeakLevel(beam, camera->GetExposure(), 0.0));
      final_value = camera->GetGain();
    }
    EXPECT_NEAR(final_value, r.final_value, 1e-9);
    EXPECT_LE(final_value, boundary + 0.5 * tolerance);
    // The accepted window is lopsided: an exposure boundary of 10000 allows 9980 to 10005, and a
    // gain boundary of 6 allows 5 to 6.25.
    EXPECT_GE(final_value, boundary - 2 * tolerance);

    // A profile taken at the end value: below both targets.
    profiler->profileReady = false;
    // The flag was cleared just before, so readiness left over from the optimisation cannot end
    // this wait.
    ASSERT_TRUE(PumpUntil([&] { return profiler->profileReady.load(); }));
    ASSERT_TRUE(PumpUntil([&] { return profiler->profileReady.exchange(false); }));
    auto last = profiler->GetRecentMetaImage();
    EXPECT_LT(last->data[zandel_sdk::INDEX_PEAK], 0.95);
    EXPECT_LT(last->data[zandel_sdk::INDEX_MAX_POWER_DENSITY], 0.8);
    // The lower bound catches a run that stopped well short of the boundary, which the two upper
    // bounds would let pass.
    EXPECT_GT(last->data[zandel_sdk::INDEX_MAX_POWER_DENSITY], 0.7);
    EXPECT_DOUBLE_EQ(backend.GetAutoExposureTargetPower(), r.power);
    EXPECT_TRUE(profiler->recordingEnabled.load());
    EXPECT_FALSE(camera->FrameOutputPaused());
    std::printf("brightness %s avg %d: %.0f ms, %zu + %zu probes, end %.2f (boundary %.2f)\n",
                exposure ? "exposure" : "gain", run.average_count, r.duration_ms, r.first_pass.size(),
                r.second_pass.size(), final_value, boundary);
  }
  backend.StopCameraStreaming();
}

}  // namespace
