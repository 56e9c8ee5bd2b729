// Viewer benchmarks, cost per frame:
// - the image viewer's Prepare of a 2448 x 2048 result into 600 x 500 and
//   1800 x 1500 items, whole and zoomed 4x, every overlay on; its paint;
// - the three plots' Prepare at 10^3 to 4.3 * 10^5 points (24 h at 5 Hz),
//   whole and at a 1 % zoom; the hover search on the GUI thread;
// - Append's wait while a plot reads the model (the longest and the mean);
// - LoadData of 24 h at 5 Hz from a real database file;
// - the paint of eight viewers, as a window at 30 Hz asks for it.
// Reference figures measured alone: 4.3e5 radius-1 dots about 28 ms, as many
// anti-aliased segments on 1600 x 900 about 0.4 s, a 2448 x 2048 to 597 x 500
// resize 0.3 ms.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QHoverEvent>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <random>
#include <thread>

#include "beam_data_container.h"
#include "beam_data_model.h"
#include "beam_image_viewer.h"
#include "centroid_history_viewer.h"
#include "clock.h"
#include "data_graph_viewer.h"
#include "error_graph_viewer.h"
#include "test_environment.h"

namespace {

using zandel_sdk::BeamDataModel;
using zandel_sdk::MetaImage;
using Clk = std::chrono::steady_clock;

double Ms(Clk::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A 2448 x 2048 result with a Gaussian beam, its axes and full profiles.
std::shared_ptr<MetaImage> BigResult() {
  auto r = std::make_shared<MetaImage>();
  r->image = cv::Mat(2048, 2448, CV_8UC1, cv::Scalar(12));
  cv::circle(r->image, cv::Point(1300, 1000), 150, cv::Scalar(255), cv::FILLED);
  cv::GaussianBlur(r->image, r->image, cv::Size(0, 0), 40);
  r->data.assign(zandel_sdk::kDataCount, 0.0);
  r->data[zandel_sdk::INDEX_CENTROID_X] = 76;
  r->data[zandel_sdk::INDEX_CENTROID_Y] = 24;
  r->data[zandel_sdk::INDEX_TARGET_POSITION_X] = -50;
  r->data[zandel_sdk::INDEX_TARGET_POSITION_Y] = 40;
  r->data[zandel_sdk::INDEX_D4SIG_MAJOR] = 420;
  r->data[zandel_sdk::INDEX_D4SIG_MINOR] = 380;
  r->data[zandel_sdk::INDEX_ELLIPSE] = 0.3;
  r->majorAxis = {{-300, -70}, {450, 120}};
  r->minorAxis = {{40, 400}, {110, -350}};
  r->verticalProfile.assign(2048, 0.0);
  r->horizontalProfile.assign(2448, 0.0);
  for (int i = 0; i < 2048; ++i) r->verticalProfile[i] = std::exp(-std::pow((i - 1000) / 300.0, 2));
  for (int i = 0; i < 2448; ++i) r->horizontalProfile[i] = std::exp(-std::pow((i - 1300) / 300.0, 2));
  return r;
}

std::unique_ptr<zandel_sdk::QmltypeBeamImageViewer> ImageViewer(int w, int h, bool zoom) {
  auto v = std::make_unique<zandel_sdk::QmltypeBeamImageViewer>();
  v->setVisible(false);
  v->setSize(QSizeF(w, h));
  v->SetColormap(zandel_sdk::COLORMAP_TURBO);
  v->SetImage(BigResult());
  if (zoom) v->SetViewport(QPoint(918, 768), QSize(612, 512));
  return v;
}

void BM_ImagePrepare(benchmark::State &state) {
  auto v = ImageViewer(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2));
  for (auto _ : state) v->PrepareNow();
  state.SetLabel(state.range(2) ? "zoomed 4x" : "whole");
}
BENCHMARK(BM_ImagePrepare)
    ->ArgNames({"w", "h", "zoom"})
    ->Args({600, 500, 0})
    ->Args({600, 500, 1})
    ->Args({1800, 1500, 0})
    ->Args({1800, 1500, 1})
    ->Unit(benchmark::kMillisecond);

void BM_ImagePaint(benchmark::State &state) {
  auto v = ImageViewer(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), false);
  v->PrepareNow();
  QImage target(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), QImage::Format_RGB32);
  QPainter painter(&target);
  for (auto _ : state) v->paint(&painter);
}
BENCHMARK(BM_ImagePaint)
    ->ArgNames({"w", "h"})
    ->Args({600, 500})
    ->Args({1800, 1500})
    ->Unit(benchmark::kMillisecond);

