// zandel_sdk::BeamDataModel: properties and signal_count, the live statistics
// against a direct computation over the stored rows, the frame ring, the
// event conditions and the reader gate under real threads.
#include "beam_data_model.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaProperty>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <random>
#include <stdexcept>
#include <thread>

#include "beam_data_container.h"
#include "beam_data_test_support.h"

using namespace beam_data_test;
using zandel_sdk::BeamDataModel;
using zandel_sdk::BeamDataReaderGuard;
using zandel_sdk::EventCondition;
using zandel_sdk::MetaImage;

namespace {
// Overwrites the frame of the given profile and hands the same pointer back. The frame has 4 rows
// and 6 columns of one 8-bit channel, all set to value, so one pixel tells which profile a frame
// came from. Keep value within 0 to 255, since OpenCV saturates anything beyond.
std::shared_ptr<MetaImage> WithFrame(std::shared_ptr<MetaImage> image, int value) {
  image->image = cv::Mat(4, 6, CV_8UC1, cv::Scalar(value));
  return image;
}

// Fails the test and ends the process when `f` does not finish in time, so a
// deadlock shows as a failure instead of a hung test.
template <typename F>
void WithinOrAbort(std::chrono::seconds bound, F f, const char *what) {
  // launch::async forces a thread of its own; with a deferred task, wait_for would not run f and
  // would not report ready.
  auto done = std::async(std::launch::async, f);
  if (done.wait_for(bound) != std::future_status::ready) {
    ADD_FAILURE() << what << " did not finish within the bound";
    // Returning or throwing here would run the destructor of done, which waits for the task and
    // would hang on the very deadlock just reported. _Exit ends the process without running
    // destructors.
    std::_Exit(1);
  }
  // An exception thrown by f is rethrown here and fails the calling test.
  done.get();
}

// Window statistics computed directly from the rows of the table.
struct Direct {
  // Counts every row in the window, including rows whose value in some column is left out of that
  // column's mean.
  int rows = 0;
  // Indexed by data index, like the profile values; entries 0 to 2 stay zero because only 3 to 26
  // are computed.
  std::vector<double> mean = std::vector<double>(27, 0.0);
  std::vector<double> stdev = std::vector<double>(27, 0.0);
};

// Recomputes the window from the table alone, so it shares no running sums with the model. The
// bound is inclusive: a row exactly at start belongs to the window.
Direct DirectOverRows(const std::string &path, const std::string &table, int64_t start) {
  RawDatabase raw(path);
  Direct d;
  d.rows = static_cast<int>(
      raw.Integer("SELECT COUNT(*) FROM " + table + " WHERE time >= " + std::to_string(start)));
  // Each column gets its own query and its own list. A non-finite value drops out of that column
  // only, and the row's other values still count.
  for (int i = 3; i <= 26; ++i) {
    std::vector<double> values;
    for (const auto &row : raw.Rows(std::string("SELECT ") + zandel_sdk::kDataColumnNames[i] + " FROM " +
                                    table + " WHERE time >= " + std::to_string(start)))
      if (std::isfinite(row[0])) values.push_back(row[0]);
    PopulationMeanStdev(values, &d.mean[i], &d.stdev[i]);
  }
  return d;
}

// The mean and deviation properties, by name, for value i.
const char *kStatNames[27] = {nullptr,
                              nullptr,
                              nullptr,
                              "centroidX",
                              "centroidY",
                              "errorX",
                              "errorY",
                              "diameter",
                              "widthMajorAxis",
                              "widthMinorAxis",
                              "fwhmMajorAxis",
                              "fwhmMinorAxis",
                              "e2MajorAxis",
                              "e2MinorAxis",
                              "ellipse",
                              "ellipticity",
                              "eccentricity",
                              "power",
                              "maxPowerDensity",
                              "clipLevelIrradiationArea",
                              "clipLevelAveragePowerDensity",
                              "flatness",
                              "beamUniformity",
                              "plateauUniformity",
                              "crossSectionalArea",
                              "peak",
                              "edgeSteepness"};

// Qt returns an invalid QVariant for an unknown property name, and that converts to 0. An
// expectation of 0 therefore cannot tell a misspelt name from a zero value.
double Prop(const QObject &o, const std::string &name) { return o.property(name.c_str()).toDouble(); }
}  // namespace

