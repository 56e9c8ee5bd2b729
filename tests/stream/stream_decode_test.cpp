// What a stream sends, decoded by two independent receivers on 127.0.0.1:
// GStreamer's depayloader with openh264dec or libav's avdec_h264 in this
// process, and ffmpeg reading the stream's SDP text from a file.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "app_test_support.h"
#include "gst_receiver.h"
#include "stream_pipe.h"
#include "stream_test_support.h"

namespace zandel_sdk {
namespace {

using stream_test::BeamFrame;
using stream_test::GstReceiver;
using stream_test::UdpSocket;

// One pipe at 1224 x 1024 sending to 127.0.0.1:`port`, fed a moving beam.
struct Sender {
  SimulatedClock clock;
  StreamPipe pipe{clock};
  std::vector<cv::Mat> sent;
  int format, fps;
  Sender(int format_, int downscale, int fps_, int port) : format(format_), fps(fps_) {
    pipe.SetSource({1224, 1024, downscale, fps, format});
    pipe.SetNetwork({"127.0.0.1", port, 1316});
  }
  bool Start() { return pipe.Open(); }
  // One frame a period of the stream's clock.
  void Push(int i) {
    clock.AdvanceMs(1000.0 / fps);
    sent.push_back(BeamFrame(i, 1224, 1024, format == 16));
    pipe.Push(sent.back());
  }
  void Stop() { pipe.Close(); }
};

// The best PSNR of `decoded` against any sent frame scaled to its size.
double BestPsnr(const cv::Mat &decoded, const std::vector<cv::Mat> &sent) {
  double best = 0;
  for (const cv::Mat &frame : sent) {
    cv::Mat scaled;
    cv::resize(frame, scaled, decoded.size(), 0, 0, cv::INTER_AREA);
    cv::Mat compared = decoded;
    // A grey stream is compared at the grey levels sent, so a range mismatch
    // between sender and receiver (darker or brighter pictures) fails.
    if (frame.channels() == 1) cv::cvtColor(decoded, compared, cv::COLOR_BGR2GRAY);
    best = std::max(best, cv::PSNR(compared, scaled));
  }
  return best;
}

// The mean grey level of decoded BGR pictures.
double MeanGrey(const std::vector<cv::Mat> &pictures) {
  double sum = 0;
  for (const cv::Mat &picture : pictures) {
    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    sum += cv::mean(grey)[0];
  }
  return pictures.empty() ? 0 : sum / pictures.size();
}

// The mean grey level of the frames sent, grey or BGR.
double SentMeanGrey(const std::vector<cv::Mat> &frames) {
  double sum = 0;
  for (const cv::Mat &frame : frames) {
    cv::Mat grey = frame;
    if (frame.channels() == 3) cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    sum += cv::mean(grey)[0];
  }
  return frames.empty() ? 0 : sum / frames.size();
}

TEST(StreamDecode, GStreamerReceiversDecodeTheSentPictures) {
  struct Case {
    int format, downscale;
    const char *decoder;
    double min_psnr;
  };
  // Measured lowest PSNRs: 32.5, 28.0, 35.6, 33.6, 33.9, 27.2 dB (bitrate
  // 2000, a moving beam with noise of 4 grey levels).
  const Case cases[] = {
      {16, 1, "avdec_h264", 30}, {16, 0, "openh264dec", 26}, {0, 1, "avdec_h264", 33},
      {16, 2, "avdec_h264", 30}, {0, 3, "openh264dec", 33},  {16, 4, "openh264dec", 25},
  };
  for (const Case &c : cases) {
    UdpSocket socket;
    const int port = socket.Port();
    GstReceiver receiver(socket.Release(), c.decoder);
    ASSERT_TRUE(receiver.Ok()) << receiver.Error();
    Sender sender(c.format, c.downscale, 10, port);
    ASSERT_TRUE(sender.Start()) << c.decoder;
    std::vector<cv::Mat> decoded;
    for (int i = 0; i < 12; ++i) sender.Push(i);
    for (cv::Mat picture; !(picture = receiver.Next(std::chrono::milliseconds(1500))).empty();) {
      decoded.push_back(picture);
    }
    sender.Stop();
    // The encoder's 4:2:0 pictures have even sides: level 3's 153 columns come out as 152.
    const int w = (1224 >> c.downscale) & ~1, h = (1024 >> c.downscale) & ~1;
    ASSERT_GE(decoded.size(), 5u) << c.decoder << " level " << c.downscale;
    double lowest = 1e9;
    for (const cv::Mat &picture : decoded) {
      EXPECT_EQ(picture.cols, w);
      EXPECT_EQ(picture.rows, h);
      lowest = std::min(lowest, BestPsnr(picture, sender.sent));
    }
    std::printf(
        "decode %s format %d level %d (%dx%d): %zu frames, mean %.1f against %.1f sent, lowest PSNR %.1f "
        "dB\n",
        c.decoder, c.format, c.downscale, w, h, decoded.size(), MeanGrey(decoded), SentMeanGrey(sender.sent),
        lowest);
    EXPECT_GE(lowest, c.min_psnr) << c.decoder << " format " << c.format << " level " << c.downscale;
  }
}

TEST(StreamDecode, AReceiverJoiningLateDecodesWithinASecond) {
  UdpSocket socket;
  const int port = socket.Port();
  const int fps = 10;
  Sender sender(16, 2, fps, port);
  ASSERT_TRUE(sender.Start());
  // Two seconds and a key frame (one every fps frames) nobody receives.
  int i = 0;
  for (; i < 2 * fps + 1; ++i) sender.Push(i);
  socket.Receive(std::chrono::milliseconds(300), 1000000);
  GstReceiver receiver(socket.Release(), "avdec_h264");
  ASSERT_TRUE(receiver.Ok()) << receiver.Error();
  int first = -1;
  for (int k = 0; k < 4 * fps && first < 0; ++k, ++i) {
    sender.Push(i);
    if (!receiver.Next(std::chrono::milliseconds(250)).empty()) first = k;
  }
  sender.Stop();
  std::printf("late receiver: first picture after %d frames (%.1f s)\n", first + 1,
              (first + 1) / double(fps));
  ASSERT_GE(first, 0);
  EXPECT_LE(first + 1, fps + 2);  // one key frame a second, plus the decoder's own delay
}

// Two free UDP ports P and P + 1 on 127.0.0.1 (RTP and RTCP for ffmpeg).
int FreeRtpPortPair() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    UdpSocket first;
    const int port = first.Port();
    if (port >= 65535) continue;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port + 1);
    const bool free = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    if (free && port % 2 == 0) return port;
  }
  return 0;
}

