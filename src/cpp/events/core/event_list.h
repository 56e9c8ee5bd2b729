#pragma once
// The event list's order: (time, table) pairs sorted by time, ascending.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zandel_sdk {

using EventListEntry = std::pair<int64_t, std::string>;

// Sorts by time; entries of equal time keep their collected order.
void SortEventList(std::vector<EventListEntry> *entries);

}  // namespace zandel_sdk
