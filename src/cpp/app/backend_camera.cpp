// Backend: camera management. Which physical camera is the near-field one and
// which the far-field one, connection, disconnection and reconnection, the
// settings applied on every connection, the frame rate, trigger and PTP
// properties, the streaming of both cameras together with the record of each
// streaming period, and the reaction to a lost camera.
//
// Threads: slots and accessors on the GUI thread; ConnectFieldCameras,
// ConnectLastConnectedCameras and so ConnectCamera also on the busy-work
// thread. camera_slots_mutex_ guards the remembered devices; the settings
// lock guards "conf.ini"; no lock is held while waiting for a camera.
#include <QDateTime>
#include <QDebug>
#include <QSettings>
#include <QThread>
#include <cmath>

#include "backend.h"
#include "beam_image_profiler.h"
#include "camera_names.h"
#include "camera_system.h"
#include "lucid_camera.h"
#include "streaming_periods.h"

namespace {
constexpr int kReplaceDevicePauseMs = 1000;
constexpr int kReconnectStepMs = 1000;
constexpr double kReconnectLimitMs = 30000;
constexpr double kDisconnectedMaxFrameRate = 20.0;

QString Text(const std::string &s) { return QString::fromStdString(s); }
}  // namespace

std::string Backend::__CameraSerial(int index) const {
  std::lock_guard<std::mutex> lock(camera_slots_mutex_);
  return camera_slots_[index].serial;
}

QString Backend::__CameraKey(int index) const {
  std::lock_guard<std::mutex> lock(camera_slots_mutex_);
  return camera_slots_[index].key;
}

bool Backend::__BothCamerasConnected() const { return cameras_[0]->connected() && cameras_[1]->connected(); }

QStringList Backend::GetAvailableCameraSerialNumber(int index) {
  QStringList keys;
  for (const auto &info : camera_system_->GetDeviceInfos()) {
    bool used = false;
    for (int i = 0; i < 2; ++i)
      used = used || (cameras_[i]->connected() && __CameraSerial(i) == info.serial_number);
    if (used) continue;
    const std::string key = camera_names::DeviceKey(info);
    if ((index == 0 || index == 1) && !camera_names::IsNearOrFarName(index, key)) continue;
    keys << Text(key);
  }
  return keys;
}

QStringList Backend::GetConnectedCameraAliases() {
  QStringList aliases;
  for (const auto &camera : cameras_) {
    if (camera->connected()) aliases << camera->GetUserName();
  }
  return aliases;
}

bool Backend::ConnectCamera(QString serial_number, int index, bool registering) {
  if (index != 1 && index != 2) {
    qCritical() << "Backend::ConnectCamera error: no camera number" << index;
    return false;
  }
  const int i = index - 1;
  const std::shared_ptr<zandel_sdk::LucidCamera> &camera = cameras_[i];
  const std::shared_ptr<zandel_sdk::LucidCamera> &other = cameras_[1 - i];
  const std::string name = serial_number.toStdString();
  bool connected = false;
  for (const auto &info : camera_system_->GetDeviceInfos()) {
    if (camera_names::DeviceKey(info) != name) continue;
    // Already on this very device: nothing to do, and nothing announced.
    if (camera->connected() && __CameraSerial(i) == info.serial_number) return true;
    if (other->connected() && __CameraSerial(1 - i) == info.serial_number) {
      qCritical().noquote() << QStringLiteral("Backend::ConnectCamera error: %1 is used by camera %2")
                                   .arg(serial_number)
                                   .arg(2 - i);
      continue;
    }
    if (camera->connected()) {
      camera_system_->DisconnectDevice(camera);
      camera_clock_->SleepFor(kReplaceDevicePauseMs);
    }
    if (camera_system_->ConnectDevice(camera, info)) {
      std::lock_guard<std::mutex> lock(camera_slots_mutex_);
      camera_slots_[i] = {serial_number, info.serial_number};
      // The device is this camera's now: the other camera, which may have had
      // it before, must not be the one a reconnection gives it back to.
      if (camera_slots_[1 - i].serial == info.serial_number) camera_slots_[1 - i] = CameraSlot();
      connected = true;
      break;
    }
  }
  if (connected) {
    camera->SetOffsetX(0);
    camera->SetOffsetY(0);
    camera->SetWidth(camera->GetMaxWidth());
    camera->SetHeight(camera->GetMaxHeight());
    camera->SetFrameRate(GetCameraHz());
    if (registering) {
      std::lock_guard<std::mutex> lock(settings_mutex_);
      settings_->setValue(QString::fromUtf8(kLastConnectedCamKey) + QString::number(index), serial_number);
      settings_->sync();
    }
  }
  emit cameraHzMaxChanged(GetCameraHzMax());
  return connected;
}

