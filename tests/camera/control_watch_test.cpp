// The control watch in simulated time: a device that answers stays, one that
// falls silent is lost once the time-out has run out since its last answer,
// and stays lost.
#include "control_watch.h"

#include <gtest/gtest.h>

#include <atomic>

#include "wait_for.h"

namespace camera_test {
namespace {
using zandel_sdk::ControlWatch;

TEST(ControlWatch, ASilentDeviceIsLostWhenTheTimeOutHasRunOutSinceItsLastAnswer) {
  SimulatedClock clock;
  std::atomic<bool> answering{true};
  std::atomic<int> probes{0};
  std::atomic<int64_t> last_answer_ns{0};
  ControlWatch watch(
      [&] {
        ++probes;
        if (!answering.load()) return false;
        last_answer_ns = clock.SteadyNs();
        return true;
      },
      750, 3000, clock);
  // A quarter of the time-out apart, many times over: never lost.
  ASSERT_TRUE(WaitFor([&] { return probes.load() >= 40; }));
  EXPECT_FALSE(watch.Lost());
  EXPECT_GE(clock.SteadyNs(), int64_t{39} * 750'000'000);

  answering = false;
  ASSERT_TRUE(WaitFor([&] { return watch.Lost(); }));
  const int64_t silent_ns = clock.SteadyNs() - last_answer_ns.load();
  // Found at the first probe after the time-out, so within one period of it.
  EXPECT_GT(silent_ns, 3'000'000'000);
  EXPECT_LE(silent_ns, 3'750'000'000);
  // A late answer does not bring it back.
  answering = true;
  clock.AdvanceMs(10);
  EXPECT_TRUE(watch.Lost());
  EXPECT_DOUBLE_EQ(watch.TimeoutMs(), 3000);
}

}  // namespace
}  // namespace camera_test
