// One SteppingAll cycle of the alignment loop against the mount emulator on a
// pseudo-terminal, at the preset pacing (10 ms) and the default (50 ms). The
// emulator's moves end within one poll, so the cycle time is what the pacing
// of the serial dialogue costs: it bounds the alignment loop's rate.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <memory>
#include <string>

#include "mount_controller.h"
#include "mount_emulator.h"
#include "mount_reply_parser.h"

namespace {

void BM_SteppingAllCycle(benchmark::State &state) {
  const int interval_ms = static_cast<int>(state.range(0));
  bench::MountEmulatorOptions options;
  options.controller.step_rate = 1e6;
  bench::MountEmulator emulator(options);
  std::string error;
  if (!emulator.Start(&error)) {
    state.SkipWithError(("no pseudo-terminal: " + error).c_str());
    return;
  }
  MountController mount;
  mount.SetConfig({1, 1, true}, {1, 2, false}, {2, 1, true}, {2, 2, false});
  mount.SetCommandInterval(interval_ms);
  if (!mount.Connect(emulator.TerminalPath())) {
    state.SkipWithError("the emulator did not answer");
    return;
  }
  emulator.ClearTrace();
  int sign = 1;
  std::size_t cycles = 0;
  for (auto _ : state) {
    const bool ok = mount.SteppingAll(12 * sign, -7 * sign, 5 * sign, 9 * sign, 5000);
    if (!ok) {
      state.SkipWithError("SteppingAll failed");
      break;
    }
    sign = -sign;
    ++cycles;
  }
  const double sends = static_cast<double>(emulator.Trace().size());
  state.counters["sends_per_cycle"] = cycles ? sends / static_cast<double>(cycles) : 0.0;
  state.counters["cycles_per_s"] =
      benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
  mount.Disconnect();
}
BENCHMARK(BM_SteppingAllCycle)->Arg(10)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SteppingAllCycle)->Arg(50)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reply parser on the polling path.
void BM_ParseMountReply(benchmark::State &state) {
  const std::string reply = "1TP-123456\r\n";
  int value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseMountReply(reply, "1TP", value));
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ParseMountReply);

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  // The link logs every send at debug level; keep the benchmark's output readable.
  qputenv("QT_LOGGING_RULES", "*.debug=false");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
