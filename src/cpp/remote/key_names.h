#pragma once
// The grammar of the dotted keys of the remote Get and Set: a key splits at
// every "." (empty parts count), a well-formed key has 2 parts (group and
// name) or 3 (group, field "near" or "far", and name), and each group lists
// the names it offers under each form. Pure: no Qt, no state; any thread.
#include <optional>
#include <string>
#include <vector>

namespace remote {

enum class KeyGroup { kCamera, kMount, kImage, kNoise, kControl };
// kNone: a 2-part key.
enum class KeyField { kNone, kNear, kFar };
enum class KeyOperation { kGet, kSet };

// The parts of `key` split at every "."; "camera..fps" gives three parts.
std::vector<std::string> SplitKey(const std::string &key);
// True for 2 or 3 parts.
bool IsWellFormed(const std::vector<std::string> &parts);

// The group named by the first part; exact and case-sensitive.
std::optional<KeyGroup> GroupOf(const std::string &part);
// "near" or "far"; any other text is no field.
std::optional<KeyField> FieldOf(const std::string &part);

// Whether `group` lists `name` under `field` for `operation` (a name listed
// for Set only has no Get, and a near-only name is not offered under "far").
bool IsListedName(KeyGroup group, KeyField field, const std::string &name, KeyOperation operation);

// "nearImaging" for the near field, "farImaging" for the far one.
const char *ImageViewName(KeyField field);

}  // namespace remote
