// Time ranges, the reload from the table, series registration, the direct
// column reads and the recomputation of the statistics.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "beam_data_container.h"
#include "beam_data_model.h"
#include "beam_data_test_support.h"

using namespace beam_data_test;
using zandel_sdk::BeamDataModel;

namespace {
// Fixed so that window edges can be computed exactly. The fixture's ModelClock holds the model at
// this time until a test advances it.
constexpr int64_t kNow = 1800000000000;  // the test clock's "now"

// Rows at kNow - 2 days ... kNow + 1 s, denser towards now, values that vary.
std::vector<int64_t> FillTable(const char *table) {
  std::vector<int64_t> times;
  // Each age is nine tenths of the last, less 7 ms: 172800000, 155519993 and so on. The
  // subtraction guarantees an end: an age of 7 gives 63 / 10 - 7 = -1, which stops the loop.
  for (int64_t age = 2 * 86400000LL; age > 0; age = age * 9 / 10 - 7) times.push_back(kNow - age);
  times.push_back(kNow);
  times.push_back(kNow + 1000);  // after now: outside every preset window
  for (size_t k = 0; k < times.size(); ++k) {
    auto image = MakeProfile(times[k], std::sin(static_cast<double>(k)) * 10);
    EXPECT_TRUE(BeamDataContainer::Insert(image, table, true, nullptr));
  }
  return times;
}

// Both ends are inclusive, like the >= and <= of the SQL queries below. Order is kept, so the
// result can be compared directly with what the model stores.
std::vector<int64_t> InWindow(const std::vector<int64_t> &times, int64_t start, int64_t end) {
  std::vector<int64_t> out;
  for (int64_t t : times)
    if (t >= start && t <= end) out.push_back(t);
  return out;
}

// Copies into a plain vector so that it compares with InWindow(). begin() and end() come from two
// calls, so GetStoredTime() has to hand out the same container each time.
std::vector<int64_t> Stored(const BeamDataModel &model) {
  return std::vector<int64_t>(model.GetStoredTime().begin(), model.GetStoredTime().end());
}

// Hands each test a filled table "near", its model on a fixed clock and counters for the model's
// signals. The lambdas capture this, so a Fixture has to stay where it was built.
struct Fixture {
  std::string path;
  BeamDataModel *model = nullptr;
  std::unique_ptr<ModelClock> clock;
  std::vector<int64_t> times;
  // The connections below have no context object, so the lambdas run in whichever thread emits.
  // One test inserts from a second thread, hence the atomic counters.
  std::atomic<int> range_signals{0};
  std::atomic<int> list_signals{0};

  Fixture() {
    path = InitializeDatabase();
    // Rows first, then the model: no live append while filling.
    BeamDataContainer::CreateDataTable("near");
    times = FillTable("near");
    model = BeamDataContainer::GetDataModel("near");
    clock = std::make_unique<ModelClock>(model, kNow);
    QObject::connect(model, &BeamDataModel::timeRangeChanged, [this] { ++range_signals; });
    QObject::connect(model, &BeamDataModel::listModelChanged, [this] { ++list_signals; });
  }
};
}  // namespace

TEST(BeamDataModelRange, EveryPresetRangeReloadsItsWindowFromTheTable) {
  Fixture f;
  // In seconds, indexed by the preset's number: 0 is the last 30 seconds, 8 the last 24 hours.
  const int64_t spans[] = {30, 300, 900, 1800, 3600, 10800, 21600, 43200, 86400};
  for (int r = 0; r <= 8; ++r) {
    // Setting the preset that is already active does not reload, so the model is moved away first.
    f.model->SetTimeRange(r == 0 ? 1 : 0);  // a different range first
    f.model->SetTimeRange(r);
    const auto expected = InWindow(f.times, kNow - spans[r] * 1000, kNow);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Stored(*f.model), expected) << r;
    EXPECT_EQ(f.model->property("timeRange").toInt(), r);
    EXPECT_EQ(f.model->TimeRangeStart(r).toMSecsSinceEpoch(), kNow - spans[r] * 1000);
    // The statistics of the reloaded window, against the rows directly.
    RawDatabase raw(f.path);
    std::vector<double> values;
    for (const auto &row :
         raw.Rows("SELECT centroid_x FROM near WHERE time >= " + std::to_string(kNow - spans[r] * 1000) +
                  " AND time <= " + std::to_string(kNow)))
      values.push_back(row[0]);
    double mean, stdev;
    PopulationMeanStdev(values, &mean, &stdev);
    // A single row has no spread to compare. The reload yields the population deviation, unlike
    // RefreshMeanStdev(), which is tested further down.
    if (values.size() > 1) {
      EXPECT_NEAR(f.model->property("centroidXMean").toDouble(), mean, 1e-9) << r;
      EXPECT_NEAR(f.model->property("centroidXStdev").toDouble(), stdev, 1e-6) << r;
    }
  }
  f.model->SetTimeRange(BeamDataModel::TIMERANGE_ALL);
  // "All" has no lower bound but still ends at now, so the row at kNow + 1000 stays out.
  EXPECT_EQ(Stored(*f.model), InWindow(f.times, INT64_MIN, kNow));
  EXPECT_FALSE(f.model->TimeRangeStart(BeamDataModel::TIMERANGE_ALL).isValid());
  // For a custom range the function returns the clock's now, not the start passed to
  // SetTimeRange().
  EXPECT_EQ(f.model->TimeRangeStart(BeamDataModel::TIMERANGE_CUSTOM).toMSecsSinceEpoch(), kNow);
}

