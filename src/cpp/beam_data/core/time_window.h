#pragma once
// Spans of the preset time ranges and the nearest-time search: plain values.
#include <cstdint>
#include <deque>
#include <optional>

namespace zandel_sdk {

constexpr int kTimeRangeAll = 9;
constexpr int kTimeRangeCustom = 10;

// Span in ms of the preset ranges 0..8; nothing for "all", custom and unknown.
std::optional<int64_t> TimeRangeSpanMs(int time_range);

// Index of the stored time nearest to t (a tie gives the earlier entry); 0 for
// fewer than two entries. `times` must be in ascending order.
int NearestTimeIndex(const std::deque<int64_t> &times, int64_t t);

}  // namespace zandel_sdk
