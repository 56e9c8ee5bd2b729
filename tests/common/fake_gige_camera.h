#pragma once
// One fake GigE Vision camera of the Aravis tools (arv-fake-gv-camera-0.8) as
// a child process on a loopback address, for the GigE tests and benchmarks.
// Start it only inside a loopback-only network namespace
// (loopback_namespace.h), so its discovery answers reach nothing else.
#include <sys/types.h>

#include <string>

namespace camera_test {

class FakeGigECamera {
 public:
  static constexpr const char *kProgram = "/usr/bin/arv-fake-gv-camera-0.8";
  static bool Installed();

  // Starts the camera listening on address (127.x.y.z) with the serial
  // number given; it drops lost_per_thousand of its stream packets on purpose.
  FakeGigECamera(const std::string &address, const std::string &serial, int lost_per_thousand = 0);
  // Ends it (SIGTERM) if it still runs.
  ~FakeGigECamera();
  FakeGigECamera(const FakeGigECamera &) = delete;
  FakeGigECamera &operator=(const FakeGigECamera &) = delete;

  // Whether the process was started (and has not been stopped).
  bool Running() const { return pid_ > 0; }
  // Sends signal and waits for the process to end.
  void Stop(int signal);

 private:
  pid_t pid_ = -1;
};

}  // namespace camera_test
