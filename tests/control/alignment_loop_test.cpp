// Alignment runs on the simulated bench: start and stop, the run's row, the
// cycle's rates, and every failure kind with its message and what follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "alignment_fixture.h"

namespace control_test {
namespace {

using Fixture = AlignmentFixture;

// Each case breaks one thing that a start needs. A refused start must leave no trace: no signal,
// no row and no call to the mount, only its critical log line.
TEST_F(Fixture, StartRefusals) {
  struct Case {
    const char *name;
    // Puts the fault in place before the loop is built.
    std::function<void(LoopWorld &, ControlSettings &)> arrange;
    const char *log;
  };
  const Case cases[] = {
      {"near camera not connected", [](LoopWorld &w, ControlSettings &) { w.near_field.SetConnected(false); },
       "Failed to start auto-aligning: camera connection error"},
      {"far camera not connected", [](LoopWorld &w, ControlSettings &) { w.far_field.SetConnected(false); },
       "Failed to start auto-aligning: camera connection error"},
      {"mount not connected", [](LoopWorld &w, ControlSettings &) { w.mount.SetConnected(false); },
       "Failed to start auto-aligning: mirror-mount connection error"},
      {"row cannot be inserted", [](LoopWorld &w, ControlSettings &) { w.recorder.SetInsertFails(true); },
       "Failed to start auto-aligning: init auto align database failed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh world per case keeps one fault from carrying over into the next; the fixture's own
    // loop is not used here.
    LoopWorld w;
    ControlSettings s;
    c.arrange(w, s);
    // The devices are given in the order near field, far field, mount, recorder, clock; the world
    // itself serves as the clock.
    AlignmentLoop loop(s, {&w.near_field, &w.far_field, &w.mount, &w.recorder, &w});
    bool signalled = false;
    // Without a receiver object the lambda runs directly in the emitting thread, so a signal sent
    // during Start is seen at once.
    QObject::connect(&loop, &AlignmentLoop::autoAligningChanged, [&](bool) { signalled = true; });
    LogCapture log;
    EXPECT_FALSE(loop.Start({}));
    EXPECT_FALSE(loop.IsAutoAligning());
    EXPECT_FALSE(signalled);
    EXPECT_TRUE(w.recorder.Rows().empty());
    EXPECT_TRUE(log.Contains(QtCriticalMsg, c.log)) << log.Messages().join("\n").toStdString();
    EXPECT_TRUE(w.mount.CallLog().empty());  // no thread touched the mount
  }
}

// The second start must return false without a critical message and without inserting a second row
// beside that of the active run.
TEST_F(Fixture, StartWhileActiveIsRefusedWithoutALogLine) {
  ASSERT_TRUE(StartRun());
  LogCapture log;
  EXPECT_FALSE(StartRun());
  EXPECT_TRUE(log.Messages(QtCriticalMsg).isEmpty()) << log.Messages(QtCriticalMsg).join("\n").toStdString();
  EXPECT_EQ(world.recorder.Rows().size(), 1u);
}

// Apart from the PTP flag, the values differ from those the No Move test sees in the same line, so
// a default printed in place of a setting would show up.
TEST_F(Fixture, StartLogLineNamesTheRunSettings) {
  settings.SetNearMarginOfError(2);
  settings.SetFarMarginOfError(4);
  settings.SetCameraHz(12.5);
  LogCapture log;
  AlignmentLoop::StartContext ctx;
  ctx.user_trigger = true;
  // Appears in the log line under the name align_trigger_activation_.
  ctx.trigger_source = 2;
  ctx.profiling_average_count = 3;
  ctx.camera_ptp_enabled = false;
  ASSERT_TRUE(loop->Start(ctx));
  EXPECT_TRUE(
      log.Contains(QtInfoMsg,
                   "\nStart auto-aligning \n policy=Move \n align_with_user_trigger_=true \n "
                   "align_trigger_activation_=2 \n near_error_boundary_=2 \n far_error_boundary_=4 \n "
                   "auto_align_camera_hz_=12.5 \n profiling_average_count_=3 \n camera_ptp_enabled_=false\n"))
      << log.Messages().join("|").toStdString();
}

// Under the No Move policy a missing mount does not refuse the start, as it does in StartRefusals.
// The run only records, and stays active without a running thread until it is stopped.
TEST_F(Fixture, NoMoveRunWithoutMountRecordsAndStops) {
  world.mount.SetConnected(false);
  settings.SetAutoAlignPolicy(NO_MOVE);
  LogCapture log;
  ASSERT_TRUE(StartRun());
  EXPECT_TRUE(log.Contains(QtInfoMsg,
                           "\nStart auto-aligning \n policy=No Move \n align_with_user_trigger_=false \n "
                           "align_trigger_activation_=1 \n near_error_boundary_=1 \n "
                           "far_error_boundary_=1 \n auto_align_camera_hz_=10 \n "
                           "profiling_average_count_=1 \n camera_ptp_enabled_=false\n"));
  // The thread ends after its set-up while the run stays active.
  loop->WaitForThreads();
  // WaitForThreads has returned, so the active state cannot depend on a living thread.
  EXPECT_TRUE(loop->IsAutoAligning());
  EXPECT_TRUE(world.mount.SteppingCalls().empty());
  const auto calls = world.mount.CallLog();
  // rfind from position 0 is a prefix test. Four matches mean one init per axis, made even though
  // the mount is not connected.
  EXPECT_EQ(
      std::count_if(calls.begin(), calls.end(), [](const std::string &s) { return s.rfind("init", 0) == 0; }),
      4);
  world.Advance(2000);  // 20 profiles per field are stored meanwhile
  StopRun();
  const auto rows = world.recorder.Rows();
  ASSERT_EQ(rows.size(), 1u);
  // 2000 ms at 10 Hz gives 20 frames, and with one frame per profile 20 profiles.
  EXPECT_EQ(rows.begin()->second.near_count, 20);
  EXPECT_EQ(rows.begin()->second.far_count, 20);
  // Stop must take the handler away although the thread ended long before.
  EXPECT_FALSE(world.near_field.HasBeamNotFoundHandler());
}

// Follows one row through its life: inserted at the start with signs and zeros, completed once at
// the stop, and left alone by a second stop.
TEST_F(Fixture, RunRowHoldsSignsCountsAndFinalSteps) {
  // Signs: nx right = positive, ny up = negative, fx right = negative, fy up = positive.
  world.mount.SetAxisMapping(MOUNT_AXIS_NX, {1, 1, true});
  // The "up" flags are stored inverted against the axis sign: a false sign here must give
  // near_up_is_negative true, while the "left" flags take the sign as it is.
  world.mount.SetAxisMapping(MOUNT_AXIS_NY, {1, 2, false});
  world.mount.SetAxisMapping(MOUNT_AXIS_FX, {2, 1, false});
  world.mount.SetAxisMapping(MOUNT_AXIS_FY, {2, 2, true});
  // Moves the clock off its origin, so a start time stuck at the origin would not match.
  world.Advance(1234);
  // Read before the start, because the loop's own waits move the simulated clock once it runs.
  const int64_t start = world.WallMs();
  ASSERT_TRUE(StartRun());
  auto rows = world.recorder.Rows();
  ASSERT_EQ(rows.size(), 1u);
  SimRecorder::Row row = rows.begin()->second;
  EXPECT_EQ(row.start_time, start);
  // Until the stop fills it in, the end time equals the start time.
  EXPECT_EQ(row.end_time, start);
  EXPECT_EQ(row.near_count + row.far_count + row.near_v + row.near_h + row.far_v + row.far_h, 0);
  EXPECT_TRUE(row.near_left_is_negative);  // nx sign
  EXPECT_TRUE(row.near_up_is_negative);    // not ny sign
  EXPECT_FALSE(row.far_left_is_negative);  // fx sign
  EXPECT_FALSE(row.far_up_is_negative);    // not fy sign

  // Finished cycles show that set-up is over, so its zeroing cannot wipe the step counts set next.
  // They also mean that profiles were stored, without which the row would be deleted at the stop.
  ASSERT_TRUE(WaitForReports(5));
  // The loop zeroed the counters at set-up; give each axis a distinct count.
  world.mount.SetCumulativeSteps(MOUNT_AXIS_NX, 11);
  world.mount.SetCumulativeSteps(MOUNT_AXIS_NY, -22);
  world.mount.SetCumulativeSteps(MOUNT_AXIS_FX, 33);
  world.mount.SetCumulativeSteps(MOUNT_AXIS_FY, -44);
  LogCapture log;
  loop->Stop();
  const int64_t end = world.WallMs();  // the loop may run on: read after the stop
  loop->WaitForThreads();
  rows = world.recorder.Rows();
  ASSERT_EQ(rows.size(), 1u);
  row = rows.begin()->second;
  EXPECT_GE(row.end_time, start);
  EXPECT_LE(row.end_time, end);
  EXPECT_GT(row.near_count, 0);
  EXPECT_EQ(row.near_count, row.far_count);  // both fields at the same rate
  // The vertical steps come from the Ny and Fy axes, the horizontal ones from Nx and Fx; four
  // distinct counts would expose a swap.
  EXPECT_EQ(row.near_v, -22);
  EXPECT_EQ(row.near_h, 11);
  EXPECT_EQ(row.far_v, -44);
  EXPECT_EQ(row.far_h, 33);
  // The stop writes the row in a single update.
  EXPECT_EQ(row.updates, 1);
  EXPECT_TRUE(log.Contains(QtInfoMsg, "Stop auto-aligning"));
  EXPECT_TRUE(log.Contains(QtInfoMsg, QString(" > Near count=%1").arg(row.near_count)));
  EXPECT_TRUE(log.Contains(QtInfoMsg, " > Near vertical cumulative steps=-22"));
  EXPECT_TRUE(log.Contains(QtInfoMsg, " > Far horizontal cumulative steps=33"));
  EXPECT_EQ(history_signals, 1);
  EXPECT_EQ(aligning_signals, (std::vector<bool>{true, false}));

  // The error dialog stops again on hide: nothing may change now.
  world.mount.SetCumulativeSteps(MOUNT_AXIS_NX, 999);
  // If the second stop wrote the row again, these 5000 ms would show in end_time and the 999 steps
  // in near_h.
  world.Advance(5000);
  log.Clear();
  loop->Stop();
  EXPECT_EQ(world.recorder.Rows().begin()->second.updates, 1);
  EXPECT_EQ(world.recorder.Rows().begin()->second.near_h, 11);
  EXPECT_EQ(world.recorder.Rows().begin()->second.end_time, row.end_time);
  EXPECT_EQ(history_signals, 1);
  EXPECT_EQ(aligning_signals.size(), 2u);
  EXPECT_TRUE(log.Messages().isEmpty());
}

// The row inserted at the start is removed by the stop when no profile was stored in between; the
// history signal is still sent once.
TEST_F(Fixture, RunThatStoredNothingLeavesNoRow) {
  // Turned off before the start, so that not even one profile can slip into the run.
  world.near_field.SetFramesFlowing(false);
  world.far_field.SetFramesFlowing(false);
  ASSERT_TRUE(StartRun());
  EXPECT_EQ(world.recorder.Rows().size(), 1u);
  StopRun();
  EXPECT_TRUE(world.recorder.Rows().empty());
  EXPECT_EQ(history_signals, 1);
}

// A count that fails must not be taken for a count of zero, which would delete the row as in the
// test above.
TEST_F(Fixture, RowIsKeptWhenItsProfilesCannotBeCounted) {
  ASSERT_TRUE(StartRun());
  // Set after the start, so only the counting at the stop meets the failure.
  world.recorder.SetCountFails(true);
  LogCapture log;
  StopRun();
  ASSERT_EQ(world.recorder.Rows().size(), 1u);
  EXPECT_EQ(world.recorder.Rows().begin()->second.updates, 1);
  EXPECT_FALSE(log.Messages(QtCriticalMsg).isEmpty());
}

TEST_F(Fixture, SetUpZeroesCountersStartsStreamingAndResetsAveraging) {
  // Only the near field is stopped, so set-up has to start one camera and leave the other alone.
  world.near_field.SetStreaming(false);
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitForReports(1));
  EXPECT_EQ(world.near_field.StartStreamingCalls(), 1);
  EXPECT_EQ(world.far_field.StartStreamingCalls(), 0);  // already streaming
  const auto log = world.mount.CallLog();
  // The first four entries are copied below; asking for five also shows that the mount was used
  // after its axes were initialised.
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4),
            (std::vector<std::string>{"init Nx", "init Ny", "init Fx", "init Fy"}));
  EXPECT_GE(world.near_field.ResetRequests(), 1);
  EXPECT_GE(world.near_field.ResetRealFpsCalls(), 1);
  EXPECT_TRUE(world.far_field.HasBeamNotFoundHandler());
  StopRun();
  // The handlers must be gone once the run is over, so that a beam lost later is not reported to a
  // finished run.
  EXPECT_FALSE(world.far_field.HasBeamNotFoundHandler());
  EXPECT_FALSE(world.near_field.HasBeamNotFoundHandler());
  EXPECT_GE(world.near_field.ResetRealFpsCalls(), 2);  // again when the loop leaves
}

