#pragma once
// The application as the remote services reach it: its modes and flags, the
// QML views and the four requests handed to the main window. Declared here,
// implemented by the application (which owns the server), so the remote
// library needs nothing above it.
#include <QString>

class QObject;

class RemoteBackend {
 public:
  virtual ~RemoteBackend() = default;

  // Flags; any thread.
  virtual bool IsHistoryViewMode() const = 0;
  virtual bool IsOptimizingCameraBrightness() const = 0;
  virtual bool IsAutoAligning() const = 0;
  virtual bool MountIsZeroPointing() const = 0;
  virtual bool IsBusyWorkRunning() const = 0;

  // The QML object named `name` under the main window; null when there is
  // none. GUI thread only.
  virtual QObject *FindQmlObject(const QString &name) const = 0;

  // Hand a start or stop to the main window (the application's
  // delegateQml* signals, which the window answers). GUI thread.
  virtual void DelegateStartCameraStreaming() = 0;
  virtual void DelegateStopCameraStreaming() = 0;
  virtual void DelegateStartAutoAligning() = 0;
  virtual void DelegateStopAutoAligning() = 0;
};
