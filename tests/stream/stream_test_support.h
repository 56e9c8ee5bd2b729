#pragma once
// Helpers of the stream tests: the log lines of this process, a UDP socket
// on 127.0.0.1 with a port of the system's choosing (so parallel test
// processes never share one), and test pictures of a moving, noisy beam.
#include <QtGlobal>
#include <chrono>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace stream_test {

struct LogLine {
  QtMsgType type;
  std::string text;
};

// Collects every message of this process from construction to destruction.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<LogLine> Lines() const;
  // Lines of `type` that start with `prefix`.
  int Count(QtMsgType type, const std::string &prefix) const;
};

// A bound UDP socket on 127.0.0.1; the port stays taken while it lives.
class UdpSocket {
 public:
  UdpSocket();
  ~UdpSocket();
  UdpSocket(const UdpSocket &) = delete;
  UdpSocket &operator=(const UdpSocket &) = delete;
  int Port() const { return port_; }
  int Fd() const { return fd_; }
  // Gives up the descriptor (to a receiver that takes it over).
  int Release();
  // The datagrams that arrive within `wait` of the last one (at most `limit`).
  std::vector<std::vector<unsigned char>> Receive(std::chrono::milliseconds wait, size_t limit);

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Frame `i` of a beam moving across a `width` x `height` picture with noise,
// CV_8UC1; in colour (CV_8UC3) through the jet map.
cv::Mat BeamFrame(int i, int width, int height, bool colour);

// Peak signal-to-noise ratio of two pictures of one size and type, in dB.
double Psnr(const cv::Mat &a, const cv::Mat &b);

}  // namespace stream_test