// Pins the declaration order of the properties and signals through the meta-object, so inserting,
// renaming or moving one fails here even when its value is right.
TEST(BeamDataModel, PropertiesAndSignalsInTheirOrder) {
  const QMetaObject &mo = BeamDataModel::staticMetaObject;
  std::vector<std::string> names;
  // propertyOffset skips what QObject itself declares, such as objectName.
  for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) names.push_back(mo.property(i).name());
  const std::vector<std::string> head = {"listModelPolicy",
                                         "listModelPolicyString",
                                         "listModelPolicyCustom",
                                         "timeRange",
                                         "count",
                                         "time",
                                         "clipLevel",
                                         "ipX",
                                         "ipY",
                                         "centroidX",
                                         "centroidY",
                                         "errorX",
                                         "errorY",
                                         "diameter",
                                         "widthMajorAxis",
                                         "widthMinorAxis",
                                         "ellipse",
                                         "eccentricity",
                                         "majorAxisLeftX",
                                         "majorAxisLeftY",
                                         "majorAxisRightX",
                                         "majorAxisRightY",
                                         "minorAxisLeftX",
                                         "minorAxisLeftY",
                                         "minorAxisRightX",
                                         "minorAxisRightY",
                                         "fwhmMajorAxis",
                                         "fwhmMinorAxis",
                                         "e2MajorAxis",
                                         "e2MinorAxis",
                                         "power",
                                         "maxPowerDensity",
                                         "clipLevelIrradiationArea",
                                         "clipLevelAveragePowerDensity",
                                         "flatness",
                                         "beamUniformity",
                                         "plateauUniformity",
                                         "ellipticity",
                                         "crossSectionalArea",
                                         "peak",
                                         "edgeSteepness"};
  // These are the 24 values with index 3 to 26, but in property order, not index order:
  // eccentricity follows ellipse directly, and ellipticity comes only after plateauUniformity.
  const std::vector<std::string> stats = {"centroidX",
                                          "centroidY",
                                          "errorX",
                                          "errorY",
                                          "diameter",
                                          "widthMajorAxis",
                                          "widthMinorAxis",
                                          "ellipse",
                                          "eccentricity",
                                          "fwhmMajorAxis",
                                          "fwhmMinorAxis",
                                          "e2MajorAxis",
                                          "e2MinorAxis",
                                          "power",
                                          "maxPowerDensity",
                                          "clipLevelIrradiationArea",
                                          "clipLevelAveragePowerDensity",
                                          "flatness",
                                          "beamUniformity",
                                          "plateauUniformity",
                                          "ellipticity",
                                          "crossSectionalArea",
                                          "peak",
                                          "edgeSteepness"};
  std::vector<std::string> expected = head;
  // All means come first and then all deviations, not in pairs: 41 + 24 + 24 = 89 properties.
  for (const auto &s : stats) expected.push_back(s + "Mean");
  for (const auto &s : stats) expected.push_back(s + "Stdev");
  EXPECT_EQ(names, expected);
  EXPECT_EQ(names.size(), 89u);
  for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
    const bool writable = mo.property(i).isWritable();
    const std::string n = mo.property(i).name();
    // Three settings can be written from outside; everything measured or derived is read-only.
    EXPECT_EQ(writable, n == "listModelPolicy" || n == "listModelPolicyCustom" || n == "timeRange") << n;
  }

  std::vector<std::string> signal_names;
  // Slots and invokable methods share this range with the signals, so the method type has to be
  // checked.
  for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
    if (mo.method(i).methodType() == QMetaMethod::Signal)
      signal_names.push_back(mo.method(i).name().toStdString());
  EXPECT_EQ(signal_names, (std::vector<std::string>{"listModelPolicyChanged", "timeRangeChanged",
                                                    "listModelPolicyCustomChanged", "dataChanged",
                                                    "countChanged", "listModelChanged", "eventOccured"}));
}

// The enums are looked up by name through the meta-object, so both their key names and their
// numbers are fixed here.
TEST(BeamDataModel, EnumsCarryTheValuesOfTheProfileIndices) {
  const QMetaObject &mo = BeamDataModel::staticMetaObject;
  const QMetaEnum data = mo.enumerator(mo.indexOfEnumerator("DataIndex"));
  ASSERT_EQ(data.keyCount(), 27);
  EXPECT_EQ(data.keyToValue("INDEX_CLIP_LEVEL"), zandel_sdk::INDEX_CLIP_LEVEL);
  EXPECT_EQ(data.keyToValue("INDEX_ELLIPTICITY"), 15);
  EXPECT_EQ(data.keyToValue("INDEX_ECCENTRICITY"), 16);
  EXPECT_EQ(data.keyToValue("INDEX_EDGE_STEEPNESS"), 26);
  // Position and value agree for each key, so the enum has no gaps and a key's position can serve
  // as its index.
  for (int i = 0; i < 27; ++i) EXPECT_EQ(data.value(i), i);
  const QMetaEnum range = mo.enumerator(mo.indexOfEnumerator("TimeRange"));
  EXPECT_EQ(range.keyCount(), 11);
  EXPECT_EQ(range.keyToValue("TIMERANGE_CUSTOM"), 10);
  const QMetaEnum policy = mo.enumerator(mo.indexOfEnumerator("ListModelPolicy"));
  EXPECT_EQ(policy.keyToValue("POLICY_CUSTOM_AVER_TO_ONE"), 6);
  EXPECT_EQ(mo.enumerator(mo.indexOfEnumerator("EventDataTarget")).keyToValue("EVENTDATATARGET_DIAMETER"), 3);
  EXPECT_EQ(mo.enumerator(mo.indexOfEnumerator("EventComparisonTarget"))
                .keyToValue("EVENTCOMPARISONTARGET_PREV_DATA"),
            1);
  EXPECT_EQ(BeamDataModel::DataColumnName(15), "ellipticity");
  // 27 is one past the last index and gives an empty name instead of reading past the table.
  EXPECT_EQ(BeamDataModel::DataColumnName(27), "");
}

