/*
 * Looks up preset time spans and finds the stored time closest to a given one by binary search.
 */
#include "time_window.h"

#include <cstdlib>

namespace zandel_sdk {

std::optional<int64_t> TimeRangeSpanMs(int time_range) {
  static constexpr int64_t kSpansSeconds[] = {30, 300, 900, 1800, 3600, 10800, 21600, 43200, 86400};
  if (time_range < 0 || time_range > 8) return std::nullopt;
  return kSpansSeconds[time_range] * 1000;
}

int NearestTimeIndex(const std::deque<int64_t> &times, int64_t t) {
  const int n = static_cast<int>(times.size());
  if (n < 2) return 0;
  // First index whose time is not earlier than t; n - 1 when all are earlier.
  int lo = 0;
  int hi = n - 1;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    // With duplicate times this returns whichever one the search hits, not necessarily the first.
    if (times[mid] == t) return mid;
    if (times[mid] < t)
      lo = mid + 1;
    else
      hi = mid;
  }
  const int k = lo;
  if (times[k] == t) return k;
  if (k == 0) return 0;
  const int64_t after = std::llabs(times[k] - t);
  const int64_t before = std::llabs(times[k - 1] - t);
  // Only the two neighbours of t can be nearest. For times 10 and 20 and t = 15, both are 5 away
  // and index 0 wins.
  return after >= before ? k - 1 : k;
}

}  // namespace zandel_sdk
