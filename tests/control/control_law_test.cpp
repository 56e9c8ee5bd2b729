// The control law against worked cases and an independent evaluation.
#include "control_law.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// With the unit matrix, error i feeds row i alone, so the expected steps in a case follow straight
// from its errors. Only the diagonal is written here; the other entries rely on the parameters
// starting out as zeros.
ControlLawParameters Identity(double error_scaling = 1.0, int margin = 1) {
  ControlLawParameters p;
  p.error_scaling = error_scaling;
  p.near_margin_of_error = margin;
  p.far_margin_of_error = margin;
  for (int i = 0; i < 4; ++i) p.k[i][i] = 1.0;
  return p;
}

struct LawCase {
  const char *name;
  ControlLawParameters params;
  PointingErrors errors;
  AxisSteps expected;
};

ControlLawParameters WithStepScaling(ControlLawParameters p, double near, double far) {
  p.near_step_scaling = near;
  p.far_step_scaling = far;
  return p;
}

TEST(ControlLaw, WorkedCases) {
  const LawCase cases[] = {
      // |-3| <= dead zone 3 counts as 0; -4 counts.
      {"near x inside dead zone", Identity(1.0, 3), {-3, 0, 0, 0}, {0, 0, 0, 0}},
      {"near x just outside dead zone", Identity(1.0, 3), {-4, 0, 0, 0}, {-4, 0, 0, 0}},
      {"dead zone limit on every error", Identity(1.0, 3), {3, -3, 3, -3}, {0, 0, 0, 0}},
      {"error scaling 0.8", Identity(0.8), {10, -10, 0, 0}, {8, -8, 0, 0}},
      // floor, not truncation: floor(-0.5) = -1
      {"floor of a small negative", Identity(0.1), {-5, 0, 0, 0}, {-1, 0, 0, 0}},
      {"floor of a small positive", Identity(0.1), {5, 0, 0, 0}, {0, 0, 0, 0}},
      // u1 = 3 with near step scaling 0.5: int(1.5) = 1 (truncated)
      {"near step scaling truncates", WithStepScaling(Identity(), 0.5, 1.0), {3, 0, 0, 0}, {1, 0, 0, 0}},
      {"negative steps truncate toward zero",
       WithStepScaling(Identity(), 0.5, 0.5),
       {0, -3, 0, -3},
       {0, -1, 0, -1}},
      {"far step scaling only on rows 3 and 4",
       WithStepScaling(Identity(), 1.0, 0.25),
       {8, 8, 8, 8},
       {8, 8, 2, 2}},
      {"far dead zone separate from near",
       [] {
         // Each error is 5: the near margin of 10 swallows it, the far margin of 0 lets it
         // through. A law that used one margin for all four rows would give four equal steps.
         ControlLawParameters p = Identity();
         p.near_margin_of_error = 10;
         p.far_margin_of_error = 0;
         return p;
       }(),
       {5, 5, 5, 5},
       {0, 0, 5, 5}},
  };
  for (const LawCase &c : cases) {
    SCOPED_TRACE(c.name);
    const ControlLawResult r = ComputeAlignmentSteps(c.params, c.errors);
    EXPECT_FALSE(r.rejected);
    EXPECT_EQ(r.steps.nx, c.expected.nx);
    EXPECT_EQ(r.steps.ny, c.expected.ny);
    EXPECT_EQ(r.steps.fx, c.expected.fx);
    EXPECT_EQ(r.steps.fy, c.expected.fy);
  }
}

// Under Identity these errors would give steps of 50 and -50, so only the policy can make them
// zero.
TEST(ControlLaw, NoMovePolicyGivesNoSteps) {
  ControlLawParameters p = Identity();
  p.policy = NO_MOVE;
  EXPECT_TRUE(ComputeAlignmentSteps(p, {50, -50, 50, -50}).steps.IsZero());
}