// Follows one profile through Append to the properties, then adds a second one to see the
// statistics start.
TEST(BeamDataModel, LatestValuesAndWidthPairsInPlace) {
  BeamDataModel model;
  // With this range no profile leaves the window by age, so the expected values do not depend on
  // the clock.
  model.SetTimeRange(BeamDataModel::TIMERANGE_ALL);
  // The expectations below rest on value i being i + base: with base 0.5, centroidX (index 3) is
  // 3.5 and edgeSteepness (index 26) is 26.5.
  auto image = MakeProfile(1000, 0.5);
  // The pair is deliberately given the wrong way round, so that Append has to swap it.
  image->data[zandel_sdk::INDEX_D4SIG_MAJOR] = 3;
  image->data[zandel_sdk::INDEX_D4SIG_MINOR] = 5;
  // The first point of each axis is read back as its left end and the second as its right end, so
  // majorAxisRightY is 4 and minorAxisLeftX is -5.
  image->majorAxis = {cv::Point2d(1, 2), cv::Point2d(3, 4)};
  image->minorAxis = {cv::Point2d(-5, -6), cv::Point2d(-7, -8)};
  ASSERT_TRUE(model.Append(image));
  // The same result, read elsewhere afterwards, holds the pair in order.
  EXPECT_EQ(image->data[zandel_sdk::INDEX_D4SIG_MAJOR], 5);
  EXPECT_EQ(image->data[zandel_sdk::INDEX_D4SIG_MINOR], 3);
  EXPECT_EQ(Prop(model, "widthMajorAxis"), 5);
  EXPECT_EQ(Prop(model, "widthMinorAxis"), 3);
  EXPECT_EQ(Prop(model, "centroidX"), 3.5);
  EXPECT_EQ(Prop(model, "ellipse"), 14.5);
  EXPECT_EQ(Prop(model, "ellipticity"), 15.5);
  EXPECT_EQ(Prop(model, "eccentricity"), 16.5);
  EXPECT_EQ(Prop(model, "edgeSteepness"), 26.5);
  EXPECT_EQ(Prop(model, "majorAxisRightY"), 4);
  EXPECT_EQ(Prop(model, "minorAxisLeftX"), -5);
  EXPECT_EQ(model.property("time").toDateTime().toMSecsSinceEpoch(), 1000);
  EXPECT_EQ(model.property("count").toInt(), 1);
  // The target point is made of values 1 and 2 of the profile: 1 + 0.5 and 2 + 0.5.
  EXPECT_EQ(model.GetTargetPoint(), cv::Point2d(1.5, 2.5));
  // One sample: the statistics keep their previous (zero) values.
  EXPECT_EQ(Prop(model, "centroidXMean"), 0);
  EXPECT_EQ(Prop(model, "centroidXStdev"), 0);
  auto second = MakeProfile(2000, 1.5);
  ASSERT_TRUE(model.Append(second));
  EXPECT_DOUBLE_EQ(Prop(model, "centroidXMean"), 4.0);
  // A population deviation: 3.5 and 4.5 both lie 0.5 from their mean 4. Dividing by n - 1 would
  // give about 0.71.
  EXPECT_DOUBLE_EQ(Prop(model, "centroidXStdev"), 0.5);
  // Means of a pair average the ordered values: the second profile's pair
  // (9.5, 10.5) is ordered too, so (5 + 10.5) / 2.
  EXPECT_DOUBLE_EQ(Prop(model, "widthMajorAxisMean"), 7.75);
  // The smaller values of both pairs: (3 + 9.5) / 2.
  EXPECT_DOUBLE_EQ(Prop(model, "widthMinorAxisMean"), 6.25);
}

// Records every signal in one list, which shows the order across different signals and not just
// that each was sent.
TEST(BeamDataModel, AppendSignalsComeInTheirOrder) {
  BeamDataModel model;
  model.SetTimeRange(BeamDataModel::TIMERANGE_ALL);
  std::vector<std::string> order;
  // A connection to a plain lambda runs directly in the emitting thread, so the list is complete
  // when Append returns.
  QObject::connect(&model, &BeamDataModel::countChanged, [&] { order.push_back("count"); });
  QObject::connect(&model, &BeamDataModel::dataChanged, [&] { order.push_back("data"); });
  QObject::connect(&model, &BeamDataModel::listModelChanged, [&] { order.push_back("list"); });
  QObject::connect(&model, &BeamDataModel::eventOccured, [&](std::shared_ptr<MetaImage>, EventCondition c) {
    order.push_back("event" + std::to_string(c.data_index));
  });
  // Power (target 2) is added before centroid (target 0), so the expected event2, event0 shows
  // that conditions are tested in the order they were added, not by target number.
  model.AddEventCondition(
      {BeamDataModel::EVENTDATATARGET_POWER, BeamDataModel::EVENTCOMPARISONTARGET_MEAN, 1.0});
  model.AddEventCondition(
      {BeamDataModel::EVENTDATATARGET_CENTROID, BeamDataModel::EVENTCOMPARISONTARGET_MEAN, 1.0});
  // With both flags false no signal is sent, but the profile still enters the statistics; without
  // that sample the next Append would have no mean to compare with and would fire nothing.
  ASSERT_TRUE(model.Append(MakeProfile(5, -10), false, false));  // the mean the conditions compare with
  ASSERT_TRUE(model.Append(MakeProfile(10, 1)));
  EXPECT_EQ(order, (std::vector<std::string>{"count", "event2", "event0", "data", "list"}));
  order.clear();
  // The mean of centroid x is now (-7 + 4) / 2 = -1.5 and this profile has 4, so the centroid
  // condition is met. The empty list shows that the flags hold back events too.
  ASSERT_TRUE(model.Append(MakeProfile(20, 1), false, false));
  EXPECT_TRUE(order.empty());
}

