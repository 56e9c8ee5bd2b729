#pragma once
// One field (near or far) as an alignment run sees it: its camera and its
// profiler. The application's adapter forwards to LucidCamera and
// zandel_sdk::BeamImageProfiler; tests use a simulated field.
#include <functional>

#include "meta_image.h"

class AlignmentField {
 public:
  virtual ~AlignmentField() = default;

  // Camera `connected`. Any thread (start runs on the GUI thread).
  virtual bool IsCameraConnected() const = 0;
  // Camera `isStreaming`. Alignment thread.
  virtual bool IsCameraStreaming() const = 0;
  // LucidCamera::SetStreaming(true). Alignment thread.
  virtual void StartCameraStreaming() = 0;

  // Reads and clears the profiler's `frameProcessed` (set by every processed
  // frame on the acquisition thread). Alignment thread.
  virtual bool TakeFrameProcessed() = 0;
  // Reads and clears the profiler's `profileReady` (set by every completed
  // average). Alignment thread.
  virtual bool TakeProfileReady() = 0;
  // The newest result of the ring, copied under the ring lock; a default
  // result when the ring is empty. Never null. Alignment thread.
  virtual zandel_sdk::MetaImagePtr NewestResult() const = 0;

  // Asks the profiler to start a fresh average: an atomic request that the
  // acquisition thread takes up at its next frame, where it sets the
  // averaging counter to 0 and clears `profileReady` before processing that
  // frame, so a profile that is ready afterwards holds only frames taken
  // after the request. Any thread.
  virtual void RequestAveragingReset() = 0;
  // True from RequestAveragingReset until the acquisition thread took it up.
  // While it is pending the loop does not trust `profileReady`. An adapter
  // whose profiler cannot tell returns false.
  virtual bool AveragingResetPending() const = 0;
  // The profiler's `averageCount` (frames per published profile, >= 1).
  virtual int AverageCount() const = 0;
  // BeamImageProfiler::resetRealFps(). Alignment thread.
  virtual void ResetRealFps() = 0;

  // Connects the profiler's `beamNotFound` to `handler` with a direct
  // connection (the handler then runs on the acquisition thread and only sets
  // an atomic flag); an empty handler removes the connection. Once the call
  // with an empty handler returns, the old handler is not called again.
  // Alignment thread.
  virtual void SetBeamNotFoundHandler(std::function<void()> handler) = 0;
};
