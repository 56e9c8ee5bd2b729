/*
 * Stores the key rows and carries a request from its key text to the row's handlers. ReadKey and
 * ChangeKey both go through MatchKey, which either refuses or hands back a pointer to a row; only
 * then are the row's functions called. The order of the tests in MatchKey decides which error a
 * client sees when several apply.
 */
#include "key_table.h"

namespace remote {
namespace {

grpc::Status NotValid(const std::string &key) {
  return grpc::Status(grpc::StatusCode::NOT_FOUND, "key " + key + " is not valid");
}

// The name points into the vector given to Parse and is not a copy, so that vector must outlive
// the ParsedKey.
struct ParsedKey {
  KeyGroup group;
  KeyField field;
  const std::string *name;
};

// The key's place in the grammar: group, field and name.
std::optional<ParsedKey> Parse(const std::vector<std::string> &parts) {
  if (!IsWellFormed(parts)) return std::nullopt;
  const std::optional<KeyGroup> group = GroupOf(parts[0]);
  if (!group) return std::nullopt;
  if (parts.size() == 2) return ParsedKey{*group, KeyField::kNone, &parts[1]};
  const std::optional<KeyField> field = FieldOf(parts[1]);
  if (!field) return std::nullopt;
  return ParsedKey{*group, *field, &parts[2]};
}

}  // namespace

bool KeyTable::Add(KeyRow row) {
  const std::vector<std::string> parts = SplitKey(row.key);
  const std::optional<ParsedKey> parsed = Parse(parts);
  if (!parsed) return false;
  if (row.get && !IsListedName(parsed->group, parsed->field, *parsed->name, KeyOperation::kGet)) return false;
  if (row.set && !IsListedName(parsed->group, parsed->field, *parsed->name, KeyOperation::kSet)) return false;
  if (!row.get && !row.set) return false;
  std::string key = row.key;
  // Adding a key again overwrites its row in place, so the last one added wins.
  rows_[key] = std::move(row);
  return true;
}

// The pointer refers to the map's own element. It stays valid while other keys are added, and
// KeyMatch carries it to the caller.
const KeyRow *KeyTable::Find(const std::string &key) const {
  const auto found = rows_.find(key);
  return found == rows_.end() ? nullptr : &found->second;
}

// Expects at least one part, which SplitKey guarantees, because parts[0] is read before the number
// of parts is checked.
KeyMatch MatchKey(const std::string &key, const std::vector<std::string> &parts, KeyOperation operation,
                  const KeyTable &table, const RemoteState &state) {
  KeyMatch match;
  const std::optional<KeyGroup> group = GroupOf(parts[0]);
  if (!group) {
    match.status = NotValid(key);
    return match;
  }
  // Every camera reading needs both cameras, whatever the rest of the key.
  if (operation == KeyOperation::kGet && *group == KeyGroup::kCamera && key != "camera.connected" &&
      !(state.IsCameraConnected(0) && state.IsCameraConnected(1))) {
    // Comes before the field and name tests, so with one camera off a Get of "camera.bogus" gets
    // this answer and not NOT_FOUND. A Set skips this test.
    match.status = grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "device is not connected");
    return match;
  }
  const std::optional<ParsedKey> parsed = Parse(parts);
  if (!parsed) {
    match.status = NotValid(key);
    return match;
  }
  // The kNone test keeps a key such as "image.unit" from being taken for the near view; it falls
  // through to NOT_FOUND. The view is tested before the name, so "image.far.diameter" gets
  // INTERNAL while the far view is missing and NOT_FOUND once it exists.
  if (parsed->group == KeyGroup::kImage && parsed->field != KeyField::kNone) {
    const char *view = ImageViewName(parsed->field);
    if (!state.HasImageView(view)) {
      match.status = grpc::Status(grpc::StatusCode::INTERNAL, "internal error");
      match.missing_view = view;
      return match;
    }
  }
  const KeyRow *row =
      IsListedName(parsed->group, parsed->field, *parsed->name, operation) ? table.Find(key) : nullptr;
  // Covers three cases with one answer: the name is not listed for this operation, it has no row,
  // or its row lacks the handler. The callers can therefore call row->get or row->set without
  // testing it for empty.
  if (!row || (operation == KeyOperation::kGet ? !row->get : !row->set)) {
    match.status = NotValid(key);
    return match;
  }
  match.row = row;
  return match;
}

GetReading ReadKey(const std::string &key, const std::vector<std::string> &parts, const KeyTable &table,
                   const RemoteState &state) {
  GetReading reading;
  const KeyMatch match = MatchKey(key, parts, KeyOperation::kGet, table, state);
  reading.status = match.status;
  reading.missing_view = match.missing_view;
  if (!match.row) return reading;
  const KeyRow &row = *match.row;
  reading.type = row.type;
  // May come back empty while the status stays OK, as an image row does when its view lacks the
  // property.
  reading.value = row.get();
  // Reports row.bounds and not set_bounds, so the limits shown by a Get can differ from those a
  // Set enforces.
  if (row.type != ValueType::kBool && row.bounds) reading.bounds = row.bounds();
  reading.step = row.step;
  reading.quiet_values = row.quiet_values;
  return reading;
}

SetResult ChangeKey(const std::string &key, const std::vector<std::string> &parts,
                    const zandel::v4::Value &value, const KeyTable &table, const RemoteState &state) {
  SetResult result;
  const KeyMatch match = MatchKey(key, parts, KeyOperation::kSet, table, state);
  result.missing_view = match.missing_view;
  if (!match.row) {
    result.outcome.status = match.status;
    return result;
  }
  const KeyRow &row = *match.row;
  grpc::Status refusal = EvaluateChecks(key, value, row, state);
  if (!refusal.ok()) {
    result.outcome.status = refusal;
    return result;
  }
  // A row that lists no type check still never acts on a value of another type.
  const std::optional<KeyValue> typed = ReadValue(value, row.type);
  if (!typed) {
    result.outcome.status = EvaluateCheck(SetCheck::kType, key, value, row, state);
    return result;
  }
  // The value now holds the alternative that matches row.type, so the handler may take it out of
  // the variant by that type.
  result.outcome = row.set(*typed);
  return result;
}

}  // namespace remote