// Times may repeat but not go back, and a refused profile must leave the count, the statistics and
// the signals as they were.
TEST(BeamDataModel, EqualTimesAreAcceptedAndAnOlderOneIsRefused) {
  BeamDataModel model;
  model.SetTimeRange(BeamDataModel::TIMERANGE_ALL);
  ASSERT_TRUE(model.Append(MakeProfile(500, 1)));
  ASSERT_TRUE(model.Append(MakeProfile(500, 3)));
  const double mean = Prop(model, "centroidXMean");
  int signal_count = 0;
  QObject::connect(&model, &BeamDataModel::countChanged, [&] { ++signal_count; });
  // One millisecond too old, with values far from the others, so that it would visibly move the
  // mean of 5 if it were summed.
  EXPECT_FALSE(model.Append(MakeProfile(499, 100)));
  EXPECT_EQ(model.GetCount(), 2);
  EXPECT_EQ(model.GetSampleCount(), 2);
  EXPECT_EQ(Prop(model, "centroidXMean"), mean);
  EXPECT_EQ(signal_count, 0);
  // The refusal ended the update: a reader is not blocked afterwards.
  const int id = model.RegisterReader();
  // An update left open by the refused Append would make CanRead false here.
  BeamDataReaderGuard guard(&model, id);
  EXPECT_TRUE(guard.CanRead());
}

// A condition is tested only against a reference that has samples: no
// profile is compared with the zeros a model holds before its first profile
// (construction, Initialize, Reset) or after its window emptied.
TEST(BeamDataModel, ConditionsAreTestedOnlyAgainstReferencesWithSamples) {
  const EventCondition mean{BeamDataModel::EVENTDATATARGET_CENTROID,
                            BeamDataModel::EVENTCOMPARISONTARGET_MEAN, 5.0};
  const EventCondition prev{BeamDataModel::EVENTDATATARGET_CENTROID,
                            BeamDataModel::EVENTCOMPARISONTARGET_PREV_DATA, 5.0};
  auto at = [](int64_t time, double x, double y) {
    // Only the centroid matters to both conditions; the other values stay at their defaults.
    auto image = MakeProfile(time, 0);
    image->data[zandel_sdk::INDEX_CENTROID_X] = x;
    image->data[zandel_sdk::INDEX_CENTROID_Y] = y;
    return image;
  };
  // Each step appends a profile at (x, y); `fired` is what it fires, in
  // condition order ("m" the mean test, "p" the previous-profile one).
  struct Step {
    const char *action;  // "append", "initialize" or "reset" before the append
    double x, y;
    const char *fired;
  };
  const Step steps[] = {
      {"append", 3, 4, ""},      // first profile: no mean, no previous (zeros are 5 away)
      {"append", 3, 5, ""},      // mean (3, 4) of one sample, previous (3, 4): 1 away
      {"append", 3, 11, "mp"},   // mean (3, 4.5), previous (3, 5): 6.5 and 6 away
      {"append", 3, 7, ""},      // mean (3, 6.67): 0.33; previous (3, 11): 4
      {"reset", 30, 40, ""},     // after Reset neither reference has samples
      {"append", 30, 46, "mp"},  // both 6 away
      {"initialize", 8, 0, ""},  // likewise after Initialize
      {"append", 3, 0, "mp"},    // both 5 away (exactly the threshold)
  };
  BeamDataModel model;
  model.SetTimeRange(BeamDataModel::TIMERANGE_ALL);
  model.AddEventCondition(mean);
  model.AddEventCondition(prev);
  std::string fired;
  QObject::connect(&model, &BeamDataModel::eventOccured, [&](std::shared_ptr<MetaImage>, EventCondition c) {
    // Comparing the whole condition also checks that the signal carries it unchanged; a "?" means
    // that it matched neither.
    fired += c == mean ? "m" : c == prev ? "p" : "?";
  });
  int64_t time = 1000;
  for (const Step &step : steps) {
    if (std::string(step.action) == "reset") model.Reset();
    if (std::string(step.action) == "initialize") model.Initialize();
    fired.clear();
    // Time keeps rising across Reset and Initialize, so no step can fail merely because its
    // profile is older than an earlier one.
    ASSERT_TRUE(model.Append(at(time += 10, step.x, step.y)));
    EXPECT_EQ(fired, step.fired) << step.action << " (" << step.x << ", " << step.y << ")";
    // The published statistics keep their own rule: with one sample the mean
    // properties still hold their previous values (zeros here).
    if (std::string(step.action) != "append") EXPECT_EQ(Prop(model, "centroidXMean"), 0);
  }
  // Only the two profiles since Initialize count: (8 + 3) / 2.
  EXPECT_DOUBLE_EQ(Prop(model, "centroidXMean"), 5.5);
}

