#pragma once
// The application as the remote services reach it: its modes and flags, the
// QML views and the four requests handed to the main window. Declared here,
// implemented by the application (which owns the server), so the remote
// library needs nothing above it.
#include <QString>
#include <QStringList>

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

  // The configuration presets: the application's own slots, which take
  // their own locks and log their own messages. Any thread.
  virtual QStringList AvailableSettingsNames() const = 0;
  virtual QString LoadedSettingsName() const = 0;
  // False for a name that cannot be a preset (empty, or holding "/" or "\").
  virtual bool IsValidPresetName(const QString &name) const = 0;
  virtual void LoadConfigSettings(const QString &name) = 0;
  // Saves the live values into the loaded preset.
  virtual void SaveConfigSettings() = 0;
  // Saves the live values as preset `name`; the loaded preset stays.
  virtual void SaveConfigSettingsAs(const QString &name) = 0;
  virtual void RemoveConfigSetting(const QString &name) = 0;

  // The auto-run switch of a field's outgoing stream (0 near, 1 far); the
  // setter signals a change. Any thread.
  virtual bool ExternalStreamAutoRun(int field) const = 0;
  virtual void SetExternalStreamAutoRun(int field, bool on) = 0;

  // The units of the beam-profile figures: whether real-metric units are
  // on, the two pixel scales and the far field's micrometre-to-microradian
  // divisor. GUI thread.
  virtual bool RealMetric() const = 0;
  virtual double NearPixelScale() const = 0;
  virtual double FarPixelScale() const = 0;
  virtual double MicroMeterToMicroRadianDivideFactor() const = 0;

  // What the camera, mount and noise keys read and call: the application's
  // properties and slots of the same names. GUI thread. The defaults stand
  // for an application without them (tests of other parts).
  virtual bool UserTrigger() const { return false; }
  virtual void SetUserTrigger(bool) {}
  virtual double CameraHz() const { return 0.0; }
  virtual void SetCameraHz(double) {}
  virtual double CameraHzMax() const { return 0.0; }
  virtual int TriggerActivation() const { return 0; }
  virtual void SetTriggerActivation(int) {}
  virtual bool CameraPtpEnabled() const { return false; }
  virtual void SetCameraPtpEnabled(bool) {}
  virtual void ReconnectAllCameras() {}
  virtual void DisconnectAllCameras() {}
  // The codes of the application's starts: 0 started, 1 camera not
  // connected, 2 not streaming, 3 other busy work, 4 no beam.
  virtual int StartExposureOptimized() { return -1; }
  virtual int StartGainOptimized() { return -1; }
  virtual void StopBrightnessOptimized() {}
  virtual int MountManualSpeed() const { return 0; }
  virtual void SetMountManualSpeed(int) {}
  // An empty port: the last connected one, else every available one.
  virtual bool ConnectMount() { return false; }
  virtual void DisconnectMount() {}
  virtual void SetMountZeroPoint() {}
  virtual void StopMountZeroPointing() {}
  virtual int ProfilingAverageCount() const { return 1; }
  virtual void SetProfilingAverageCount(int) {}
  // What the control keys read and change: the alignment's scalings and
  // dead zones (pixels), the live models' time range and the metric switch.
  virtual double AutoAlignErrorScaling() const { return 1.0; }
  virtual void SetAutoAlignErrorScaling(double) {}
  virtual double AutoAlignNearStepScaling() const { return 1.0; }
  virtual void SetAutoAlignNearStepScaling(double) {}
  virtual double AutoAlignFarStepScaling() const { return 1.0; }
  virtual void SetAutoAlignFarStepScaling(double) {}
  virtual int AutoAlignNearMarginOfError() const { return 0; }
  virtual void SetAutoAlignNearMarginOfError(int) {}
  virtual int AutoAlignFarMarginOfError() const { return 0; }
  virtual void SetAutoAlignFarMarginOfError(int) {}
  virtual int ModelTimeRangeIndex() const { return 0; }
  virtual void SetModelTimeRangeIndex(int) {}
  virtual void SetRealMetric(bool) {}
};
