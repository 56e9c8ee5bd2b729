// Backend: mount zero-pointing, forwarded to the control library's
// MountZeroPointing. Start and stop run on the caller's thread (GUI, remote
// workers); the routine's own thread emits its end signals.
#include "backend.h"

void Backend::SetMountZeroPoint() { zero_pointing_->Start(); }

void Backend::StopMountZeroPointing() { zero_pointing_->Stop(); }
