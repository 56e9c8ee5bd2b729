// The pure core of the storage: table layout, names, the width-pair rule,
// list policies, running statistics, nearest time and event conditions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "beam_data_test_support.h"
#include "beam_table_schema.h"
#include "data_index.h"
#include "event_condition.h"
#include "list_model_policy.h"
#include "repeated_failure_log.h"
#include "time_window.h"
#include "window_statistics.h"

using namespace zandel_sdk;

TEST(BeamTableSchema, ColumnsFollowTableOrderNotDataIndexOrder) {
  ASSERT_EQ(kBeamColumns.size(), 28u);
  EXPECT_STREQ(kBeamColumns[0], "time");
  EXPECT_STREQ(kBeamColumns[11], "ellipse");
  EXPECT_STREQ(kBeamColumns[12], "eccentricity");
  EXPECT_STREQ(kBeamColumns[24], "ellipticity");
  EXPECT_STREQ(kBeamColumns[27], "edge_steepness");
  // Every column after "time" names the DataIndex entry whose column name it is.
  for (int c = 1; c < kBeamColumnCount; ++c)
    EXPECT_STREQ(kBeamColumns[c], kDataColumnNames[kBeamColumnDataIndex[c - 1]]) << c;
}

TEST(BeamTableSchema, TableNamesAreCheckedAndQuoted) {
  struct Case {
    const char *name;
    bool valid;
  } cases[] = {
      {"near", true},         {"_x9", true},  {"far_event", true}, {"", false},      {"9near", false},
      {"near'; DROP", false}, {"a b", false}, {"n\"x", false},     {"near;", false}, {"é", false}};
  for (const Case &c : cases) EXPECT_EQ(IsValidTableName(c.name), c.valid) << c.name;
  EXPECT_EQ(QuoteIdentifier("near"), "\"near\"");
  EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(BeamInsertStatement("near").find("INSERT INTO \"near\" (time, clip_level"), 0u);
  EXPECT_NE(BeamInsertStatement("near").find(":edge_steepness)"), std::string::npos);
  EXPECT_TRUE(RunTableCreateStatement("near").empty());
  EXPECT_FALSE(RunTableCreateStatement("streaming_time").empty());
}

TEST(BeamTableSchema, WidthPairRule) {
  // (a, b) -> (major, minor): major gets b when a < b, else a; minor gets b
  // when a > b, else a.
  struct Case {
    double a, b, major, minor;
  } cases[] = {{3, 5, 5, 3}, {5, 3, 5, 3}, {4, 4, 4, 4}, {-1, 2, 2, -1}};
  for (const Case &c : cases) {
    std::vector<double> data(kDataCount, 0.0);
    for (int first : {INDEX_D4SIG_MAJOR, INDEX_FWHM_MAJOR, INDEX_1E2_MAJOR}) {
      data[first] = c.a;
      data[first + 1] = c.b;
    }
    const std::vector<double> row = BeamRowValues(data);
    auto column = [](const char *name) {
      for (int c = 1; c < kBeamColumnCount; ++c)
        if (std::string(kBeamColumns[c]) == name) return c - 1;
      return -1;
    };
    for (const char *prefix : {"d4sig", "fwhm", "e2"}) {
      EXPECT_EQ(row[column((std::string(prefix) + "_major_axis").c_str())], c.major) << prefix;
      EXPECT_EQ(row[column((std::string(prefix) + "_minor_axis").c_str())], c.minor) << prefix;
    }
  }
}

TEST(ListPolicy, GroupSizesAndTexts) {
  EXPECT_EQ(PolicyGroupSize(0, 7), 1);
  EXPECT_EQ(PolicyGroupSize(1, 7), 5);
  EXPECT_EQ(PolicyGroupSize(2, 7), 10);
  EXPECT_EQ(PolicyGroupSize(3, 7), 5);
  EXPECT_EQ(PolicyGroupSize(4, 7), 10);
  EXPECT_EQ(PolicyGroupSize(5, 7), 7);
  EXPECT_EQ(PolicyGroupSize(6, 7), 7);
  EXPECT_EQ(PolicyText(0), "All");
  EXPECT_EQ(PolicyText(1), "Only the 5th data each time");
  EXPECT_EQ(PolicyText(2), "Only the 10th data each time");
  EXPECT_EQ(PolicyText(3), "Average of 5 consecutive data");
  EXPECT_EQ(PolicyText(4), "Average of 10 consecutive data");
  EXPECT_EQ(PolicyText(5), "");
  EXPECT_EQ(PolicyText(6), "");
}

