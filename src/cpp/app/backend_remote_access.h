#pragma once
// The application as the remote services see it: Backend's flags, its QML
// views and the four requests it hands to the main window.
#include <QPointer>
#include <map>

#include "remote_backend.h"

class Backend;

class BackendRemoteAccess : public RemoteBackend {
 public:
  explicit BackendRemoteAccess(Backend &backend) : backend_(backend) {}

  bool IsHistoryViewMode() const override;
  bool IsOptimizingCameraBrightness() const override;
  bool IsAutoAligning() const override;
  bool MountIsZeroPointing() const override;
  bool IsBusyWorkRunning() const override;
  // The application's look-up, kept: each image request asks for its view,
  // and a search of the whole window costs the GUI thread more than the
  // request itself. A kept object answers while it lives, keeps its name
  // and stays under the window it was found in. GUI thread.
  QObject *FindQmlObject(const QString &name) const override;
  void DelegateStartCameraStreaming() override;
  void DelegateStopCameraStreaming() override;
  void DelegateStartAutoAligning() override;
  void DelegateStopAutoAligning() override;
  QStringList AvailableSettingsNames() const override;
  QString LoadedSettingsName() const override;
  bool IsValidPresetName(const QString &name) const override;
  void LoadConfigSettings(const QString &name) override;
  void SaveConfigSettings() override;
  void SaveConfigSettingsAs(const QString &name) override;
  void RemoveConfigSetting(const QString &name) override;
  bool ExternalStreamAutoRun(int field) const override;
  void SetExternalStreamAutoRun(int field, bool on) override;
  bool RealMetric() const override;
  double NearPixelScale() const override;
  double FarPixelScale() const override;
  double MicroMeterToMicroRadianDivideFactor() const override;
  bool UserTrigger() const override;
  void SetUserTrigger(bool on) override;
  double CameraHz() const override;
  void SetCameraHz(double hz) override;
  double CameraHzMax() const override;
  int TriggerActivation() const override;
  void SetTriggerActivation(int activation) override;
  bool CameraPtpEnabled() const override;
  void SetCameraPtpEnabled(bool on) override;
  void ReconnectAllCameras() override;
  void DisconnectAllCameras() override;
  int StartExposureOptimized() override;
  int StartGainOptimized() override;
  void StopBrightnessOptimized() override;
  int MountManualSpeed() const override;
  void SetMountManualSpeed(int speed) override;
  bool ConnectMount() override;
  void DisconnectMount() override;
  void SetMountZeroPoint() override;
  void StopMountZeroPointing() override;
  int ProfilingAverageCount() const override;
  void SetProfilingAverageCount(int count) override;
  double AutoAlignErrorScaling() const override;
  void SetAutoAlignErrorScaling(double scaling) override;
  double AutoAlignNearStepScaling() const override;
  void SetAutoAlignNearStepScaling(double scaling) override;
  double AutoAlignFarStepScaling() const override;
  void SetAutoAlignFarStepScaling(double scaling) override;
  int AutoAlignNearMarginOfError() const override;
  void SetAutoAlignNearMarginOfError(int margin) override;
  int AutoAlignFarMarginOfError() const override;
  void SetAutoAlignFarMarginOfError(int margin) override;
  int ModelTimeRangeIndex() const override;
  void SetModelTimeRangeIndex(int index) override;
  void SetRealMetric(bool on) override;

 private:
  struct FoundObject {
    QPointer<QObject> object;
    QPointer<QObject> root;
  };

  Backend &backend_;
  // The objects found by name. GUI thread only.
  mutable std::map<QString, FoundObject> found_;
};