bool Backend::ConnectFieldCameras() {
  const camera_names::FieldCandidates c =
      camera_names::ChooseFieldCandidates(camera_system_->GetDeviceInfos());
  bool near_ok = false;
  bool far_ok = false;
  if (c.near_count == 1) near_ok = ConnectCamera(Text(c.near_name), 1, true);
  if (c.far_count == 1) far_ok = ConnectCamera(Text(c.far_name), 2, true);
  if (c.near_count > 1) {
    qCritical()
        << " > Unable to connect near field camera since multiple systems are detected in same network.";
  } else if (c.near_count == 0) {
    qCritical() << " > Unable to find near field camera. Check physical connection.";
  } else if (!near_ok) {
    qCritical() << " > Unable to connect near field camera.";
  }
  if (c.far_count > 1) {
    qCritical()
        << " > Unable to connect far field camera since multiple systems are detected in same network.";
  } else if (c.far_count == 0) {
    qCritical() << " > Unable to find far field camera. Check physical connection.";
  } else if (!far_ok) {
    qCritical() << " > Unable to connect far field camera.";
  }
  return near_ok && far_ok;
}

bool Backend::ConnectLastConnectedCameras() {
  qInfo() << "Connect last connected cameras.";
  for (int n = 1; n <= 2; ++n) {
    QString name;
    {
      std::lock_guard<std::mutex> lock(settings_mutex_);
      name = settings_->value(QString::fromUtf8(kLastConnectedCamKey) + QString::number(n)).toString();
    }
    qInfo() << " > Finding camera name:" << name;
    if (!name.isEmpty() && !ConnectCamera(name, n, false)) qInfo() << " > Unable to connect camera.";
  }
  // Success means both cameras are there, not merely that nothing failed: a
  // first start without remembered names has connected nothing.
  return __BothCamerasConnected();
}

void Backend::DisconnectAllCameras() {
  qInfo() << "Disconnect all cameras";
  for (int i = 0; i < 2; ++i) {
    if (IsAutoAligning()) StopAutoAligning();
    StopCameraStreaming();
    __DisconnectCameraDevice(i);
  }
}

bool Backend::__DisconnectCameraDevice(int index) {
  return camera_system_->DisconnectDevice(cameras_[index]);
}

bool Backend::DisconnectCamera(int index) {
  if (index != 1 && index != 2) {
    qCritical() << "Backend::DisconnectCamera error: no camera number" << index;
    return false;
  }
  if (IsAutoAligning()) StopAutoAligning();
  StopCameraStreaming();
  return __DisconnectCameraDevice(index - 1);
}

void Backend::ReconnectAllCameras() {
  qInfo() << "Reconnect all cameras";
  emit startBusyWork(QStringLiteral("Disconnect cameras..."));
  DisconnectAllCameras();
  __StartBusyWork([this] { __ReconnectAllCamerasTask(); });
}

void Backend::__ReconnectAllCamerasTask() {
  emit busyWorkRunningChanged();
  emit startBusyWork(QStringLiteral("Connect cameras..."));
  bool ok = ConnectFieldCameras();
  if (!ok) {
    camera_clock_->SleepFor(250);
    ok = ConnectLastConnectedCameras();
    if (!ok) qCritical() << "Camera connection failed";
  }
  emit endBusyWork(ok, QStringLiteral("Done"));
}

bool Backend::ReconnectCamera(QString serial_number) {
  qInfo().noquote() << "Trying to reconnect camera: " + serial_number;
  // The camera that last had this device: a lost camera is disconnected and
  // reads no name of its own, so the remembered key identifies it.
  int index = -1;
  for (int i = 0; i < 2 && index < 0; ++i) {
    if (!serial_number.isEmpty() && __CameraKey(i) == serial_number) index = i;
  }
  if (index < 0) {
    qCritical() << "System error: Camera list integrity failed.";
    return false;
  }
  const double start = camera_clock_->SteadyMs();
  bool ok = false;
  while (!ok && camera_clock_->SteadyMs() - start < kReconnectLimitMs) {
    camera_clock_->SleepFor(kReconnectStepMs);
    ok = ConnectCamera(serial_number, index + 1, false);
  }
  return ok;
}