TEST(ListPolicy, EveryPolicyStoresTheRightEntries) {
  // 20 profiles with value 3 = k (k = 1..20) at time 100 k.
  struct Case {
    int policy;
    int custom;
    std::vector<double> expected_x;
    std::vector<int64_t> expected_t;
  } cases[] = {
      {0, 0, {}, {}},  // all: filled below
      {1, 0, {5, 10, 15, 20}, {500, 1000, 1500, 2000}},
      {2, 0, {10, 20}, {1000, 2000}},
      {3, 0, {3, 8, 13, 18}, {500, 1000, 1500, 2000}},
      {4, 0, {5.5, 15.5}, {1000, 2000}},
      {5, 4, {4, 8, 12, 16, 20}, {400, 800, 1200, 1600, 2000}},
      {6, 4, {2.5, 6.5, 10.5, 14.5, 18.5}, {400, 800, 1200, 1600, 2000}},
      {5, 0, {}, {}},  // a custom count below 1 never stores
      {6, -3, {}, {}},
      {5, 1, {}, {}},  // a count of 1 stores every profile: filled below
  };
  for (int k = 1; k <= 20; ++k) {
    cases[0].expected_x.push_back(k);
    cases[0].expected_t.push_back(100 * k);
    cases[9].expected_x.push_back(k);
    cases[9].expected_t.push_back(100 * k);
  }
  for (const Case &c : cases) {
    ListPolicyState state;
    state.SetPolicy(c.policy);
    state.SetCustomCount(c.custom);
    std::vector<double> xs;
    std::vector<int64_t> ts;
    for (int k = 1; k <= 20; ++k) {
      std::vector<double> data(kDataCount, 0.0);
      data[INDEX_CENTROID_X] = k;
      if (auto e = state.Feed(100 * k, data)) {
        xs.push_back(e->data[INDEX_CENTROID_X]);
        ts.push_back(e->time);
      }
    }
    EXPECT_EQ(xs, c.expected_x) << "policy " << c.policy << " custom " << c.custom;
    EXPECT_EQ(ts, c.expected_t) << "policy " << c.policy << " custom " << c.custom;
  }
}

// A custom count lowered in the middle of an averaging group (the counter
// and the sums stay) ends that group at the next profile: its entry is the
// mean of the profiles it summed, not their sum over the new count.
TEST(ListPolicy, LoweredCustomCountEndsTheGroupWithTheMeanOfItsProfiles) {
  ListPolicyState state;
  state.SetPolicy(6);  // custom average to one
  state.SetCustomCount(10);
  std::vector<double> data(kDataCount, 0.0);
  for (int k = 1; k <= 3; ++k) {
    data[INDEX_CENTROID_X] = k;
    ASSERT_FALSE(state.Feed(100 * k, data).has_value());
  }
  state.SetCustomCount(2);
  data[INDEX_CENTROID_X] = 4;
  const auto entry = state.Feed(400, data);
  ASSERT_TRUE(entry.has_value());
  EXPECT_DOUBLE_EQ(entry->data[INDEX_CENTROID_X], (1 + 2 + 3 + 4) / 4.0);
  EXPECT_EQ(entry->time, 400);
  // The next group has the new size.
  data[INDEX_CENTROID_X] = 5;
  EXPECT_FALSE(state.Feed(500, data).has_value());
  data[INDEX_CENTROID_X] = 7;
  const auto next = state.Feed(600, data);
  ASSERT_TRUE(next.has_value());
  EXPECT_DOUBLE_EQ(next->data[INDEX_CENTROID_X], 6.0);
}

TEST(WindowStatistics, MatchesTwoPassComputationAfterAddsAndRemovals) {
  std::mt19937 rng(7);
  std::normal_distribution<double> value(1e4, 3.0);  // large offset, small spread
  std::vector<std::vector<double>> rows;
  WindowStatistics stats;
  for (int k = 0; k < 500; ++k) {
    std::vector<double> d(kDataCount);
    for (double &x : d) x = value(rng);
    rows.push_back(d);
    stats.Add(d);
  }
  const std::vector<bool> present(kDataCount, true);
  for (int k = 0; k < 200; ++k) stats.Subtract(rows[k], present);
  std::vector<double> mean(kDataCount, -1), stdev(kDataCount, -1);
  stats.Update(&mean, &stdev);
  for (int i = 3; i <= 26; ++i) {
    std::vector<double> column;
    for (int k = 200; k < 500; ++k) column.push_back(rows[k][i]);
    double m, s;
    beam_data_test::PopulationMeanStdev(column, &m, &s);
    EXPECT_NEAR(mean[i], m, 1e-9 * std::fabs(m)) << i;
    EXPECT_NEAR(stdev[i], s, 1e-3) << i;
  }
  EXPECT_EQ(mean[0], -1);  // values 0..2 are not covered
}

