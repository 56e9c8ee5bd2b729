#pragma once
// A TCP port on 127.0.0.1 that no socket uses at the moment of the call, so
// tests running in parallel processes never share a server port.
namespace orvanta_test {

// Binds a plain socket to 127.0.0.1 port 0, reads the port the kernel gave
// it and closes it. Fails the process when no socket can be bound.
int FreeLoopbackPort();

}  // namespace orvanta_test
