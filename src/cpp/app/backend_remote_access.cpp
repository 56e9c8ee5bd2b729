#include "backend_remote_access.h"

#include "backend.h"
#include "preset_names.h"

bool BackendRemoteAccess::IsHistoryViewMode() const { return backend_.IsHistoryViewMode(); }
bool BackendRemoteAccess::IsOptimizingCameraBrightness() const {
  return backend_.IsOptimizingCameraBrightness();
}
bool BackendRemoteAccess::IsAutoAligning() const { return backend_.IsAutoAligning(); }
bool BackendRemoteAccess::MountIsZeroPointing() const { return backend_.IsMountZeroPointing(); }
bool BackendRemoteAccess::IsBusyWorkRunning() const { return backend_.IsBusyWorkRunning(); }

QObject *BackendRemoteAccess::FindQmlObject(const QString &name) const {
  return backend_.FindQmlObject(name);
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