// An independent evaluation: the same law written out entry by entry.
AxisSteps Reference(const ControlLawParameters &p, const PointingErrors &e) {
  double v[4] = {e.near_x, e.near_y, e.far_x, e.far_y};
  const int margin[4] = {p.near_margin_of_error, p.near_margin_of_error, p.far_margin_of_error,
                         p.far_margin_of_error};
  // The dead zone is judged on the raw error, before scaling. With margin 3 and scaling 0.5, an
  // error of 4 passes and becomes 2, while 3 becomes 0 because the limit itself lies inside.
  for (int i = 0; i < 4; ++i) v[i] = (v[i] < -margin[i] || v[i] > margin[i]) ? v[i] * p.error_scaling : 0.0;
  long long out[4];
  for (int r = 0; r < 4; ++r) {
    long double sum = 0;
    for (int c = 0; c < 4; ++c) sum += static_cast<long double>(p.k[r][c]) * v[c];
    // Two roundings follow each other and differ for negative values: a sum of -2.5 floors to -3,
    // and a step scaling of 0.5 then turns it into -1.5, which truncates to -1.
    const long long u = static_cast<long long>(std::floor(static_cast<double>(sum)));
    const double scaling = r < 2 ? p.near_step_scaling : p.far_step_scaling;
    out[r] = static_cast<long long>(u * scaling);  // conversion truncates toward zero
  }
  return {static_cast<int>(out[0]), static_cast<int>(out[1]), static_cast<int>(out[2]),
          static_cast<int>(out[3])};
}

TEST(ControlLaw, AgreesWithAnExplicitMatrixProduct) {
  std::mt19937 rng(20250101);
  // These ranges keep a row sum within 4 * 3 * 60 = 720 and the scalings never enlarge it, so no
  // trial can leave the int range and a rejection is an error.
  std::uniform_real_distribution<double> k(-3.0, 3.0), err(-60.0, 60.0), scale(0.01, 1.0);
  std::uniform_int_distribution<int> margin(0, 5);
  int nonzero = 0;
  for (int trial = 0; trial < 5000; ++trial) {
    ControlLawParameters p;
    for (auto &row : p.k)
      for (double &x : row) x = k(rng);
    p.near_margin_of_error = margin(rng);
    p.far_margin_of_error = margin(rng);
    p.error_scaling = scale(rng);
    p.near_step_scaling = scale(rng);
    p.far_step_scaling = scale(rng);
    const PointingErrors e{err(rng), err(rng), err(rng), err(rng)};
    const AxisSteps expected = Reference(p, e);
    const ControlLawResult r = ComputeAlignmentSteps(p, e);
    ASSERT_FALSE(r.rejected);
    // long double sums can differ from double sums only at an exact integer
    // boundary of the floor, which random values do not hit.
    ASSERT_EQ(r.steps, expected) << "trial " << trial;
    nonzero += !r.steps.IsZero();
  }
  EXPECT_GT(nonzero, 4000);  // the comparison exercised real moves
}

// A bad row must cancel the whole move. Sending the three good rows would shift the mount by part
// of a correction, since one error may feed several rows.
TEST(ControlLaw, UnusableSumsGiveNoMoveAndSayWhich) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Bad {
    const char *name;
    ControlLawParameters params;
    PointingErrors errors;
    int axis;
  };
  ControlLawParameters inf_k = Identity();
  // Only row 2 meets this entry, and 5 times infinity stays infinite there. The far y error must
  // be nonzero, because 0 times infinity would test NaN instead.
  inf_k.k[2][3] = inf;
  ControlLawParameters huge_k = Identity();
  // 1e12 * 10 is finite as a double but far above the int maximum of about 2.1e9, so a check for
  // finite sums alone would let it pass.
  huge_k.k[1][1] = 1e12;
  ControlLawParameters huge_scaling = Identity();
  // The sum of 5000 fits an int; only 5000 * 1e6 = 5e9 does not. The range therefore has to be
  // checked again after the step scaling.
  huge_scaling.far_step_scaling = 1e6;
  const Bad cases[] = {
      {"NaN near error", Identity(), {nan, 0, 0, 0}, 0},
      {"NaN far y error poisons every row", Identity(), {0, 0, 0, nan}, 0},
      {"infinite matrix entry times a real error", inf_k, {0, 0, 0, 5}, 2},
      {"sum beyond int", huge_k, {0, 10, 0, 0}, 1},
      {"scaled step beyond int", huge_scaling, {0, 0, 5000, 0}, 2},
  };
  for (const Bad &c : cases) {
    SCOPED_TRACE(c.name);
    const ControlLawResult r = ComputeAlignmentSteps(c.params, c.errors);
    EXPECT_TRUE(r.rejected);
    // The lowest bad row is reported. A NaN in far y reaches row 0 as well, since 0 * NaN is NaN,
    // so that case expects 0 and not 3.
    EXPECT_EQ(r.rejected_axis, c.axis);
    EXPECT_TRUE(r.steps.IsZero());  // not even the rows that were fine
  }
}