TEST(BeamDataModelRange, CustomRangeReloadsEveryTimeAndTheSamePresetOnce) {
  Fixture f;
  f.model->SetTimeRange(BeamDataModel::TIMERANGE_LAST1HOUR);
  f.model->SetTimeRange(BeamDataModel::TIMERANGE_LAST1HOUR);
  EXPECT_EQ(f.range_signals, 1);
  const int64_t a = f.times[3], b = f.times[10];
  f.model->SetTimeRange(BeamDataModel::TIMERANGE_CUSTOM, a, b);
  f.model->SetTimeRange(BeamDataModel::TIMERANGE_CUSTOM, a, b);
  // One signal from the two preset calls plus one from each custom call, although both custom
  // calls have the same bounds.
  EXPECT_EQ(f.range_signals, 3);
  EXPECT_EQ(Stored(*f.model), InWindow(f.times, a, b));
  // A custom window does not move with the clock: nothing is evicted.
  f.clock->AdvanceMs(10 * 86400000LL);
  BeamDataContainer::Insert(MakeProfile(kNow + 5000, 1), "near", true, nullptr);
  // Rows 3 to 10 make eight, and the live row makes nine. It is appended although its time lies
  // after b: the window's end limits the reload, not later appends.
  EXPECT_EQ(f.model->GetCount(), static_cast<int>(InWindow(f.times, a, b).size()) + 1);
}

TEST(BeamDataModelRange, EmptyOrReversedWindowChangesTheRangeWithoutReloading) {
  Fixture f;
  f.model->SetTimeRange(BeamDataModel::TIMERANGE_ALL);
  const int count = f.model->GetCount();
  const int signal_count = f.range_signals;
  // Row 10 is later than row 3, so the start lies after the end. The range value changes, while
  // the stored rows and the signal count stay as they were.
  f.model->SetTimeRange(BeamDataModel::TIMERANGE_CUSTOM, f.times[10], f.times[3]);
  EXPECT_EQ(f.model->GetTimeRange(), BeamDataModel::TIMERANGE_CUSTOM);
  EXPECT_EQ(f.model->GetCount(), count);
  EXPECT_EQ(f.range_signals, signal_count);
  // A property write of 10 gives the window [0, 0]: no reload, no signal, and
  // from then on nothing is evicted.
  f.model->setProperty("timeRange", BeamDataModel::TIMERANGE_LAST30SECS);
  const int before = f.range_signals;
  f.model->setProperty("timeRange", 10);
  EXPECT_EQ(f.range_signals, before);
  const int kept = f.model->GetCount();
  f.clock->AdvanceMs(86400000LL);
  BeamDataContainer::Insert(MakeProfile(kNow + 86400000LL, 1), "near", true, nullptr);
  // The kept rows are now a day old and would have fallen out of a 30 second window.
  EXPECT_EQ(f.model->GetCount(), kept + 1);
}

TEST(BeamDataModelRange, FailingCountLeavesTheModelEmptyAndStillSignals) {
  Fixture f;
  f.model->SetTimeRange(BeamDataModel::TIMERANGE_ALL);
  ASSERT_GT(f.model->GetCount(), 0);
  {
    // The inner scope releases the guard before the model runs its own query.
    DatabaseQueryGuard guard;
    ASSERT_TRUE(guard->exec("DROP TABLE near"));
  }
  LogCapture log;
  const int signal_count = f.range_signals;
  // A custom range is used because it reloads on every call; the old rows must not survive the
  // failed count.
  f.model->SetTimeRange(BeamDataModel::TIMERANGE_CUSTOM, 0, kNow);
  EXPECT_EQ(f.model->GetCount(), 0);
  EXPECT_EQ(f.range_signals, signal_count + 1);
  // The reload logs under this name even when SetTimeRange() started it.
  EXPECT_TRUE(log.Contains("SetListModelPolicy failed:"));
}

