/*
 * The thread sleeps one full period before each check, so the first look comes one period after
 * construction.
 */
#include "mount_idle_watch.h"

MountIdleWatch::MountIdleWatch(double period_ms, std::function<void()> check, Clock &clock)
    : thread_([this, period_ms, check = std::move(check), &clock] {
        while (!clock.SleepFor(stop_, period_ms)) check();
      }) {}

MountIdleWatch::~MountIdleWatch() { Stop(); }

void MountIdleWatch::Stop() {
  stop_.Raise();
  if (thread_.joinable()) thread_.join();
}
