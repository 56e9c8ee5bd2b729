// Storage benchmarks with full-size frames (2448 x 2048, 8-bit): the store
// path of one and of two cameras (profile appended to the model and row
// inserted under the database lock), the time an acquisition thread spends in
// the store path while the GUI thread reads the model, and the reload of a
// day of rows. The file lives in a temporary application-data folder.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "beam_data_container.h"
#include "beam_data_model.h"
#include "test_environment.h"

using zandel_sdk::BeamDataModel;
using zandel_sdk::MetaImage;

namespace {
constexpr int kWidth = 2448;
constexpr int kHeight = 2048;
constexpr int64_t kStart = 1800000000000;

// Profiles at 100 per second of camera time, each with its own full frame.
std::shared_ptr<MetaImage> Profile(int64_t time, const cv::Mat &frame) {
  auto image = std::make_shared<MetaImage>();
  image->time = time;
  image->image = frame;
  for (int i = 0; i < zandel_sdk::kDataCount; ++i) image->data[i] = static_cast<double>(time % 97) + i;
  return image;
}

// Each camera's time, moved forward by the benchmarks.
SimulatedClock g_clock[2] = {SimulatedClock(kStart), SimulatedClock(kStart)};

void MoveTo(SimulatedClock &clock, int64_t wall_ms) { clock.Advance((wall_ms - clock.WallMs()) * 1000000); }

BeamDataModel *SetUpModel(const char *table, int camera) {
  BeamDataContainer::CreateDataTable(table);
  BeamDataModel *model = BeamDataContainer::GetDataModel(table);
  model->SetClock(g_clock[camera]);
  // A short window, so eviction (one re-read row per profile) runs in the
  // steady state; the application's registrations: every value.
  model->SetTimeRange(BeamDataModel::TIMERANGE_LAST30SECS);
  for (int i = 3; i <= 26; ++i) model->RegisterListModel(i);
  return model;
}

void Clear(const char *table) {
  DatabaseQueryGuard guard;
  guard->exec(QString("DELETE FROM \"%1\"").arg(table));
}

const cv::Mat &Frame() {
  static cv::Mat frame(kHeight, kWidth, CV_8UC1, cv::Scalar(40));
  return frame;
}

// One camera, or two cameras at once (one benchmark thread each); with row:0
// only the model is updated (the share of the frame copy and the model).
void BM_StorePath(benchmark::State &state) {
  const int camera = state.thread_index();
  const char *table = camera == 0 ? "near" : "far";
  static BeamDataModel *models[2];
  if (state.thread_index() == 0) {
    for (int c = 0; c < state.threads(); ++c) {
      Clear(c == 0 ? "near" : "far");
      models[c] = BeamDataContainer::GetDataModel(c == 0 ? "near" : "far");
      models[c]->Reset();
    }
  }
  int64_t t = g_clock[camera].WallMs();
  for (auto _ : state) {
    t += 10;  // 100 profiles per second of camera time
    MoveTo(g_clock[camera], t);
    QSqlError error;
    if (!BeamDataContainer::Insert(Profile(t, Frame()), table, state.range(0) != 0, &error))
      state.SkipWithError(error.text().toStdString().c_str());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["inserts_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The acquisition thread's time in the store path, with and without a GUI
// thread that reads properties and, through the reader gate, the series.
void BM_StorePathWhileGuiReads(benchmark::State &state) {
  const bool gui_reads = state.range(0) != 0;
  Clear("near");
  BeamDataModel *model = BeamDataContainer::GetDataModel("near");
  model->Reset();
  std::atomic<bool> stop{false};
  std::thread gui;
  if (gui_reads) {
    gui = std::thread([&] {
      const int id = model->RegisterReader();
      double sink = 0;
      while (!stop) {
        sink += model->property("centroidXMean").toDouble() + model->property("count").toInt();
        zandel_sdk::BeamDataReaderGuard guard(model, id);
        if (guard.CanRead()) {
          const auto &series = model->GetListModel(zandel_sdk::INDEX_PEAK);
          for (const auto &p : series) sink += p.second;  // a plot's preparation walks its series
        }
      }
      model->UnregisterReader(id);
      benchmark::DoNotOptimize(sink);
    });
  }
  std::vector<double> waits;
  int64_t t = g_clock[0].WallMs();
  for (auto _ : state) {
    t += 10;
    MoveTo(g_clock[0], t);
    auto image = Profile(t, Frame());
    const auto begin = std::chrono::steady_clock::now();
    BeamDataContainer::Insert(image, "near", true, nullptr);
    waits.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
  }
  stop = true;
  if (gui.joinable()) gui.join();
  std::sort(waits.begin(), waits.end());
  double sum = 0;
  for (double w : waits) sum += w;
  state.counters["mean_us"] = sum / static_cast<double>(waits.size());
  state.counters["p99_us"] = waits[static_cast<size_t>(0.99 * static_cast<double>(waits.size() - 1))];
  state.counters["max_us"] = waits.back();
}

// Reload of a day of rows (range(0) rows per second) into a model with the
// application's registrations.
void BM_ReloadDay(benchmark::State &state) {
  const int64_t per_second = state.range(0);
  const int64_t rows = 86400 * per_second;
  Clear("far");
  {
    DatabaseQueryGuard guard;
    QSqlQuery *q = guard.query();
    q->exec("BEGIN");
    q->prepare("INSERT INTO far (time, centroid_x, centroid_y, power, peak) VALUES (:t, :x, :y, :p, :k)");
    for (int64_t k = 0; k < rows; ++k) {
      q->bindValue(":t", static_cast<qlonglong>(kStart + k * 1000 / per_second));
      q->bindValue(":x", static_cast<double>(k % 101));
      q->bindValue(":y", static_cast<double>(k % 37));
      q->bindValue(":p", 0.5);
      q->bindValue(":k", 0.25);
      q->exec();
    }
    QSqlQuery(BeamDataContainer::ThreadConnection()).exec("COMMIT");
  }
  BeamDataModel *model = BeamDataContainer::GetDataModel("far");
  // The end of the stored day, whatever time camera 2 has reached.
  static SimulatedClock day_end(kStart + 86400000);
  model->SetClock(day_end);
  for (auto _ : state) {
    model->SetTimeRange(BeamDataModel::TIMERANGE_LAST12HOURS);
    model->SetTimeRange(BeamDataModel::TIMERANGE_LAST24HOURS);
  }
  model->SetClock(g_clock[1]);
  state.counters["rows"] = static_cast<double>(model->GetCount());
  state.counters["rows_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * (rows + rows / 2)), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_StorePath)->ArgName("row")->Arg(0)->Arg(1)->Threads(1)->Threads(2)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_StorePathWhileGuiReads)->Arg(0)->Arg(1)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ReloadDay)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(2);
}  // namespace

int main(int argc, char **argv) {
  // A temporary application-data folder, never the user's.
  orvanta_test::IsolateEnvironment();
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Zandel. Inc");
  QCoreApplication::setApplicationName("Orvanta System");
  BeamDataContainer::Initialize(BeamDataContainer::kDatabaseFileName);
  SetUpModel("near", 0);
  SetUpModel("far", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  BeamDataContainer::Close();
  orvanta_test::RemoveIsolatedEnvironment();
  return 0;
}