TEST(WindowStatistics, NegativeVarianceFromRoundingIsClampedToZero) {
  // Identical large values: sum of squares / n - mean^2 rounds below zero.
  WindowStatistics stats;
  std::vector<double> d(kDataCount, 0.1 + 1e8);
  for (int k = 0; k < 3; ++k) stats.Add(d);
  std::vector<double> mean(kDataCount, 0), stdev(kDataCount, -1);
  stats.Update(&mean, &stdev);
  for (int i = 3; i <= 26; ++i) {
    EXPECT_FALSE(std::isnan(stdev[i])) << i;
    EXPECT_GE(stdev[i], 0.0) << i;
  }
}

TEST(WindowStatistics, NonFiniteValuesAreNotSummed) {
  WindowStatistics stats;
  std::vector<double> a(kDataCount, 2.0), b(kDataCount, 4.0), bad(kDataCount, 6.0);
  bad[INDEX_CENTROID_X] = std::numeric_limits<double>::quiet_NaN();
  bad[INDEX_POWER] = std::numeric_limits<double>::infinity();
  stats.Add(a);
  stats.Add(b);
  stats.Add(bad);
  std::vector<double> mean(kDataCount, 0), stdev(kDataCount, 0);
  stats.Update(&mean, &stdev);
  EXPECT_DOUBLE_EQ(mean[INDEX_CENTROID_X], 3.0);
  EXPECT_DOUBLE_EQ(stdev[INDEX_CENTROID_X], 1.0);
  EXPECT_DOUBLE_EQ(mean[INDEX_POWER], 3.0);
  EXPECT_DOUBLE_EQ(mean[INDEX_CENTROID_Y], 4.0);  // the finite values of the bad profile count
}

TEST(WindowStatistics, OneSampleKeepsPreviousValues) {
  WindowStatistics stats;
  stats.Add(std::vector<double>(kDataCount, 9.0));
  std::vector<double> mean(kDataCount, 1.5), stdev(kDataCount, 2.5);
  stats.Update(&mean, &stdev);
  EXPECT_EQ(mean[5], 1.5);
  EXPECT_EQ(stdev[5], 2.5);
}

// The reference of the event tests: NaN without samples, the single value
// with one, the published mean with more (also after a removal back to one).
TEST(WindowStatistics, ReferenceMeanHasNoValueWithoutSamples) {
  WindowStatistics stats;
  const std::vector<double> published(kDataCount, 1.5);
  for (double v : stats.ReferenceMean(published)) EXPECT_TRUE(std::isnan(v));
  std::vector<double> first(kDataCount, 9.0), second(kDataCount, 4.0);
  first[INDEX_POWER] = std::numeric_limits<double>::quiet_NaN();  // never counted
  stats.Add(first);
  std::vector<double> reference = stats.ReferenceMean(published);
  ASSERT_EQ(reference.size(), static_cast<size_t>(kDataCount));
  EXPECT_TRUE(std::isnan(reference[0]) && std::isnan(reference[2]));
  EXPECT_EQ(reference[INDEX_CENTROID_X], 9.0);
  EXPECT_EQ(reference[26], 9.0);
  EXPECT_TRUE(std::isnan(reference[INDEX_POWER]));
  stats.Add(second);
  reference = stats.ReferenceMean(published);
  EXPECT_EQ(reference[INDEX_CENTROID_X], 1.5);  // two samples: the published mean
  EXPECT_EQ(reference[INDEX_POWER], 4.0);       // one counted value
  stats.Subtract(first, std::vector<bool>(kDataCount, true));
  reference = stats.ReferenceMean(published);
  EXPECT_EQ(reference[INDEX_CENTROID_X], 4.0);
  stats.Subtract(second, std::vector<bool>(kDataCount, true));
  for (double v : stats.ReferenceMean(published)) EXPECT_TRUE(std::isnan(v));
}

TEST(SampleMeanStdev, AgainstClosedForm) {
  double m, s;
  SampleMeanStdev({2, 4, 4, 4, 5, 5, 7, 9}, &m, &s);
  EXPECT_DOUBLE_EQ(m, 5.0);
  EXPECT_NEAR(s, std::sqrt(32.0 / 7.0), 1e-12);
  SampleMeanStdev({3.5}, &m, &s);
  EXPECT_EQ(m, 3.5);
  EXPECT_EQ(s, 0);
  SampleMeanStdev({}, &m, &s);
  EXPECT_EQ(m, 0);
}

