#include "stream_pipe_text.h"

#include <cmath>
#include <sstream>

namespace zandel_sdk {

bool IsDottedIpv4(const std::string &text) {
  int parts = 0;
  size_t i = 0;
  while (true) {
    const size_t start = i;
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) {
      value = value * 10 + (text[i] - '0');
      ++i;
    }
    const size_t digits = i - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
    ++parts;
    if (i == text.size()) return parts == 4;
    if (text[i] != '.' || parts == 4) return false;
    ++i;
  }
}

int StreamWidth(const StreamSource &source) {
  const int divisor = static_cast<int>(std::pow(2.0, source.downscale));
  return divisor > 0 ? source.width / divisor : 0;
}

int StreamHeight(const StreamSource &source) {
  const int divisor = static_cast<int>(std::pow(2.0, source.downscale));
  return divisor > 0 ? source.height / divisor : 0;
}

std::string StreamSettingsError(const StreamSource &source, int encoder, const StreamNetwork &network) {
  if (source.format != kStreamFormatGrey && source.format != kStreamFormatColour) {
    return "format " + std::to_string(source.format) + " is neither 0 (grey) nor 16 (BGR)";
  }
  if (encoder != 0) return "encoder " + std::to_string(encoder) + " is unknown";
  if (source.downscale < 0 || source.downscale > kStreamMaxDownscale) {
    return "downscale level " + std::to_string(source.downscale) + " is outside 0..4";
  }
  if (StreamWidth(source) <= 0 || StreamHeight(source) <= 0) {
    return "picture size " + std::to_string(source.width) + "x" + std::to_string(source.height) +
           " leaves no pixel at downscale level " + std::to_string(source.downscale);
  }
  if (source.fps <= 0) return "frame rate " + std::to_string(source.fps) + " is not above 0";
  if (network.port < 1 || network.port > 65535) {
    return "port " + std::to_string(network.port) + " is outside 1..65535";
  }
  if (network.mtu < kStreamMinMtu || network.mtu > kStreamMaxMtu) {
    return "mtu " + std::to_string(network.mtu) + " is outside 28..65507";
  }
  if (!IsDottedIpv4(network.ip)) return "address '" + network.ip + "' is not a dotted IPv4 address";
  return {};
}

std::string PipelineText(const StreamSource &source, const StreamNetwork &network) {
  std::ostringstream text;
  text << "appsrc ! videoconvert ! videoscale ! video/x-raw,format="
       << (source.format == kStreamFormatGrey ? "GRAY8" : "BGR") << ",width=" << StreamWidth(source)
       << ",height=" << StreamHeight(source) << ",framerate=" << source.fps
       << "/1 ! "
       // videoconvert copies GRAY8 values into the luma plane unchanged, and
       // openh264enc marks no range, so receivers would read full-range grey
       // as limited range (16..235) and expand it darker. Going through BGR
       // makes the last conversion map the grey levels into limited-range luma.
       << (source.format == kStreamFormatGrey ? "videoconvert ! video/x-raw,format=BGR ! " : "")
       << "videoconvert ! "
       // A key frame every second: rtph264pay repeats the parameter sets only
       // before key frames, so a receiver that joins late decodes within a second.
       << "openh264enc bitrate=2000 gop-size=" << source.fps << " ! "
       << "h264parse ! rtph264pay mtu=" << network.mtu << " config-interval=1 "
       << " ! udpsink host=" << network.ip << " port=" << network.port << " sync=false async=false";
  return text.str();
}

std::string SdpText(const StreamSource &source, const StreamNetwork &network) {
  std::ostringstream text;
  text << "v=0\n"
       << "o=- 0 0 IN IP4 " << network.ip << "\n"
       << "s=ZANDEL Beam Profiler\n"
       << "c=IN IP4 " << network.ip << "\n"
       << "t=0 0\n"
       << "m=video " << network.port << " RTP/AVP 96\n"
       << "a=rtpmap:96 H264/90000\n"
       << "a=framerate:" << source.fps << "\n"
       << "a=recvonly";
  return text.str();
}

void FrameRateLimit::Restart(double now_ms, int fps) {
  started_ = fps > 0;
  period_ms_ = fps > 0 ? 1000.0 / fps : 0;
  due_ms_ = now_ms + period_ms_;
}

bool FrameRateLimit::Accept(double now_ms) {
  if (!started_ || now_ms < due_ms_) return false;
  due_ms_ += period_ms_;
  // A whole period behind (a pause or a late frame): the schedule restarts at
  // this frame, so a pause leaves no burst of overdue frames behind it, while
  // jitter smaller than a period costs no frame.
  if (due_ms_ <= now_ms) due_ms_ = now_ms;
  return true;
}

}  // namespace zandel_sdk
