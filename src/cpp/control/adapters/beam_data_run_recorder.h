#pragma once
// The "align_information" rows of the alignment runs in the system's database
// file, through BeamDataContainer. Each call takes the (recursive) database
// lock through DatabaseQueryGuard for its statements; a caller that wants
// several calls under one lock may hold BeamDataContainer::GetDatabaseLock()
// around them. Any thread; no signal is emitted.
#include "alignment_run_recorder.h"

class BeamDataRunRecorder : public AlignmentRunRecorder {
 public:
  std::optional<int64_t> InsertRun(const AlignRunStartRow &row) override;
  // COUNT(*) of "near" and of "far" with "time" in [from_ms, to_ms]; not ok
  // when either statement fails (a missing table included).
  AlignRunCounts CountProfiles(int64_t from_ms, int64_t to_ms) override;
  // One UPDATE per column, in the order end_time, near_count, far_count,
  // near_v_final_steps, near_h_final_steps, far_v_final_steps,
  // far_h_final_steps; false when any fails.
  bool CompleteRun(int64_t run_id, int64_t end_ms, const AlignRunCounts &counts,
                   const AlignRunFinalSteps &steps) override;
  bool DeleteRun(int64_t run_id) override;
};