// A model of n entries 200 ms apart (5 Hz), a seeded random walk of the
// centroid, errors and power; one per n for the whole run.
BeamDataModel *Model(int n) {
  static std::map<int, std::unique_ptr<BeamDataModel>> models;
  auto &m = models[n];
  if (m) return m.get();
  m = std::make_unique<BeamDataModel>();
  m->SetTimeRange(BeamDataModel::TIMERANGE_ALL);
  m->RegisterListModel(zandel_sdk::INDEX_POWER);
  std::mt19937 rng(7);
  std::normal_distribution<double> step(0, 0.5);
  double x = 0, y = 0;
  for (int k = 0; k < n; ++k) {
    auto r = std::make_shared<MetaImage>();
    r->time = 1800000000000 + 200 * static_cast<int64_t>(k);
    r->data.assign(zandel_sdk::kDataCount, 0.0);
    x += step(rng);
    y += step(rng);
    r->data[zandel_sdk::INDEX_CENTROID_X] = x;
    r->data[zandel_sdk::INDEX_CENTROID_Y] = y;
    r->data[zandel_sdk::INDEX_ERROR_X] = x;
    r->data[zandel_sdk::INDEX_ERROR_Y] = y;
    r->data[zandel_sdk::INDEX_POWER] = 1000 + x;
    m->Append(r, false, false);
  }
  return m.get();
}

template <typename Viewer>
std::unique_ptr<Viewer> PlotViewer(BeamDataModel *model, int w, int h) {
  auto v = std::make_unique<Viewer>();
  v->setVisible(false);
  v->setSize(QSizeF(w, h));
  v->SetModel(model);
  return v;
}

std::unique_ptr<zandel_sdk::AsyncDrawer> AnyPlot(int kind, BeamDataModel *model) {
  if (kind == 0) return PlotViewer<zandel_sdk::QmltypeBeamCentroidHistoryViewer>(model, 600, 600);
  if (kind == 1) return PlotViewer<zandel_sdk::QmltypeBeamErrorGraphViewer>(model, 1600, 900);
  auto v = PlotViewer<zandel_sdk::QmltypeBeamDataGraphViewer>(model, 1600, 900);
  QSignalSpy finished(v.get(), &zandel_sdk::QmltypeBeamDataGraphViewer::loadingFinished);
  v->LoadData(zandel_sdk::INDEX_POWER);
  finished.wait(60000);
  return v;
}

const char *kPlotNames[] = {"centroid history", "error graph", "data graph"};