// Appends on a worker thread and receives on the test thread. Queued delivery copies the
// arguments, so Qt has to know both argument types as meta-types.
TEST(BeamDataModel, EventOccuredReachesAnotherThreadQueued) {
  BeamDataModel model;
  model.AddEventCondition(
      {BeamDataModel::EVENTDATATARGET_DIAMETER, BeamDataModel::EVENTCOMPARISONTARGET_MEAN, 0.5});
  // The receiver belongs to the test thread, so the queued lambda runs only when this thread
  // processes events. That is why got needs no lock.
  QObject receiver;
  std::shared_ptr<MetaImage> got;
  QObject::connect(
      &model, &BeamDataModel::eventOccured, &receiver,
      [&](std::shared_ptr<MetaImage> image, EventCondition) { got = image; }, Qt::QueuedConnection);
  auto image = MakeProfile(77, 1);
  std::thread([&] {
    model.Append(MakeProfile(70, 0));  // the mean the condition compares with
    // The diameter is 1 away from the mean of the single earlier sample, which is over the
    // threshold of 0.5.
    model.Append(image);
  }).join();
  // After the join the signal has been sent but not delivered: the call still waits in this
  // thread's event queue.
  EXPECT_EQ(got, nullptr);
  QCoreApplication::processEvents();
  // The same shared profile arrives, not a copy of it.
  EXPECT_EQ(got, image);
}

// Compares the model's statistics with values recomputed from the table while profiles enter and
// leave a 30 second window.
TEST(BeamDataModel, StatisticsMatchADirectComputationOverTheStoredRows) {
  const std::string path = InitializeDatabase();
  BeamDataModel *model = BeamDataContainer::GetDataModel("near");
  ASSERT_NE(model, nullptr);
  ModelClock clock(model, 1700000000000);
  model->SetTimeRange(BeamDataModel::TIMERANGE_LAST30SECS);
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0, 2);
  const int64_t t0 = 1700000000000;
  for (int k = 0; k < 400; ++k) {
    const int64_t t = t0 + k * 250;  // 100 s of profiles at 4 per second
    // The clock is set to the profile's time before the insert, so the model's window ends at t,
    // as the direct query assumes.
    clock.SetWallMs(t);
    auto image = MakeProfile(t, 0);
    // Index 8 is near 8000 and index 9 near 9000, so the width pair is swapped on every insert.
    // The table columns and the properties must both hold the ordered values to agree.
    for (int i = 0; i < 27; ++i) image->data[i] = 1000.0 * i + noise(rng);
    ASSERT_TRUE(BeamDataContainer::Insert(image, "near", true, nullptr));
    // The table is queried only at multiples of 37 and after the last profile. Every profile still
    // goes through the model, so an error in adding or removing would add up until the next check.
    if (k % 37 != 0 && k != 399) continue;
    // Both ends are inclusive: once the window is full it holds 30000 / 250 + 1 = 121 rows, and a
    // model that dropped the row exactly at the edge would report 120.
    const Direct direct = DirectOverRows(path, "near", t - 30000);
    ASSERT_EQ(model->GetCount(), direct.rows) << k;
    // With a single row the model publishes no new statistics, so there is nothing to compare at k
    // = 0.
    if (direct.rows < 2) continue;
    for (int i = 3; i <= 26; ++i) {
      const std::string name = kStatNames[i];
      // The allowance grows with the mean, to about 2.6e-5 for the values near 26000.
      EXPECT_NEAR(Prop(*model, name + "Mean"), direct.mean[i], 1e-9 * (1 + std::fabs(direct.mean[i])))
          << name << k;
      EXPECT_NEAR(Prop(*model, name + "Stdev"), direct.stdev[i], 1e-5) << name << k;
    }
  }
}

