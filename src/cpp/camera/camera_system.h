#pragma once
// The one process-wide gateway to the camera layer: opens its system object,
// lists the cameras with their identity, creates the device for a camera and
// hands it to a LucidCamera, and destroys it again on disconnection.
//
// Threads: GUI thread and busy-work thread (reconnection), possibly at the
// same time (the selection dialog lists every second); never a camera's own
// acquisition thread. `lock_` guards the layer's system calls and `devices`;
// it is never held while waiting for an acquisition thread or while a camera
// announces its values. Lock order: a camera's streaming lock, then `lock_`,
// then the camera's device lock.
#include <QList>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "camera_layer.h"
#include "lucid_camera.h"

namespace zandel_sdk {

class CameraSystem {
 public:
  // Opens the system object of a backend; may throw (the system then stays
  // closed and behaves as if no camera were present).
  using LayerOpener = std::function<std::shared_ptr<CameraLayer>()>;

  // GUI thread. Registers the QML type "LucidCamera" 1.0, then opens the layer.
  explicit CameraSystem(const LayerOpener &open_layer);
  // Destroys every remaining device (ending its camera's acquisition first),
  // then closes the layer.
  ~CameraSystem();
  CameraSystem(const CameraSystem &) = delete;
  CameraSystem &operator=(const CameraSystem &) = delete;

  // True when the layer's system object is open.
  bool IsOpen() const;
  // Refreshes the device list (100 ms) and returns a snapshot; empty on failure.
  std::vector<CameraLayerDeviceInfo> GetDeviceInfos();
  // Creates the device for info and configures camera on it. True only when the
  // camera ends up connected; a failed set-up destroys the device again.
  bool ConnectDevice(std::shared_ptr<LucidCamera> camera, CameraLayerDeviceInfo info);
  // Ends the camera's acquisition, destroys its device and announces the
  // disconnected defaults. False when the camera has no device here or the
  // layer refuses.
  bool DisconnectDevice(std::shared_ptr<LucidCamera> camera);
  // Number of devices created and not yet destroyed.
  int DeviceCount() const;

  static constexpr int64_t kRefreshTimeoutMs = 100;

 private:
  struct Entry {
    CameraLayerDevice *device;
    std::weak_ptr<LucidCamera> camera;
  };
  // Runs fn inside the guard that logs the layer's, standard and unknown
  // exceptions; returns false when one was caught.
  static bool __Guard(const std::function<void()> &fn);
  static void __StopAcquisition(LucidCamera &camera);

  mutable std::recursive_mutex lock_;
  std::shared_ptr<CameraLayer> system_;  // guarded by lock_
  std::vector<Entry> devices;            // guarded by lock_
};

}  // namespace zandel_sdk
