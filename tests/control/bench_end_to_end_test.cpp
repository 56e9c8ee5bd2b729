// The closed loop on real parts, in real time (real_parts_rig.h): the
// bench's optics are its own model of each hardware variant, so the
// application's matrix, axis mapping and error signs are checked against the
// hardware, not against themselves.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "beam_data_container.h"
#include "bench_plant.h"
#include "control_test_support.h"
#include "device_type.h"
#include "mount_emulator.h"
#include "real_parts_rig.h"

namespace control_test {
namespace {

using namespace std::chrono_literals;

constexpr int kFrameSize = kRigFrameSize;
constexpr double kNoisePx = 0.25;  // allowance for a profiled centroid against the bench's own beam centre
constexpr int kSettleCycleLimit = 25;
const char *const kFieldSerial[2] = {"BN0001", "BN0002"};

struct RunRow {
  int64_t start = 0, end = 0, near_count = 0, far_count = 0;
  int64_t near_v = 0, near_h = 0, far_v = 0, far_h = 0;
  int64_t near_left_neg = 0, near_up_neg = 0, far_left_neg = 0, far_up_neg = 0;
};

// An error's rest band: inside the dead zone on one side; on the side where
// the floor of the scaled product gives 0, out to 1 / (sigma s |k|) when that
// is the wider.
struct Band {
  double low = 0, high = 0;
};
Band RestBand(double k, int dead_zone, double sigma, double step_scaling) {
  const double floor_side = std::max<double>(dead_zone, 1.0 / (sigma * step_scaling * std::fabs(k)));
  return k > 0 ? Band{-static_cast<double>(dead_zone), floor_side}
               : Band{-floor_side, static_cast<double>(dead_zone)};
}

std::string Describe(const PointingErrors &e) {
  char b[128];
  std::snprintf(b, sizeof b, "(%.2f, %.2f, %.2f, %.2f)", e.near_x, e.near_y, e.far_x, e.far_y);
  return b;
}

double ErrorOf(const PointingErrors &e, int i) {
  switch (i) {
    case 0:
      return e.near_x;
    case 1:
      return e.near_y;
    case 2:
      return e.far_x;
    default:
      return e.far_y;
  }
}

// Application and bench of the same device type.
BenchSetUp ForType(int type) {
  BenchSetUp s;
  s.app_type = type;
  s.plant.device_type = type;
  return s;
}

class RealBench : public ::testing::Test, public RealPartsRig {
 protected:
  void TearDown() override { TearDownRig(); }

  void Build(const BenchSetUp &s) {
    std::string error;
    ASSERT_TRUE(RealPartsRig::Build(s, &error)) << error;
  }
  int WaitUntilSettled() { return RealPartsRig::WaitUntilSettled(kSettleCycleLimit); }

  // Waits for a failed cycle with `what`, put to the user once with the offer
  // to stop the run (and not the streaming), logged at critical level, with
  // the run still active; the index of its report (-1 when it never came).
  int ExpectToldTheUser(const std::string &what, const LogCapture &log) {
    const int at = WaitForFailure(what, true);
    EXPECT_GE(at, 0) << what;
    if (at < 0) return at;
    const auto errors = Errors();
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.at(0).text, QString::fromStdString(what));
    EXPECT_TRUE(errors.at(0).ask_stop_auto_aligning);
    EXPECT_FALSE(errors.at(0).ask_stop_camera_streaming);
    EXPECT_GE(log.Count(QtCriticalMsg, QString::fromStdString(what)), 1);
    EXPECT_TRUE(loop_->IsAutoAligning());
    return at;
  }

  // The rest band of axis i from the hardware's own matrix.
  Band AxisBand(int i) const {
    const bench::BenchVariant *v = bench::FindBenchVariant(setup_.plant.device_type);
    const int dead_zone = i < 2 ? settings_.NearMarginOfError() : settings_.FarMarginOfError();
    const double s = i < 2 ? settings_.NearStepScaling() : settings_.FarStepScaling();
    return RestBand(v->k[i][i], dead_zone, settings_.ErrorScaling(), s);
  }
  void ExpectInBand(const PointingErrors &e, double allowance, const std::string &what) const {
    for (int i = 0; i < 4; ++i) {
      const Band b = AxisBand(i);
      const double v = ErrorOf(e, i);
      EXPECT_GE(v, b.low - allowance) << what << " axis " << i << " errors " << Describe(e);
      EXPECT_LE(v, b.high + allowance) << what << " axis " << i << " errors " << Describe(e);
    }
  }

