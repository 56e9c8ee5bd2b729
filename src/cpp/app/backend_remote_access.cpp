#include "backend_remote_access.h"

#include "backend.h"

bool BackendRemoteAccess::IsHistoryViewMode() const { return backend_.IsHistoryViewMode(); }
// No brightness optimisation exists yet: it is never running.
bool BackendRemoteAccess::IsOptimizingCameraBrightness() const { return false; }
bool BackendRemoteAccess::IsAutoAligning() const { return backend_.IsAutoAligning(); }
// No zero-pointing exists yet: the mount never zero-points.
bool BackendRemoteAccess::MountIsZeroPointing() const { return false; }
bool BackendRemoteAccess::IsBusyWorkRunning() const { return backend_.IsBusyWorkRunning(); }

QObject *BackendRemoteAccess::FindQmlObject(const QString &name) const {
  return backend_.FindQmlObject(name);
}

void BackendRemoteAccess::DelegateStartCameraStreaming() { emit backend_.delegateQmlStartCameraStreaming(); }
void BackendRemoteAccess::DelegateStopCameraStreaming() { emit backend_.delegateQmlStopCameraStreaming(); }
void BackendRemoteAccess::DelegateStartAutoAligning() { emit backend_.delegateQmlStartAutoAligning(); }
void BackendRemoteAccess::DelegateStopAutoAligning() { emit backend_.delegateQmlStopAutoAligning(); }
