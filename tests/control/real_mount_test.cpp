// The loop driving the real MountController over a pseudo-terminal to the
// mount emulator: the device type wires the controller, SteppingAll sends the
// paced commands, and the optics place the beams from the emulator's own step
// counters, so the whole path from error to controller axis is exercised.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "alignment_fixture.h"
#include "mount_controller.h"
#include "mount_controller_port.h"
#include "mount_emulator.h"

namespace control_test {
namespace {

class RealMount : public AlignmentFixture {
 protected:
  void SetUp() override {
    bench::MountEmulatorOptions o;
    o.controller.step_rate = 20000.0;
    emulator_ = std::make_unique<bench::MountEmulator>(o);
    std::string error;
    ASSERT_TRUE(emulator_->Start(&error)) << error;
    MountLinkTimings t;
    t.settle_ms = 10;
    t.command_interval_ms = 10;
    mount_ = std::make_unique<MountController>(t);
    ASSERT_TRUE(mount_->Connect(emulator_->TerminalPath()));
    mount_->SetCommandInterval(10);
    port_ = std::make_unique<MountControllerPort>(*mount_);
    AlignmentFixture::SetUp();
    // The loop on the simulated fields, the real mount and the world's clock.
    AlignmentLoop::Devices d{&world.near_field, &world.far_field, port_.get(), &world.recorder, &world};
    loop = std::make_unique<AlignmentLoop>(settings, d);
    loop->SetCycleObserver([this](const AlignmentCycleReport &r) {
      std::lock_guard<std::mutex> l(mutex);
      reports.push_back(r);
    });
    world.SetCounterSource(emulator_.get());
  }
  void TearDown() override {
    AlignmentFixture::TearDown();
    loop.reset();
    world.SetCounterSource(nullptr);
    if (mount_) mount_->Disconnect();
    if (emulator_) emulator_->Stop();
  }

  std::unique_ptr<bench::MountEmulator> emulator_;
  std::unique_ptr<MountController> mount_;
  std::unique_ptr<MountControllerPort> port_;
};

TEST_F(RealMount, TypeThreeConvergesThroughTheController) {
  settings.SetDeviceType(3, port_.get());
  EXPECT_EQ(mount_->GetNyChannel(), 4);
  Optics o;
  o.k_bench = {{{2.32882277133412, 0, 0, 0},
                {0, -2.8509082179037, 0, 0},
                {0, 2.55070760635642, 0.841074450476946, 0},
                {-1.78941796240255, 0, 0, -0.674360118444003}}};
  o.wiring = {AxisConfig{3, 1, true}, {4, 1, false}, {4, 2, false}, {3, 2, false}};
  o.g = {{{0.7, 0.05, 0, 0}, {0.05, 1.3, 0, 0}, {0, 0, 1.3, -0.04}, {0, 0, -0.04, 0.7}}};
  o.start_errors = {25, -18, -30, 22};
  world.SetOptics(o);
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitForReports(25));
  StopRun();
  const auto r = Reports();
  EXPECT_FALSE(r.front().law.steps.IsZero());
  int still = 0;
  for (const auto &c : r) {
    EXPECT_TRUE(c.failure.empty()) << c.failure;
    EXPECT_TRUE(c.move_succeeded);
    still = c.law.steps.IsZero() ? still + 1 : 0;
  }
  EXPECT_GE(still, 3);  // at rest at the end
  const auto e = world.TrueErrors();
  EXPECT_LE(std::fabs(e[0]), 1.0);
  EXPECT_LE(std::fabs(e[1]), 1.0);
  EXPECT_LE(std::fabs(e[2]), 1.0 / 0.841074450476946);
  EXPECT_LE(std::fabs(e[3]), 1.0 / 0.674360118444003);
  // The run's final steps are the controller's own counters.
  EXPECT_EQ(mount_->GetNxCumulativeSteps(), emulator_->Counter(3, 1));
  EXPECT_EQ(mount_->GetFyCumulativeSteps(), emulator_->Counter(3, 2));
}

TEST_F(RealMount, ControllerThatStopsAnsweringIsReportedAndTheRunGoesOn) {
  settings.SetDeviceType(3, port_.get());
  Optics o;
  for (int i = 0; i < 4; ++i) o.g[i][i] = 1.0;
  o.k_bench = {{{2.32882277133412, 0, 0, 0},
                {0, -2.8509082179037, 0, 0},
                {0, 2.55070760635642, 0.841074450476946, 0},
                {-1.78941796240255, 0, 0, -0.674360118444003}}};
  o.wiring = {AxisConfig{3, 1, true}, {4, 1, false}, {4, 2, false}, {3, 2, false}};
  o.start_errors = {40, 0, 0, 0};
  o.drift_px_per_s = {200, 0, 0, 0};  // keeps the beam off target: every cycle moves
  world.SetOptics(o);
  LogCapture log;
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitForReports(2));
  emulator_->HangUp();
  ASSERT_TRUE(
      WaitUntil([&] { return Failures("Failed to control mirror mount.") >= 2; }, std::chrono::seconds(30)));
  EXPECT_TRUE(loop->IsAutoAligning());
  StopRun();
  EXPECT_FALSE(mount_->IsConnected());
  EXPECT_GE(log.Count(QtCriticalMsg, " > Mirror-Mount connection lost."), 1);
}

