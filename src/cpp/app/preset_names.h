#pragma once
// The names of configuration and layout presets. A name becomes one level of
// a settings path ("config/<name>", "layout/<name>"), and the settings file
// takes "/" and "\" as group separators: a name holding one would nest a
// group, or reach past its own group into the others. Pure: no Qt, no locks.
#include <string>

namespace preset_names {

// Why `name` (UTF-8) cannot be a preset name, or empty when it can: empty
// names and names holding "/" or "\" are refused; every other text (blanks,
// case, any script) is kept exactly.
std::string Problem(const std::string &name);

inline bool IsValid(const std::string &name) { return Problem(name).empty(); }

}  // namespace preset_names
