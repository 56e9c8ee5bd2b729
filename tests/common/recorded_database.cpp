/*
 * Fills a table with made-up profiles and runs one Backend job while spying on its signals. RunJob
 * connects the spies before it calls `start`, so no early signal is missed, then pumps events
 * until the job is over and copies the records into a JobResult.
 */
#include "recorded_database.h"

#include <gtest/gtest.h>

#include "backend.h"
#include "backend_bench.h"
#include "beam_data_container.h"
#include "queued_signal_spy.h"

namespace recorded_db {

void AddRows(const char *table, int64_t from, int64_t to, int64_t step) {
  // `to` is included: from 0 to 200 in steps of 100 stores three profiles. The step must be
  // positive for the loop to end.
  for (int64_t t = from; t <= to; t += step)
    EXPECT_TRUE(BeamDataContainer::Insert(app_test::MakeProfile(t), table, true, nullptr))
        << table << " " << t;
}

JobResult RunJob(Backend &backend, const std::function<void()> &start) {
  // A job emits on its own thread: the spies record on this one.
  app_test::QueuedSignalSpy end(&backend, &Backend::endBusyWork);
  app_test::QueuedSignalSpy message(&backend, &Backend::errorMessageInvoked);
  app_test::QueuedSignalSpy step(&backend, &Backend::startBusyWork);
  app_test::QueuedSignalSpy open(&backend, &Backend::openExternalUrl);
  start();
  JobResult r;
  // The end signal alone is not enough, as the job may still count as running when it arrives.
  r.ended = app_test::PumpUntil([&] { return end.count() >= 1 && !backend.IsBusyWorkRunning(); });
  // A job that never ended returns with `succeeded` false and empty lists.
  if (!r.ended) return r;
  // Pumps on after the end so that a second end signal would still be delivered and fail the count
  // below.
  app_test::Pump(5);
  EXPECT_EQ(end.count(), 1);
  r.succeeded = end.first().at(0).toBool();
  EXPECT_EQ(end.first().at(1).toString(), "Done");
  for (const auto &m : message) {
    r.messages << m.at(0).toString();
    EXPECT_FALSE(m.at(1).toBool());
    EXPECT_FALSE(m.at(2).toBool());
  }
  for (const auto &s : step) r.steps << s.at(0).toString();
  for (const auto &o : open) r.opened << o.at(0).toUrl();
  return r;
}

}  // namespace recorded_db
