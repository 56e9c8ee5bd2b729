/*
 * Answers state questions by forwarding each one to the object that owns the flag. Nothing is
 * cached here, so two calls in a row can give different answers. Set supplies the pointers that
 * the reads then go through.
 */
#include "device_remote_state.h"

#include "lucid_camera.h"
#include "mount_controller.h"
#include "remote_backend.h"

namespace remote {

// Only borrows the four objects: they must outlive this one, or be replaced by null here before
// they are destroyed.
void DeviceRemoteState::Set(RemoteBackend *backend, zandel_sdk::LucidCamera *near_camera,
                            zandel_sdk::LucidCamera *far_camera, MountController *mount) {
  backend_ = backend;
  cameras_[0] = near_camera;
  cameras_[1] = far_camera;
  mount_ = mount;
}

bool DeviceRemoteState::IsHistoryViewMode() const { return backend_ && backend_->IsHistoryViewMode(); }
bool DeviceRemoteState::IsOptimizingCameraBrightness() const {
  return backend_ && backend_->IsOptimizingCameraBrightness();
}
bool DeviceRemoteState::IsBusyWorkRunning() const { return backend_ && backend_->IsBusyWorkRunning(); }
bool DeviceRemoteState::IsAutoAligning() const { return backend_ && backend_->IsAutoAligning(); }
bool DeviceRemoteState::MountIsZeroPointing() const { return backend_ && backend_->MountIsZeroPointing(); }

const zandel_sdk::LucidCamera *DeviceRemoteState::__Camera(int index) const {
  // Tested before indexing the two-element array: an index of 2 or -1 gives null, which the
  // callers turn into false.
  return index == 0 || index == 1 ? cameras_[index] : nullptr;
}

bool DeviceRemoteState::IsCameraConnected(int index) const {
  const zandel_sdk::LucidCamera *camera = __Camera(index);
  return camera && camera->connected();
}

bool DeviceRemoteState::IsCameraStreaming(int index) const {
  const zandel_sdk::LucidCamera *camera = __Camera(index);
  return camera && camera->isStreaming();
}

bool DeviceRemoteState::IsMountConnected() const { return mount_ && mount_->IsConnected(); }

bool DeviceRemoteState::IsMountJogging() const {
  // One of the four jog flags is enough to count as jogging.
  return mount_ &&
         (mount_->IsJoggingNx() || mount_->IsJoggingNy() || mount_->IsJoggingFx() || mount_->IsJoggingFy());
}

bool DeviceRemoteState::HasImageView(const std::string &name) const {
  return backend_ && backend_->FindQmlObject(QString::fromStdString(name)) != nullptr;
}

}  // namespace remote