TEST_F(Fixture, CycleRatesFollowTheCycleTimes) {
  // 10 Hz frames, 1 frame per profile, no move: a cycle is the 100 ms pause
  // plus the wait for the next frame on both fields.
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitForReports(6));
  // More than six cycles may have finished by now, so the checks below look at the first six only.
  StopRun();
  const auto reports = Reports();
  double sum = 0;
  for (size_t i = 0; i < 6; ++i) {
    const AlignmentCycleReport &r = reports[i];
    EXPECT_EQ(r.cycle, static_cast<int>(i) + 1);
    EXPECT_TRUE(r.failure.empty());
    EXPECT_DOUBLE_EQ(r.sleep_ms, 100.0);
    EXPECT_GE(r.cycle_ms, 100.0);
    // 100 ms of pause, up to 100 ms until the next frame at 10 Hz, and 1 ms for the poll.
    EXPECT_LE(r.cycle_ms, 201.0);  // pause + at most one frame period + a poll
    // The mean is taken over the rates of the cycles, not over their times: cycles of 100 and 200
    // ms give (10 + 5) / 2 = 7.5 Hz, not 2 cycles in 300 ms, about 6.67 Hz.
    sum += 1000.0 / r.cycle_ms;
    EXPECT_DOUBLE_EQ(r.rate.current_hz, 1000.0 / r.cycle_ms);
    EXPECT_NEAR(r.rate.mean_hz, sum / (i + 1), 1e-9);
  }
  // Set-up announces zeros, then every cycle imageCount, currentHz, meanHz.
  std::lock_guard<std::mutex> l(mutex);
  // Three zeros from set-up, then three signals for each of six cycles.
  ASSERT_GE(rate_signals.size(), 3u + 18u);
  EXPECT_EQ(rate_signals[0], std::make_pair(0, 0.0));
  EXPECT_EQ(rate_signals[1], std::make_pair(1, 0.0));
  EXPECT_EQ(rate_signals[2], std::make_pair(2, 0.0));
  for (size_t i = 0; i < 6; ++i) {
    // Cycle i starts at index 3 + 3i: the first cycle fills 3 to 5, the second 6 to 8.
    EXPECT_EQ(rate_signals[3 + 3 * i], std::make_pair(0, static_cast<double>(i + 1)));
    EXPECT_EQ(rate_signals[4 + 3 * i], std::make_pair(1, reports[i].rate.current_hz));
    EXPECT_EQ(rate_signals[5 + 3 * i], std::make_pair(2, reports[i].rate.mean_hz));
  }
}