TEST(TimeWindow, SpansOfThePresetRanges) {
  const int64_t seconds[] = {30, 300, 900, 1800, 3600, 10800, 21600, 43200, 86400};
  for (int r = 0; r <= 8; ++r) EXPECT_EQ(TimeRangeSpanMs(r).value_or(-1), seconds[r] * 1000) << r;
  EXPECT_FALSE(TimeRangeSpanMs(9));
  EXPECT_FALSE(TimeRangeSpanMs(10));
  EXPECT_FALSE(TimeRangeSpanMs(-1));
}

TEST(TimeWindow, NearestTimeIndex) {
  const std::deque<int64_t> times = {100, 200, 300};
  struct Case {
    int64_t t;
    int expected;
  } cases[] = {{150, 0}, {160, 1}, {300, 2}, {1000, 2}, {0, 0}, {200, 1}, {249, 1}, {251, 2}};
  for (const Case &c : cases) EXPECT_EQ(NearestTimeIndex(times, c.t), c.expected) << c.t;
  EXPECT_EQ(NearestTimeIndex({500}, 10000), 0);
  EXPECT_EQ(NearestTimeIndex({}, 5), 0);
  // Against a linear search on a longer list.
  std::deque<int64_t> many;
  for (int k = 0; k < 101; ++k) many.push_back(k * k);
  for (int64_t t = -5; t < 10100; t += 7) {
    int best = 0;
    for (int k = 1; k < 101; ++k)
      if (std::llabs(many[k] - t) < std::llabs(many[best] - t)) best = k;
    EXPECT_EQ(NearestTimeIndex(many, t), best) << t;
  }
}

TEST(EventConditionTest, DistancesAndThresholds) {
  std::vector<double> data(kDataCount, 0.0), ref(kDataCount, 0.0);
  data[INDEX_CENTROID_X] = 3;
  data[INDEX_CENTROID_Y] = 4;
  data[INDEX_ERROR_X] = -6;
  data[INDEX_ERROR_Y] = 8;
  data[INDEX_POWER] = 0.25;
  data[INDEX_DIAMETER] = 10;
  ref[INDEX_DIAMETER] = 12;
  struct Case {
    int target, comp;
    double value;
    bool fires;
  } cases[] = {
      {kEventTargetCentroid, kEventCompareMean, 5.0, true},
      {kEventTargetCentroid, kEventCompareMean, 5.01, false},
      {kEventTargetError, kEventComparePrevData, 10.0, true},
      {kEventTargetError, kEventComparePrevData, 10.5, false},
      {kEventTargetPower, kEventCompareMean, 0.25, true},
      {kEventTargetDiameter, kEventCompareMean, 2.0, true},
      {kEventTargetDiameter, kEventCompareMean, 2.1, false},
      {7, kEventCompareMean, 0.0, false},
      {kEventTargetPower, 5, 0.0, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(EventConditionFires({c.target, c.comp, c.value}, data, ref, ref), c.fires)
        << c.target << "/" << c.comp << "/" << c.value;
  data[INDEX_CENTROID_X] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(EventConditionFires({kEventTargetCentroid, kEventCompareMean, 0.0}, data, ref, ref));
}

TEST(RepeatedFailureLogTest, OneLineAtOnceThenAtMostOneASecondWithTheCount) {
  zandel_sdk::RepeatedFailureLog log(1000);
  // 48 failures a second for 10 s (two cameras at 24 Hz on a full disk).
  int lines = 0;
  int64_t reported = 0;
  for (int k = 0; k < 480; ++k) {
    const int64_t n = log.OnFailure(k * 1000 / 48);
    if (n > 0) ++lines;
    reported += n;
  }
  EXPECT_EQ(lines, 10);  // the first at once, then one a second
  EXPECT_EQ(log.EpisodeFailures(), 480);
  const int64_t left = log.OnSuccess();
  EXPECT_EQ(reported + left, 480);  // every failure counted in some line
  EXPECT_FALSE(log.InEpisode());
  EXPECT_EQ(log.Episode(), 1u);
  // A new episode is told at once again.
  EXPECT_EQ(log.OnFailure(20000), 1);
  EXPECT_EQ(log.Episode(), 2u);
  EXPECT_EQ(log.OnSuccess(), 0);
  EXPECT_EQ(log.OnSuccess(), 0);  // no episode: nothing to report
}
