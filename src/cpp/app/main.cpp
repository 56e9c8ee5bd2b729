// Process entry: single instance, the application object, the updater's turn,
// then the user interface. The command line goes unchanged to the Qt
// application object.
#include <cstdio>

#include "app_identity.h"
#include "backend.h"
#include "instance_guard.h"

int main(int argc, char **argv) {
  // Held until the process ends (declared before the Backend, destroyed after it).
  InstanceGuard guard;
  switch (guard.Acquire(app_identity::kInstanceName)) {
    case InstanceGuard::ACQUIRE_HELD_ELSEWHERE:
      return 0;  // another instance runs: no window, no message, no log line
    case InstanceGuard::ACQUIRE_UNAVAILABLE:
      // Better to run unguarded than not at all; say why.
      std::fprintf(stderr, "Single-instance guard unavailable: %s\n", guard.ErrorText().c_str());
      break;
    case InstanceGuard::ACQUIRE_OWNED:
      break;
  }
  Backend backend(argc, argv);
  return backend.Run();
}