// The pause is 1000 ms divided by the rate, 100 ms at 10 Hz. At 0.25 Hz that would be 4000 ms, but
// it is held at 1000.
TEST_F(Fixture, CameraRateBelowOneHertzPausesOneSecond) {
  settings.SetCameraHz(0.25);
  // Frames come faster than the camera setting says, so the pause and not the frame supply is what
  // is measured.
  world.SetFrameHz(2);
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitForReports(2));
  StopRun();
  for (const auto &r : Reports()) EXPECT_DOUBLE_EQ(r.sleep_ms, 1000.0);
}

// The wait limit has to grow with the frame period and the average count, or each cycle here would
// end as a failure.
TEST_F(Fixture, SlowCameraWithLongAverageIsWaitedFor) {
  // 1 Hz with 6 frames per profile: every fresh profile takes 6 s, more than
  // the 5 s a flat limit would allow.
  settings.SetCameraHz(1);
  world.SetFrameHz(1);
  world.near_field.SetAverageCount(6);
  world.far_field.SetAverageCount(6);
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitForReports(4));
  StopRun();
  for (const auto &r : Reports()) {
    EXPECT_TRUE(r.failure.empty()) << r.failure;
    // About 1 s of the 6 s passes in the pause, which leaves a wait of well over 4000 ms.
    EXPECT_GT(r.wait_ms, 4000.0);
  }
  EXPECT_TRUE(Errors().empty());
}

