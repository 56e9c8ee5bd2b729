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
};
