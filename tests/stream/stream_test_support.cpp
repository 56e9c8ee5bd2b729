/*
 * Collects Qt log messages, receives datagrams on a loopback UDP socket and draws repeatable beam
 * pictures for the stream tests. The log handler is process-wide and appends to one shared list,
 * which outlives the capture object that installed it. Captures must not overlap, because they
 * share a single saved handler.
 */
#include "stream_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QString>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <random>
#include <stdexcept>

namespace stream_test {

namespace {

std::mutex g_log_mutex;
std::vector<LogLine> g_lines;
QtMessageHandler g_previous = nullptr;

// The lock ends before the message is passed on, so a slow earlier handler does not hold up
// readers of the list.
void Collect(QtMsgType type, const QMessageLogContext &context, const QString &text) {
  {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_lines.push_back({type, text.toStdString()});
  }
  if (g_previous) g_previous(type, context, text);
}

}  // namespace

LogCapture::LogCapture() { g_previous = qInstallMessageHandler(&Collect); }

LogCapture::~LogCapture() { qInstallMessageHandler(g_previous); }

std::vector<LogLine> LogCapture::Lines() const {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  return g_lines;
}

int LogCapture::Count(QtMsgType type, const std::string &prefix) const {
  int n = 0;
  for (const LogLine &line : Lines()) {
    // rfind from position 0 can match only at the start, so this tests for a prefix; an empty
    // prefix counts every line of the type.
    if (line.type == type && line.text.rfind(prefix, 0) == 0) ++n;
  }
  return n;
}

UdpSocket::UdpSocket() {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back after the bind.
  address.sin_port = 0;
  // Room for a burst of packets while the test is busy pushing.
  const int buffer = 8 << 20;
  setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  if (bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
    throw std::runtime_error("bind");
  socklen_t length = sizeof address;
  getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length);
  port_ = ntohs(address.sin_port);
}

UdpSocket::~UdpSocket() {
  if (fd_ >= 0) close(fd_);
}

// The caller now owns the descriptor and must close it; the destructor then leaves it alone.
int UdpSocket::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

std::vector<std::vector<unsigned char>> UdpSocket::Receive(std::chrono::milliseconds wait, size_t limit) {
  std::vector<std::vector<unsigned char>> datagrams;
  // Larger than the biggest UDP payload over IPv4, 65507 bytes, so no datagram is cut.
  std::vector<unsigned char> buffer(70000);
  while (datagrams.size() < limit) {
    pollfd p{fd_, POLLIN, 0};
    // The wait starts anew for each datagram, so a large limit drains the socket until it has been
    // quiet that long.
    if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) break;
    const ssize_t n = recv(fd_, buffer.data(), buffer.size(), 0);
    if (n < 0) break;
    datagrams.emplace_back(buffer.begin(), buffer.begin() + n);
  }
  return datagrams;
}

cv::Mat BeamFrame(int i, int width, int height, bool colour) {
  cv::Mat frame(height, width, CV_8UC1);
  const double cx = width * (0.3 + 0.4 * ((i % 60) / 60.0));
  const double cy = height * (0.5 + 0.15 * std::sin(i * 0.2));
  const double sigma = width / 12.0;
  // The seed depends only on i, so the same arguments give the same picture again.
  std::mt19937 random(1000 + i);
  std::normal_distribution<double> noise(0.0, 4.0);
  for (int r = 0; r < height; ++r) {
    uchar *row = frame.ptr<uchar>(r);
    for (int c = 0; c < width; ++c) {
      const double d2 = ((c - cx) * (c - cx) + (r - cy) * (r - cy)) / (2 * sigma * sigma);
      const double v = 20 + 220 * std::exp(-d2) + noise(random);
      row[c] = cv::saturate_cast<uchar>(v);
    }
  }
  if (!colour) return frame;
  cv::Mat bgr;
  cv::applyColorMap(frame, bgr, cv::COLORMAP_JET);
  return bgr;
}

double Psnr(const cv::Mat &a, const cv::Mat &b) { return cv::PSNR(a, b); }

}  // namespace stream_test