// One way to break a running bench and the text it must lead to.
struct FailureCase {
  const char *name;
  // Applied while the run is active, from the test's thread.
  std::function<void(LoopWorld &)> break_it;
  // Must match exactly in the cycle report and in the signal to the user, and is looked for in the
  // critical log.
  std::string message;
};
// GoogleTest finds this overload by the argument's type and prints the case's name in place of its
// raw bytes.
void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class FailureKinds : public AlignmentFixture, public ::testing::WithParamInterface<FailureCase> {};

// Runs once per entry of the list below. A failure must reach the user with the question whether
// to stop aligning, yet the loop keeps cycling until it is told to stop.
TEST_P(FailureKinds, ReportedToTheUserAndTheRunGoesOn) {
  const FailureCase &c = GetParam();
  ASSERT_TRUE(StartRun());
  // Two finished cycles first, so the failure comes from break_it and not from starting up.
  ASSERT_TRUE(WaitForReports(2));
  LogCapture log;
  // Set-up has already asked for resets, so only the increase from here on counts.
  const int near_resets_before = world.near_field.ResetRequests();
  const int far_resets_before = world.far_field.ResetRequests();
  c.break_it(world);
  // The run goes on: the same failure again on the next cycle.
  ASSERT_TRUE(WaitUntil([&] { return Failures(c.message) >= 2; }));
  EXPECT_TRUE(loop->IsAutoAligning());
  StopRun();
  const auto errors = Errors();
  ASSERT_GE(errors.size(), 2u);
  for (const auto &e : errors) {
    EXPECT_EQ(e.message.toStdString(), c.message);
    EXPECT_TRUE(e.ask_stop_auto_aligning);
    EXPECT_FALSE(e.ask_stop_camera_streaming);
  }
  // Each failed cycle writes its own log line; a repeated failure is not left out.
  EXPECT_GE(log.Count(QtCriticalMsg, QString::fromStdString(c.message)), 2);
  // Each handler asked both profilers for a fresh average.
  EXPECT_GE(world.near_field.ResetRequests() - near_resets_before, 2);
  EXPECT_GE(world.far_field.ResetRequests() - far_resets_before, 2);
  // The limit was waited for, not less, counted from the restart of the
  // cycle timer (the pause is part of it): it ends at the first poll past it.
  const double limit = ProfileWaitLimitMs(10, 1);  // 5100 ms
  const auto reports = Reports();
  // The cycles before the break are skipped, as their `failure` does not match.
  for (const auto &r : reports)
    if (r.failure == c.message) {
      EXPECT_DOUBLE_EQ(r.sleep_ms, 100.0);
      // The limit is 5100 ms and 100 ms of it is the pause, so wait_ms itself lies above 5000 and
      // at most at 5001.
      EXPECT_GT(r.sleep_ms + r.wait_ms, limit);
      EXPECT_LE(r.sleep_ms + r.wait_ms, limit + 1.0);
    }
}

