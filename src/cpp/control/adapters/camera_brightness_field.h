#pragma once
// Brightness optimisation's view of the near field: a LucidCamera and its
// BeamImageProfiler. Holds no state; each call runs on the caller's thread
// (the GUI thread's start checks, the optimiser's worker).
#include "brightness_field.h"

namespace zandel_sdk {
class LucidCamera;
class BeamImageProfiler;
}  // namespace zandel_sdk

class CameraBrightnessField : public BrightnessField {
 public:
  // Both must outlive the field.
  CameraBrightnessField(zandel_sdk::LucidCamera &camera, zandel_sdk::BeamImageProfiler &profiler)
      : camera_(camera), profiler_(profiler) {}

  bool IsCameraConnected() const override;
  bool IsCameraStreaming() const override;
  double Value(BrightnessQuantity q) override;
  double MinValue(BrightnessQuantity q) override;
  double MaxValue(BrightnessQuantity q) override;
  void SetValue(BrightnessQuantity q, double value) override;
  double FrameRate() override;
  void SetFrameRate(double hz) override;
  void SetFrameOutputPaused(bool paused) override;
  void SetRecordingEnabled(bool on) override;
  zandel_sdk::MetaImagePtr NewestResult() const override;
  void RequestAveragingReset() override;
  bool AveragingResetPending() const override;
  bool TakeProfileReady() override;
  int AverageCount() const override;

 private:
  zandel_sdk::LucidCamera &camera_;
  zandel_sdk::BeamImageProfiler &profiler_;
};