// Local date and time of `ms` to the millisecond, through the C library.
std::string LocalMsText(int64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(ms % 1000));
  return std::string(text) + millis;
}

// The log lines support reads, exactly: the label, the value, no quotes and
// no blanks added between them.
TEST_F(RealMount, LogLinesReadAsSupportReadsThem) {
  settings.SetDeviceType(3, port_.get());
  LogCapture log;
  struct Row {
    const char *what;
    std::function<void()> act;
    std::function<std::vector<std::string>()> lines;  // each must be logged, as it stands
  };
  const std::string path = emulator_->TerminalPath();
  const std::vector<Row> rows = {
      {"connect",
       [&] {
         mount_->Disconnect();
         ASSERT_TRUE(mount_->Connect(path));
       },
       [&] {
         return std::vector<std::string>{"MountController::Connect called " + path,
                                         "__SendCommand: sent MR, size=4", "__SendCommand: sent TE, size=4"};
       }},
      {"relative move", [&] { ASSERT_TRUE(mount_->SteppingNRight(35)); },  // nx: channel 3, axis 1, sign true
       [] {
         return std::vector<std::string>{"__SendCommand: sent CC3, size=5",
                                         "__SendCommand: sent 1PR35, size=7"};
       }},
      {"a run's stop",
       [&] {
         ASSERT_TRUE(StartRun());
         ASSERT_TRUE(WaitForReports(2));
         StopRun();
       },
       [&] {
         const auto rows = world.recorder.Rows();
         EXPECT_EQ(rows.size(), 1u);
         if (rows.empty()) return std::vector<std::string>{};
         const SimRecorder::Row &r = rows.begin()->second;
         return std::vector<std::string>{
             " > Near count=" + std::to_string(r.near_count),
             " > Far count=" + std::to_string(r.far_count),
             " > Start time=" + LocalMsText(r.start_time),
             " > End time=" + LocalMsText(r.end_time),
             " > Near vertical cumulative steps=" + std::to_string(r.near_v),
             " > Near horizontal cumulative steps=" + std::to_string(r.near_h),
             " > Far vertical cumulative steps=" + std::to_string(r.far_v),
             " > Far horizontal cumulative steps=" + std::to_string(r.far_h),
         };
       }},
  };
  for (const Row &row : rows) {
    log.Clear();
    row.act();
    const QStringList messages = log.Messages();
    for (const std::string &line : row.lines())
      EXPECT_TRUE(messages.contains(QString::fromStdString(line))) << row.what << ": " << line << "\nin\n"
                                                                   << messages.join('\n').toStdString();
  }
}

}  // namespace
}  // namespace control_test
