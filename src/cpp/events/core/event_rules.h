#pragma once
// The event rules of one field and their conditions in the model's list: plain
// values in, the changed lists out. No Qt, no locks: the caller holds the
// model's lock around every call that is given the model's condition list.
#include <deque>
#include <vector>

#include "event_condition.h"

namespace zandel_sdk {

// Two thresholds closer than this are the same threshold.
constexpr double kEventValueTolerance = 1e-6;

// One rule: the condition the model tests and what to do when it fires
// (`handle_type` is an EventManager::EventHandleType).
struct EventEntry {
  int data_index = 0;
  int comp_index = 0;
  double value = 0;
  int handle_type = 0;

  EventCondition Condition() const { return EventCondition{data_index, comp_index, value}; }
};

bool SameCondition(const EventCondition &a, const EventCondition &b);
bool SameEntry(const EventEntry &a, const EventEntry &b);

// The rules in the order of adding, and the bookkeeping that keeps the model's
// condition list holding exactly one condition per distinct rule condition.
class EventRules {
 public:
  const std::deque<EventEntry> &Entries() const { return entries_; }
  int Count() const { return static_cast<int>(entries_.size()); }

  // False (nothing changes) when an equal rule exists. Otherwise appends the
  // rule, and its condition to `conditions` unless an equal one is there.
  bool Add(const EventEntry &entry, std::vector<EventCondition> *conditions);
  // False for an index out of range. Removes the rule; its condition leaves
  // `conditions` when no other rule uses it (the last condition fills the gap).
  bool Remove(int index, std::vector<EventCondition> *conditions);
  // False for an index out of range. Overwrites the rule and brings
  // `conditions` in step (the old condition leaves when unused, the new one
  // joins when missing).
  bool Change(int index, const EventEntry &entry, std::vector<EventCondition> *conditions);
  // Removes every rule and empties `conditions`.
  void Clear(std::vector<EventCondition> *conditions);

  // True when some rule whose condition equals `condition` has `handle_type`.
  bool HasRule(const EventCondition &condition, int handle_type) const;

 private:
  int __CountUsing(const EventCondition &condition) const;
  static void __RemoveCondition(const EventCondition &condition, std::vector<EventCondition> *conditions);
  static void __AddCondition(const EventCondition &condition, std::vector<EventCondition> *conditions);

  std::deque<EventEntry> entries_;
};

}  // namespace zandel_sdk
