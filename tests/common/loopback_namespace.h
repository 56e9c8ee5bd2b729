#pragma once
// Puts the calling thread (and every thread it starts later) into a network
// namespace of its own whose only interface is loopback, so GigE Vision
// discovery broadcasts reach nothing beyond this machine.
#include <string>

namespace camera_test {

// Returns empty on success, else why no namespace could be made. Call before
// any thread that must stay outside is started from this thread.
std::string EnterLoopbackOnlyNetworkNamespace();

// Gives loopback, inside such a namespace, the further address 127.0.0.<n+1>
// (as "lo:<n>", n from 1 to 254), so a second device can listen on an
// address of its own. Returns empty on success, else why not.
std::string AddLoopbackAddress(int n);

}  // namespace camera_test
