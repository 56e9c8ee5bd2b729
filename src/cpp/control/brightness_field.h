#pragma once
// The near-field camera and its profiler as brightness optimisation drives
// them. The application's adapter (CameraBrightnessField) forwards to
// LucidCamera (connected, isStreaming, exposure and gain with their ranges,
// the frame rate, SetFrameOutputPaused) and BeamImageProfiler
// (recordingEnabled, the newest ring result, the averaging reset). Calls
// come from the GUI thread (the start checks) and the optimiser's worker.
#include "meta_image.h"

// Which camera value a pass sets.
enum class BrightnessQuantity { EXPOSURE, GAIN };

class BrightnessField {
 public:
  virtual ~BrightnessField() = default;
  virtual bool IsCameraConnected() const = 0;
  virtual bool IsCameraStreaming() const = 0;

  virtual double Value(BrightnessQuantity q) = 0;
  virtual double MinValue(BrightnessQuantity q) = 0;
  virtual double MaxValue(BrightnessQuantity q) = 0;
  // The camera clamps the value to its range.
  virtual void SetValue(BrightnessQuantity q, double value) = 0;
  virtual double FrameRate() = 0;
  virtual void SetFrameRate(double hz) = 0;
  // While paused the camera keeps grabbing but hands no frame on.
  virtual void SetFrameOutputPaused(bool paused) = 0;
  // The profiler's `recordingEnabled` (false: nothing is stored).
  virtual void SetRecordingEnabled(bool on) = 0;

  // The newest result of the ring, copied under the ring lock; a default
  // result when the ring is empty. Never null.
  virtual zandel_sdk::MetaImagePtr NewestResult() const = 0;
  // As AlignmentField: a fresh average from the next frame on, and whether
  // the acquisition thread has yet to take the request up.
  virtual void RequestAveragingReset() = 0;
  virtual bool AveragingResetPending() const = 0;
  // Reads and clears `profileReady` (set by every completed average).
  virtual bool TakeProfileReady() = 0;
  virtual int AverageCount() const = 0;
};