  static void ExpectNear(const PointingErrors &got, const PointingErrors &want, double tolerance,
                         const std::string &what) {
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(ErrorOf(got, i), ErrorOf(want, i), tolerance)
          << what << " axis " << i << ": " << Describe(got) << " against " << Describe(want);
  }
  // (I - sigma G) e: what one correction of the law leaves on this bench.
  PointingErrors Predicted(const PointingErrors &e) const {
    const bench::BenchMatrix g = bench::BenchPlantGain(setup_.plant);
    double out[4];
    for (int r = 0; r < 4; ++r) {
      out[r] = ErrorOf(e, r);
      for (int c = 0; c < 4; ++c) out[r] -= settings_.ErrorScaling() * g[r][c] * ErrorOf(e, c);
    }
    return PointingErrors{out[0], out[1], out[2], out[3]};
  }
  // What one step of every axis moves error `row` by, at most.
  double RowSlack(int row) const {
    bench::OpticsParameters p;
    bench::MakeBenchPlant(setup_.plant, &p);
    double slack = 0;
    for (int a = 0; a < 4; ++a) slack += std::fabs(p.plant[row][a]);
    return slack;
  }
  // The largest error one step of every axis makes in a row: the floor's slack.
  double FloorSlack() const {
    double slack = 0;
    for (int r = 0; r < 4; ++r) slack = std::max(slack, RowSlack(r));
    return slack;
  }

