#include "backend_remote_access.h"

#include <QCoreApplication>
#include <QThread>

#include "backend.h"
#include "preset_names.h"

bool BackendRemoteAccess::IsHistoryViewMode() const { return backend_.IsHistoryViewMode(); }
bool BackendRemoteAccess::IsOptimizingCameraBrightness() const {
  return backend_.IsOptimizingCameraBrightness();
}
bool BackendRemoteAccess::IsAutoAligning() const { return backend_.IsAutoAligning(); }
bool BackendRemoteAccess::MountIsZeroPointing() const { return backend_.IsMountZeroPointing(); }
bool BackendRemoteAccess::IsBusyWorkRunning() const { return backend_.IsBusyWorkRunning(); }

namespace {
QObject *TopOf(QObject *object) {
  while (object && object->parent()) object = object->parent();
  return object;
}
}  // namespace

QObject *BackendRemoteAccess::FindQmlObject(const QString &name) const {
  // Off the GUI thread the application refuses and says so; nothing is kept.
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) return backend_.FindQmlObject(name);
  FoundObject &found = found_[name];
  if (found.object && found.root && found.object->objectName() == name && TopOf(found.object) == found.root)
    return found.object;
  QObject *object = backend_.FindQmlObject(name);
  found = {object, TopOf(object)};
  return object;
}

void BackendRemoteAccess::DelegateStartCameraStreaming() { emit backend_.delegateQmlStartCameraStreaming(); }
void BackendRemoteAccess::DelegateStopCameraStreaming() { emit backend_.delegateQmlStopCameraStreaming(); }
void BackendRemoteAccess::DelegateStartAutoAligning() { emit backend_.delegateQmlStartAutoAligning(); }
void BackendRemoteAccess::DelegateStopAutoAligning() { emit backend_.delegateQmlStopAutoAligning(); }

QStringList BackendRemoteAccess::AvailableSettingsNames() const {
  return backend_.GetAvailableSettingsNameList();
}
QString BackendRemoteAccess::LoadedSettingsName() const { return backend_.GetLoadedSettingsName(); }
bool BackendRemoteAccess::IsValidPresetName(const QString &name) const {
  return preset_names::IsValid(name.toStdString());
}
void BackendRemoteAccess::LoadConfigSettings(const QString &name) { backend_.LoadConfigSettings(name); }
void BackendRemoteAccess::SaveConfigSettings() { backend_.SaveConfigSettings(); }
void BackendRemoteAccess::SaveConfigSettingsAs(const QString &name) { backend_.SaveConfigSettings(name); }
void BackendRemoteAccess::RemoveConfigSetting(const QString &name) { backend_.RemoveConfigSetting(name); }

bool BackendRemoteAccess::ExternalStreamAutoRun(int field) const {
  return field == 0 ? backend_.GetExternalStreamNearAutoRun() : backend_.GetExternalStreamFarAutoRun();
}
void BackendRemoteAccess::SetExternalStreamAutoRun(int field, bool on) {
  if (field == 0) {
    backend_.SetExternalStreamNearAutoRun(on);
  } else {
    backend_.SetExternalStreamFarAutoRun(on);
  }
}

bool BackendRemoteAccess::RealMetric() const { return backend_.GetRealMetric(); }
double BackendRemoteAccess::NearPixelScale() const { return backend_.GetNearPixelScale(); }
double BackendRemoteAccess::FarPixelScale() const { return backend_.GetFarPixelScale(); }
double BackendRemoteAccess::MicroMeterToMicroRadianDivideFactor() const {
  return backend_.GetMicroMeterToMicroRadianDivideFactor();
}