TEST(BeamDataModelRange, PoliciesThinTheReloadedRows) {
  Fixture f;
  f.model->SetTimeRange(BeamDataModel::TIMERANGE_ALL);
  const int all = f.model->GetCount();
  f.model->SetListModelPolicy(BeamDataModel::POLICY_ONLY_TENTH);
  EXPECT_EQ(f.model->GetCount(), 0);  // the series refill from the following appends
  // Changing the policy empties the model without reloading. Setting TIMERANGE_ALL again would be
  // ignored as unchanged, so a custom window over the same rows forces the reload.
  f.model->SetTimeRange(BeamDataModel::TIMERANGE_CUSTOM, 0, kNow);
  // Integer division: an incomplete last group adds nothing, so 25 rows would give 2.
  EXPECT_EQ(f.model->GetCount(), all / 10);
  // The tenth row of each group is kept, not the first, so the oldest entry is index 9.
  EXPECT_EQ(f.model->GetStoredTime().front(), f.times[9]);
  // A custom count of 3 with the custom thinning.
  f.model->SetListModelPolicy(BeamDataModel::POLICY_ONLY_CUSTOMTH);
  f.model->setProperty("listModelPolicyCustom", 3);
  EXPECT_EQ(f.model->property("listModelPolicyCustom").toInt(), 3);
  f.model->SetTimeRange(BeamDataModel::TIMERANGE_CUSTOM, 0, kNow);
  EXPECT_EQ(f.model->GetCount(), all / 3);
}

TEST(BeamDataModelRange, RegisterListModelLoadsTheWindowAndRefusesBadIndices) {
  Fixture f;
  f.model->SetTimeRange(BeamDataModel::TIMERANGE_LAST3HOURS);
  EXPECT_FALSE(f.model->RegisterListModel(27));
  EXPECT_FALSE(f.model->RegisterListModel(-1));
  ASSERT_TRUE(f.model->RegisterListModel(zandel_sdk::INDEX_PEAK));
  // A second registration of the same index is refused, and the series loaded by the first one
  // stays.
  EXPECT_FALSE(f.model->RegisterListModel(zandel_sdk::INDEX_PEAK));
  const auto expected = InWindow(f.times, kNow - 10800000LL, kNow);
  const auto &series = f.model->GetListModel(zandel_sdk::INDEX_PEAK);
  ASSERT_EQ(series.size(), expected.size());
  RawDatabase raw(f.path);
  for (size_t k = 0; k < series.size(); ++k) {
    EXPECT_EQ(series[k].first, expected[k]);
    // Exact equality is intended: both sides read the same stored value, with no arithmetic
    // between.
    EXPECT_EQ(series[k].second,
              raw.Rows("SELECT peak FROM near WHERE time = " + std::to_string(expected[k]))[0][0]);
  }
  // The refused calls for 27 and -1 have left no entry behind.
  EXPECT_EQ(f.model->GetListModelIndices(), std::vector<int>{zandel_sdk::INDEX_PEAK});
  // A model without a table registers an empty series.
  BeamDataModel free_model;
  EXPECT_TRUE(free_model.RegisterListModel(3));
  EXPECT_TRUE(free_model.GetListModel(3).empty());
}

