// Per-frame times of the profiling paths on a rotated elliptical beam
// (sigma 60 x 35 px at 30°, peak 230, background 6 with noise 2; the noisy
// frame: background 10 with read noise 1.5) at 1920x1200 and 2448x2048.
// Arguments: width, height, threads (1 = one thread, 0 = OpenCV's default
// thread count).
//   bench_beam_image_profiler --benchmark_filter=DefaultPath
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <map>
#include <tuple>

#include "beam_frame_processor.h"
#include "beam_image_profiler.h"
#include "impl/fft_lowpass_filter.h"
#include "synthetic_beam.h"

using namespace zandel_sdk;

namespace {
const cv::Mat &Frame(int cols, int rows, bool noisy = false) {
  static std::map<std::tuple<int, int, bool>, cv::Mat> frames;
  auto &f = frames[{cols, rows, noisy}];
  if (f.empty()) {
    const beam_test::GaussianBeam b = beam_test::MakeBeam(cols, rows, cols * 0.47, rows * 0.53, 60, 35,
                                                          0.5236, 230, noisy ? 10 : 6, noisy ? 1.5 : 2);
    f = beam_test::Render(b);
  }
  return f;
}

void UseThreads(benchmark::State &state) {
  cv::setNumThreads(state.range(2) == 1 ? 1 : -1);
  state.counters["threads"] = cv::getNumThreads();
}

void RunPath(benchmark::State &state, const ProfilingSettings &settings, bool noisy = false) {
  UseThreads(state);
  const cv::Mat &frame = Frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), noisy);
  BeamFrameProcessor processor;
  MetaImage result;
  result.image = frame.clone();
  processor.Process(result, settings);  // plans and masks are made once per size
  for (auto _ : state) {
    state.PauseTiming();
    result = MetaImage();
    result.image = frame.clone();
    state.ResumeTiming();
    benchmark::DoNotOptimize(processor.Process(result, settings));
  }
  if (!result.beamFound) state.SkipWithError("no beam");
  state.counters["d4s_major"] = result.data[INDEX_D4SIG_MAJOR];
  if (!settings.firstOrderMomentOnly) state.counters["iterations"] = processor.LastIterationCount();
}

void DefaultPath(benchmark::State &state) {
  ProfilingSettings s;
  s.noise.sensorThreshold = 0.05;
  RunPath(state, s);
}

// Noise pixels that survive the threshold widen the first windows, so the
// loop runs many iterations.
void NoisyDefaultPath(benchmark::State &state) {
  ProfilingSettings s;
  s.noise.sensorThreshold = 0.05;
  s.clipLevel = 0.05;
  RunPath(state, s, true);
}

void PositionOnly(benchmark::State &state) {
  ProfilingSettings s;
  s.noise.sensorThreshold = 0.05;
  s.firstOrderMomentOnly = true;
  RunPath(state, s);
}

void Median5Path(benchmark::State &state) {
  ProfilingSettings s;
  s.noise.sensorThreshold = 0.05;
  s.noise.medianFilterEnabled = true;
  s.noise.medianFilterKernelSize = 5;
  RunPath(state, s);
}

void LowpassPath(benchmark::State &state) {
  ProfilingSettings s;
  s.noise.sensorThreshold = 0.05;
  s.noise.lowpassFilterEnabled = true;
  RunPath(state, s);
}

void FftLowpassStage(benchmark::State &state) {
  UseThreads(state);
  const cv::Mat &frame = Frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  FftLowpassFilter filter;
  cv::Mat work = frame.clone();
  filter.Apply(work);  // plans and mask are made once per size
  for (auto _ : state) {
    state.PauseTiming();
    frame.copyTo(work);
    state.ResumeTiming();
    filter.Apply(work);
  }
}

// The whole intake: camera frame in, copy, filters, profile, averaging, ring
// and signals (no table, so nothing is stored).
void Intake(benchmark::State &state) {
  UseThreads(state);
  const cv::Mat &frame = Frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  BeamImageProfiler profiler;
  profiler.SetSensorThreshold(0.05);
  profiler.SetRawImage(frame, 100, 1, 0);
  for (auto _ : state) profiler.SetRawImage(frame, 100, 1, 0);
  if (!profiler.GetRecentMetaImage()->beamFound) state.SkipWithError("no beam");
}

void Sizes(benchmark::internal::Benchmark *b) {
  for (int threads : {1, 0}) {
    b->Args({1920, 1200, threads});
    b->Args({2448, 2048, threads});
  }
  b->ArgNames({"w", "h", "one_thread"})->Unit(benchmark::kMillisecond)->UseRealTime();
}
}  // namespace

BENCHMARK(DefaultPath)->Apply(Sizes);
BENCHMARK(NoisyDefaultPath)->Apply(Sizes);
BENCHMARK(PositionOnly)->Apply(Sizes);
BENCHMARK(Median5Path)->Apply(Sizes);
BENCHMARK(LowpassPath)->Apply(Sizes);
BENCHMARK(FftLowpassStage)->Apply(Sizes);
BENCHMARK(Intake)->Apply(Sizes);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
