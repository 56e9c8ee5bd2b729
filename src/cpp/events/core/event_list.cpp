/*
 * Orders events by time alone: the comparison reads the pair's first member and ignores the table
 * string.
 */
#include "event_list.h"

#include <algorithm>

namespace zandel_sdk {

void SortEventList(std::vector<EventListEntry> *entries) {
  std::stable_sort(entries->begin(), entries->end(),
                   [](const EventListEntry &a, const EventListEntry &b) { return a.first < b.first; });
}

}  // namespace zandel_sdk