TEST(BeamDataModelRange, ColumnReads) {
  Fixture f;
  std::vector<int64_t> times;
  // Reads the whole table whatever the model's range, so even the row after now is included.
  ASSERT_TRUE(f.model->GetTimeColumn(&times, true));
  EXPECT_EQ(times, f.times);
  ASSERT_TRUE(f.model->GetTimeColumn(&times, false, QDateTime::fromMSecsSinceEpoch(f.times[2])));
  EXPECT_TRUE(times.empty());  // the default end is the epoch
  ASSERT_TRUE(f.model->GetTimeColumn(&times, false, QDateTime::fromMSecsSinceEpoch(f.times[2]),
                                     QDateTime::fromMSecsSinceEpoch(f.times[5])));
  // Both bounds are inclusive: rows 2, 3, 4 and 5, hence the end iterator at + 6. The output
  // vector is replaced, not extended.
  EXPECT_EQ(times, std::vector<int64_t>(f.times.begin() + 2, f.times.begin() + 6));
  // An int here is a row count and a bool is not, so the argument's type selects the overload. The
  // newest three rows come back in ascending order.
  ASSERT_TRUE(f.model->GetTimeColumn(&times, 3));
  EXPECT_EQ(times, std::vector<int64_t>(f.times.end() - 3, f.times.end()));
  std::vector<double> values;
  ASSERT_TRUE(f.model->GetDataColumn(zandel_sdk::INDEX_CENTROID_X, &values, 2));
  ASSERT_EQ(values.size(), 2u);
  const size_t n = f.times.size();
  // values[1] is the newest row, filled with k = n - 1. The stored centroid_x is the argument of
  // MakeProfile() plus 3.
  EXPECT_DOUBLE_EQ(values[1], std::sin(static_cast<double>(n - 1)) * 10 + 3);
  EXPECT_FALSE(f.model->GetDataColumn(27, &values, true));
  BeamDataModel free_model;
  values = {1, 2};
  EXPECT_FALSE(free_model.GetDataColumn(3, &values, true));
  EXPECT_EQ(values.size(), 2u);  // unchanged
}

TEST(BeamDataModelRange, RefreshMeanStdevGivesTheSampleDeviationOfTheWindow) {
  Fixture f;
  f.model->SetTimeRange(BeamDataModel::TIMERANGE_LAST6HOURS);
  f.model->RefreshMeanStdev();
  RawDatabase raw(f.path);
  std::vector<double> v;
  for (const auto &row : raw.Rows("SELECT power FROM near WHERE time >= " +
                                  std::to_string(kNow - 21600000LL) + " AND time <= " + std::to_string(kNow)))
    v.push_back(row[0]);
  ASSERT_GT(v.size(), 2u);
  double mean, pop;
  PopulationMeanStdev(v, &mean, &pop);
  // Converts from division by n to division by n - 1. For the values 1 and 3 the population
  // deviation is 1 and the sample deviation is 1 * sqrt(2 / 1), about 1.414.
  const double sample = pop * std::sqrt(static_cast<double>(v.size()) / static_cast<double>(v.size() - 1));
  EXPECT_NEAR(f.model->property("powerMean").toDouble(), mean, 1e-9);
  EXPECT_NEAR(f.model->property("powerStdev").toDouble(), sample, 1e-9);
}

TEST(BeamDataModelRange, NearestTimeOfTheStoredEntries) {
  BeamDataModel model;
  // Without a lower bound, entries a few hundred milliseconds after the epoch are not evicted as
  // too old.
  model.SetTimeRange(BeamDataModel::TIMERANGE_ALL);
  model.Append(MakeProfile(100, 1));
  EXPECT_EQ(model.GetIndexOfNearestTime(QDateTime::fromMSecsSinceEpoch(1000)), 0);
  model.Append(MakeProfile(200, 1));
  model.Append(MakeProfile(300, 1));
  // 150 is equally far from 100 and 200, and the earlier entry wins; 160 is nearer to 200. Times
  // outside the stored span give the first or last index.
  const std::pair<int64_t, int> cases[] = {{150, 0}, {160, 1}, {300, 2}, {1000, 2}, {0, 0}};
  for (const auto &[t, expected] : cases)
    EXPECT_EQ(model.GetIndexOfNearestTime(QDateTime::fromMSecsSinceEpoch(t)), expected) << t;
}

TEST(BeamDataModelRange, LiveInsertsCannotSlipIntoAReload) {
  Fixture f;
  const int stored = static_cast<int>(InWindow(f.times, 0, kNow + 1000).size());
  std::atomic<bool> stop{false};
  // Starts after the newest fixture row, at kNow + 1000, so live rows always sort behind the
  // stored ones.
  std::atomic<int64_t> next{kNow + 2000};
  std::thread live([&] {
    while (!stop) BeamDataContainer::Insert(MakeProfile(next++, 1), "near", true, nullptr);
  });
  for (int k = 0; k < 30; ++k) {
    // The far end lets live rows into the reload too, so the count can exceed the stored rows and
    // is checked with >=.
    f.model->SetTimeRange(BeamDataModel::TIMERANGE_CUSTOM, 0, INT64_MAX / 2);
    // Every row that existed before is in the reloaded model; live rows come
    // after them, in order.
    ASSERT_GE(f.model->GetCount(), stored) << k;
  }
  stop = true;
  // After the join nothing appends any more, so the times can be read. A live row that slipped in
  // ahead of older reloaded rows would break the sort order.
  live.join();
  const auto times = Stored(*f.model);
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
}
