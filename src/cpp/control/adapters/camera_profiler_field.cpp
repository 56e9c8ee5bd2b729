#include "camera_profiler_field.h"

#include <QObject>

#include "beam_image_profiler.h"
#include "lucid_camera.h"

CameraProfilerField::CameraProfilerField(zandel_sdk::LucidCamera &camera,
                                         zandel_sdk::BeamImageProfiler &profiler)
    : camera_(camera), profiler_(profiler) {
  beam_not_found_ = QObject::connect(
      &profiler_, &zandel_sdk::BeamImageProfiler::beamNotFound, &profiler_,
      [this] {
        std::lock_guard<std::mutex> lock(handler_mutex_);
        if (handler_) handler_();
      },
      Qt::DirectConnection);
}

CameraProfilerField::~CameraProfilerField() { QObject::disconnect(beam_not_found_); }

bool CameraProfilerField::IsCameraConnected() const { return camera_.connected(); }
bool CameraProfilerField::IsCameraStreaming() const { return camera_.isStreaming(); }
void CameraProfilerField::StartCameraStreaming() { camera_.SetStreaming(true); }
bool CameraProfilerField::TakeFrameProcessed() { return profiler_.frameProcessed.exchange(false); }
bool CameraProfilerField::TakeProfileReady() { return profiler_.profileReady.exchange(false); }

zandel_sdk::MetaImagePtr CameraProfilerField::NewestResult() const {
  zandel_sdk::MetaImagePtr p = profiler_.GetRecentMetaImage();
  return p ? p : std::make_shared<zandel_sdk::MetaImage>();
}

void CameraProfilerField::RequestAveragingReset() { profiler_.RequestAveragingReset(); }
bool CameraProfilerField::AveragingResetPending() const { return profiler_.IsAveragingResetPending(); }
int CameraProfilerField::AverageCount() const { return profiler_.GetAverageCount(); }
void CameraProfilerField::ResetRealFps() { profiler_.resetRealFps(); }

void CameraProfilerField::SetBeamNotFoundHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(handler_mutex_);
  handler_ = std::move(handler);
}
