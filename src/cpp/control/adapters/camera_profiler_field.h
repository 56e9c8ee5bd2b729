#pragma once
// One field of the real system for the alignment loop: a LucidCamera and its
// BeamImageProfiler. Holds the beam-not-found handler of the running run;
// the profiler's beamNotFound is connected once, directly, so the handler
// runs on the acquisition thread.
#include <QMetaObject>
#include <functional>
#include <mutex>

#include "alignment_field.h"

namespace zandel_sdk {
class LucidCamera;
class BeamImageProfiler;
}  // namespace zandel_sdk

class CameraProfilerField : public AlignmentField {
 public:
  // Both must outlive the field. Construct on the GUI thread.
  CameraProfilerField(zandel_sdk::LucidCamera &camera, zandel_sdk::BeamImageProfiler &profiler);
  ~CameraProfilerField() override;
  CameraProfilerField(const CameraProfilerField &) = delete;
  CameraProfilerField &operator=(const CameraProfilerField &) = delete;

  bool IsCameraConnected() const override;
  bool IsCameraStreaming() const override;
  void StartCameraStreaming() override;
  bool TakeFrameProcessed() override;
  bool TakeProfileReady() override;
  zandel_sdk::MetaImagePtr NewestResult() const override;
  void RequestAveragingReset() override;
  // BeamImageProfiler::IsAveragingResetPending: true until the acquisition
  // thread has taken the request up and cleared `profileReady`.
  bool AveragingResetPending() const override;
  int AverageCount() const override;
  void ResetRealFps() override;
  void SetBeamNotFoundHandler(std::function<void()> handler) override;

 private:
  zandel_sdk::LucidCamera &camera_;
  zandel_sdk::BeamImageProfiler &profiler_;
  QMetaObject::Connection beam_not_found_;
  // Held while the handler runs (it only sets a flag), so once a new handler
  // is installed the old one is never called again.
  std::mutex handler_mutex_;
  std::function<void()> handler_;
};
