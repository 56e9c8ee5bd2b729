// Alignment cycles on the real parts (tests/control/real_parts_rig.h): bench
// cameras through LucidCamera, BeamImageProfiler, the SQLite file, the real
// MountController on the mount emulator's pseudo-terminal, all in real time.
// Each iteration is one cycle; the counters split the cycles that follow a
// move (their profiles must come from frames taken after it) into
//   pause_ms       the cycle's sleep, 1000 / cameraHz
//   frame_wait_ms  end of the previous move to the arrival of the first frame
//                  after it (the later of the two fields)
//   profiling_ms   that frame's profiling and storage on its acquisition thread
//   idle_ms        the rest of the pause and the profile wait (the fixed
//                  pause outlasting frame and profiling, the loop's 1 ms poll);
//                  pause + profile wait = frame_wait + profiling + idle
//   serial_ms      SteppingAll time without axis motion: paced commands, replies
//   move_ms        time during which an axis moves (the union of the relative
//                  moves' durations at the emulator's step rate)
//   commands       serial commands per SteppingAll
//   cycle_ms       the whole cycle (basis of currentHz)
// The beams drift on every axis, so each cycle corrects all four axes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "real_parts_rig.h"

namespace {

using control_test::BenchSetUp;
using control_test::RealPartsRig;
using control_test::SteadyTime;

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Time in [from, to] during which at least one axis moves, from the relative
// moves "<axis>PR<steps>" the emulator received (each moves |steps| at
// `step_rate` from its arrival).
double MotionMs(const std::vector<bench::MountEmulatorCommand> &trace, SteadyTime from, SteadyTime to,
                double step_rate, int *commands) {
  std::vector<std::pair<double, double>> spans;  // ms after `from`
  *commands = 0;
  for (const auto &c : trace) {
    if (c.time < from || c.time > to) continue;
    ++*commands;
    if (c.text.size() > 3 && c.text.compare(1, 2, "PR") == 0) {
      const double steps = std::fabs(std::strtod(c.text.c_str() + 3, nullptr));
      const double start = Ms(c.time - from);
      spans.emplace_back(start, start + 1000.0 * steps / step_rate);
    }
  }
  std::sort(spans.begin(), spans.end());
  double total = 0, end = -1;
  for (const auto &s : spans) {
    const double begin = std::max(s.first, end);
    if (s.second > begin) total += s.second - begin;
    end = std::max(end, s.second);
  }
  return total;
}

void BM_RealPartsCycle(benchmark::State &state) {
  BenchSetUp s;
  s.pacing_ms = static_cast<int>(state.range(0));
  s.app_type = 3;
  s.plant.device_type = 3;
  s.plant.drift = {{{10.0, -10.0}, {-10.0, 10.0}}};  // px/s: every axis needs a correction every cycle
  RealPartsRig rig;
  std::string error;
  if (!rig.Build(s, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  if (!rig.StartRun()) {
    state.SkipWithError("the run did not start");
    return;
  }
  size_t seen = 0;
  for (auto _ : state) {
    ++seen;
    if (!rig.WaitForCycles(seen, std::chrono::seconds(30))) {
      state.SkipWithError("no cycle within 30 s");
      break;
    }
  }
  rig.loop_->Stop();
  rig.loop_->WaitForThreads();
  const auto reports = rig.Reports();
  const auto ends = rig.CycleEnds();
  const auto trace = rig.emulator_->Trace();
  const std::vector<control_test::FrameTiming> frames[2] = {rig.FrameTimings(0), rig.FrameTimings(1)};

  double sum[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int n = 0;
  for (size_t i = 1; i < reports.size() && i < ends.size(); ++i) {
    const auto &r = reports[i];
    if (!r.failure.empty() || reports[i - 1].law.steps.IsZero() || r.law.steps.IsZero()) continue;
    const SteadyTime moved = ends[i - 1];
    // The first frame of each field after the previous move; the later one
    // completes the pair.
    const control_test::FrameTiming *last = nullptr;
    for (const auto &field : frames) {
      auto it = std::find_if(field.begin(), field.end(),
                             [&](const control_test::FrameTiming &f) { return f.arrived >= moved; });
      if (it == field.end()) {
        last = nullptr;
        break;
      }
      if (!last || it->done > last->done) last = &*it;
    }
    if (!last) continue;
    int commands = 0;
    const SteadyTime step_end = ends[i];
    const SteadyTime step_start =
        step_end - std::chrono::microseconds(static_cast<int64_t>(r.move_ms * 1000.0));
    const double motion = MotionMs(trace, step_start, step_end, s.step_rate, &commands);
    const double frame_wait = Ms(last->arrived - moved);
    const double profiling = Ms(last->done - last->arrived);
    sum[0] += r.sleep_ms;
    sum[1] += frame_wait;
    sum[2] += profiling;
    sum[3] += r.sleep_ms + r.wait_ms - frame_wait - profiling;
    sum[4] += r.move_ms - motion;
    sum[5] += motion;
    sum[6] += commands;
    sum[7] += r.cycle_ms;
    ++n;
  }
  const double d = n > 0 ? n : 1;
  state.counters["pause_ms"] = sum[0] / d;
  state.counters["frame_wait_ms"] = sum[1] / d;
  state.counters["profiling_ms"] = sum[2] / d;
  state.counters["idle_ms"] = sum[3] / d;
  state.counters["serial_ms"] = sum[4] / d;
  state.counters["move_ms"] = sum[5] / d;
  state.counters["commands"] = sum[6] / d;
  state.counters["cycle_ms"] = sum[7] / d;
  state.counters["cycles_split"] = n;
}
// 50 ms pacing (the controller's default) and 10 ms (after a preset).
BENCHMARK(BM_RealPartsCycle)
    ->ArgName("pacing_ms")
    ->Arg(50)
    ->Arg(10)
    ->Iterations(12)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
