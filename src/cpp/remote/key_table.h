#pragma once
// The rows of the dotted keys, one per key, and the matching of a request's
// key against the group and name lists and the rows. Pure: no Qt. The table
// is filled before the server starts and read by the GUI thread's request
// tasks; it has no lock of its own.
#include <map>
#include <string>
#include <vector>

#include "key_names.h"
#include "key_row.h"
#include "remote_state.h"

namespace remote {

class KeyTable {
 public:
  // Adds or replaces the row of `row.key`; false (nothing added) when the
  // key is not a listed name of its group, or names a Get or a Set the list
  // does not offer. GUI thread, before the server starts.
  bool Add(KeyRow row);
  const KeyRow *Find(const std::string &key) const;
  size_t Size() const { return rows_.size(); }

 private:
  std::map<std::string, KeyRow> rows_;
};

// The result of matching a key: OK with the row, or the refusal. A missing
// beam image view also names the view, for the critical log line.
struct KeyMatch {
  grpc::Status status;
  const KeyRow *row = nullptr;
  std::string missing_view;
};

// Matches `key` (split into `parts`, 2 or 3 of them) for `operation`: the
// group, the camera group's Get precondition (both cameras connected, for
// every camera key but "camera.connected"), the field, the image group's
// view, then the name and the row. GUI thread (the view look-up).
KeyMatch MatchKey(const std::string &key, const std::vector<std::string> &parts, KeyOperation operation,
                  const KeyTable &table, const RemoteState &state);

// What a Get's task read: the status, and on OK the value, the bounds of a
// numeric key and the step text.
struct GetReading {
  grpc::Status status;
  std::string missing_view;
  ValueType type = ValueType::kBool;
  // None: the key holds no value its type can carry; the bounds go alone.
  std::optional<KeyValue> value;
  std::optional<KeyBounds> bounds;
  std::optional<std::string> step;
  bool quiet_values = false;
};
GetReading ReadKey(const std::string &key, const std::vector<std::string> &parts, const KeyTable &table,
                   const RemoteState &state);

// What a Set's task did: the refusal, or the action's outcome (status OK
// unless the row maps the action's result, maybe with a follow-up).
struct SetResult {
  std::string missing_view;
  SetOutcome outcome;
};
// Matches, runs the row's checks in order and, when all pass, the action.
// A failed Set changes nothing. GUI thread.
SetResult ChangeKey(const std::string &key, const std::vector<std::string> &parts,
                    const zandel::v4::Value &value, const KeyTable &table, const RemoteState &state);

}  // namespace remote
