#pragma once
// The pure parts of an outgoing image stream: its settings, their checks, the
// GStreamer pipeline text, the SDP text a receiver needs and the push rate
// limit. No Qt, no locks, no I/O; any thread.
#include <string>

namespace zandel_sdk {

// Pictures pushed into a stream: size in pixels, the pipeline's downscale
// level (the stream picture is width and height divided by 2^downscale),
// frame rate (also the push rate limit) and the OpenCV matrix type
// (0 CV_8UC1 "GRAY8", 16 CV_8UC3 "BGR").
struct StreamSource {
  int width = 0;
  int height = 0;
  int downscale = 0;
  int fps = 0;
  int format = 16;
};

// Destination of a stream: address (dotted IPv4 text), UDP port and the
// largest RTP packet in bytes.
struct StreamNetwork {
  std::string ip = "0.0.0.0";
  int port = 5000;
  int mtu = 1316;
};

constexpr int kStreamFormatGrey = 0;     // CV_8UC1
constexpr int kStreamFormatColour = 16;  // CV_8UC3
constexpr int kStreamMaxDownscale = 4;
// An RTP packet must hold the IP and UDP headers (28 bytes) and fit one UDP
// datagram over IPv4 (65507 bytes of payload).
constexpr int kStreamMinMtu = 28;
constexpr int kStreamMaxMtu = 65507;

// True for exactly four dot-separated decimal numbers 0..255 without leading
// zeros ("127.0.0.1"); host names, IPv6 and anything else give false.
bool IsDottedIpv4(const std::string &text);

// Why a pipe with these settings cannot be opened, or empty when it can:
// format, encoder (0 only), downscale 0..4, a picture of at least one pixel
// after downscaling, fps above 0, port 1..65535, mtu 28..65507, the address.
std::string StreamSettingsError(const StreamSource &source, int encoder, const StreamNetwork &network);

// The stream picture's width and height: integer division by 2^downscale.
int StreamWidth(const StreamSource &source);
int StreamHeight(const StreamSource &source);

// The one-line GStreamer pipeline that converts, scales, encodes (openh264 at
// bitrate 2000, a key frame with parameter sets every second), packs into RTP
// packets of at most `mtu` bytes and sends to ip:port without waiting for the
// pipeline clock. Only for settings StreamSettingsError accepts.
std::string PipelineText(const StreamSource &source, const StreamNetwork &network);

// The session description of the stream: nine lines joined by line feeds,
// none after the last.
std::string SdpText(const StreamSource &source, const StreamNetwork &network);

// At most `fps` frames a second: a frame is taken at its due time, the next
// is due one period (1000 / fps ms) later; a frame taken a whole period or
// more after its due time restarts the schedule there. None pass at fps 0.
class FrameRateLimit {
 public:
  // The first frame is due one period after `now_ms`.
  void Restart(double now_ms, int fps);
  // Whether a frame arriving at `now_ms` is taken.
  bool Accept(double now_ms);

 private:
  double period_ms_ = 0;
  double due_ms_ = 0;
  bool started_ = false;
};

}  // namespace zandel_sdk
