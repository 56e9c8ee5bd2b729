/*
 * Counts failures and decides when a log line is due, restarting the count with each episode.
 */
#include "repeated_failure_log.h"

namespace zandel_sdk {

int64_t RepeatedFailureLog::OnFailure(int64_t now_ms) {
  if (!in_episode_) {
    in_episode_ = true;
    ++episode_;
    episode_failures_ = 0;
    unreported_ = 0;
    last_line_ms_ = now_ms;
    ++episode_failures_;
    return 1;
  }
  ++episode_failures_;
  ++unreported_;
  // With an interval of 1000, failures at 0, 400 and 1000 ms return 1, 0 and 2.
  if (now_ms - last_line_ms_ < interval_ms_) return 0;
  last_line_ms_ = now_ms;
  const int64_t reported = unreported_;
  unreported_ = 0;
  return reported;
}

int64_t RepeatedFailureLog::OnSuccess() {
  if (!in_episode_) return 0;
  in_episode_ = false;
  const int64_t left = unreported_;
  unreported_ = 0;
  return left;
}

}  // namespace zandel_sdk
