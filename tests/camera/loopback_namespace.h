#pragma once
// Puts the calling thread (and every thread it starts later) into a network
// namespace of its own whose only interface is loopback, so GigE Vision
// discovery broadcasts reach nothing beyond this machine.
#include <string>

namespace camera_test {

// Returns empty on success, else why no namespace could be made. Call before
// any thread that must stay outside is started from this thread.
std::string EnterLoopbackOnlyNetworkNamespace();

}  // namespace camera_test
