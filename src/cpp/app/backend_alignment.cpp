// Backend: alignment runs and the profiles they wait for, forwarded to the control library's AlignmentLoop.
// Start and stop run on the caller's thread (GUI, a camera-loss handler, the
// destructor); the loop's own thread emits the cycle signals.
#include <QDebug>

#include "backend.h"
#include "beam_image_profiler.h"

bool Backend::StartAutoAligning(QString alias) {
  Q_UNUSED(alias);
  AlignmentLoop::StartContext context;
  context.user_trigger = user_trigger_;
  context.trigger_source = trigger_source_;
  context.profiling_average_count = profiling_average_count_;
  context.camera_ptp_enabled = camera_ptp_enabled_;
  return alignment_loop_->Start(context);
}

void Backend::StopAutoAligning() { alignment_loop_->Stop(); }

void Backend::SetProfilingAverageCount(int count) {
  if (count < 1 || count > kProfilingAverageCountMax || count == profiling_average_count_) return;
  profiling_average_count_ = count;
  for (const auto &profiler : profilers_) profiler->SetAverageCount(count);
  emit profilingAverageCountChanged(count);
  emit profilingAverageCountMaxChanged(kProfilingAverageCountMax);
}