// When both fields are affected, the message names near before far, joined by a comma.
INSTANTIATE_TEST_SUITE_P(
    Alignment, FailureKinds,
    ::testing::Values(FailureCase{"near camera lost", [](LoopWorld &w) { w.near_field.SetConnected(false); },
                                  "Camera connection lost: Near field"},
                      FailureCase{"far camera lost", [](LoopWorld &w) { w.far_field.SetConnected(false); },
                                  "Camera connection lost: Far field"},
                      FailureCase{"both cameras lost",
                                  [](LoopWorld &w) {
                                    w.near_field.SetConnected(false);
                                    w.far_field.SetConnected(false);
                                  },
                                  "Camera connection lost: Near field, Far field"},
                      FailureCase{"far beam lost", [](LoopWorld &w) { w.far_field.SetBeamPresent(false); },
                                  "Beam had been disappeared: Far field"},
                      FailureCase{"both beams lost",
                                  [](LoopWorld &w) {
                                    w.near_field.SetBeamPresent(false);
                                    w.far_field.SetBeamPresent(false);
                                  },
                                  "Beam had been disappeared: Near field, Far field"},
                      FailureCase{"frames stall on both fields",
                                  [](LoopWorld &w) {
                                    // The cameras stay connected and the beams present, so only
                                    // the general message fits.
                                    w.near_field.SetFramesFlowing(false);
                                    w.far_field.SetFramesFlowing(false);
                                  },
                                  "Profiling takes too long."},
                      // The near field keeps processing frames: the stalled far field is
                      // still reported, not waited for without end.
                      FailureCase{"far field stalls alone",
                                  [](LoopWorld &w) { w.far_field.SetFramesFlowing(false); },
                                  "Profiling takes too long."}),
    [](const ::testing::TestParamInfo<FailureCase> &info) {
      // Test names may not hold spaces, so "far beam lost" becomes "far_beam_lost".
      std::string n = info.param.name;
      // The cast matters because isalnum is undefined for negative char values.
      for (char &ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// Once a beam loss has been noticed, later timeouts in the same run keep that message, even when
// the beam is back and the cause is a stall.
TEST_F(Fixture, BeamLossIsRememberedForTheWholeRun) {
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitForReports(1));
  world.near_field.SetBeamPresent(false);
  world.Advance(0);  // nothing happens until the loop lets time pass
  ASSERT_TRUE(WaitUntil([&] { return Failures("Beam had been disappeared: Near field") >= 1; }));
  // The beam is back, but the camera stalls: still reported as the beam.
  world.near_field.SetBeamPresent(true);
  world.near_field.SetFramesFlowing(false);
  ASSERT_TRUE(WaitUntil([&] { return Failures("Beam had been disappeared: Near field") >= 3; }));
  // A single general message would mean that the flag was dropped during the run.
  EXPECT_EQ(Failures("Profiling takes too long."), 0);
  StopRun();
}

// Counterpart of the test above: the flag lasts for one run only, so the same stall in a second
// run gets the general message.
TEST_F(Fixture, BeamLossFlagsStartClearInANewRun) {
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitForReports(1));
  world.far_field.SetBeamPresent(false);
  ASSERT_TRUE(WaitUntil([&] { return Failures("Beam had been disappeared: Far field") >= 1; }));
  StopRun();
  // The beam is restored before the frames are stopped, so the second run sees a pure stall.
  world.far_field.SetBeamPresent(true);
  world.far_field.SetFramesFlowing(false);
  {
    std::lock_guard<std::mutex> l(mutex);
    // Failures counts over all reports, so those of the first run have to go before the second
    // starts.
    reports.clear();
  }
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitUntil([&] { return Failures("Profiling takes too long.") >= 1; }));
  EXPECT_EQ(Failures("Beam had been disappeared: Far field"), 0);
}

