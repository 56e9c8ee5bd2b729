// The closed loop on simulated optics. The bench places the beams from the
// controller's physical axis positions through its own copy of each device
// variant (matrix and wiring), with a plant gain g of 0.7 and 1.3 and a small
// cross term, so the application's error signs, matrix and mapping are
// checked against an independent plant rather than matched to themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "alignment_fixture.h"

namespace control_test {
namespace {

// The bench's own copy of the variants, from the product sheets.
struct BenchVariant {
  Matrix4 k;
  std::array<AxisConfig, 4> wiring;
};
const Matrix4 kBenchF = {{{2.6846, 0, 0, 0},
                          {-0.5542, -1.9363, 0.0843, -0.1365},
                          {0.3962, 1.384, 0.7384, 0.0975},
                          {-2.3805, 0, 0, -1.1442}}};
const Matrix4 kBenchC = {{{2.32882277133412, 0, 0, 0},
                          {0, -2.8509082179037, 0, 0},
                          {0, 2.55070760635642, 0.841074450476946, 0},
                          {-1.78941796240255, 0, 0, -0.674360118444003}}};
BenchVariant Bench(int type) {
  switch (type) {
    case 0:
      return {kBenchF, {AxisConfig{1, 2, false}, {1, 1, false}, {2, 1, false}, {2, 2, false}}};
    case 1:
      return {kBenchC, {AxisConfig{3, 1, true}, {3, 2, false}, {4, 2, false}, {4, 1, false}}};
    case 2:
      return {kBenchF, {AxisConfig{2, 1, false}, {1, 1, false}, {1, 2, false}, {2, 2, false}}};
    default:
      return {kBenchC, {AxisConfig{3, 1, true}, {4, 1, false}, {4, 2, false}, {3, 2, false}}};
  }
}

// g: 0.7 and 1.3 on the diagonal, a small cross term inside each field.
Matrix4 PlantGain() {
  return {{{0.7, 0.05, 0, 0}, {0.05, 1.3, 0, 0}, {0, 0, 1.3, -0.04}, {0, 0, -0.04, 0.7}}};
}

constexpr double kNoisePx = 0.02;
constexpr int kRestCycles = 3;

Optics BenchOptics(int bench_type, std::array<double, 4> start = {25, -18, -30, 22}) {
  const BenchVariant b = Bench(bench_type);
  Optics o;
  o.k_bench = b.k;
  o.wiring = b.wiring;
  o.g = PlantGain();
  o.start_errors = start;
  o.noise_px = kNoisePx;
  return o;
}

double Err(const PointingErrors &e, int r) {
  const double v[4] = {e.near_x, e.near_y, e.far_x, e.far_y};
  return v[r];
}

// First cycle index at which the steps have been 0 for kRestCycles cycles in
// a row (the index of the first of them), or -1.
int RestIndex(const std::vector<AlignmentCycleReport> &reports) {
  int run = 0;
  for (size_t i = 0; i < reports.size(); ++i) {
    const bool still =
        reports[i].failure.empty() && !reports[i].law.rejected && reports[i].law.steps.IsZero();
    run = still ? run + 1 : 0;
    if (run == kRestCycles) return static_cast<int>(i) - kRestCycles + 1;
  }
  return -1;
}

bool Diverges(const std::vector<AlignmentCycleReport> &reports) {
  for (size_t i = 0; i + 2 < reports.size(); ++i)
    for (int r = 0; r < 4; ++r) {
      const double a = std::fabs(Err(reports[i].errors, r));
      const double b = std::fabs(Err(reports[i + 1].errors, r));
      const double c = std::fabs(Err(reports[i + 2].errors, r));
      if (a > 1.0 && b > a && c > b) return true;
      if (c > 1000.0) return true;  // off the sensor
    }
  return false;
}

class ClosedLoop : public AlignmentFixture {
 protected:
  void Arrange(int app_type, const Optics &optics, double error_scaling = 1.0) {
    settings.SetDeviceType(app_type, &world.mount);
    settings.SetErrorScaling(error_scaling);
    world.SetOptics(optics, 7 + app_type);
    world.mount.SetMoveMs(200);
  }
  std::vector<AlignmentCycleReport> RunCycles(size_t n) {
    EXPECT_TRUE(StartRun());
    EXPECT_TRUE(WaitForReports(n));
    StopRun();
    auto r = Reports();
    r.resize(std::min(r.size(), n));
    return r;
  }
  // The band in which axis r may rest: on the side where floor(k e) is 0 the
  // error may reach 1 / (sigma k), elsewhere only the dead zone.
  std::pair<double, double> Band(int r, double error_scaling) const {
    const double k = settings.K(r, r);
    const double dz = r < 2 ? settings.NearMarginOfError() : settings.FarMarginOfError();
    const double floor_side = std::max(dz, 1.0 / (error_scaling * std::fabs(k)));
    const double lo = k > 0 ? -dz : -floor_side;
    const double hi = k > 0 ? floor_side : dz;
    return {lo - kNoisePx, hi + kNoisePx};
  }
};

class ConvergesForEachType : public ClosedLoop,
                             public ::testing::WithParamInterface<std::tuple<int, double>> {};

TEST_P(ConvergesForEachType, ComesToRestWithinTheBand) {
  const int type = std::get<0>(GetParam());
  const double sigma = std::get<1>(GetParam());
  Arrange(type, BenchOptics(type), sigma);
  const auto reports = RunCycles(60);
  const int rest = RestIndex(reports);
  ASSERT_GE(rest, 0) << "never at rest";
  EXPECT_LT(rest, 25);
  // A real move was made first: the start is tens of pixels off.
  EXPECT_FALSE(reports.front().law.steps.IsZero());
  for (int i = rest; i < rest + kRestCycles; ++i) {
    for (int r = 0; r < 4; ++r) {
      const auto band = Band(r, sigma);
      const double e = Err(reports[i].errors, r);
      EXPECT_GE(e, band.first) << "cycle " << i << " axis " << r;
      EXPECT_LE(e, band.second) << "cycle " << i << " axis " << r;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Alignment, ConvergesForEachType,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3), ::testing::Values(1.0, 0.8)));

TEST_F(ClosedLoop, CubeTypesRestOutsideTheFarDeadZoneByTheFloor) {
  // With far errors just inside the floor's zero side, type 3 moves nothing
  // although both far errors are beyond the 1 px dead zone.
  for (int type : {1, 3}) {
    SCOPED_TRACE(type);
    settings.SetDeviceType(type, &world.mount);
    const ControlLawParameters p = settings.LawParameters();
    const double fx = 0.99 / p.k[2][2];  // k33 > 0: positive side
    const double fy = 0.99 / p.k[3][3];  // k44 < 0: negative side
    ASSERT_GT(fx, 1.0);
    ASSERT_LT(fy, -1.0);
    EXPECT_TRUE(ComputeAlignmentSteps(p, {0, 0, fx, fy}).steps.IsZero());
    EXPECT_FALSE(ComputeAlignmentSteps(p, {0, 0, -1.01, 0}).steps.IsZero());
  }
}

TEST_F(ClosedLoop, StaysWithinTheBandUnderDrift) {
  Optics o = BenchOptics(3);
  const double drift = 0.5;  // px/s on every axis; a cycle lasts about 0.4 s
  o.drift_px_per_s = {drift, -drift, drift, -drift};
  Arrange(3, o);
  const auto reports = RunCycles(150);
  int settled = -1;
  for (size_t i = 0; i < reports.size(); ++i)
    if (reports[i].law.steps.IsZero()) {
      settled = static_cast<int>(i);
      break;
    }
  ASSERT_GE(settled, 0);
  ASSERT_LT(settled, 25);
  double max_cycle_ms = 0;
  for (const auto &r : reports) max_cycle_ms = std::max(max_cycle_ms, r.cycle_ms);
  const double per_cycle = drift * max_cycle_ms / 1000.0;
  // A correction lands where the floor's rounding leaves it: up to one step
  // per row, which moves error r by at most sum_c |(g K^-1)_rc|.
  const Matrix4 gk = Multiply(o.g, Inverse(o.k_bench));
  int corrections = 0;
  for (size_t i = settled; i < reports.size(); ++i) {
    corrections += !reports[i].law.steps.IsZero();
    for (int r = 0; r < 4; ++r) {
      const double reach =
          std::fabs(gk[r][0]) + std::fabs(gk[r][1]) + std::fabs(gk[r][2]) + std::fabs(gk[r][3]);
      const auto band = Band(r, 1.0);
      const double e = Err(reports[i].errors, r);
      EXPECT_GE(e, band.first - per_cycle - reach) << "cycle " << i << " axis " << r;
      EXPECT_LE(e, band.second + per_cycle + reach) << "cycle " << i << " axis " << r;
    }
  }
  EXPECT_GT(corrections, 5);  // the drift was really corrected, not just watched
}

class FlippedSign : public ClosedLoop, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(FlippedSign, DivergesFromAStartOutsideTheDeadZone) {
  const int type = std::get<0>(GetParam());
  const int axis = std::get<1>(GetParam());
  Optics o = BenchOptics(type);
  o.wiring[axis].sign = !o.wiring[axis].sign;
  Arrange(type, o);
  const auto reports = RunCycles(12);
  EXPECT_TRUE(Diverges(reports));
  EXPECT_LT(RestIndex(reports), 0);
}

INSTANTIATE_TEST_SUITE_P(Alignment, FlippedSign,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3), ::testing::Values(0, 1, 2, 3)));

