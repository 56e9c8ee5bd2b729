/*
 * Takes one OpenCV video writer through its life: opening checks the settings, builds the
 * GStreamer pipeline and starts the rate limit, pushing thins, resizes and writes frames, and
 * closing releases the writer. The writer's own opened state is the only state flag. Settings are
 * frozen while it is open, so that pushed frames keep the size and rate the pipeline was built
 * for.
 */
#include "stream_pipe.h"

#include <opencv2/imgproc.hpp>

namespace zandel_sdk {

StreamPipe::StreamPipe(const Clock &clock) : clock_(&clock) {}

bool StreamPipe::Open(std::string *error, std::string *pipeline_text) {
  if (writer_.isOpened()) {
    if (error) *error = "already open";
    return false;
  }
  // Everything that enters the pipeline text is checked first: a crafted
  // address or number would otherwise become pipeline elements.
  const std::string refusal = StreamSettingsError(source_, encoder_, network_);
  if (!refusal.empty()) {
    if (error) *error = refusal;
    return false;
  }
  const std::string text = PipelineText(source_, network_);
  const bool colour = source_.format == kStreamFormatColour;
  try {
    // The writer gets the full source size, which is what Push delivers; the pipeline itself
    // scales down. A 1280x960 source at level 1 is written whole and sent as 640x480.
    writer_.open(text, cv::CAP_GSTREAMER, 0, source_.fps, cv::Size(source_.width, source_.height), colour);
  } catch (const cv::Exception &e) {
    if (error) *error = e.what();
  }
  if (pipeline_text) *pipeline_text = text;
  rate_limit_.Restart(clock_->SteadyMs(), source_.fps);
  // An exception's text takes precedence over this general reason, so the caller's string must be
  // empty on entry.
  if (!writer_.isOpened() && error && error->empty()) *error = "GStreamer did not accept the pipeline";
  return writer_.isOpened();
}

void StreamPipe::Push(const cv::Mat &frame) {
  if (!writer_.isOpened() || frame.empty()) return;
  // Tested before the resize, so surplus frames cost no scaling: at 25 fps one frame is due every
  // 40 ms.
  if (!rate_limit_.Accept(clock_->SteadyMs())) return;
  if (frame.cols == source_.width && frame.rows == source_.height) {
    writer_.write(frame);
    return;
  }
  cv::resize(frame, resized_, cv::Size(source_.width, source_.height), 0, 0, cv::INTER_LINEAR);
  writer_.write(resized_);
}

void StreamPipe::Close() {
  try {
    writer_.release();
  } catch (const cv::Exception &) {
    // A pipeline that fails while stopping is closed all the same.
  }
}

bool StreamPipe::IsOpened() const { return writer_.isOpened(); }

void StreamPipe::SetNetwork(const Network &network) {
  if (!writer_.isOpened()) network_ = network;
}

void StreamPipe::SetFrameRate(int fps) {
  if (!writer_.isOpened()) source_.fps = fps;
}

void StreamPipe::SetSource(const Source &source) {
  if (!writer_.isOpened()) source_ = source;
}

}  // namespace zandel_sdk
