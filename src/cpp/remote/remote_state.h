#pragma once
// What the checks of a remote Set read of the application's state: the
// modes and flags of the application, the cameras, the mount and the beam
// image views. Read on the GUI thread, inside a request's task, so that the
// checks and the action of one request see one state.
#include <string>

namespace remote {

class RemoteState {
 public:
  virtual ~RemoteState() = default;
  virtual bool IsHistoryViewMode() const = 0;
  virtual bool IsOptimizingCameraBrightness() const = 0;
  virtual bool IsBusyWorkRunning() const = 0;
  virtual bool IsAutoAligning() const = 0;
  virtual bool MountIsZeroPointing() const = 0;
  // Index 0 near, 1 far.
  virtual bool IsCameraConnected(int index) const = 0;
  virtual bool IsCameraStreaming(int index) const = 0;
  virtual bool IsMountConnected() const = 0;
  // Any of the four axes is jogging.
  virtual bool IsMountJogging() const = 0;
  // Whether the beam image view of that name ("nearImaging", "farImaging") exists.
  virtual bool HasImageView(const std::string &name) const = 0;
};

}  // namespace remote
