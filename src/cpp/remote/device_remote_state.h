#pragma once
// The state the Set checks read, from the application, the two cameras and
// the mount. Holds non-owning pointers; any of them may be null (before the
// server is set up), which reads as false. The flags are read through their
// owners' thread-safe accessors; HasImageView only on the GUI thread.
#include "remote_state.h"

class MountController;
class RemoteBackend;
namespace zandel_sdk {
class LucidCamera;
}

namespace remote {

class DeviceRemoteState : public RemoteState {
 public:
  void Set(RemoteBackend *backend, zandel_sdk::LucidCamera *near_camera, zandel_sdk::LucidCamera *far_camera,
           MountController *mount);

  bool IsHistoryViewMode() const override;
  bool IsOptimizingCameraBrightness() const override;
  bool IsBusyWorkRunning() const override;
  bool IsAutoAligning() const override;
  bool MountIsZeroPointing() const override;
  bool IsCameraConnected(int index) const override;
  bool IsCameraStreaming(int index) const override;
  bool IsMountConnected() const override;
  bool IsMountJogging() const override;
  bool HasImageView(const std::string &name) const override;

 private:
  const zandel_sdk::LucidCamera *__Camera(int index) const;

  RemoteBackend *backend_ = nullptr;
  zandel_sdk::LucidCamera *cameras_[2] = {nullptr, nullptr};
  MountController *mount_ = nullptr;
};

}  // namespace remote
