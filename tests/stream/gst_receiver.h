#pragma once
// An independent receiver of a stream: GStreamer's own RTP depayloader and an
// H.264 decoder (openh264dec or libav's avdec_h264) in this process, reading
// from a UDP socket the test has bound, so its port is never in doubt.
#include <chrono>
#include <opencv2/core.hpp>
#include <string>

typedef struct _GstElement GstElement;

namespace stream_test {

class GstReceiver {
 public:
  // Takes over the bound socket `fd`; `decoder` names the GStreamer element.
  GstReceiver(int fd, const std::string &decoder);
  ~GstReceiver();
  GstReceiver(const GstReceiver &) = delete;
  GstReceiver &operator=(const GstReceiver &) = delete;
  bool Ok() const { return pipeline_ != nullptr; }
  const std::string &Error() const { return error_; }
  // The next decoded picture as BGR, or empty when none comes within `wait`.
  cv::Mat Next(std::chrono::milliseconds wait);

 private:
  GstElement *pipeline_ = nullptr;
  GstElement *sink_ = nullptr;
  std::string error_;
};

}  // namespace stream_test
