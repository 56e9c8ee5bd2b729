#pragma once
// Configuration preset values for the preset tests.
#include <string>

#include "config_preset.h"

namespace app_test {

// Values away from every default and from each other, so a key read into
// the wrong field shows, that an apply takes as they are (clip levels in
// range, odd kernel sizes, the far profiler on first-order moments).
config_preset::Values DistinctPresetValues();

// The fields in which two value sets differ, for a failure message.
std::string PresetDifferences(const config_preset::Values &a, const config_preset::Values &b);

}  // namespace app_test
