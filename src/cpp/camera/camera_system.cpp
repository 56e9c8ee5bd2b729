#include "camera_system.h"

#include <QtQml/qqml.h>

#include <QDebug>
#include <QThread>
#include <algorithm>

namespace zandel_sdk {

bool CameraSystem::__Guard(const std::function<void()> &fn) {
  try {
    fn();
    return true;
  } catch (const CameraLayerError &e) {
    qCritical().noquote() << QString("\nGenICam exception thrown: %1").arg(e.what());
  } catch (const std::exception &e) {
    qCritical().noquote() << QString("\nStandard exception thrown: %1").arg(e.what());
  } catch (...) {
    qCritical().noquote() << "\nUnexpected exception thrown\n";
  }
  return false;
}

CameraSystem::CameraSystem(const LayerOpener &open_layer) {
  qRegisterMetaType<cv::Mat>("cv::Mat");
  qRegisterMetaType<CameraLayerFrameMetadata>("zandel_sdk::CameraLayerFrameMetadata");
  qmlRegisterType<LucidCamera>("LucidCamera", 1, 0, "LucidCamera");
  std::lock_guard<std::recursive_mutex> lock(lock_);
  __Guard([&] {
    if (open_layer) system_ = open_layer();
  });
}

CameraSystem::~CameraSystem() {
  std::vector<Entry> remaining;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    remaining = devices;
  }
  for (const Entry &e : remaining) {
    if (auto camera = e.camera.lock()) {
      DisconnectDevice(camera);
    }
  }
  std::lock_guard<std::recursive_mutex> lock(lock_);
  for (const Entry &e : devices) {
    __Guard([&] { system_->DestroyDevice(e.device); });
  }
  devices.clear();
  __Guard([&] { system_.reset(); });
}

bool CameraSystem::IsOpen() const {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return system_ != nullptr;
}

int CameraSystem::DeviceCount() const {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return static_cast<int>(devices.size());
}

std::vector<CameraLayerDeviceInfo> CameraSystem::GetDeviceInfos() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (!system_) return {};
  std::vector<CameraLayerDeviceInfo> infos;
  if (!__Guard([&] {
        system_->UpdateDevices(kRefreshTimeoutMs);
        infos = system_->Devices();
      }))
    return {};
  return infos;
}

bool CameraSystem::ConnectDevice(std::shared_ptr<LucidCamera> camera, CameraLayerDeviceInfo info) {
  if (!camera) return false;
  CameraLayerDevice *device = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (!system_) return false;
    if (!__Guard([&] { device = system_->CreateDevice(info); }) || !device) return false;
    devices.push_back({device, camera});
  }
  // Configure announces the new values; no lock of ours is held meanwhile.
  bool configured = false;
  __Guard([&] { configured = camera->Configure(device); });
  if (configured && camera->connected()) return true;
  // A failed set-up must not leave a device behind that blocks the next
  // connection to this camera.
  qCritical().noquote() << "CameraSystem::ConnectDevice error: camera set-up failed, device released";
  bool was_connected = false;
  std::lock_guard<std::recursive_mutex> lock(lock_);
  __Guard([&] {
    camera->__DestroyDevice([&](CameraLayerDevice *d) { system_->DestroyDevice(d); }, &was_connected);
  });
  devices.erase(
      std::remove_if(devices.begin(), devices.end(), [&](const Entry &e) { return e.device == device; }),
      devices.end());
  return false;
}

void CameraSystem::__StopAcquisition(LucidCamera &camera) {
  if (!camera.isRunning()) return;
  // A loop found disconnected ends by itself at its next turn; the flag is
  // cleared either way.
  if (!camera.connected()) qCritical().noquote() << "SetStreaming error: Object has disconnected.";
  camera.RequestStreamingStop();
  camera.wait();
}

bool CameraSystem::DisconnectDevice(std::shared_ptr<LucidCamera> camera) {
  if (!camera) return false;
  if (QThread::currentThread() == camera.get()) {
    // A receiver inside the loop: the loop would go on with a destroyed device.
    qCritical().noquote()
        << "CameraSystem::DisconnectDevice error: called on the camera's own acquisition thread";
    return false;
  }
  // No stream may start between the stop and the destruction below (a start
  // on the GUI thread while the busy-work thread disconnects). Released
  // before the announcement: a receiver on this thread may call SetStreaming.
  std::unique_lock<std::mutex> streaming(camera->streaming_lock_);
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (!system_) return false;
    CameraLayerDevice *device = camera->GetDevice();
    const bool known = device && std::any_of(devices.begin(), devices.end(),
                                             [&](const Entry &e) { return e.device == device; });
    if (!known) return false;
  }
  // Waiting for the acquisition thread happens without our lock: its frame
  // receivers may list devices meanwhile.
  __StopAcquisition(*camera);

  bool was_connected = false;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    CameraLayerDevice *device = camera->GetDevice();
    auto it =
        std::find_if(devices.begin(), devices.end(), [&](const Entry &e) { return e.device == device; });
    // Another thread disconnected it while we waited.
    if (!device || it == devices.end()) return false;
    if (!__Guard([&] {
          camera->__DestroyDevice([&](CameraLayerDevice *d) { system_->DestroyDevice(d); }, &was_connected);
        }))
      return false;
    devices.erase(it);
  }
  streaming.unlock();
  if (was_connected) camera->__AnnounceConnection(false);
  return true;
}

}  // namespace zandel_sdk
