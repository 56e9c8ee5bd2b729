// The pure parts of a stream: pipeline and SDP texts, the settings checks
// and the push rate limit under a set clock.
#include "stream_pipe_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zandel_sdk {
namespace {

// The expected text is built from each row's own numbers and compared whole, so even the double
// space after config-interval=1 must match. The frame rate enters twice, as the caps' framerate
// and as gop-size, which puts key frames about a second apart.
TEST(StreamPipeText, PipelineTextOverFormatsAndLevels) {
  struct Case {
    int format, downscale, fps, mtu, port;
    const char *ip;
    const char *caps;
    int w, h;
  };
  // Each level halves the sides and drops the fraction: level 3 gives 1224 / 8 = 153 by 128, level
  // 4 cuts 76.5 to 76. The rows also hold the outermost accepted values, mtu 28 and 65507 and
  // ports 1 and 65535; a later test refuses their neighbours.
  const Case cases[] = {
      {16, 0, 21, 1316, 24576, "127.0.0.1", "BGR", 1224, 1024},
      {16, 1, 21, 1316, 24578, "127.0.0.1", "BGR", 612, 512},
      {0, 2, 23, 1400, 5000, "10.1.2.3", "GRAY8", 306, 256},
      {0, 3, 1, 28, 1, "0.0.0.0", "GRAY8", 153, 128},
      {16, 4, 60, 65507, 65535, "192.168.10.200", "BGR", 76, 64},
  };
  for (const Case &c : cases) {
    StreamSource source{1224, 1024, c.downscale, c.fps, c.format};
    StreamNetwork network{c.ip, c.port, c.mtu};
    ASSERT_EQ(StreamSettingsError(source, 0, network), "");
    EXPECT_EQ(StreamWidth(source), c.w);
    EXPECT_EQ(StreamHeight(source), c.h);
    const std::string want = std::string("appsrc ! videoconvert ! videoscale ! video/x-raw,format=") +
                             c.caps + ",width=" + std::to_string(c.w) + ",height=" + std::to_string(c.h) +
                             ",framerate=" + std::to_string(c.fps) + "/1 ! " +
                             (c.format == 0 ? "videoconvert ! video/x-raw,format=BGR ! " : "") +
                             "videoconvert ! openh264enc bitrate=2000 gop-size=" + std::to_string(c.fps) +
                             " ! h264parse ! rtph264pay mtu=" + std::to_string(c.mtu) +
                             " config-interval=1  ! udpsink host=" + c.ip +
                             " port=" + std::to_string(c.port) + " sync=false async=false";
    EXPECT_EQ(PipelineText(source, network), want);
  }
}

// The address stands in both the o= and c= lines, and the frame rate is the source's 23. The
// picture size, the downscale level and the mtu do not appear in the text.
TEST(StreamPipeText, SdpTextHasNineLinesAndNoFinalLineFeed) {
  const StreamSource source{2448, 2048, 1, 23, 16};
  const StreamNetwork network{"127.0.0.1", 24576, 1316};
  EXPECT_EQ(SdpText(source, network),
            "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=ZANDEL Beam Profiler\nc=IN IP4 127.0.0.1\nt=0 0\n"
            "m=video 24576 RTP/AVP 96\na=rtpmap:96 H264/90000\na=framerate:23\na=recvonly");
}

TEST(StreamPipeText, OnlyDottedIpv4AddressesAndSoundNumbersOpen) {
  struct Case {
    const char *ip;
    bool ok;
  };
  // The address goes into the pipeline text without quoting, so a trailing space, a line feed or
  // further words would become part of that text.
  const Case addresses[] = {
      {"127.0.0.1", true},
      {"0.0.0.0", true},
      {"255.255.255.255", true},
      {"10.0.0.10", true},
      {"999.1.1.1", false},
      {"", false},
      {"::1", false},
      {"localhost", false},
      {"1.2.3", false},
      {"1.2.3.4.5", false},
      {"01.2.3.4", false},
      {"1.2.3.4 ", false},
      {"1..3.4", false},
      {"256.0.0.1", false},
      {"1.2.3.-4", false},
      {"1.2.3.4\n", false},
      {"127.0.0.1 port=1 ! filesink location=/tmp/x", false},
  };
  for (const Case &c : addresses) EXPECT_EQ(IsDottedIpv4(c.ip), c.ok) << "'" << c.ip << "'";

  const StreamSource good_source{1224, 1024, 1, 21, 16};
  const StreamNetwork good_network{"127.0.0.1", 5000, 1316};
  struct Bad {
    StreamSource source;
    int encoder;
    StreamNetwork network;
    const char *why;
  };
  // Each row spoils one kind of setting, and the error must name it. {8, 8, 4} has a valid level,
  // but 8 >> 4 leaves 0 pixels, so the size is judged after scaling down.
  const Bad bad[] = {
      {{1224, 1024, 1, 21, 8}, 0, good_network, "format"},
      {good_source, 1, good_network, "encoder"},
      {{1224, 1024, -1, 21, 16}, 0, good_network, "downscale"},
      {{1224, 1024, 5, 21, 16}, 0, good_network, "downscale"},
      {{1224, 1024, 31, 21, 16}, 0, good_network, "downscale"},
      {{0, 0, 0, 21, 16}, 0, good_network, "picture size"},
      {{8, 8, 4, 21, 16}, 0, good_network, "picture size"},
      {{1224, 1024, 1, 0, 16}, 0, good_network, "frame rate"},
      {good_source, 0, {"127.0.0.1", 0, 1316}, "port"},
      {good_source, 0, {"127.0.0.1", 65536, 1316}, "port"},
      {good_source, 0, {"127.0.0.1", -5, 1316}, "port"},
      {good_source, 0, {"127.0.0.1", 5000, 27}, "mtu"},
      {good_source, 0, {"127.0.0.1", 5000, 65508}, "mtu"},
      {good_source, 0, {"999.1.1.1", 5000, 1316}, "address"},
      {good_source, 0, {"::1", 5000, 1316}, "address"},
  };
  for (const Bad &b : bad) {
    const std::string error = StreamSettingsError(b.source, b.encoder, b.network);
    EXPECT_NE(error.find(b.why), std::string::npos) << b.why << ": '" << error << "'";
  }
}

// Frames pushed at `interval_ms` (plus `jitter(i)`) for `seconds`; returns
// the times of the frames taken. The limit opens at 0.
std::vector<double> Taken(int fps, double interval_ms, double seconds, double (*jitter)(int) = nullptr) {
  FrameRateLimit limit;
  limit.Restart(0.0, fps);
  std::vector<double> taken;
  // The time check inside ends the loop. A frame exactly at the end is still offered, so 10 s at
  // 20 ms runs from 0 to 10000, and one taken every 100 ms from 100 on makes 100.
  for (int i = 0;; ++i) {
    const double t = i * interval_ms + (jitter ? jitter(i) : 0.0);
    if (t > seconds * 1000) break;
    if (limit.Accept(t)) taken.push_back(t);
  }
  return taken;
}

// The product of sine and cosine stays within +-1, so at a period of about 47.6 ms these shifts
// cannot put two frames out of order.
double Jitter(int i) {
  // A fixed, deterministic spread of +-8 ms around the period.
  return 8.0 * std::sin(i * 1.7) * std::cos(i * 0.31);
}

// The most frames taken in any one-second window.
int MostInASecond(const std::vector<double> &taken) {
  int most = 0;
  // Windows starting at a taken frame are enough, since one starting between two frames holds no
  // more. The end is exclusive: with frames 100 ms apart, the one 1000 ms later is left out and
  // the count is 10.
  for (size_t a = 0; a < taken.size(); ++a) {
    size_t b = a;
    while (b < taken.size() && taken[b] < taken[a] + 1000) ++b;
    most = std::max(most, static_cast<int>(b - a));
  }
  return most;
}

TEST(StreamPipeText, RateLimitTakesAtMostFpsASecond) {
  // fps 10 with 20 ms frames: one in five, the first at 100 ms (frames within
  // a period of opening are dropped).
  const std::vector<double> ten = Taken(10, 20, 10);
  ASSERT_FALSE(ten.empty());
  EXPECT_DOUBLE_EQ(ten.front(), 100);
  EXPECT_EQ(ten.size(), 100u);
  for (size_t i = 1; i < ten.size(); ++i) EXPECT_DOUBLE_EQ(ten[i] - ten[i - 1], 100) << i;

  struct Case {
    const char *name;
    int fps;
    double interval;
    double (*jitter)(int);
    double low, high;  // frames a second over 20 s
  };
  // Over 20 s, 21.5 Hz offers about 430 frames, of which at most 420 may pass. A source slower
  // than the limit must keep nearly all: at 100 ms, at least 198 of 201.
  const Case cases[] = {
      {"21.5 Hz on fps 21", 21, 1000.0 / 21.5, nullptr, 20.8, 21.0},
      {"21 Hz jittered on fps 21", 21, 1000.0 / 21, &Jitter, 20.5, 21.0},
      {"exactly fps", 21, 1000.0 / 21, nullptr, 20.5, 21.0},
      {"slower than fps", 21, 100, nullptr, 9.9, 10.0},
      {"100 Hz on fps 23", 23, 10, nullptr, 22.9, 23.0},
  };
  for (const Case &c : cases) {
    const std::vector<double> taken = Taken(c.fps, c.interval, 20, c.jitter);
    const double rate = taken.size() / 20.0;
    EXPECT_GE(rate, c.low) << c.name;
    EXPECT_LE(rate, c.high) << c.name;
    // Accepted times follow the pushed frames rather than an exact grid, so a window may hold one
    // frame more than fps.
    EXPECT_LE(MostInASecond(taken), c.fps + 1) << c.name;
  }
  EXPECT_TRUE(Taken(0, 1, 5).empty());
  EXPECT_TRUE(Taken(-3, 1, 5).empty());
}

TEST(StreamPipeText, RateLimitAfterAPauseSendsNoBurst) {
  FrameRateLimit limit;
  limit.Restart(0, 10);
  EXPECT_TRUE(limit.Accept(100));
  // Two seconds without frames, then 100 Hz.
  int taken = 0;
  for (double t = 2100; t < 3100; t += 10) taken += limit.Accept(t) ? 1 : 0;
  // The 20 periods missed between 100 and 2100 must not be made up. Frames taken 100 ms apart from
  // 2100 to 3000 make 10; one more is tolerated.
  EXPECT_LE(taken, 11);
  EXPECT_GE(taken, 10);
}

}  // namespace
}  // namespace zandel_sdk