void Backend::ApplyCameraSettings(int index, bool connected) {
  if (!connected) return;
  zandel_sdk::LucidCamera &camera = *cameras_[index];
  double exposure = 2500;
  double gain = 0;
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    const QString group = QStringLiteral("%1/%2/camera/%3")
                              .arg(QString::fromUtf8(kSettingsRoot), loaded_settings_name_)
                              .arg(index + 1);
    exposure = settings_->value(group + QStringLiteral("/exposure"), 2500).toDouble();
    gain = settings_->value(group + QStringLiteral("/gain"), 0).toDouble();
  }
  // The writes go to the camera with the settings lock free: each announces
  // its value to receivers that may read a setting.
  camera.SetExposure(exposure);
  camera.SetGain(gain);
  camera.SetFrameRate(GetCameraHz());
  camera.SetTriggerMode(user_trigger_);
  camera.SetTriggerSource(trigger_source_);
  camera.SetTriggerActivation(trigger_activation_);
  camera.SetPtpEnable(camera_ptp_enabled_);
}

double Backend::GetCameraHzMax() const {
  double hz = kDisconnectedMaxFrameRate;
  bool first = true;
  for (const auto &camera : cameras_) {
    if (!camera) continue;  // released by the destructor
    const double max = camera->connected() ? camera->GetMaxFrameRate() : kDisconnectedMaxFrameRate;
    hz = first ? max : std::min(hz, max);
    first = false;
  }
  return hz;
}

void Backend::SetUserTrigger(bool on) {
  if (user_trigger_ == on) return;
  for (const auto &camera : cameras_) {
    if (!camera->connected()) continue;
    if (camera->isStreaming()) {
      // The trigger mode changes only while the acquisition stands.
      camera->RequestStreamingStop();
      camera->wait();
      camera->SetTriggerMode(on);
      camera->SetStreaming(true);
    } else {
      camera->SetTriggerMode(on);
    }
  }
  user_trigger_ = on;
  emit userTriggerChanged(on);
  if (on) SetTriggerActivation(trigger_activation_);
}

void Backend::SetTriggerSource(int source) {
  using C = zandel_sdk::LucidCamera;
  if (source != C::TRIGGERSOURCE_SOFTWARE && source != C::TRIGGERSOURCE_LINE0 &&
      source != C::TRIGGERSOURCE_LINE2 && source != C::TRIGGERSOURCE_LINE3 &&
      source != C::TRIGGERSOURCE_ACTION0) {
    return;
  }
  for (const auto &camera : cameras_) {
    if (camera->connected()) camera->SetTriggerSource(source);
  }
  trigger_source_ = source;
  emit triggerSourceChanged(source);
}

void Backend::SetTriggerActivation(int activation) {
  if (activation < 0 || activation > zandel_sdk::LucidCamera::TRIGGERACTIVATION_LEVELLOW) return;
  for (const auto &camera : cameras_) {
    if (camera->connected()) camera->SetTriggerActivation(activation);
  }
  trigger_activation_ = activation;
  emit triggerActivationChanged(activation);
}

void Backend::SetCameraHz(double hz) {
  if (!std::isfinite(hz)) {
    qCritical() << "Backend::SetCameraHz error: not a rate" << hz;
    return;
  }
  double sum = 0;
  int count = 0;
  for (int i = 0; i < 2; ++i) {
    zandel_sdk::LucidCamera &camera = *cameras_[i];
    if (!camera.connected()) continue;
    camera.SetFrameRate(hz);
    profilers_[i]->resetRealFps();
    sum += camera.GetFrameRate();
    ++count;
  }
  control_settings_.SetCameraHz(count > 0 ? sum / count : hz);
  emit cameraHzChanged(hz);
}

void Backend::SetCameraPtpEnabled(bool on) {
  if (camera_ptp_enabled_ == on) return;
  camera_ptp_enabled_ = on;
  for (const auto &camera : cameras_) {
    if (camera->connected()) camera->SetPtpEnable(on);
  }
  emit cameraPtpEnabledChanged(on);
}