TEST_F(ClosedLoop, FlatTypeZeroOnABenchWiredAsTypeTwoDoesNotConverge) {
  Arrange(0, BenchOptics(2));
  const auto reports = RunCycles(60);
  EXPECT_LT(RestIndex(reports), 0);
  EXPECT_TRUE(Diverges(reports));
}

TEST_F(ClosedLoop, MatchingTypeOnTheSameBenchConverges) {
  // The control for the test above: the same bench with the right type.
  Arrange(2, BenchOptics(2));
  EXPECT_GE(RestIndex(RunCycles(60)), 0);
}

// ---- Stale feedback ----
//
// A timing model: 4 Hz frames, 3 frames per profile, error scaling 1, a
// plant that one correction puts exactly on target, and a move of 1.1 s (the
// paced serial commands of one SteppingAll). Frames taken during the move
// still see the old position.

Optics ExactPlant(double start_x) {
  Optics o;
  for (int i = 0; i < 4; ++i) o.k_bench[i][i] = o.g[i][i] = 1.0;
  o.wiring = {AxisConfig{1, 1, true}, AxisConfig{1, 2, true}, AxisConfig{2, 1, true}, AxisConfig{2, 2, true}};
  o.start_errors = {start_x, 0, 0, 0};
  return o;
}

class StaleFeedback : public AlignmentFixture {
 protected:
  void SetUp() override {
    AlignmentFixture::SetUp();
    settings.SetCameraHz(4);
    world.SetFrameHz(4);
    world.SetOptics(ExactPlant(12));
    world.mount.SetMoveMs(1100);
    world.near_field.SetAverageCount(3);
    world.far_field.SetAverageCount(3);
    settings.SetErrorScaling(1.0);
  }
};