bool BackendRemoteAccess::UserTrigger() const { return backend_.GetUserTrigger(); }
void BackendRemoteAccess::SetUserTrigger(bool on) { backend_.SetUserTrigger(on); }
double BackendRemoteAccess::CameraHz() const { return backend_.GetCameraHz(); }
void BackendRemoteAccess::SetCameraHz(double hz) { backend_.SetCameraHz(hz); }
double BackendRemoteAccess::CameraHzMax() const { return backend_.GetCameraHzMax(); }
int BackendRemoteAccess::TriggerActivation() const { return backend_.GetTriggerActivation(); }
void BackendRemoteAccess::SetTriggerActivation(int activation) { backend_.SetTriggerActivation(activation); }
bool BackendRemoteAccess::CameraPtpEnabled() const { return backend_.GetCameraPtpEnabled(); }
void BackendRemoteAccess::SetCameraPtpEnabled(bool on) { backend_.SetCameraPtpEnabled(on); }
void BackendRemoteAccess::ReconnectAllCameras() { backend_.ReconnectAllCameras(); }
void BackendRemoteAccess::DisconnectAllCameras() { backend_.DisconnectAllCameras(); }
int BackendRemoteAccess::StartExposureOptimized() { return backend_.StartExposureOptimized(); }
int BackendRemoteAccess::StartGainOptimized() { return backend_.StartGainOptimized(); }
void BackendRemoteAccess::StopBrightnessOptimized() { backend_.StopBrightnessOptimized(); }
int BackendRemoteAccess::MountManualSpeed() const { return backend_.GetMountManualSpeed(); }
void BackendRemoteAccess::SetMountManualSpeed(int speed) { backend_.SetMountManualSpeed(speed); }
bool BackendRemoteAccess::ConnectMount() { return backend_.ConnectMount(QString()); }
void BackendRemoteAccess::DisconnectMount() { backend_.DisconnectMount(); }
void BackendRemoteAccess::SetMountZeroPoint() { backend_.SetMountZeroPoint(); }
void BackendRemoteAccess::StopMountZeroPointing() { backend_.StopMountZeroPointing(); }
int BackendRemoteAccess::ProfilingAverageCount() const { return backend_.GetProfilingAverageCount(); }
void BackendRemoteAccess::SetProfilingAverageCount(int count) { backend_.SetProfilingAverageCount(count); }

double BackendRemoteAccess::AutoAlignErrorScaling() const { return backend_.GetAutoAlignErrorScaling(); }
void BackendRemoteAccess::SetAutoAlignErrorScaling(double scaling) {
  backend_.SetAutoAlignErrorScaling(scaling);
}
double BackendRemoteAccess::AutoAlignNearStepScaling() const {
  return backend_.GetAutoAlignNearStepScaling();
}
void BackendRemoteAccess::SetAutoAlignNearStepScaling(double scaling) {
  backend_.SetAutoAlignNearStepScaling(scaling);
}
double BackendRemoteAccess::AutoAlignFarStepScaling() const { return backend_.GetAutoAlignFarStepScaling(); }
void BackendRemoteAccess::SetAutoAlignFarStepScaling(double scaling) {
  backend_.SetAutoAlignFarStepScaling(scaling);
}
int BackendRemoteAccess::AutoAlignNearMarginOfError() const {
  return backend_.GetAutoAlignNearMarginOfError();
}
void BackendRemoteAccess::SetAutoAlignNearMarginOfError(int margin) {
  backend_.SetAutoAlignNearMarginOfError(margin);
}
int BackendRemoteAccess::AutoAlignFarMarginOfError() const { return backend_.GetAutoAlignFarMarginOfError(); }
void BackendRemoteAccess::SetAutoAlignFarMarginOfError(int margin) {
  backend_.SetAutoAlignFarMarginOfError(margin);
}
int BackendRemoteAccess::ModelTimeRangeIndex() const { return backend_.GetModelTimeRangeIndex(); }
void BackendRemoteAccess::SetModelTimeRangeIndex(int index) { backend_.SetModelTimeRangeIndex(index); }
void BackendRemoteAccess::SetRealMetric(bool on) { backend_.SetRealMetric(on); }
