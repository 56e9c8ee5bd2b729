// Brightness optimisation on a simulated near field in simulated time: the
// bisection's probe sequence, the start codes, the stop, the time limit and
// the end values, checked against the closed-form boundary of the field's
// brightness law.
#include "brightness_optimizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>

#include "brightness_bisection.h"
#include "control_settings.h"
#include "control_test_support.h"

namespace control_test {
namespace {

using Q = BrightnessQuantity;

// A near field whose profile follows the camera value linearly: the peak
// saturates (1.0) above `saturation`, the maximum power density is
// `density_per_unit` x value, the power is the value itself. A profile
// reflects the value only once 500 ms have passed since it was set (the
// sensor settles), so a probe that decides too early reads the old value.
class FakeField : public BrightnessField {
 public:
  explicit FakeField(Clock &clock) : clock_(clock) {}

  bool IsCameraConnected() const override { return connected; }
  bool IsCameraStreaming() const override { return streaming; }
  double Value(Q) override { return value_; }
  double MinValue(Q) override { return min; }
  double MaxValue(Q) override { return max; }
  void SetValue(Q, double v) override {
    std::lock_guard<std::mutex> l(mutex_);
    previous_ = value_;
    value_ = std::min(max, std::max(min, v));
    set_ms_ = clock_.SteadyMs();
    const int n = ++sets;
    if (on_set) on_set(n);
  }
  double FrameRate() override { return rate; }
  void SetFrameRate(double hz) override { rate = hz; }
  void SetFrameOutputPaused(bool p) override { paused = p; }
  void SetRecordingEnabled(bool on) override { recording = on; }
  zandel_sdk::MetaImagePtr NewestResult() const override {
    std::lock_guard<std::mutex> l(mutex_);
    auto r = std::make_shared<zandel_sdk::MetaImage>();
    r->beamFound = beam;
    r->data.assign(zandel_sdk::kDataCount, 0.0);
    const double v = clock_.SteadyMs() - set_ms_ >= 500.0 ? value_ : previous_;
    r->data[zandel_sdk::INDEX_PEAK] = Peak(v);
    r->data[zandel_sdk::INDEX_MAX_POWER_DENSITY] = density_per_unit * v;
    r->data[zandel_sdk::INDEX_POWER] = v;
    return r;
  }
  void RequestAveragingReset() override { reset_requested = true; }
  bool AveragingResetPending() const override { return false; }
  bool TakeProfileReady() override {
    // Profiles come only while frames are handed on, and not at all when
    // the field is silent.
    if (silent || paused || !reset_requested) return false;
    reset_requested = false;
    return true;
  }
  int AverageCount() const override { return average_count; }

  double Peak(double v) const { return v > saturation ? 1.0 : 0.9 * v / saturation; }

  std::atomic<bool> connected{true}, streaming{true}, beam{true}, silent{false};
  std::atomic<bool> paused{false}, recording{true}, reset_requested{false};
  std::atomic<double> rate{20.0};
  std::atomic<int> sets{0};
  double min = 20, max = 10000, saturation = 4000, density_per_unit = 0.85 / 4000;
  int average_count = 1;
  // Called on the worker after each set with the number of sets so far.
  std::function<void(int)> on_set;

 private:
  Clock &clock_;
  mutable std::mutex mutex_;
  double value_ = 1000, previous_ = 1000, set_ms_ = -1e9;
};

class Brightness : public ::testing::Test {
 protected:
  Brightness() : field(clock) {
    settings.SetCameraHz(12.5);
    opt = std::make_unique<BrightnessOptimizer>(field, settings, clock);
    QObject::connect(opt.get(), &BrightnessOptimizer::endExposureOptimization, [this] { ++ends; });
    QObject::connect(opt.get(), &BrightnessOptimizer::startExposureOptimization, [this] { ++starts; });
  }
  void WaitDone() {
    ASSERT_TRUE(WaitUntil([&] { return !opt->IsOptimizing(); }));
    opt->WaitForThread();
  }
  // The worker holds at its `n`th set until the optimisation is stopped.
  void HoldAtSet(int n) {
    field.on_set = [this, n](int count) {
      if (count == n) WaitUntil([this] { return !opt->IsOptimizing(); });
    };
  }
  void ExpectRestored() {
    EXPECT_DOUBLE_EQ(field.rate.load(), 12.5);
    EXPECT_FALSE(field.paused.load());
    EXPECT_TRUE(field.recording.load());
  }