TEST(StreamDecode, FfmpegDecodesFromTheSavedSdpFile) {
  for (const int format : {16, 0}) {
    const int port = FreeRtpPortPair();
    ASSERT_GT(port, 0);
    const int fps = 10;
    Sender sender(format, 1, fps, port);
    QTemporaryDir folder;
    const QString sdp_path = QDir(folder.path()).filePath("near.sdp");
    const QString raw_path = QDir(folder.path()).filePath("near.raw");
    {
      QFile sdp(sdp_path);
      ASSERT_TRUE(sdp.open(QIODevice::WriteOnly));
      sdp.write(SdpText(sender.pipe.GetSource(), sender.pipe.GetNetwork()).c_str());
    }
    const int frames = 5;
    app_test::ChildProcess ffmpeg(
        "/usr/bin/ffmpeg", {"-hide_banner", "-loglevel", "error", "-protocol_whitelist", "file,udp,rtp", "-i",
                            sdp_path.toStdString(), "-frames:v", std::to_string(frames), "-f", "rawvideo",
                            "-pix_fmt", "bgr24", "-y", raw_path.toStdString()});
    ASSERT_TRUE(ffmpeg.Started());
    ASSERT_TRUE(sender.Start());
    bool ended = false;
    // Frames until ffmpeg has its pictures (it needs a key frame after it has bound the port).
    for (int i = 0; i < 150 && !ended; ++i) {
      sender.Push(i);
      ended = ffmpeg.Wait(std::chrono::milliseconds(100));
    }
    sender.Stop();
    ASSERT_TRUE(ended) << ffmpeg.Stderr();
    ASSERT_TRUE(ffmpeg.Exited() && ffmpeg.ExitCode() == 0) << ffmpeg.Stderr();
    QFile raw(raw_path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    const int w = 612, h = 512;
    ASSERT_EQ(bytes.size(), frames * w * h * 3);
    double lowest = 1e9;
    std::vector<cv::Mat> decoded;
    for (int f = 0; f < frames; ++f) {
      cv::Mat picture(h, w, CV_8UC3,
                      const_cast<char *>(bytes.constData()) + static_cast<size_t>(f) * w * h * 3);
      lowest = std::min(lowest, BestPsnr(picture, sender.sent));
      decoded.push_back(picture.clone());
    }
    std::printf("ffmpeg format %d: %d frames of %dx%d, mean %.1f against %.1f sent, lowest PSNR %.1f dB\n",
                format, frames, w, h, MeanGrey(decoded), SentMeanGrey(sender.sent), lowest);
    EXPECT_GE(lowest, 30) << "format " << format;
  }
}

}  // namespace
}  // namespace zandel_sdk