// With the mount connected, a failed move is only logged; once the mount is disconnected, the same
// failure also goes to the user. In both cases the run goes on.
TEST_F(Fixture, FailedMoveStopsTheAxesAndIsLoggedOnlyWhileTheMountAnswers) {
  world.SetOptics([] {
    Optics o;
    for (int i = 0; i < 4; ++i) o.k_bench[i][i] = o.g[i][i] = 1.0;
    o.wiring = {AxisConfig{1, 1, true}, AxisConfig{1, 2, true}, AxisConfig{2, 1, true},
                AxisConfig{2, 2, true}};
    // An error of 20 on the first axis lies far outside the default margin of 1, so the loop has
    // to try a move.
    o.start_errors = {20, 0, 0, 0};
    return o;
  }());
  world.mount.SetSteppingFails(true);
  LogCapture log;
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitUntil([&] { return Failures("Failed to control mirror mount.") >= 2; }));
  EXPECT_TRUE(Errors().empty());  // connected mount: a log line only
  EXPECT_FALSE(log.Contains(QtCriticalMsg, " > Mirror-Mount connection lost."));
  EXPECT_GE(log.Count(QtCriticalMsg, "Failed to control mirror mount."), 2);
  // After the failed SteppingAll, all four axes are stopped before anything else.
  const auto calls = world.mount.CallLog();
  const auto it = std::find(calls.begin(), calls.end(), "stepping");
  ASSERT_NE(it, calls.end());
  // The failed call and four stops make five entries; with fewer, the range copied below would run
  // past the end of the log.
  ASSERT_GE(calls.end() - it, 5);
  EXPECT_EQ(std::vector<std::string>(it + 1, it + 5),
            (std::vector<std::string>{"stop Nx", "stop Ny", "stop Fx", "stop Fy"}));

  // The mount goes away: now the user is asked. Disconnected first, so no
  // move can succeed in between and correct the error away.
  world.mount.SetConnected(false);
  // Clears the stepping fault, so from here on the missing connection alone makes moves fail.
  world.mount.SetSteppingFails(false);
  // Errors was empty until the disconnect, so these messages can only come from after it.
  ASSERT_TRUE(WaitUntil([&] { return Errors().size() >= 2; }));
  EXPECT_TRUE(loop->IsAutoAligning());
  StopRun();
  for (const auto &e : Errors()) {
    EXPECT_EQ(e.message, "Failed to control mirror mount.");
    EXPECT_TRUE(e.ask_stop_auto_aligning);
    EXPECT_FALSE(e.ask_stop_camera_streaming);
  }
  EXPECT_GE(log.Count(QtCriticalMsg, " > Mirror-Mount connection lost."), 2);
}