TEST(ControlLaw, IntLimitsAreUsableUpToTheEdge) {
  ControlLawParameters p = Identity(1.0, 0);
  // A double holds every 32-bit int exactly, so max + 1.0 and min - 1.0 below are the nearest
  // whole numbers outside the range and not rounded back into it.
  const double max = std::numeric_limits<int>::max();
  const double min = std::numeric_limits<int>::min();
  ControlLawResult r = ComputeAlignmentSteps(p, {max, min, 0, 0});
  EXPECT_FALSE(r.rejected);
  EXPECT_EQ(r.steps.nx, std::numeric_limits<int>::max());
  EXPECT_EQ(r.steps.ny, std::numeric_limits<int>::min());
  r = ComputeAlignmentSteps(p, {max + 1.0, 0, 0, 0});
  EXPECT_TRUE(r.rejected);
  r = ComputeAlignmentSteps(p, {min - 1.0, 0, 0, 0});
  EXPECT_TRUE(r.rejected);
}

TEST(CycleRate, RunningMeanIsTheMeanOfTheCycleRates) {
  const double cycle_ms[] = {1000, 1250, 800, 2000, 1100, 1000, 500};
  double mean = 0, sum = 0;
  int n = 0;
  for (double ms : cycle_ms) {
    ++n;
    // n already counts this cycle when it is passed in. The mean is taken over rates, not times:
    // 1000 ms and 1250 ms give (1 + 0.8) / 2 = 0.9 Hz, whereas the mean time of 1125 ms would give
    // 0.889 Hz.
    const CycleRate r = UpdateCycleRate(mean, n, ms);
    sum += 1000.0 / ms;
    EXPECT_DOUBLE_EQ(r.current_hz, 1000.0 / ms);
    EXPECT_NEAR(r.mean_hz, sum / n, 1e-12);
    mean = r.mean_hz;
  }
}

TEST(CycleRate, FirstCycleStartsTheMeanAndZeroLengthStaysFinite) {
  // With n = 1 the old mean of 123 must carry no weight, leaving 1000 / 250 = 4.
  EXPECT_DOUBLE_EQ(UpdateCycleRate(123.0, 1, 250).mean_hz, 4.0);
  const CycleRate r = UpdateCycleRate(0, 1, 0);
  EXPECT_TRUE(std::isfinite(r.current_hz));
  EXPECT_DOUBLE_EQ(r.current_hz, 1000.0);
}

TEST(CycleTiming, PauseCountsRatesBelowOneHertzAsOne) {
  const struct {
    double hz;
    int ms;
  } cases[] = {{10, 100},   {3, 333},  {7, 143},   {1, 1000},
               {0.5, 1000}, {0, 1000}, {-4, 1000}, {std::numeric_limits<double>::quiet_NaN(), 1000},
               {2000, 1}};
  // The pause is rounded to the nearest millisecond: 1000 / 7 = 142.86 gives 143. NaN needs care
  // because it compares false with everything, so a plain test for hz < 1 would not catch it.
  for (const auto &c : cases) EXPECT_EQ(CycleSleepMs(c.hz), c.ms) << c.hz;
}

TEST(CycleTiming, ProfileWaitCoversTheAverage) {
  // At 1 Hz an average of 6 frames needs 6 s: a flat 5 s limit would report
  // every cycle as stalled.
  EXPECT_EQ(ProfileWaitLimitMs(1, 6), 11000);
  EXPECT_EQ(ProfileWaitLimitMs(1, 1), 6000);
  // The limit is 5000 ms plus the time of the averaged frames, here 3 * 1000 / 10 = 300.
  EXPECT_EQ(ProfileWaitLimitMs(10, 3), 5300);
  EXPECT_EQ(ProfileWaitLimitMs(0.2, 2), 7000);  // below 1 Hz counts as 1 Hz
  EXPECT_EQ(ProfileWaitLimitMs(20, 0), 5050);   // an average count below 1 counts as 1
  // The whole-millisecond limit may not be rounded below the exact time: one frame at 30 Hz needs
  // 5033.33 ms, so 5033 would fail here.
  for (int n = 1; n <= 10; ++n)
    for (double hz : {1.0, 2.5, 10.0, 30.0}) EXPECT_GE(ProfileWaitLimitMs(hz, n), 5000 + n * 1000.0 / hz);
}

}  // namespace