void Backend::StartCameraStreaming() {
  qInfo() << "Start camera streaming";
  if (!__BothCamerasConnected()) return;
  zandel_sdk::LucidCamera &near_camera = *cameras_[0];
  zandel_sdk::LucidCamera &far_camera = *cameras_[1];
  if (camera_ptp_enabled_) {
    for (const auto &camera : cameras_) {
      if (!camera->GetPtpEnable()) camera->SetPtpEnable(true);
    }
    const int delay = camera_names::PtpPacketDelay(near_camera.GetStreamChannelPacketSize(),
                                                   far_camera.GetStreamChannelPacketSize());
    near_camera.SetStreamChannelPacketDelay(delay);
    far_camera.SetStreamChannelPacketDelay(delay);
    near_camera.SetStreamChannelFrameTransmissionDelay(0);
    far_camera.SetStreamChannelFrameTransmissionDelay(delay);
    const QString near_status = near_camera.GetPtpStatus();
    const QString far_status = far_camera.GetPtpStatus();
    if (near_status == QLatin1String("Master") && far_status == QLatin1String("Master")) {
      const QString text = QStringLiteral(
          "Unable to stream with PTP since the cameras are connected to independent network. Please disable "
          "PTP.");
      qInfo().noquote() << " > " + text;
      emit errorMessageInvoked(text, false, false);
      return;
    }
    // A clock that is still initialising has not settled either: streaming
    // on it would start the cameras unsynchronised.
    const auto unsettled = [](const QString &s) {
      return s == QLatin1String("Initializing") || s == QLatin1String("Listening") ||
             s == QLatin1String("Uncalibrated");
    };
    if (unsettled(near_status) || unsettled(far_status)) {
      const QString text =
          QStringLiteral("PTP settings are not yet complete. Please try again in a few seconds.");
      qInfo().noquote() << " > " + text;
      emit errorMessageInvoked(text, false, false);
      return;
    }
    if (!user_trigger_) {
      const int ptp_sync = zandel_sdk::LucidCamera::AcquisitionStartModeFromText("PTPSync");
      for (const auto &camera : cameras_) {
        if (camera->GetAcquisitionStartMode() != ptp_sync) {
          camera->SetAcquisitionStartMode(2);
          camera->SetFrameRate(GetCameraHz());
        }
      }
    }
  }
  const int64_t start_ms = QDateTime::currentMSecsSinceEpoch();
  const bool both_were_streaming = near_camera.isStreaming() && far_camera.isStreaming();
  const bool near_ok = near_camera.isStreaming() || near_camera.SetStreaming(true);
  if (!far_camera.isStreaming() && !far_camera.SetStreaming(true)) return;
  // A start while both cameras already stream in an open period goes on in
  // that period: a second open row would never be closed (a stop closes only
  // the newest), and its rows could never be counted or removed.
  if (near_ok && !(both_were_streaming && StreamingPeriods::NewestIsOpen())) StreamingPeriods::Open(start_ms);
  // The external streams take the cameras' size and rate, and those set to
  // start automatically start.
  __PrepareExternalStreams();
}

void Backend::StopCameraStreaming() {
  qInfo() << "Stop camera streaming";
  // An alignment run still in its set-up would start the cameras again
  // behind this stop, and the wait below would wait on the restarted
  // acquisition: the stop wins, the run goes on with the cameras stopped.
  if (alignment_loop_) alignment_loop_->WithdrawCameraStart();
  bool stopped = true;
  for (const auto &camera : cameras_) {
    if (camera->connected() && camera->isStreaming() && !camera->SetStreaming(false)) stopped = false;
  }
  // An acquisition thread whose streaming flag was already cleared may still
  // be storing its last frame: the period's counts must include it.
  for (const auto &camera : cameras_) {
    if (camera->isRunning() && QThread::currentThread() != camera.get()) camera->wait();
  }
  // No more frames come: an event save waiting for its frames after writes
  // what it has.
  __CancelEventFrameWaits();
  if (stopped) {
    // Only an open period is closed: a stop with nothing streaming leaves the
    // last period's end and counts alone, while a period left open by a
    // crash is closed by the first stop after the restart.
    StreamingPeriods::CloseNewestOpen(QDateTime::currentMSecsSinceEpoch());
    pipes_.StopAll();
  }
  ReloadStreamingHistoryList();
}

void Backend::OnCameraDeviceLost(int index, QString message) {
  // Several parts of the camera report one loss (the loop, a node access):
  // the first report releases the device, the later ones find none.
  if (!cameras_[index]->GetDevice()) return;
  qCritical() << "Camera connection lost:" << message;
  if (IsAutoAligning()) StopAutoAligning();
  StopCameraStreaming();
  __DisconnectCameraDevice(index);
  emit errorMessageInvoked(QStringLiteral("Communication with the camera has failed. Check the connections."),
                           false, false);
}