  // The runs' rows, straight from the file.
  std::vector<RunRow> Rows() const {
    std::vector<RunRow> rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(database_path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      return rows;
    }
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT start_time, end_time, near_count, far_count, near_v_final_steps, "
                       "near_h_final_steps, far_v_final_steps, far_h_final_steps, near_left_is_negative, "
                       "near_up_is_negative, far_left_is_negative, far_up_is_negative FROM align_information "
                       "ORDER BY id",
                       -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      RunRow r;
      int64_t *f = &r.start;
      for (int c = 0; c < 12; ++c) f[c] = sqlite3_column_int64(st, c);
      rows.push_back(r);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
  }
  int64_t CountRows(const char *table, int64_t from, int64_t to) const {
    sqlite3 *db = nullptr;
    int64_t n = -1;
    if (sqlite3_open_v2(database_path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      const std::string sql = std::string("SELECT COUNT(*) FROM \"") + table +
                              "\" WHERE time >= " + std::to_string(from) +
                              " AND time <= " + std::to_string(to);
      sqlite3_stmt *st = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
          sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
  }

  // The one row of the one run so far, checked against the file's profiles,
  // the emulator's counters and the hardware's wiring.
  void ExpectTheRunsRow(bool final_steps_are_the_counters = true) const {
    const std::vector<RunRow> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    const RunRow &r = rows[0];
    EXPECT_EQ(r.start, loop_->RunStartTimeMs());
    EXPECT_GT(r.end, r.start);
    // The counts are taken at the stop; a profile whose frame was taken
    // over before the end time may still be on its way into the table then
    // (one per camera at most: each acquisition thread profiles one frame at
    // a time).
    const int64_t near_now = CountRows("near", r.start, r.end);
    const int64_t far_now = CountRows("far", r.start, r.end);
    EXPECT_TRUE(r.near_count == near_now || r.near_count + 1 == near_now)
        << r.near_count << " of " << near_now;
    EXPECT_TRUE(r.far_count == far_now || r.far_count + 1 == far_now) << r.far_count << " of " << far_now;
    EXPECT_GT(r.near_count, 0);
    EXPECT_GT(r.far_count, 0);
    // Signs at the start, from the application's mapping.
    EXPECT_EQ(r.near_left_neg, mount_->GetNxSign() ? 1 : 0);
    EXPECT_EQ(r.near_up_neg, mount_->GetNySign() ? 0 : 1);
    EXPECT_EQ(r.far_left_neg, mount_->GetFxSign() ? 1 : 0);
    EXPECT_EQ(r.far_up_neg, mount_->GetFySign() ? 0 : 1);
    if (!final_steps_are_the_counters) return;
    // Final steps: the controller's counters of the axes where the hardware
    // has ny, nx, fy and fx.
    const auto &w = bench::FindBenchVariant(setup_.plant.wiring_type < 0 ? setup_.plant.device_type
                                                                         : setup_.plant.wiring_type)
                        ->wiring;
    EXPECT_EQ(r.near_v, emulator_->Counter(w[MOUNT_AXIS_NY].channel, w[MOUNT_AXIS_NY].axis));
    EXPECT_EQ(r.near_h, emulator_->Counter(w[MOUNT_AXIS_NX].channel, w[MOUNT_AXIS_NX].axis));
    EXPECT_EQ(r.far_v, emulator_->Counter(w[MOUNT_AXIS_FY].channel, w[MOUNT_AXIS_FY].axis));
    EXPECT_EQ(r.far_h, emulator_->Counter(w[MOUNT_AXIS_FX].channel, w[MOUNT_AXIS_FX].axis));
  }
};

// ---- the bench's plant against the application's tables --------------------

// A logical +1 step, turned into controller counts by the application's own
// mapping (the controller's positive direction when the sign is true), moves
// the beam right or up in the centred, y-up frame; and the bench's plant times
// the application's matrix is the bench's gain G.
TEST(BenchPlant, LogicalStepsMoveTheBeamsRightAndUpThroughTheApplicationsMapping) {
  for (int t = 0; t < 4; ++t) {
    SCOPED_TRACE(t);
    const DeviceTypeVariant *app = FindDeviceType(t);
    ASSERT_NE(app, nullptr);
    bench::BenchPlantOptions po;
    po.device_type = t;
    bench::OpticsParameters p;
    ASSERT_TRUE(bench::MakeBenchPlant(po, &p));
    const bench::BenchMatrix g = bench::BenchPlantGain(po);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        double pk = 0;
        for (int i = 0; i < 4; ++i) pk += p.plant[r][i] * app->k[i][c];
        EXPECT_NEAR(pk, g[r][c], 1e-9) << r << "," << c;
      }

    class Counters : public bench::AxisCounterSource {
     public:
      int64_t Counter(int channel, int axis) const override { return c[channel - 1][axis - 1]; }
      int64_t c[4][2] = {};
    };
    const bench::OpticsModel optics(p);
    const bench::BeamOffset near0 =
        optics.BeamCentre(0, 0, kFrameSize, kFrameSize, optics.MirrorAxes(nullptr));
    const bench::BeamOffset far0 =
        optics.BeamCentre(1, 0, kFrameSize, kFrameSize, optics.MirrorAxes(nullptr));
    for (int a = 0; a < 4; ++a) {
      Counters counters;
      const AxisConfig &m = app->mapping[a];
      counters.c[m.channel - 1][m.axis - 1] = m.sign ? 1 : -1;
      const auto mirror = optics.MirrorAxes(&counters);
      const bench::BeamOffset before = a < 2 ? near0 : far0;
      const bench::BeamOffset after = optics.BeamCentre(a < 2 ? 0 : 1, 0, kFrameSize, kFrameSize, mirror);
      if (a % 2 == 0)
        EXPECT_GT(after.x - before.x, 0.1) << "axis " << a << " moves the beam right";
      else
        EXPECT_LT(after.y - before.y, -0.1) << "axis " << a << " moves the beam up (sensor rows count down)";
    }
  }
}

TEST(BenchPlant, RefusesWhatIsNoVariant) {
  bench::OpticsParameters p;
  std::string error;
  bench::BenchPlantOptions po;
  po.device_type = 4;
  EXPECT_FALSE(bench::MakeBenchPlant(po, &p, &error));
  EXPECT_FALSE(error.empty());
  po.device_type = 0;
  po.flipped_axis = 4;
  EXPECT_FALSE(bench::MakeBenchPlant(po, &p, &error));
  po.flipped_axis = 1;
  ASSERT_TRUE(bench::MakeBenchPlant(po, &p, &error));
  EXPECT_EQ(p.wiring[1].sign, +1);  // type 0 ny is wired with the controller's negative direction
  EXPECT_EQ(p.wiring[0].sign, -1);
}

// ---- convergence ------------------------------------------------------------

class BenchConverges : public RealBench, public ::testing::WithParamInterface<int> {};

TEST_P(BenchConverges, FromABeamDisplacedOnBothFields) {
  const int type = GetParam();
  BenchSetUp s = ForType(type);
  Build(s);
  ASSERT_FALSE(HasFatalFailure());
  const PointingErrors start = TrueErrors();
  for (int i = 0; i < 4; ++i) ASSERT_GE(std::fabs(ErrorOf(start, i)), 15.0) << Describe(start);

  ASSERT_TRUE(StartRun());
  const int settled = WaitUntilSettled();
  const PointingErrors now = TrueErrors();
  loop_->Stop();
  loop_->WaitForThreads();
  const auto r = Reports();
  ASSERT_GE(settled, 0) << "no rest within " << kSettleCycleLimit << " cycles; last errors "
                        << Describe(r.empty() ? PointingErrors{} : r.back().errors);
  for (const auto &c : r) EXPECT_TRUE(c.failure.empty()) << c.failure;
  // The first cycle reads the start as the bench has it, and its correction
  // leaves (I - G) of it: the application's matrix is the hardware's. The
  // floor of each row may leave up to one step per axis, |P| px per row.
  ASSERT_GE(r.size(), 2u);
  ExpectNear(r[0].errors, start, kNoisePx, "first reading");
  ExpectNear(r[1].errors, Predicted(start), FloorSlack() + kNoisePx, "after the first correction");

  // At rest: the loop's own reading and the bench's beams, each in its band.
  const PointingErrors seen = r[settled + 2].errors;
  ExpectInBand(seen, kNoisePx, "profiled");
  ExpectInBand(now, kNoisePx, "bench");
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(ErrorOf(seen, i), ErrorOf(now, i), kNoisePx) << "profiled against bench, axis " << i;
  std::printf("[measured] type %d: start %s, at rest from cycle %d, profiled %s, bench %s, bands", type,
              Describe(start).c_str(), settled + 1, Describe(seen).c_str(), Describe(now).c_str());
  for (int i = 0; i < 4; ++i) std::printf(" [%.2f, %.2f]", AxisBand(i).low, AxisBand(i).high);
  std::printf("\n");
  ExpectTheRunsRow();
}

INSTANTIATE_TEST_SUITE_P(EveryType, BenchConverges, ::testing::Values(0, 1, 2, 3));

// With averaging over three frames every correction must still see only
// frames taken after the move; a profile mixing frames from before it makes
// the loop correct twice and swing.
TEST_F(RealBench, ConvergesWithAveragingOverThreeFrames) {
  BenchSetUp s;
  s.average = 3;
  Build(s);
  ASSERT_FALSE(HasFatalFailure());
  const PointingErrors start = TrueErrors();
  ASSERT_TRUE(StartRun());
  const int settled = WaitUntilSettled();
  const PointingErrors now = TrueErrors();
  loop_->Stop();
  loop_->WaitForThreads();
  const auto r = Reports();
  ASSERT_GE(settled, 0) << "no rest within " << kSettleCycleLimit << " cycles";
  ASSERT_GE(r.size(), 2u);
  ExpectNear(r[1].errors, Predicted(start), FloorSlack() + kNoisePx, "after the first correction");
  ExpectInBand(r[settled + 2].errors, kNoisePx, "profiled");
  ExpectInBand(now, kNoisePx, "bench");
  std::printf("[measured] averaging 3, type 3: at rest from cycle %d, bench %s\n", settled + 1,
              Describe(now).c_str());
  ExpectTheRunsRow();
}

// ---- drift ------------------------------------------------------------------

class BenchDrift : public RealBench, public ::testing::WithParamInterface<int> {};

TEST_P(BenchDrift, ErrorsStayInTheBandPlusOneCyclesDrift) {
  const int type = GetParam();
  BenchSetUp s = ForType(type);
  const double rate[4] = {1.5, -1.2, -1.4, 1.6};  // px/s of the beams on the sensors (x, y down)
  s.plant.drift = {{{rate[0], rate[1]}, {rate[2], rate[3]}}};
  Build(s);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(StartRun());
  // The loop has caught the beams at the first reading within the band (and
  // a pixel) on every axis; from there it holds them until the drift has
  // needed at least three corrections.
  const Band bands[4] = {AxisBand(0), AxisBand(1), AxisBand(2), AxisBand(3)};
  auto caught = [&bands](const std::vector<AlignmentCycleReport> &r) {
    for (size_t i = 0; i < r.size(); ++i) {
      bool in = r[i].failure.empty();
      for (int a = 0; a < 4; ++a) {
        const double v = ErrorOf(r[i].errors, a);
        in = in && v >= bands[a].low - 1.0 && v <= bands[a].high + 1.0;
      }
      if (in) return static_cast<int>(i);
    }
    return -1;
  };
  const bool held = WaitFor(
      [&caught](const auto &r, const auto &) {
        const int from = caught(r);
        if (from < 0) return r.size() >= static_cast<size_t>(kSettleCycleLimit);
        int moves = 0;
        for (size_t i = from; i < r.size(); ++i) moves += r[i].law.steps.IsZero() ? 0 : 1;
        return moves >= 3 && r.size() >= static_cast<size_t>(from) + 25;
      },
      60s);
  loop_->Stop();
  loop_->WaitForThreads();
  const auto r = Reports();
  const int from = caught(r);
  ASSERT_GE(from, 0) << "the beams were not caught within " << kSettleCycleLimit << " cycles";
  ASSERT_TRUE(held);
  const size_t first = static_cast<size_t>(from);
  double longest_ms = 0;
  for (size_t i = first; i < r.size(); ++i) longest_ms = std::max(longest_ms, r[i].cycle_ms);
  // One cycle's drift: the beam's travel between two readings, at most the
  // longest cycle apart. A reading that follows a move may also carry the
  // floor's kick: a row whose sum is a small negative cross term (K is not
  // diagonal) still commands a whole step, up to one step of every axis
  // through the plant; the next reading must then be back in the band.
  auto strictly_inside = [&](const AlignmentCycleReport &report) {
    for (int a = 0; a < 4; ++a) {
      const Band b = AxisBand(a);
      const double per_cycle = std::fabs(rate[a]) * longest_ms / 1000.0;
      const double v = ErrorOf(report.errors, a);
      if (v < b.low - per_cycle - kNoisePx || v > b.high + per_cycle + kNoisePx) return false;
    }
    return true;
  };
  // The catch above allows a pixel of slack, so the loop may still be closing
  // in for a reading or two: the holding starts at the first reading inside
  // the band plus one cycle's drift.
  size_t hold_from = first;
  while (hold_from < r.size() && !strictly_inside(r[hold_from])) ++hold_from;
  ASSERT_LT(hold_from + 20, r.size()) << "the beams never settled inside the band plus one cycle's drift";
  double worst[4] = {0, 0, 0, 0};
  int kicks = 0;
  bool previous_outside = false;
  for (size_t i = hold_from; i < r.size(); ++i) {
    ASSERT_TRUE(r[i].failure.empty()) << r[i].failure;
    const bool after_move = i > 0 && !r[i - 1].law.steps.IsZero();
    bool outside = false;
    for (int a = 0; a < 4; ++a) {
      const Band b = AxisBand(a);
      const double per_cycle = std::fabs(rate[a]) * longest_ms / 1000.0;
      const double allowed = per_cycle + kNoisePx + (after_move ? RowSlack(a) : 0.0);
      const double v = ErrorOf(r[i].errors, a);
      EXPECT_GE(v, b.low - allowed) << "cycle " << r[i].cycle << " axis " << a;
      EXPECT_LE(v, b.high + allowed) << "cycle " << r[i].cycle << " axis " << a;
      if (v < b.low - per_cycle - kNoisePx || v > b.high + per_cycle + kNoisePx) outside = true;
      worst[a] = std::max(worst[a], std::max(b.low - v, v - b.high));
    }
    EXPECT_FALSE(outside && previous_outside)
        << "cycle " << r[i].cycle << " still outside " << Describe(r[i].errors);
    kicks += outside ? 1 : 0;
    previous_outside = outside;
  }
  double fastest = 0;
  for (double v : rate) fastest = std::max(fastest, std::fabs(v));
  std::printf(
      "[measured] type %d drift (%.1f, %.1f, %.1f, %.1f) px/s, longest cycle %.0f ms (%.2f px at most), "
      "%zu cycles held, %d readings kicked out by a floor step and back the next cycle; furthest outside "
      "the band per axis: %.2f %.2f %.2f %.2f px\n",
      type, rate[0], rate[1], rate[2], rate[3], longest_ms, fastest * longest_ms / 1000.0,
      r.size() - hold_from, kicks, worst[0], worst[1], worst[2], worst[3]);
  ExpectTheRunsRow();
}

INSTANTIATE_TEST_SUITE_P(EveryType, BenchDrift, ::testing::Values(0, 1, 2, 3));

// ---- wrong wiring -----------------------------------------------------------

// Whether the error of `axis` grew over two consecutive cycles from outside
// the dead zone.
bool GrewTwice(const std::vector<AlignmentCycleReport> &r, int axis) {
  for (size_t i = 0; i + 2 < r.size(); ++i) {
    if (!r[i].failure.empty() || !r[i + 1].failure.empty() || !r[i + 2].failure.empty()) continue;
    const double e0 = std::fabs(ErrorOf(r[i].errors, axis));
    const double e1 = std::fabs(ErrorOf(r[i + 1].errors, axis));
    const double e2 = std::fabs(ErrorOf(r[i + 2].errors, axis));
    if (e0 > 1.0 && e1 > e0 && e2 > e1) return true;
  }
  return false;
}

// Type t with the sign of axis t reversed in the bench: every axis is flipped
// once over the four types.
class BenchFlippedSign : public RealBench, public ::testing::WithParamInterface<int> {};

TEST_P(BenchFlippedSign, RunsAwayInsteadOfSettling) {
  const int type = GetParam();
  BenchSetUp s = ForType(type);
  s.plant.flipped_axis = type;
  // A start a few pixels off: the growth shows before the beam leaves.
  s.plant.start_offset = {{{-6.0, 5.0}, {5.0, -6.0}}};
  Build(s);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(StartRun());
  bool lost = false;
  WaitFor(
      [&](const auto &r, const auto &) {
        lost = !BeamOnSensor(0) || !BeamOnSensor(1);
        return lost || GrewTwice(r, type) || r.size() >= 12;
      },
      30s);
  loop_->Stop();
  loop_->WaitForThreads();
  const auto r = Reports();
  EXPECT_TRUE(lost || GrewTwice(r, type)) << "axis " << type << " never ran away";
  EXPECT_LT(SettledAt(r), 0);
  std::string seen;
  for (const auto &c : r)
    seen += " " + std::to_string(static_cast<int>(std::lround(ErrorOf(c.errors, type))));
  std::printf("[measured] type %d, axis %d flipped: its error (px)%s;%s%s\n", type, type, seen.c_str(),
              GrewTwice(r, type) ? " grew twice" : "", lost ? ", then the beam left the sensor" : "");
}

INSTANTIATE_TEST_SUITE_P(EachAxisOnce, BenchFlippedSign, ::testing::Values(0, 1, 2, 3));

// Type 2 has near x and far x on each other's controller axes: an application
// left at type 0 drives the wrong mirror axes and never comes to rest.
TEST_F(RealBench, TypeZeroOnABenchWiredAsTypeTwoDoesNotConverge) {
  BenchSetUp s;
  s.app_type = 0;
  s.plant.device_type = 2;
  Build(s);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(StartRun());
  bool lost = false;
  WaitFor(
      [&](const auto &r, const auto &) {
        lost = !BeamOnSensor(0) || !BeamOnSensor(1);
        return lost || r.size() >= 15;
      },
      30s);
  loop_->Stop();
  loop_->WaitForThreads();
  const auto r = Reports();
  EXPECT_LT(SettledAt(r), 0);
  EXPECT_TRUE(lost || r.size() >= 15);
  std::printf("[measured] type 0 on a type 2 bench: %s after %zu cycles, last errors %s\n",
              lost ? "beam off the sensor" : "no rest", r.size(),
              r.empty() ? "-" : Describe(r.back().errors).c_str());
}

// ---- stopping and failures --------------------------------------------------

struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool reached = false;
  bool released = false;
};

TEST_F(RealBench, StopEndsTheRunAtItsNextCheckAndCompletesItsRow) {
  Build({});
  ASSERT_FALSE(HasFatalFailure());
  LogCapture log;
  // Hold the alignment thread at the end of its first cycle until the stop
  // has been made, so the stop lands between two cycles and nothing moves
  // after it.
  auto gate = std::make_shared<Gate>();
  OnCycle([gate](const AlignmentCycleReport &r) {
    if (r.cycle != 1) return;
    std::unique_lock<std::mutex> l(gate->m);
    gate->reached = true;
    gate->cv.notify_all();
    gate->cv.wait_for(l, 10s, [&] { return gate->released; });
  });
  ASSERT_TRUE(StartRun());
  {
    std::unique_lock<std::mutex> l(gate->m);
    ASSERT_TRUE(gate->cv.wait_for(l, 20s, [&] { return gate->reached; }));
  }
  loop_->Stop();
  EXPECT_FALSE(loop_->IsAutoAligning());
  {
    std::lock_guard<std::mutex> l(gate->m);
    gate->released = true;
  }
  gate->cv.notify_all();
  {
    Watchdog dog(10s, "the alignment thread's end after a stop");
    loop_->WaitForThreads();
  }
  const auto r = Reports();
  ASSERT_EQ(r.size(), 1u);  // the thread left at its next check
  EXPECT_FALSE(r[0].law.steps.IsZero());
  EXPECT_EQ(AligningSignals(), (std::vector<bool>{true, false}));
  EXPECT_EQ(log.Count(QtInfoMsg, "Stop auto-aligning"), 1);
  const QStringList info = log.Messages(QtInfoMsg);
  for (const char *prefix : {" > Near count=", " > Far count=", " > Start time=", " > End time=",
                             " > Near vertical cumulative steps=", " > Near horizontal cumulative steps=",
                             " > Far vertical cumulative steps=", " > Far horizontal cumulative steps="}) {
    EXPECT_TRUE(std::any_of(info.begin(), info.end(), [&](const QString &m) { return m.startsWith(prefix); }))
        << prefix;
  }
  ExpectTheRunsRow();

  // A second stop (the error dialog stops on hide) changes nothing.
  const RunRow before = Rows().at(0);
  loop_->Stop();
  EXPECT_EQ(log.Count(QtInfoMsg, "Stop auto-aligning"), 1);
  const RunRow after = Rows().at(0);
  EXPECT_EQ(after.end, before.end);
  EXPECT_EQ(after.near_count, before.near_count);

  // The next run is a row of its own and starts from the zeroed counters,
  // that is from the displaced beams again.
  OnCycle(nullptr);
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitForCycles(2));
  loop_->Stop();
  loop_->WaitForThreads();
  const auto second = Reports();
  EXPECT_NEAR(second[0].errors.near_x, r[0].errors.near_x, kNoisePx);
  EXPECT_NEAR(second[0].errors.far_y, r[0].errors.far_y, kNoisePx);
  const std::vector<RunRow> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].end, before.end);
  EXPECT_EQ(rows[1].start, loop_->RunStartTimeMs());
  EXPECT_GE(rows[1].start, rows[0].end);
  EXPECT_GT(rows[1].near_count, 0);
}

