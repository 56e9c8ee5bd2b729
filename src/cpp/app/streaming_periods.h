#pragma once
// The streaming periods of the cameras: one "streaming_time" row per period,
// opened when both cameras start streaming and closed when they stop, with
// the number of "near" and "far" rows stored in it.
//
// Threads: any thread (the GUI thread in practice). Each call takes the
// database lock through DatabaseQueryGuard for its statements and releases it
// before returning; nothing is emitted.
#include <cstdint>

class StreamingPeriods {
 public:
  StreamingPeriods() = delete;

  // Inserts an open period: start_time `start_ms`, end time and both counts 0.
  // Returns whether the row was stored.
  static bool Open(int64_t start_ms);

  // Closes the newest period when it is still open (end time 0): end time
  // `end_ms` and the counts of "near" and "far" rows in [start, end]. A
  // closed newest period is left as it is, so a stop without a running
  // period never moves an earlier period's end. Returns whether a period
  // was closed.
  static bool CloseNewestOpen(int64_t end_ms);

  // Whether the newest period is still open (end time 0).
  static bool NewestIsOpen();
};
