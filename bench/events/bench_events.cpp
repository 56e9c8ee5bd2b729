// Event benchmarks with full-size frames (2448 x 2048, 8-bit, a Gaussian beam
// on a noisy background): the save of one event of 11 frames as PNG files,
// the acquisition thread's time per profile appended to a model with no rule
// and with a rule that fires on every profile (frame windows collected, the
// occurrence queued to a listening manager), with full-size and with small
// frames, and the GUI thread's time to start a save (the manager's reaction
// to one occurrence).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "beam_data_model.h"
#include "event_frame_writer.h"
#include "event_manager.h"
#include "test_environment.h"

using zandel_sdk::BeamDataModel;
using zandel_sdk::EventManager;
using zandel_sdk::MetaImage;

namespace {
constexpr int kWidth = 2448;
constexpr int kHeight = 2048;

cv::Mat BeamFrame(int seed) {
  cv::Mat frame(kHeight, kWidth, CV_8UC1);
  std::mt19937 rng(static_cast<unsigned>(seed));
  std::normal_distribution<double> noise(0.0, 2.0);
  const double cx = kWidth / 2.0 + seed, cy = kHeight / 2.0, sigma = 120.0;
  for (int y = 0; y < kHeight; ++y) {
    auto *row = frame.ptr<uchar>(y);
    for (int x = 0; x < kWidth; ++x) {
      const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      const double v = 8.0 + 220.0 * std::exp(-r2 / (2 * sigma * sigma)) + noise(rng);
      row[x] = static_cast<uchar>(std::min(255.0, std::max(0.0, v)));
    }
  }
  return frame;
}

const std::vector<cv::Mat> &Frames() {
  static const std::vector<cv::Mat> frames = [] {
    std::vector<cv::Mat> f;
    for (int i = 0; i < 11; ++i) f.push_back(BeamFrame(i));
    return f;
  }();
  return frames;
}

std::shared_ptr<MetaImage> Profile(int64_t time, double centroid_x, const cv::Mat &frame) {
  auto image = std::make_shared<MetaImage>();
  image->time = time;
  image->data.assign(zandel_sdk::kDataCount, 0.0);
  image->data[zandel_sdk::INDEX_CENTROID_X] = centroid_x;
  image->image = frame;
  return image;
}

// One event of 11 frames written into a fresh folder.
void BM_SaveEvent11Frames(benchmark::State &state) {
  QTemporaryDir dir;
  int n = 0;
  for (auto _ : state) {
    const auto result = zandel_sdk::WriteEventFrames(dir.filePath(QString::number(n++)), Frames());
    if (result.written != 11) state.SkipWithError("not all frames written");
  }
  state.counters["frames"] = 11;
}

// The acquisition thread's Append (its frame copy included). Arg 0: no rule;
// arg 1: a rule firing on every profile while a manager listens (frame
// windows collected, each occurrence posted to the GUI thread, whose queue is
// emptied outside the timing; saves run meanwhile on the save thread, and
// occurrences during a save are dropped); arg 2: the same rule firing with
// nobody listening (the test and the signal only). Second arg 0: full-size
// frames (the append is mostly the frame copy); 1: 64 x 48 frames, so that
// the time the rules add stands out from the copy's spread.
void BM_AppendWhileRulesFire(benchmark::State &state) {
  static const std::vector<cv::Mat> small = [] {
    std::vector<cv::Mat> f;
    for (int i = 0; i < 11; ++i) f.emplace_back(48, 64, CV_8UC1, cv::Scalar(10 + 20 * i));
    return f;
  }();
  const std::vector<cv::Mat> &frames = state.range(1) == 0 ? Frames() : small;
  QTemporaryDir dir;
  BeamDataModel model;
  EventManager manager;
  manager.SetDataModel(&model);
  manager.SetFileSaveRoot(dir.path().toStdString());
  if (state.range(0) >= 1)
    manager.AddEvent(BeamDataModel::EVENTDATATARGET_CENTROID, BeamDataModel::EVENTCOMPARISONTARGET_PREV_DATA,
                     1, EventManager::EVENTHANDLETYPE_RECORD);
  if (state.range(0) == 1) manager.StartListening();
  int64_t time = 1800000000000;
  int i = 0;
  for (auto _ : state) {
    model.Append(Profile(time, (i % 2) * 10.0, frames[static_cast<size_t>(i % 11)]), false, true);
    time += 10;
    ++i;
    if (i % 16 == 0) {
      state.PauseTiming();
      QCoreApplication::processEvents();
      state.ResumeTiming();
    }
  }
  manager.StopListening();
  manager.CancelFrameWait();
  manager.WaitForSave();
}

// The GUI thread's reaction to one occurrence that starts a save (the save
// itself runs on its own thread; its wait is ended outside the timing).
void BM_GuiStartsSave(benchmark::State &state) {
  QTemporaryDir dir;
  BeamDataModel model;
  EventManager manager;
  manager.SetDataModel(&model);
  manager.SetFileSaveRoot(dir.path().toStdString());
  const zandel_sdk::EventCondition condition{BeamDataModel::EVENTDATATARGET_CENTROID,
                                             BeamDataModel::EVENTCOMPARISONTARGET_PREV_DATA, 1};
  manager.AddEvent(condition.data_index, condition.comp_index, condition.value,
                   EventManager::EVENTHANDLETYPE_RECORD);
  manager.StartListening();
  int64_t time = 1800000000000;
  for (auto _ : state) {
    auto image = Profile(time++, 0, cv::Mat());
    const auto begin = std::chrono::steady_clock::now();
    manager.OnEventOccured(image, condition);
    const auto spent = std::chrono::steady_clock::now() - begin;
    state.SetIterationTime(std::chrono::duration<double>(spent).count());
    if (!manager.IsSaving()) state.SkipWithError("no save started");
    manager.CancelFrameWait();
    manager.WaitForSave();
  }
}

BENCHMARK(BM_SaveEvent11Frames)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_AppendWhileRulesFire)
    ->ArgNames({"rule_fires", "small_frames"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);
BENCHMARK(BM_GuiStartsSave)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);
}  // namespace

int main(int argc, char **argv) {
  orvanta_test::IsolateEnvironment();
  QCoreApplication app(argc, argv);
  Frames();  // drawn once, before any timing
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  orvanta_test::RemoveIsolatedEnvironment();
  return 0;
}
