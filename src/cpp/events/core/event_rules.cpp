/*
 * Keeps a list of rules in step with a condition list the caller passes in. Rules that differ only
 * in handle type share one condition, so Remove and Change count its users before dropping it, and
 * Add and Change append one only when no equal condition is there. Conditions are compared through
 * SameCondition, with its tolerance on the value.
 */
#include "event_rules.h"

#include <algorithm>
#include <cmath>

namespace zandel_sdk {

// Handle type plays no part. Values 1.0 and 1.0000005 match, being 5e-7 apart, while 1.0 and
// 1.000002 do not.
bool SameCondition(const EventCondition &a, const EventCondition &b) {
  return a.data_index == b.data_index && a.comp_index == b.comp_index &&
         std::fabs(a.value - b.value) < kEventValueTolerance;
}

bool SameEntry(const EventEntry &a, const EventEntry &b) {
  return SameCondition(a.Condition(), b.Condition()) && a.handle_type == b.handle_type;
}

bool EventRules::Add(const EventEntry &entry, std::vector<EventCondition> *conditions) {
  for (const EventEntry &existing : entries_)
    if (SameEntry(existing, entry)) return false;
  entries_.push_back(entry);
  __AddCondition(entry.Condition(), conditions);
  return true;
}

bool EventRules::Remove(int index, std::vector<EventCondition> *conditions) {
  if (index < 0 || index >= Count()) return false;
  // Copied because the erase below would invalidate a reference into the deque.
  const EventEntry copy = entries_[static_cast<size_t>(index)];
  const int users = __CountUsing(copy.Condition());
  const auto it =
      std::find_if(entries_.begin(), entries_.end(), [&](const EventEntry &e) { return SameEntry(e, copy); });
  if (it != entries_.end()) entries_.erase(it);
  // The count was taken before the erase, so 1 means this rule was the sole user.
  if (users == 1) __RemoveCondition(copy.Condition(), conditions);
  return true;
}

bool EventRules::Change(int index, const EventEntry &entry, std::vector<EventCondition> *conditions) {
  if (index < 0 || index >= Count()) return false;
  const EventEntry old = entries_[static_cast<size_t>(index)];
  const auto it =
      std::find_if(entries_.begin(), entries_.end(), [&](const EventEntry &e) { return SameEntry(e, old); });
  *it = entry;
  // Here the count follows the overwrite, so 0 means no rule uses the old condition; a change of
  // handle type alone keeps it.
  if (__CountUsing(old.Condition()) == 0) __RemoveCondition(old.Condition(), conditions);
  __AddCondition(entry.Condition(), conditions);
  return true;
}

void EventRules::Clear(std::vector<EventCondition> *conditions) {
  entries_.clear();
  conditions->clear();
}

bool EventRules::HasRule(const EventCondition &condition, int handle_type) const {
  for (const EventEntry &e : entries_)
    if (e.handle_type == handle_type && SameCondition(e.Condition(), condition)) return true;
  return false;
}

int EventRules::__CountUsing(const EventCondition &condition) const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](const EventEntry &e) {
    return SameCondition(e.Condition(), condition);
  }));
}

void EventRules::__RemoveCondition(const EventCondition &condition, std::vector<EventCondition> *conditions) {
  for (size_t i = 0; i < conditions->size(); ++i) {
    if (!SameCondition((*conditions)[i], condition)) continue;
    (*conditions)[i] = conditions->back();
    // The order of conditions is not kept; when the match is the last one, this pop alone removes
    // it.
    conditions->pop_back();
    return;
  }
}

void EventRules::__AddCondition(const EventCondition &condition, std::vector<EventCondition> *conditions) {
  for (const EventCondition &c : *conditions)
    if (SameCondition(c, condition)) return;
  conditions->push_back(condition);
}

}  // namespace zandel_sdk
