#pragma once
// Gives a test process its own HOME, XDG folders and Qt platform, so no test
// touches the user's files or another test's.
#include <string>

namespace orvanta_test {

// Creates a fresh temporary root and points HOME, XDG_DATA_HOME,
// XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR (0700) into it; sets
// QT_QPA_PLATFORM=offscreen when no platform is set. Call before any Qt
// application object exists. Returns the root.
std::string IsolateEnvironment();

// Removes the root made by IsolateEnvironment (called at exit by the test mains).
void RemoveIsolatedEnvironment();

// The shared data folder (ORVANTA_TEST_DATA), or empty when it is absent.
std::string SharedDataDir();

}  // namespace orvanta_test
