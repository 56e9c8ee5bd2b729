#pragma once
// StreamPipe: one outgoing image stream, H.264 in RTP over UDP through an
// OpenCV VideoWriter on a GStreamer pipeline. Not thread-safe by itself: its
// owner (ExternalStreamManager) serialises every call under one lock.
#include <opencv2/videoio.hpp>
#include <string>

#include "clock.h"
#include "stream_pipe_text.h"

namespace zandel_sdk {

class StreamPipe {
 public:
  using Source = StreamSource;
  using Network = StreamNetwork;

  // `clock` times the push rate limit; it outlives the pipe.
  explicit StreamPipe(const Clock &clock = RealClock());

  // Builds the pipeline text and opens the writer. False when already open,
  // when the settings are refused (`error` tells why) or when GStreamer does
  // not accept the pipeline (a missing element, for one). `pipeline_text`
  // receives the text tried (the caller logs it); untouched when refused.
  bool Open(std::string *error = nullptr, std::string *pipeline_text = nullptr);
  // Rate limit, resize to the source size (bilinear), write. A closed pipe
  // or an empty frame drops the frame. The frame's type must match `format`.
  void Push(const cv::Mat &frame);
  // Releases the writer; an OpenCV error while releasing is ignored.
  void Close();
  bool IsOpened() const;

  // Each replaces its part only while the writer is closed.
  void SetNetwork(const Network &network);
  void SetFrameRate(int fps);
  void SetSource(const Source &source);
  const Source &GetSource() const { return source_; }
  const Network &GetNetwork() const { return network_; }
  int GetEncoder() const { return encoder_; }

 private:
  const Clock *clock_;
  Source source_;
  int encoder_ = 0;
  Network network_;
  cv::VideoWriter writer_;
  FrameRateLimit rate_limit_;
  cv::Mat resized_;
};

}  // namespace zandel_sdk
