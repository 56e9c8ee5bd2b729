#pragma once
// The "align_information" rows of the alignment runs, one row per run. The
// application's recorder works on the database ("align_information", and
// the counts of "near" and "far"), each call under the database lock;
// tests use an in-memory one.
#include <cstdint>
#include <optional>

struct AlignRunStartRow {
  int64_t start_time_ms = 0;  // also written as end_time
  bool near_left_is_negative = false;
  bool near_up_is_negative = false;
  bool far_left_is_negative = false;
  bool far_up_is_negative = false;
};

struct AlignRunFinalSteps {
  int near_v = 0;  // ny cumulative steps
  int near_h = 0;  // nx
  int far_v = 0;   // fy
  int far_h = 0;   // fx
};

struct AlignRunCounts {
  bool ok = false;  // false: the counting statements failed
  int64_t near_count = 0;
  int64_t far_count = 0;
};

class AlignmentRunRecorder {
 public:
  virtual ~AlignmentRunRecorder() = default;
  // Inserts the run's row: start_time and end_time both the start, counts and
  // final steps 0, the four sign columns. The new row's id, or nothing when
  // the statement failed. Caller's thread (GUI).
  virtual std::optional<int64_t> InsertRun(const AlignRunStartRow &row) = 0;
  // Rows of "near" and of "far" whose "time" lies in [from_ms, to_ms].
  virtual AlignRunCounts CountProfiles(int64_t from_ms, int64_t to_ms) = 0;
  // Completes the row: end_time, near_count, far_count, near_v_final_steps,
  // near_h_final_steps, far_v_final_steps, far_h_final_steps.
  virtual bool CompleteRun(int64_t run_id, int64_t end_ms, const AlignRunCounts &counts,
                           const AlignRunFinalSteps &steps) = 0;
  // Deletes the row (a run that stored nothing).
  virtual bool DeleteRun(int64_t run_id) = 0;
};
