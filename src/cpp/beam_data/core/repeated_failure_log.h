#pragma once
// Keeps a failure that repeats at frame rate (an insert on a full disk, into
// a damaged table) out of the log: the first failure of an episode is told at
// once, then at most one line per interval with the number of failures since
// the last line. A success ends the episode. Plain values: the caller gives
// the time and writes the lines; no lock (the caller holds its own).
#include <cstdint>

namespace zandel_sdk {

class RepeatedFailureLog {
 public:
  explicit RepeatedFailureLog(int64_t interval_ms = 1000) : interval_ms_(interval_ms) {}

  // A failure at `now_ms` (monotonic). Returns how many failures a line
  // written now reports (this one and those not reported since the last
  // line), or 0 when no line is due.
  int64_t OnFailure(int64_t now_ms);
  // A success: ends the episode. Returns the failures of the episode that no
  // line reported (0 when there was no episode).
  int64_t OnSuccess();

  bool InEpisode() const { return in_episode_; }
  // Number of the current (or last) episode; 0 before the first failure.
  uint64_t Episode() const { return episode_; }
  // Failures of the current (or last) episode.
  int64_t EpisodeFailures() const { return episode_failures_; }

 private:
  int64_t interval_ms_;
  bool in_episode_ = false;
  uint64_t episode_ = 0;
  int64_t episode_failures_ = 0;
  int64_t unreported_ = 0;
  int64_t last_line_ms_ = 0;
};

}  // namespace zandel_sdk