  SimulatedClock clock;
  ControlSettings settings;
  FakeField field;
  std::unique_ptr<BrightnessOptimizer> opt;
  std::atomic<int> ends{0}, starts{0};
};

TEST(BrightnessBisectionCore, ProbeSequenceOfASaturatingBeam) {
  // Range 20 to 10000, the beam saturates above 4000.
  BrightnessBisection b(20, 10000, 10, 0.95);
  std::vector<double> probes;
  while (b.HasNextProbe()) {
    const double m = b.NextProbe();
    probes.push_back(m);
    b.Record(m, m > 4000 ? 1.0 : 0.5);
  }
  ASSERT_GE(probes.size(), 4u);
  EXPECT_EQ(std::vector<double>(probes.begin(), probes.begin() + 4),
            (std::vector<double>{5010, 2515, 3767.5, 4393.75}));
  EXPECT_LE(b.Upper(), b.Lower() + 10);
  EXPECT_DOUBLE_EQ(b.Result(), b.Lower() - 10);
  // The result is a tested value below the target, within two tolerances of 4000.
  EXPECT_LE(b.Result(), 4000);
  EXPECT_GE(b.Result(), 4000 - 20);
  // log2(9980 / 10) probes, rounded up.
  EXPECT_EQ(b.Probes(), static_cast<int>(std::ceil(std::log2(9980.0 / 10.0))));

  // A range already narrower than the tolerance probes nothing.
  BrightnessBisection narrow(20, 25, 10, 0.95);
  EXPECT_FALSE(narrow.HasNextProbe());
  EXPECT_DOUBLE_EQ(narrow.Result(), 10);
  // A NaN counts as below the target.
  BrightnessBisection nan(0, 100, 1, 0.5);
  nan.Record(50, std::nan(""));
  EXPECT_DOUBLE_EQ(nan.Lower(), 51);
}

TEST_F(Brightness, ExposureEndsAtTheLargestValueMeetingBothTargets) {
  LogCapture log;
  const double start = clock.SteadyMs();
  ASSERT_EQ(opt->Start(Q::EXPOSURE, false), 0);
  WaitDone();
  const BrightnessRunReport r = opt->LastReport();
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(r.first_upper, 10000);  // not saturated at the start: the maximum
  ASSERT_GE(r.first_pass.size(), 4u);
  EXPECT_DOUBLE_EQ(r.first_pass[0].requested, 5010);
  EXPECT_DOUBLE_EQ(r.first_pass[1].requested, 2515);
  EXPECT_DOUBLE_EQ(r.first_pass[2].requested, 3767.5);
  EXPECT_DOUBLE_EQ(r.first_pass[3].requested, 4393.75);
  // Every probe decided on a settled profile: the measured peak is the law's at the value.
  for (const auto &p : r.first_pass) EXPECT_DOUBLE_EQ(p.measured, field.Peak(p.read_back));
  // The second pass stays below the first's result.
  for (const auto &p : r.second_pass) EXPECT_LE(p.requested, r.first_result);
  // Closed form: density < 0.8 below 0.8 / (0.85 / 4000) = 3764.7...
  const double boundary = 0.8 / field.density_per_unit;
  EXPECT_DOUBLE_EQ(r.final_value, r.second_result);
  EXPECT_LT(r.final_value, boundary);
  EXPECT_GE(r.final_value, boundary - 2 * BrightnessOptimizer::kExposureTolerance);
  EXPECT_LT(field.Peak(r.final_value), 0.95);
  EXPECT_DOUBLE_EQ(field.Value(Q::EXPOSURE), r.final_value);
  // The power published is the one at the final value.
  EXPECT_DOUBLE_EQ(opt->TargetPower(), r.final_value);
  EXPECT_EQ(ends.load(), 1);
  EXPECT_EQ(starts.load(), 1);
  ExpectRestored();
  // Each probe and the final check: 500 ms settling plus the first 5 ms poll at most.
  const int probes = static_cast<int>(r.first_pass.size() + r.second_pass.size()) + 1;
  EXPECT_LE(clock.SteadyMs() - start, probes * 505.0 + 1);
  EXPECT_TRUE(log.Messages(QtCriticalMsg).isEmpty());
}

TEST_F(Brightness, StartCodesInTheirOrder) {
  struct Case {
    const char *name;
    bool connected, streaming, running, beam, aligning;
    int code;
  };
  const std::vector<Case> cases = {
      {"not connected (nothing else counts)", false, false, true, false, true, 1},
      {"not streaming", true, false, true, false, true, 2},
      {"already running", true, true, true, false, true, 3},
      {"no beam comes before aligning", true, true, false, false, true, 4},
      {"aligning", true, true, false, true, true, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HoldAtSet(field.sets.load() + 1);
    if (c.running) {
      ASSERT_EQ(opt->Start(Q::GAIN, false), 0);
    }
    field.connected = c.connected;
    field.streaming = c.streaming;
    field.beam = c.beam;
    const int sets_before = field.sets.load();
    EXPECT_EQ(opt->Start(Q::EXPOSURE, c.aligning), c.code);
    EXPECT_EQ(opt->IsOptimizing(), c.running);
    field.connected = true;
    field.streaming = true;
    field.beam = true;
    opt->Stop();
    if (!c.running) {
      EXPECT_EQ(field.sets.load(), sets_before);  // a refused start touches nothing
    }
  }
}

TEST_F(Brightness, StopInTheSecondPassLeavesTheLastProbe) {
  // The first pass takes ceil(log2(9980 / 10)) = 10 probes; set 12 is the
  // second pass's second probe, where the stop comes.
  HoldAtSet(12);
  ASSERT_EQ(opt->Start(Q::EXPOSURE, false), 0);
  ASSERT_TRUE(WaitUntil([&] { return field.sets.load() >= 12; }));
  opt->Stop();
  const BrightnessRunReport r = opt->LastReport();
  EXPECT_FALSE(r.completed);
  EXPECT_FALSE(opt->IsOptimizing());
  EXPECT_EQ(ends.load(), 2);  // the worker's and the stop's
  EXPECT_EQ(r.first_pass.size(), 10u);
  EXPECT_EQ(r.second_pass.size(), 1u);  // the held probe was cut short
  EXPECT_EQ(field.sets.load(), 12);     // no final set after a stop
  EXPECT_EQ(r.final_value, field.Value(Q::EXPOSURE));
  EXPECT_NE(r.final_value, r.second_result);
  ExpectRestored();
}

TEST_F(Brightness, NoProfileWithinTheLimitEndsAsAStop) {
  field.silent = true;
  field.average_count = 3;
  LogCapture log;
  const double start = clock.SteadyMs();
  ASSERT_EQ(opt->Start(Q::EXPOSURE, false), 0);
  WaitDone();
  const BrightnessRunReport r = opt->LastReport();
  EXPECT_TRUE(r.timed_out);
  EXPECT_FALSE(r.completed);
  EXPECT_TRUE(r.first_pass.empty());
  EXPECT_EQ(field.sets.load(), 1);  // the one probe; left where it was
  EXPECT_DOUBLE_EQ(field.Value(Q::EXPOSURE), 5010);
  const double waited = clock.SteadyMs() - start;
  EXPECT_GT(waited, 500.0 + 2000.0 + 3 * 100.0);
  EXPECT_LE(waited, 500.0 + 2000.0 + 3 * 100.0 + 10.0);
  EXPECT_EQ(log.Count(QtCriticalMsg,
                      "BrightnessOptimizer::__Measure error: no profile within 2300 ms at "
                      "exposure 5010; the optimisation ends with the last value probed"),
            1);
  ExpectRestored();
}

TEST_F(Brightness, BeamSaturatingAtTheMinimumEndsThereWithACriticalLog) {
  for (Q q : {Q::EXPOSURE, Q::GAIN}) {
    SCOPED_TRACE(q == Q::EXPOSURE ? "exposure" : "gain");
    field.min = q == Q::EXPOSURE ? 20 : 0;
    field.max = q == Q::EXPOSURE ? 10000 : 48;
    field.saturation = -1;  // saturated everywhere
    LogCapture log;
    ASSERT_EQ(opt->Start(q, false), 0);
    WaitDone();
    const BrightnessRunReport r = opt->LastReport();
    EXPECT_TRUE(r.completed);
    EXPECT_TRUE(r.second_pass.empty());  // never above the first pass's (empty) result
    EXPECT_DOUBLE_EQ(field.Value(q), field.min);
    EXPECT_EQ(log.Messages(QtCriticalMsg).size(), 1);
  }
}

TEST_F(Brightness, TwoQuickStartsRunOneWorker) {
  HoldAtSet(1);
  ASSERT_EQ(opt->Start(Q::EXPOSURE, false), 0);
  EXPECT_EQ(opt->Start(Q::EXPOSURE, false), 3);
  EXPECT_EQ(opt->Start(Q::GAIN, false), 3);
  EXPECT_EQ(starts.load(), 1);
  opt->Stop();
  EXPECT_EQ(ends.load(), 2);
  ExpectRestored();
}

}  // namespace
}  // namespace control_test