// One unusable error rejects the move on all four axes, not just on its own.
TEST_F(Fixture, ErrorsThatAreNotNumbersMoveNothing) {
  world.SetOptics([] {
    Optics o;
    for (int i = 0; i < 4; ++i) o.k_bench[i][i] = o.g[i][i] = 1.0;
    o.wiring = {AxisConfig{1, 1, true}, AxisConfig{1, 2, true}, AxisConfig{2, 1, true},
                AxisConfig{2, 2, true}};
    // Only the first error is NaN; the 5s alone would ask for a move on the other axes, so zero
    // steps there show that the whole move was dropped.
    o.start_errors = {std::nan(""), 5, 5, 5};
    return o;
  }());
  LogCapture log;
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitForReports(3));
  StopRun();
  for (const auto &s : world.mount.SteppingCalls()) EXPECT_TRUE(s.IsZero());
  for (const auto &r : Reports()) {
    EXPECT_TRUE(r.law.rejected);
    // A rejected move does not count as a failed cycle, so the user is not asked anything.
    EXPECT_TRUE(r.failure.empty());
  }
  // One line per cycle, so at least three for the three cycles waited for.
  EXPECT_GE(log.Count(QtCriticalMsg,
                      "AlignmentLoop::Cycle error: Nx step count nan is not a usable int; no move "
                      "this cycle"),
            3)
      << log.Messages(QtCriticalMsg).join("\n").toStdString();
}

// The policy is read again while the run goes on. A change to No Move makes the loop's thread
// leave, and the run then stands as in the No Move test until Stop.
TEST_F(Fixture, PolicyChangedToNoMoveEndsTheThreadButNotTheRun) {
  ASSERT_TRUE(StartRun());
  ASSERT_TRUE(WaitForReports(2));
  settings.SetAutoAlignPolicy(NO_MOVE);
  // No stop was asked for, so this returns only if the thread ends by itself.
  loop->WaitForThreads();
  EXPECT_TRUE(loop->IsAutoAligning());
  StopRun();
  EXPECT_FALSE(loop->IsAutoAligning());
}

}  // namespace
}  // namespace control_test