TEST_F(RealBench, ABeamLostMidRunIsReportedAndTheRunGoesOn) {
  Build({});
  ASSERT_FALSE(HasFatalFailure());
  LogCapture log;
  ASSERT_TRUE(StartRun());
  ASSERT_GE(WaitUntilSettled(), 0);
  // The near beam leaves its sensor.
  const bench::OpticsParameters optics = layer_->GetOpticsParameters();
  bench::OpticsParameters away = optics;
  away.start_offset[0].x += 4 * kFrameSize;
  layer_->SetOpticsParameters(away);
  const int failed_at = ExpectToldTheUser("Beam had been disappeared: Near field", log);
  ASSERT_GE(failed_at, 0);
  // The beam comes back: the run goes on with completed cycles.
  layer_->SetOpticsParameters(optics);
  EXPECT_TRUE(WaitForCompletedCycleAfter(failed_at));
  loop_->Stop();
  loop_->WaitForThreads();
  ExpectTheRunsRow();
}

// The far camera's image waits time out (twice, 5 s each) while it stays
// connected: no fresh far profiles and no recent far frame.
TEST_F(RealBench, ACameraTimeOutIsReportedAsStalledProfilingAndTheRunGoesOn) {
  Build({});
  ASSERT_FALSE(HasFatalFailure());
  LogCapture log;
  ASSERT_TRUE(StartRun());
  ASSERT_GE(WaitUntilSettled(), 0);
  layer_->FindCamera(kFieldSerial[1])->InjectImageTimeouts(2);
  const int failed_at = ExpectToldTheUser("Profiling takes too long.", log);
  ASSERT_GE(failed_at, 0);
  EXPECT_TRUE(cams_[1]->connected());
  // Once the camera delivers again, so does the loop.
  EXPECT_TRUE(WaitForCompletedCycleAfter(failed_at));
  EXPECT_GE(log.Count(QtCriticalMsg, "Acquisition image failed: Image time-out"), 1);
  loop_->Stop();
  loop_->WaitForThreads();
  ExpectTheRunsRow();
}

