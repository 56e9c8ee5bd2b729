// Backend: brightness optimisation of the near camera, forwarded to the
// control library's BrightnessOptimizer. Start and stop run on the caller's
// thread (GUI, remote workers); the worker emits the end signals.
#include "backend.h"

int Backend::StartExposureOptimized() {
  return brightness_optimizer_->Start(BrightnessQuantity::EXPOSURE, IsAutoAligning());
}

int Backend::StartGainOptimized() {
  return brightness_optimizer_->Start(BrightnessQuantity::GAIN, IsAutoAligning());
}

void Backend::StopBrightnessOptimized() { brightness_optimizer_->Stop(); }