// A profile with a NaN and an infinity has to pass through the window without spoiling it, both on
// entering and on leaving.
TEST(BeamDataModel, NaNProfileIsStoredAndLeftOutOfTheStatistics) {
  const std::string path = InitializeDatabase();
  BeamDataModel *model = BeamDataContainer::GetDataModel("near");
  ModelClock clock(model, 0);
  model->SetTimeRange(BeamDataModel::TIMERANGE_LAST30SECS);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The bad profile has time 105000 and is still inside at k = 35, where the window starts exactly
  // there; it leaves at k = 36. Running to 39 covers its removal, which must not subtract values
  // that were not added.
  for (int k = 0; k < 40; ++k) {
    const int64_t t = 100000 + k * 1000;
    clock.SetWallMs(t);
    auto image = MakeProfile(t, k);
    if (k == 5) {
      image->data[zandel_sdk::INDEX_CENTROID_X] = nan;
      image->data[zandel_sdk::INDEX_POWER] = std::numeric_limits<double>::infinity();
    }
    QSqlError error;
    ASSERT_TRUE(BeamDataContainer::Insert(image, "near", true, &error)) << error.text().toStdString();
    const Direct direct = DirectOverRows(path, "near", t - 30000);
    // Index 3 has the NaN and 17 the infinity; 4 is finite in the same profile and must still be
    // counted.
    for (int i : {3, 4, 17}) {
      const std::string name = kStatNames[i];
      ASSERT_TRUE(std::isfinite(Prop(*model, name + "Mean"))) << name << k;
      ASSERT_TRUE(std::isfinite(Prop(*model, name + "Stdev"))) << name << k;
      // The first two profiles are checked only for being finite, and so is power throughout.
      if (k > 1 && i != 17) {
        EXPECT_NEAR(Prop(*model, name + "Mean"), direct.mean[i], 1e-9) << name << k;
        EXPECT_NEAR(Prop(*model, name + "Stdev"), direct.stdev[i], 1e-6) << name << k;
      }
    }
  }
  // The row exists; its NaN is stored as NULL.
  RawDatabase raw(path);
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM near WHERE centroid_x IS NULL"), 1);
  // The window drops samples from the statistics, not rows from the table.
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM near"), 40);
}

// A window that lost all its samples is no reference either.
TEST(BeamDataModel, AnEmptiedWindowIsNoReference) {
  InitializeDatabase();
  BeamDataModel *model = BeamDataContainer::GetDataModel("near");
  ASSERT_NE(model, nullptr);
  const int64_t t0 = 1700000000000;
  ModelClock clock(model, t0);
  model->SetTimeRange(BeamDataModel::TIMERANGE_LAST30SECS);
  // Power moves one for one with base, so the distances in the steps can be read straight from the
  // bases.
  model->AddEventCondition(
      {BeamDataModel::EVENTDATATARGET_POWER, BeamDataModel::EVENTCOMPARISONTARGET_MEAN, 1.0});
  int fired = 0;
  QObject::connect(model, &BeamDataModel::eventOccured,
                   [&](std::shared_ptr<MetaImage>, EventCondition) { ++fired; });
  struct Step {
    // Also used as the profile time, so that each profile is the newest thing in the window when
    // it arrives.
    int64_t after_ms;  // since t0
    double base;
    int fired;  // the count after this profile
  } steps[] = {
      {0, 0, 0},         // no sample yet
      {1000, 5, 1},      // 5 from the mean of one sample
      {41000, 50, 1},    // both samples have left the 30 s window: nothing to compare
      {41100, 52, 2},    // 2 from the mean of the one sample left
      {41200, 51.5, 2},  // 0.5 from the mean (51)
  };
  for (const Step &step : steps) {
    // Old samples must leave before the condition is tested. At 41000 the mean of bases 0 and 5
    // would otherwise still be 2.5, and base 50 would fire.
    clock.SetWallMs(t0 + step.after_ms);
    ASSERT_TRUE(BeamDataContainer::Insert(MakeProfile(t0 + step.after_ms, step.base), "near", true, nullptr));
    EXPECT_EQ(fired, step.fired) << step.after_ms;
  }
  // The model belongs to the container, and the lambda that refers to fired stays connected. With
  // no conditions left, no event can reach it after this test.
  model->ClearEventConditions();
}

// Age must not matter with this range, even when the clock runs far ahead of the profiles.
TEST(BeamDataModel, AllRangeNeverEvicts) {
  const std::string path = InitializeDatabase();
  BeamDataModel *model = BeamDataContainer::GetDataModel("far");
  ModelClock clock(model, 1000);
  model->SetTimeRange(BeamDataModel::TIMERANGE_ALL);
  for (int k = 0; k < 10; ++k) {
    // The clock moves on a whole day per profile while the profile times rise by one second, so
    // any preset span would have dropped the earlier ones.
    clock.AdvanceMs(86400000);
    BeamDataContainer::Insert(MakeProfile(k * 1000, k), "far", true, nullptr);
  }
  EXPECT_EQ(model->GetCount(), 10);
  EXPECT_EQ(model->GetSampleCount(), 10);
}

// Twelve frames with pixel values 1 to 12 go in; the first is pushed out, and the copy runs from
// oldest to newest, 2 to 12.
TEST(BeamDataModel, RingKeepsTheElevenNewestFrames) {
  BeamDataModel model;
  for (int k = 1; k <= 12; ++k) ASSERT_TRUE(model.Append(WithFrame(MakeProfile(k, k), k)));
  // A minimum of 0 is met at once, so this call does not wait.
  auto frames = model.CopyRecentFrames(0);
  ASSERT_EQ(frames.size(), 11u);
  EXPECT_EQ(frames.front().at<uchar>(0, 0), 2);
  EXPECT_EQ(frames.back().at<uchar>(0, 0), 12);
  // Deep copies: changing one does not change the ring.
  frames.front().setTo(cv::Scalar(200));
  EXPECT_EQ(model.CopyRecentFrames(0).front().at<uchar>(0, 0), 2);
}

