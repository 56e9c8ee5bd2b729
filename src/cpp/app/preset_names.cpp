/*
 * Tests for an empty name, then "/", then "\", and returns the first problem found.
 */
#include "preset_names.h"

namespace preset_names {

std::string Problem(const std::string &name) {
  if (name.empty()) return "the name is empty";
  if (name.find('/') != std::string::npos) return "the name holds \"/\"";
  if (name.find('\\') != std::string::npos) return "the name holds \"\\\"";
  return {};
}

}  // namespace preset_names