// The cycle without the averaging reset: pause, take whatever profile is
// flagged ready, correct, repeat. Returns the true near x error after each move.
std::vector<double> CycleWithoutReset(LoopWorld &world, const ControlSettings &settings, int cycles) {
  std::vector<double> after;
  for (int c = 0; c < cycles; ++c) {
    world.Advance(CycleSleepMs(settings.CameraHz()));
    bool ready[2] = {false, false};
    while (!(ready[0] && ready[1])) {
      world.near_field.TakeFrameProcessed();
      world.far_field.TakeFrameProcessed();
      if (!ready[0] && world.near_field.TakeProfileReady()) ready[0] = true;
      if (!ready[1] && world.far_field.TakeProfileReady()) ready[1] = true;
      if (!(ready[0] && ready[1])) world.Advance(1);
    }
    const auto n = world.near_field.NewestResult();
    const auto f = world.far_field.NewestResult();
    const PointingErrors e{n->data[zandel_sdk::INDEX_ERROR_X], n->data[zandel_sdk::INDEX_ERROR_Y],
                           f->data[zandel_sdk::INDEX_ERROR_X], f->data[zandel_sdk::INDEX_ERROR_Y]};
    world.mount.SteppingAll(ComputeAlignmentSteps(settings.LawParameters(), e).steps, 5000);
    after.push_back(world.TrueErrors()[0]);
  }
  return after;
}

TEST_F(StaleFeedback, WithoutTheResetTheLoopCorrectsTwiceAndOscillates) {
  const std::vector<double> after = CycleWithoutReset(world, settings, 40);
  // Still swinging by the full start error after 30 cycles.
  double late_max = 0, late_min = 0;
  for (size_t i = 30; i < after.size(); ++i) {
    late_max = std::max(late_max, after[i]);
    late_min = std::min(late_min, after[i]);
  }
  EXPECT_GE(late_max, 11.0);
  EXPECT_LE(late_min, -11.0);
}

TEST_F(StaleFeedback, WithTheResetTheLoopSettles) {
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitForReports(20));
  StopRun();
  const auto reports = Reports();
  // One correction, then only fresh profiles: on target and at rest.
  EXPECT_EQ(reports[0].law.steps.nx, 12);
  for (size_t i = 1; i < 20; ++i) {
    EXPECT_TRUE(reports[i].law.steps.IsZero()) << "cycle " << i;
    EXPECT_NEAR(reports[i].errors.near_x, 0.0, 1e-9) << "cycle " << i;
  }
  EXPECT_NEAR(world.TrueErrors()[0], 0.0, 1e-9);
}

TEST_F(StaleFeedback, EveryMoveAsksBothProfilersForAFreshAverage) {
  world.SetOptics(ExactPlant(30));
  settings.SetErrorScaling(0.5);  // several moves
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitForReports(8));
  StopRun();
  int moves = 0;
  for (const auto &s : world.mount.SteppingCalls()) moves += !s.IsZero();
  ASSERT_GE(moves, 2);
  // One request at set-up and one after each move, on each field.
  EXPECT_EQ(world.near_field.ResetRequests(), 1 + moves);
  EXPECT_EQ(world.far_field.ResetRequests(), 1 + moves);
}

}  // namespace
}  // namespace control_test