// The near camera's cable is pulled: the camera reports itself disconnected.
TEST_F(RealBench, ALostCameraIsReportedAndTheRunGoesOn) {
  Build({});
  ASSERT_FALSE(HasFatalFailure());
  LogCapture log;
  ASSERT_TRUE(StartRun());
  ASSERT_GE(WaitUntilSettled(), 0);
  layer_->FindCamera(kFieldSerial[0])->InjectDeviceLoss();
  const int failed_at = ExpectToldTheUser("Camera connection lost: Near field", log);
  ASSERT_GE(failed_at, 0);
  EXPECT_FALSE(cams_[0]->connected());
  // The run stays active and its thread has begun the next cycle.
  const int failed_cycle = Reports().at(failed_at).cycle;
  EXPECT_TRUE(WaitUntil([&] { return loop_->ImageCount() > failed_cycle; }, 10s));
  loop_->Stop();
  loop_->WaitForThreads();
  ExpectTheRunsRow();
}

// A mount that misses one command fails that cycle's move without troubling
// the user; a mount whose port is gone is put to the user on every failed
// move; the run goes on in both cases.
TEST_F(RealBench, AMountThatStopsAnsweringIsReportedAndTheRunGoesOn) {
  BenchSetUp s;
  s.plant.drift = {{{12.0, 0.0}, {0.0, 0.0}}};  // keeps the loop correcting near x every cycle
  Build(s);
  ASSERT_FALSE(HasFatalFailure());
  LogCapture log;
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitForCycles(1));
  // The controller falls silent: no command is heard until it recovers.
  emulator_->AddFault(bench::MountEmulatorFault::Silence());
  const char *const failed = "Failed to control mirror mount.";
  const int silent_at = WaitForFailure(failed, false, 30s);
  emulator_->ClearFaults();
  ASSERT_GE(silent_at, 0);
  // Then a move that goes through again.
  ASSERT_TRUE(WaitFor(
      [silent_at](const auto &r, const auto &) {
        for (size_t i = static_cast<size_t>(silent_at) + 1; i < r.size(); ++i)
          if (r[i].failure.empty() && r[i].move_succeeded && !r[i].law.steps.IsZero()) return true;
        return false;
      },
      20s));
  EXPECT_TRUE(Errors().empty()) << "a mount that still answers is not put to the user";
  EXPECT_GE(log.Count(QtCriticalMsg, failed), 1);
  EXPECT_EQ(log.Count(QtCriticalMsg, " > Mirror-Mount connection lost."), 0);
  EXPECT_TRUE(mount_->IsConnected());

  emulator_->HangUp();
  ASSERT_TRUE(WaitFor(
      [failed](const auto &r, const auto &e) {
        return !e.empty() && std::any_of(r.begin(), r.end(), [failed](const auto &c) {
          return c.failure == failed && !c.move_succeeded;
        });
      },
      20s));
  const auto errors = Errors();
  EXPECT_EQ(errors[0].text, QString(failed));
  EXPECT_TRUE(errors[0].ask_stop_auto_aligning);
  EXPECT_FALSE(errors[0].ask_stop_camera_streaming);
  EXPECT_GE(log.Count(QtCriticalMsg, " > Mirror-Mount connection lost."), 1);
  EXPECT_FALSE(mount_->IsConnected());
  // The run goes on: every further move fails and is put to the user again.
  EXPECT_TRUE(WaitFor([](const auto &, const auto &e) { return e.size() >= 2; }, 20s));
  EXPECT_TRUE(loop_->IsAutoAligning());
  loop_->Stop();
  loop_->WaitForThreads();
  ExpectTheRunsRow(false);
}

}  // namespace
}  // namespace control_test
