#pragma once
// One dotted key of the remote Get and Set: its type, where a Get reads it,
// its bounds and step text, the checks a Set runs in order and the action.
// The groups' key tables build rows; the dispatch runs them on the GUI
// thread. Pure: no Qt.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "key_value.h"
#include "set_check.h"

namespace remote {

// Inclusive bounds of a numeric key (ints are exact in a double).
struct KeyBounds {
  double min = 0.0;
  double max = 0.0;
};

// How a float key's value is compared with its bounds: narrowed to single
// precision, or the value widened to double against double bounds.
// Two keys mix them: the lower bound in one, the upper in the other.
enum class BoundsPrecision { kSingle, kDouble, kSingleMinDoubleMax, kDoubleMinSingleMax };
// How the range message prints the bounds: in the key's type, or (the target
// keys) as integers beside a six-decimal value.
enum class BoundsText { kAsType, kIntegers };

// What a Set's action answers. `status` is OK unless the row maps the
// action's outcome. A handed-over action names a wait and a follow-up: the
// request waits `follow_up_ms` off the GUI thread (cut short when the client
// gives up or the server stops), then runs `follow_up` as a task of its own
// and answers with its status.
struct SetOutcome {
  grpc::Status status;
  double follow_up_ms = 0.0;
  std::function<grpc::Status()> follow_up;
};

struct KeyRow {
  std::string key;
  ValueType type = ValueType::kBool;
  // The current value (none: the Get answers the bounds alone); empty when
  // the key has no Get.
  std::function<std::optional<KeyValue>()> get;
  // Numeric keys: the bounds, for the Get's min and max and the range check.
  std::function<KeyBounds()> bounds;
  // The range check's bounds where they differ from the Get's.
  std::function<KeyBounds()> set_bounds;
  BoundsPrecision precision = BoundsPrecision::kSingle;
  BoundsText bounds_text = BoundsText::kAsType;
  // The step text a Get answers in `unit`; none: the field stays absent.
  std::optional<std::string> step;
  // Values made without the allocation line (the image keys).
  bool quiet_values = false;
  // The Set's checks in the order they run; the first failing one answers.
  std::vector<SetCheck> checks;
  // The checks of a stop (the bool value false) where they are fewer: a
  // stop must reach what runs whatever else changed since it started.
  std::optional<std::vector<SetCheck>> stop_checks;
  // For SetCheck::kPrerequisite: true when the setting the key depends on is
  // in the required state, and the text after "to change " + key.
  std::function<bool()> prerequisite;
  std::string prerequisite_text;
  // The Set's action; empty when the key has no Set.
  std::function<SetOutcome(const KeyValue &)> set;
};

}  // namespace remote