void BM_PlotPrepare(benchmark::State &state) {
  const int kind = static_cast<int>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  auto v = AnyPlot(kind, Model(n));
  if (state.range(2)) {
    v->PrepareNow();  // clamps the viewport to the whole picture first
    const zandel_sdk::ViewportRect whole = v->GetViewport();
    v->SetViewport(QPoint(whole.width / 2, whole.y), QSize(std::max(whole.width / 100, 1), whole.height));
  }
  for (auto _ : state) v->PrepareNow();
  state.SetLabel(std::string(kPlotNames[kind]) + (state.range(2) ? ", 1 % zoom" : ", whole"));
}
BENCHMARK(BM_PlotPrepare)
    ->ArgNames({"plot", "n", "zoom"})
    ->ArgsProduct({{0, 1, 2}, {1000, 10000, 100000, 432000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_Hover(benchmark::State &state) {
  const int kind = static_cast<int>(state.range(0));
  auto v = AnyPlot(kind, Model(static_cast<int>(state.range(1))));
  v->PrepareNow();
  int k = 0;
  for (auto _ : state) {
    const QPointF p(100 + (k++ % 300), 200);
    QHoverEvent e(QEvent::HoverMove, p, p);
    QCoreApplication::sendEvent(v.get(), &e);
  }
  state.SetLabel(kPlotNames[kind]);
}
BENCHMARK(BM_Hover)
    ->ArgNames({"plot", "n"})
    ->ArgsProduct({{0, 1, 2}, {432000}})
    ->Unit(benchmark::kMicrosecond);

// Appends (as the acquisition thread does) while one plot of each kind
// prepares over and over on other threads: the longest and the mean append.
void BM_AppendWhileViewersRead(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  auto model = std::make_unique<BeamDataModel>();
  model->SetTimeRange(BeamDataModel::TIMERANGE_ALL);
  model->RegisterListModel(zandel_sdk::INDEX_POWER);
  auto profile = [](int64_t k) {
    auto r = std::make_shared<MetaImage>();
    r->time = 1800000000000 + 200 * k;
    r->data.assign(zandel_sdk::kDataCount, 0.0);
    r->data[zandel_sdk::INDEX_CENTROID_X] = static_cast<double>(k % 97);
    r->data[zandel_sdk::INDEX_POWER] = static_cast<double>(k % 13);
    return r;
  };
  int64_t k = 0;
  for (; k < n; ++k) model->Append(profile(k), false, false);
  std::vector<std::unique_ptr<zandel_sdk::AsyncDrawer>> plots;
  for (int kind = 0; kind < 3; ++kind) plots.push_back(AnyPlot(kind, model.get()));
  // Each plot's first prepare copies the whole lists; the timed appends see
  // the readings that follow, which take only the new entries.
  for (auto &p : plots) p->PrepareNow();
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  if (state.range(1)) {
    for (auto &p : plots) {
      zandel_sdk::AsyncDrawer *plot = p.get();
      readers.emplace_back([plot, &stop] {
        while (!stop) plot->PrepareNow();
      });
    }
  }
  double longest = 0;
  double total = 0;
  int64_t count = 0;
  for (auto _ : state) {
    auto r = profile(k++);
    const auto begin = Clk::now();
    model->Append(r, false, false);
    const double took = Ms(Clk::now() - begin);
    longest = std::max(longest, took);
    total += took;
    ++count;
  }
  stop = true;
  for (auto &t : readers) t.join();
  state.counters["longest_ms"] = longest;
  state.counters["mean_ms"] = total / std::max<int64_t>(count, 1);
  state.SetLabel(state.range(1) ? "three plots reading" : "no reader");
}
BENCHMARK(BM_AppendWhileViewersRead)
    ->ArgNames({"n", "readers"})
    ->Args({432000, 0})
    ->Args({432000, 1})
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// LoadData of 24 h at 5 Hz from the near table of a real database file; each
// iteration loads another field (a registered field is not loaded again).
void BM_LoadData24h(benchmark::State &state) {
  static bool filled = false;
  const int64_t start = 1800000000000;
  const int64_t rows = 86400 * 5;
  if (!filled) {
    DatabaseQueryGuard guard;
    QSqlQuery *q = guard.query();
    q->exec("DELETE FROM near");
    q->exec("BEGIN");
    q->prepare(
        "INSERT INTO near (time, centroid_x, centroid_y, power, peak, diameter, flatness, ellipse) "
        "VALUES (:t, :x, :y, :p, :k, :d, :f, :e)");
    for (int64_t k = 0; k < rows; ++k) {
      q->bindValue(":t", static_cast<qlonglong>(start + k * 200));
      q->bindValue(":x", static_cast<double>(k % 101) * 0.37);
      q->bindValue(":y", static_cast<double>(k % 37) * 1.1);
      q->bindValue(":p", 0.5 + static_cast<double>(k % 7));
      q->bindValue(":k", 0.25);
      q->bindValue(":d", 120.5);
      q->bindValue(":f", 0.9);
      q->bindValue(":e", 0.1);
      q->exec();
    }
    QSqlQuery(BeamDataContainer::ThreadConnection()).exec("COMMIT");
    filled = true;
  }
  BeamDataModel *model = BeamDataContainer::GetDataModel(BeamDataContainer::kNearTable);
  static SimulatedClock clock(start + rows * 200);
  model->SetClock(clock);
  model->SetTimeRange(BeamDataModel::TIMERANGE_LAST24HOURS);
  auto v = PlotViewer<zandel_sdk::QmltypeBeamDataGraphViewer>(model, 1600, 900);
  const int fields[] = {zandel_sdk::INDEX_CENTROID_X, zandel_sdk::INDEX_CENTROID_Y,
                        zandel_sdk::INDEX_DIAMETER,   zandel_sdk::INDEX_FLATNESS,
                        zandel_sdk::INDEX_ELLIPSE,    zandel_sdk::INDEX_PEAK};
  size_t next = 0;
  size_t points = 0;
  for (auto _ : state) {
    QSignalSpy finished(v.get(), &zandel_sdk::QmltypeBeamDataGraphViewer::loadingFinished);
    v->LoadData(fields[next++ % 6]);
    finished.wait(120000);
    state.PauseTiming();
    v->PrepareNow();
    points = v->VisibleIndices().last;
    state.ResumeTiming();
  }
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_LoadData24h)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// One window frame: the paint of two image viewers and six plots (each at its
// size), the work the render thread does 30 times a second.
void BM_PaintEightViewers(benchmark::State &state) {
  BeamDataModel *model = Model(432000);
  std::vector<std::unique_ptr<zandel_sdk::AsyncDrawer>> viewers;
  viewers.push_back(ImageViewer(1800, 1500, false));
  viewers.push_back(ImageViewer(600, 500, false));
  for (int kind = 0; kind < 3; ++kind) {
    viewers.push_back(AnyPlot(kind, model));
    viewers.push_back(AnyPlot(kind, model));
  }
  for (auto &v : viewers) v->PrepareNow();
  QImage target(1920, 1500, QImage::Format_RGB32);
  QPainter painter(&target);
  double total = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    const auto begin = Clk::now();
    for (auto &v : viewers) v->paint(&painter);
    total += Ms(Clk::now() - begin);
    ++frames;
  }
  // The part of each 33.3 ms frame period the paints take.
  state.counters["share_of_frame"] = total / std::max<int64_t>(frames, 1) / (1000.0 / 30.0);
}
BENCHMARK(BM_PaintEightViewers)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  orvanta_test::IsolateEnvironment();
  QGuiApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Zandel. Inc");
  QCoreApplication::setApplicationName("Orvanta System");
  BeamDataContainer::Initialize(BeamDataContainer::kDatabaseFileName);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  BeamDataContainer::Close();
  orvanta_test::RemoveIsolatedEnvironment();
  return 0;
}
