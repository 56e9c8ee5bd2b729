#include "camera_brightness_field.h"

#include "beam_image_profiler.h"
#include "lucid_camera.h"

using Q = BrightnessQuantity;

bool CameraBrightnessField::IsCameraConnected() const { return camera_.connected(); }
bool CameraBrightnessField::IsCameraStreaming() const { return camera_.isStreaming(); }
double CameraBrightnessField::Value(Q q) {
  return q == Q::EXPOSURE ? camera_.GetExposure() : camera_.GetGain();
}
double CameraBrightnessField::MinValue(Q q) {
  return q == Q::EXPOSURE ? camera_.GetMinExposure() : camera_.GetMinGain();
}
double CameraBrightnessField::MaxValue(Q q) {
  return q == Q::EXPOSURE ? camera_.GetMaxExposure() : camera_.GetMaxGain();
}
void CameraBrightnessField::SetValue(Q q, double value) {
  if (q == Q::EXPOSURE) {
    camera_.SetExposure(value);
  } else {
    camera_.SetGain(value);
  }
}
double CameraBrightnessField::FrameRate() { return camera_.GetFrameRate(); }
void CameraBrightnessField::SetFrameRate(double hz) { camera_.SetFrameRate(hz); }
void CameraBrightnessField::SetFrameOutputPaused(bool paused) { camera_.SetFrameOutputPaused(paused); }
void CameraBrightnessField::SetRecordingEnabled(bool on) { profiler_.recordingEnabled = on; }
zandel_sdk::MetaImagePtr CameraBrightnessField::NewestResult() const {
  zandel_sdk::MetaImagePtr p = profiler_.GetRecentMetaImage();
  return p ? p : std::make_shared<zandel_sdk::MetaImage>();
}
void CameraBrightnessField::RequestAveragingReset() { profiler_.RequestAveragingReset(); }
bool CameraBrightnessField::AveragingResetPending() const { return profiler_.IsAveragingResetPending(); }
bool CameraBrightnessField::TakeProfileReady() { return profiler_.profileReady.exchange(false); }
int CameraBrightnessField::AverageCount() const { return profiler_.GetAverageCount(); }