// The three cases share one model in sequence: the second one counts on the three frames the first
// one left in the ring.
TEST(BeamDataModel, FrameWaitEndsWhenTheFramesArriveAtTheBoundOrOnCancel) {
  BeamDataModel model;
  // Arrival: three frames appended by another thread.
  {
    bool complete = false;
    auto waiter =
        std::async(std::launch::async, [&] { return model.CopyRecentFrames(3, 10000, nullptr, &complete); });
    // Gives the waiter time to start waiting. The result does not depend on it, since frames
    // already in the ring satisfy the request as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int k = 1; k <= 3; ++k) model.Append(WithFrame(MakeProfile(k, k), k));
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_GE(waiter.get().size(), 3u);
    EXPECT_TRUE(complete);
  }
  // The bound: no frame arrives.
  {
    // Starts as true, so the false below must have been written by the call.
    bool complete = true;
    const auto start = std::chrono::steady_clock::now();
    const auto frames = model.CopyRecentFrames(5, 50, nullptr, &complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(frames.size(), 3u);  // the ring as it stands
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
  // Cancellation by the caller (stop, destruction) long before the bound.
  {
    // The flags are declared before the future, so they outlive it: its destructor waits for the
    // task that still refers to them.
    std::atomic<bool> cancel{false};
    bool complete = true;
    auto waiter =
        std::async(std::launch::async, [&] { return model.CopyRecentFrames(5, 600000, &cancel, &complete); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The flag is set before the waits are told, so a wait that looks at it on waking finds it
    // true.
    cancel = true;
    model.CancelFrameWaits();
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    waiter.get();
    EXPECT_FALSE(complete);
  }
}

// An averaging policy thins out the stored list but not the statistics.
TEST(BeamDataModel, FiveAverageToOneStoresTheMeanAtTheFifthTime) {
  BeamDataModel model;
  model.SetTimeRange(BeamDataModel::TIMERANGE_ALL);
  model.setProperty("listModelPolicy", BeamDataModel::POLICY_FIVE_AVER_TO_ONE);
  EXPECT_EQ(model.property("listModelPolicyString").toString(), "Average of 5 consecutive data");
  for (int k = 1; k <= 5; ++k) {
    auto image = MakeProfile(k * 10, 0);
    image->data[zandel_sdk::INDEX_CENTROID_X] = k;
    model.Append(image);
  }
  ASSERT_EQ(model.GetCount(), 1);
  // The mean of 1 to 5, stored under the time of the fifth profile and not the middle one.
  EXPECT_EQ(model.GetStoredCentroid().front().x, 3);
  EXPECT_EQ(model.GetStoredTime().front(), 50);
  EXPECT_EQ(model.GetSampleCount(), 5);  // the statistics see every profile
}

// Reset clears the stored list, the latest values and the statistics, but keeps the time of the
// last profile, the frames, the target point and the list registrations.
TEST(BeamDataModel, ResetKeepsTheRingTheTargetAndTheRegistrations) {
  BeamDataModel model;
  model.SetTimeRange(BeamDataModel::TIMERANGE_ALL);
  ASSERT_TRUE(model.RegisterListModel(zandel_sdk::INDEX_POWER));
  auto image = WithFrame(MakeProfile(10, 1), 9);
  model.Append(image);
  model.Append(WithFrame(MakeProfile(20, 2), 8));
  model.Reset();
  EXPECT_EQ(model.GetCount(), 0);
  EXPECT_EQ(Prop(model, "centroidX"), 0);
  EXPECT_EQ(Prop(model, "centroidXMean"), 0);
  EXPECT_EQ(model.property("time").toDateTime().toMSecsSinceEpoch(), 20);
  EXPECT_EQ(model.CopyRecentFrames(0).size(), 2u);
  // From the last profile before the reset: 1 + 2 and 2 + 2.
  EXPECT_EQ(model.GetTargetPoint(), cv::Point2d(3, 4));
  EXPECT_EQ(model.GetListModelIndices(), std::vector<int>{zandel_sdk::INDEX_POWER});
  // The model shares the profile with its producer, so clearing the latest values must not write
  // zeros into it; 3 + 1 is still there.
  EXPECT_EQ(image->data[3], 4);  // the producer's result is untouched
  // Appends after the reset start from zero.
  model.Append(MakeProfile(30, 5));
  model.Append(MakeProfile(40, 7));
  // (8 + 10) / 2. If the sums from before the reset had survived, the mean of 4, 5, 8 and 10 would
  // be 6.75.
  EXPECT_DOUBLE_EQ(Prop(model, "centroidXMean"), 9);
}

// Writers wait for a busy reader, but a reader does not wait for a writer: it is told not to read.
TEST(BeamDataModel, ReaderGateMakesWritersWaitAndReadersSkipUpdates) {
  BeamDataModel model;
  const int id = model.RegisterReader();
  // A busy reader holds off an append.
  std::future<bool> append;
  {
    BeamDataReaderGuard guard(&model, id);
    ASSERT_TRUE(guard.CanRead());
    // The future is declared outside this block because its destructor waits for the append.
    // Inside, it would be destroyed before the guard, while the reader was still busy, and both
    // would wait for ever.
    append = std::async(std::launch::async, [&] { return model.Append(MakeProfile(1, 1)); });
    EXPECT_EQ(append.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  }
  ASSERT_EQ(append.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(append.get());
  // A reader that arrives during an update reads nothing and leaves no mark.
  model.BeginUpdate();
  {
    // The refused guard must not mark the reader as busy; otherwise the append after EndUpdate
    // would wait for a reader that has already gone.
    BeamDataReaderGuard guard(&model, id);
    EXPECT_FALSE(guard.CanRead());
  }
  model.EndUpdate();
  WithinOrAbort(
      std::chrono::seconds(10), [&] { model.Append(MakeProfile(2, 1)); }, "append after a skipped read");
  // A reader that fails inside its guard does not block the writers.
  try {
    BeamDataReaderGuard guard(&model, id);
    // Unwinding destroys the guard, and that has to clear the busy mark just as a normal exit
    // does.
    throw std::runtime_error("reader failed");
  } catch (const std::runtime_error &) {
  }
  WithinOrAbort(
      std::chrono::seconds(10), [&] { model.Append(MakeProfile(3, 1)); }, "append after a failed read");
  // Unregistering a busy reader releases the writer as well.
  model.SetReaderBusy(id, true);
  auto late = std::async(std::launch::async, [&] { return model.Append(MakeProfile(4, 1)); });
  EXPECT_EQ(late.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  model.UnregisterReader(id);
  ASSERT_EQ(late.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

// No writer waits for a reader the model does not know (an id of another
// model, or one unregistered already), so such a reader must not read.
TEST(BeamDataModel, ReaderGuardOfAnUnknownReaderDoesNotRead) {
  BeamDataModel model;
  BeamDataModel other;
  const int foreign = other.RegisterReader();
  const int gone = model.RegisterReader();
  model.UnregisterReader(gone);
  // Two models may hand out equal ids, so 100 is added to get a number that this model has not
  // issued.
  for (int id : {foreign + 100, gone}) {
    BeamDataReaderGuard guard(&model, id);
    EXPECT_FALSE(guard.CanRead()) << id;
  }
  // A registered id on the same model can read, so the refusals above come from the ids and not
  // from the state of the model.
  const int known = model.RegisterReader();
  BeamDataReaderGuard guard(&model, known);
  EXPECT_TRUE(guard.CanRead());
}

// One thread inserts while another reads the lists through the gate. A lost wake-up or a mark left
// behind would stop the run, and the watchdog turns that into a failure.
TEST(BeamDataModel, TwoThreadsThroughTheGateUnderAWatchdog) {
  const std::string path = InitializeDatabase();
  BeamDataModel *model = BeamDataContainer::GetDataModel("near");
  model->SetTimeRange(BeamDataModel::TIMERANGE_ALL);
  // The peak list is compared with the others below, so it has to be registered before the first
  // insert.
  ASSERT_TRUE(model->RegisterListModel(zandel_sdk::INDEX_PEAK));
  const int id = model->RegisterReader();
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0}, inconsistent{0};
  WithinOrAbort(
      std::chrono::seconds(60),
      [&] {
        std::thread reader([&] {
          int k = 0;
          while (!stop) {
            try {
              BeamDataReaderGuard guard(model, id);
              if (!guard.CanRead()) continue;
              // The lists are read one after another without a lock. Equal lengths show that no
              // update ran in between, because an append in progress could have extended some
              // lists and not yet others.
              const size_t n = model->GetStoredTime().size();
              if (model->GetStoredCentroid().size() != n || model->GetStoredError().size() != n ||
                  model->GetListModel(zandel_sdk::INDEX_PEAK).size() != n)
                ++inconsistent;
              ++reads;
              // Every seventh read fails while its guard is alive. If the guard left the reader
              // busy, the next insert would not return.
              if (++k % 7 == 0) throw std::runtime_error("a failing reader");
            } catch (const std::runtime_error &) {
            }
          }
        });
        for (int k = 1; k <= 1500; ++k) BeamDataContainer::Insert(MakeProfile(k, k), "near", true, nullptr);
        // Must come before the join, because the reader loops until it sees the flag.
        stop = true;
        reader.join();
      },
      "appends with a concurrent reader");
  EXPECT_EQ(inconsistent, 0);
  // Without this, a reader that was turned away every time would pass the consistency check
  // without having checked anything.
  EXPECT_GT(reads, 0);
  // The results of the inserts are not looked at one by one; the final count shows that none was
  // lost or refused.
  EXPECT_EQ(model->GetCount(), 1500);
}
