// ExternalStreamManager: names, settings, signals and log lines, and real
// pipelines opened on 127.0.0.1 (a socket of this test holds the port).
#include "external_stream_manager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>

#include "stream_test_support.h"

namespace zandel_sdk {
namespace {

using stream_test::LogCapture;
using stream_test::UdpSocket;

// "FarRes" sorts before "NearRes", so lists and signals in key order put the far pipe first
// although the tests register the near one first.
const QString kNear = QStringLiteral("NearRes");
const QString kFar = QStringLiteral("FarRes");

// A manager with the two pipes registered as the application does, at a
// size and rate that open.
struct Fixture {
  // Members are constructed in declaration order, so the clock exists before the manager receives
  // it and outlives it on destruction. Tests advance it by hand, which keeps frame pacing
  // independent of real time.
  SimulatedClock clock;
  ExternalStreamManager pipes{clock};
  // GetPipe has to come first because it registers the name; a setter on an unregistered name only
  // logs an error. A fresh pipe has zero size and rate, with which Start fails, hence the two
  // setters.
  Fixture() {
    for (const QString &name : {kNear, kFar}) {
      pipes.GetPipe(name);
      pipes.SetSourceSize(name, QSize(320, 240));
      pipes.SetSourceFrameRate(name, 10);
    }
  }
};

// Checks what a newly registered pipe holds, then runs the by-name calls with an unregistered
// name. Such a call must log, return a fallback value and leave the manager unchanged.
TEST(ExternalStreamManager, MapOrderDefaultsAndUnknownNames) {
  LogCapture log;
  SimulatedClock clock;
  ExternalStreamManager pipes(clock);
  const ExternalStreamManager::PipeSettings near = pipes.GetPipe(kNear);
  pipes.GetPipe(kFar);
  EXPECT_EQ(pipes.GetRegisteredPipeNames(), QStringList({kFar, kNear}));
  // Zero means the camera side has not supplied a value yet, whereas the network settings below
  // already have usable defaults.
  EXPECT_EQ(near.source.width, 0);
  EXPECT_EQ(near.source.height, 0);
  EXPECT_EQ(near.source.downscale, 0);
  EXPECT_EQ(near.source.fps, 0);
  EXPECT_EQ(near.source.format, 16);
  EXPECT_EQ(near.encoder, 0);
  EXPECT_EQ(pipes.GetNetworkIpAddress(kNear), "0.0.0.0");
  EXPECT_EQ(pipes.GetNetworkPort(kNear), 5000);
  EXPECT_EQ(pipes.GetNetworkMtu(kNear), 1316);
  EXPECT_FALSE(pipes.IsRunning(kNear));

  const QString unknown = QStringLiteral("Nope");
  const std::vector<std::pair<const char *, std::function<void()>>> calls = {
      {"Start", [&] { EXPECT_FALSE(pipes.Start(unknown)); }},
      {"Start3", [&] { EXPECT_FALSE(pipes.Start(unknown, "127.0.0.1", 5000)); }},
      {"Stop", [&] { pipes.Stop(unknown); }},
      {"IsRunning", [&] { EXPECT_FALSE(pipes.IsRunning(unknown)); }},
      {"Push", [&] { pipes.Push(unknown, cv::Mat(4, 4, CV_8UC3)); }},
      {"GetSourceSize", [&] { EXPECT_FALSE(pipes.GetSourceSize(unknown).isValid()); }},
      {"GetSourceDownscaleLevel", [&] { EXPECT_EQ(pipes.GetSourceDownscaleLevel(unknown), 1); }},
      {"SetSourceSize", [&] { pipes.SetSourceSize(unknown, QSize(1, 1)); }},
      {"SetSourceDownscaleLevel", [&] { pipes.SetSourceDownscaleLevel(unknown, 2); }},
      {"GetSourceFrameRate", [&] { EXPECT_EQ(pipes.GetSourceFrameRate(unknown), 21); }},
      {"SetSourceFrameRate", [&] { pipes.SetSourceFrameRate(unknown, 3); }},
      {"SetNetworkIpAddress", [&] { pipes.SetNetworkIpAddress(unknown, "1.2.3.4"); }},
      {"SetNetworkPort", [&] { pipes.SetNetworkPort(unknown, 9); }},
      {"GetNetworkIpAddress", [&] { EXPECT_EQ(pipes.GetNetworkIpAddress(unknown), ""); }},
      {"GetNetworkPort", [&] { EXPECT_EQ(pipes.GetNetworkPort(unknown), 0); }},
      {"SetNetworkMtu", [&] { pipes.SetNetworkMtu(unknown, 900); }},
      {"GetNetworkMtu", [&] { EXPECT_EQ(pipes.GetNetworkMtu(unknown), 0); }},
      {"GetSdpString", [&] { EXPECT_EQ(pipes.GetSdpString(unknown), ""); }},
  };
  QSignalSpy any_ip(&pipes, &ExternalStreamManager::ipChanged);
  QSignalSpy any_stop(&pipes, &ExternalStreamManager::stopped);
  for (const auto &call : calls) {
    // The log accumulates over the loop, so each call is judged by the difference: "Start" takes
    // the count from 0 to 1, then "Start3" from 1 to 4.
    const int before = log.Count(QtCriticalMsg, "Cannot find registered pipeline 'Nope'.");
    call.second();
    // The three-argument start reports each of its three steps.
    const int want = std::string(call.first) == "Start3" ? 3 : 1;
    EXPECT_EQ(log.Count(QtCriticalMsg, "Cannot find registered pipeline 'Nope'.") - before, want)
        << call.first;
  }
  EXPECT_EQ(any_ip.count(), 0);
  EXPECT_EQ(any_stop.count(), 0);
  // Still two names: neither getters nor setters register an unknown pipe as a side effect. Only
  // GetPipe did.
  EXPECT_EQ(pipes.GetRegisteredPipeNames().size(), 2);
}

// Gives each setter the same value twice on a closed pipe: the first call changes the setting and
// signals, the repeat must stay silent. A count of 1 therefore proves both halves.
TEST(ExternalStreamManager, SettersSignalChangesOnly) {
  Fixture f;
  ExternalStreamManager &pipes = f.pipes;
  QSignalSpy ip(&pipes, &ExternalStreamManager::ipChanged);
  QSignalSpy port(&pipes, &ExternalStreamManager::portChanged);
  QSignalSpy mtu(&pipes, &ExternalStreamManager::mtuChanged);
  QSignalSpy size(&pipes, &ExternalStreamManager::sourceSizeChanged);
  QSignalSpy downscale(&pipes, &ExternalStreamManager::sourceDownscaleLevelChanged);
  QSignalSpy fps(&pipes, &ExternalStreamManager::sourceFrameRateChanged);

  pipes.SetNetworkIpAddress(kNear, "127.0.0.1");
  pipes.SetNetworkIpAddress(kNear, "127.0.0.1");
  pipes.SetNetworkPort(kNear, 24576);
  pipes.SetNetworkPort(kNear, 24576);
  pipes.SetNetworkMtu(kNear, 1400);
  pipes.SetNetworkMtu(kNear, 1400);
  pipes.SetSourceSize(kNear, QSize(640, 240));  // width only differs
  pipes.SetSourceSize(kNear, QSize(640, 240));
  pipes.SetSourceDownscaleLevel(kNear, 2);
  pipes.SetSourceDownscaleLevel(kNear, 2);
  pipes.SetSourceFrameRate(kNear, 23);
  pipes.SetSourceFrameRate(kNear, 23);
  // Asserted rather than expected, since at(0) below needs a recorded signal. The arguments are
  // the pipe name followed by the new value.
  ASSERT_EQ(ip.count(), 1);
  EXPECT_EQ(ip.at(0), QVariantList({kNear, QStringLiteral("127.0.0.1")}));
  ASSERT_EQ(port.count(), 1);
  EXPECT_EQ(port.at(0).at(1).toInt(), 24576);
  EXPECT_EQ(mtu.count(), 1);
  ASSERT_EQ(size.count(), 1);
  EXPECT_EQ(size.at(0).at(1).toSize(), QSize(640, 240));
  EXPECT_EQ(downscale.count(), 1);
  EXPECT_EQ(fps.count(), 1);
  EXPECT_EQ(pipes.GetNetworkIpAddress(kNear), "127.0.0.1");
  EXPECT_EQ(pipes.GetNetworkPort(kNear), 24576);
  EXPECT_EQ(pipes.GetNetworkMtu(kNear), 1400);
  EXPECT_EQ(pipes.GetSourceSize(kNear), QSize(640, 240));
  EXPECT_EQ(pipes.GetSourceDownscaleLevel(kNear), 2);
  EXPECT_EQ(pipes.GetSourceFrameRate(kNear), 23);
  // The far pipe kept its own values.
  EXPECT_EQ(pipes.GetNetworkPort(kFar), 5000);

  // Every pipe's rate at once, without a signal.
  pipes.SetAllPipesFrameRate(7);
  // The count is still the 1 left by SetSourceFrameRate(kNear, 23), although both rates have now
  // changed to 7.
  EXPECT_EQ(fps.count(), 1);
  EXPECT_EQ(pipes.GetSourceFrameRate(kNear), 7);
  EXPECT_EQ(pipes.GetSourceFrameRate(kFar), 7);
  // Index 7 is the eighth line of the description. The far pipe was never opened, so its SDP is
  // built from the stored settings and needs no running pipeline.
  EXPECT_EQ(pipes.GetSdpString(kFar).split('\n').at(7), "a=framerate:7");
}

// Follows one pipe through start, changes while open, a refused second start and repeated stops.
// The spies count over the whole test, so later expectations include earlier signals and the order
// of the steps matters.
TEST(ExternalStreamManager, StartStopLogsAndSignals) {
  LogCapture log;
  Fixture f;
  ExternalStreamManager &pipes = f.pipes;
  UdpSocket receiver;
  const QString port = QString::number(receiver.Port());
  QSignalSpy started(&pipes, &ExternalStreamManager::started);
  QSignalSpy stopped(&pipes, &ExternalStreamManager::stopped);
  QSignalSpy ip(&pipes, &ExternalStreamManager::ipChanged);
  QSignalSpy port_changed(&pipes, &ExternalStreamManager::portChanged);

  // The three-argument start applies the address and port, then opens.
  ASSERT_TRUE(pipes.Start(kNear, "127.0.0.1", receiver.Port()));
  EXPECT_TRUE(pipes.IsRunning(kNear));
  EXPECT_FALSE(pipes.IsRunning(kFar));
  EXPECT_EQ(ip.count(), 1);
  EXPECT_EQ(port_changed.count(), 1);
  ASSERT_EQ(started.count(), 1);
  EXPECT_EQ(started.at(0).at(0).toString(), kNear);
  // The opened, closed and failed log lines all end in this "name,address:port" text.
  const std::string endpoint = "NearRes,127.0.0.1:" + port.toStdString();
  EXPECT_EQ(log.Count(QtInfoMsg,
                      "Pipeline: appsrc ! videoconvert ! videoscale ! video/x-raw,format=BGR,width=320,"
                      "height=240,framerate=10/1"),
            1);
  EXPECT_EQ(log.Count(QtInfoMsg, "Stream pipeline opened: " + endpoint), 1);
  const std::vector<stream_test::LogLine> lines = log.Lines();
  // The SDP is logged as two debug lines, a bare "SDP" and then the description, which must be
  // adjacent. Writing the bound as i + 1 < size keeps lines[i + 1] in range and also avoids
  // unsigned wrap-around on an empty log.
  bool sdp_follows = false;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].type == QtDebugMsg && lines[i].text == "SDP") {
      sdp_follows =
          lines[i + 1].type == QtDebugMsg && lines[i + 1].text == pipes.GetSdpString(kNear).toStdString();
    }
  }
  EXPECT_TRUE(sdp_follows);

  // An open pipe keeps its values; the setters still announce the new ones.
  QSignalSpy mtu(&pipes, &ExternalStreamManager::mtuChanged);
  pipes.SetNetworkMtu(kNear, 900);
  ASSERT_EQ(mtu.count(), 1);
  EXPECT_EQ(mtu.at(0).at(1).toInt(), 900);
  // The signal carried 900, but the getter reports the value the open pipeline was built with. A
  // listener cannot take the signal as proof that the setting is in effect.
  EXPECT_EQ(pipes.GetNetworkMtu(kNear), 1316);
  pipes.SetSourceSize(kNear, QSize(64, 48));
  EXPECT_EQ(pipes.GetSourceSize(kNear), QSize(320, 240));
  pipes.SetAllPipesFrameRate(3);
  EXPECT_EQ(pipes.GetSourceFrameRate(kNear), 10);
  // The same call skipped the open near pipe, which stays at 10, and updated the closed far one to
  // 3.
  EXPECT_EQ(pipes.GetSourceFrameRate(kFar), 3);

  // A second start of a running pipe fails.
  EXPECT_FALSE(pipes.Start(kNear));
  EXPECT_EQ(log.Count(QtCriticalMsg, "Failed to open stream pipeline: " + endpoint), 1);
  // The refused start emits no signal and leaves the running pipeline untouched.
  EXPECT_EQ(started.count(), 1);
  EXPECT_TRUE(pipes.IsRunning(kNear));

  pipes.Stop(kNear);
  EXPECT_FALSE(pipes.IsRunning(kNear));
  EXPECT_EQ(log.Count(QtInfoMsg, "Stream pipeline closed: " + endpoint), 1);
  // A stop of a closed pipe closes and announces all the same.
  pipes.Stop(kNear);
  EXPECT_EQ(log.Count(QtInfoMsg, "Stream pipeline closed: " + endpoint), 2);
  pipes.StopAll();
  // Two stops of the near pipe plus one signal per registered pipe from StopAll make four. StopAll
  // includes pipes that never ran, so entries 2 and 3 are its own.
  ASSERT_EQ(stopped.count(), 4);
  EXPECT_EQ(stopped.at(2).at(0).toString(), kFar);  // map order
  EXPECT_EQ(stopped.at(3).at(0).toString(), kNear);
  // Closed again, the pipe takes the values given meanwhile.
  pipes.SetNetworkMtu(kNear, 900);
  EXPECT_EQ(pipes.GetNetworkMtu(kNear), 900);
}

// The setters accept any value; Start is what checks them. Each row spoils one setting, and the
// start must fail with one error line, no signal and no pipeline.
TEST(ExternalStreamManager, BadSettingsAreRefusedWithoutAPipeline) {
  LogCapture log;
  QTemporaryDir folder;
  // The first address below contains pipeline syntax with a filesink writing here. If the address
  // were pasted into a pipeline description and launched, this file would appear, so its absence
  // at the end shows the text was never run.
  const std::string crafted_file = QDir(folder.path()).filePath("crafted").toStdString();
  struct Case {
    std::string ip;
    int port, mtu, downscale;
  };
  const Case cases[] = {
      {"127.0.0.1 port=5000 ! filesink location=" + crafted_file + " udpsink host=127.0.0.1", 5000, 1316, 1},
      {"999.1.1.1", 5000, 1316, 1},
      {"", 5000, 1316, 1},
      {"::1", 5000, 1316, 1},
      {"localhost", 5000, 1316, 1},
      {"127.0.0.1", 0, 1316, 1},
      {"127.0.0.1", 70000, 1316, 1},
      {"127.0.0.1", -1, 1316, 1},
      {"127.0.0.1", 5000, 27, 1},
      {"127.0.0.1", 5000, 65508, 1},
      {"127.0.0.1", 5000, 1316, -1},
      {"127.0.0.1", 5000, 1316, 5},
      {"127.0.0.1", 5000, 1316, 31},
  };
  for (const Case &c : cases) {
    // A new manager for each row keeps a bad value from one row out of the next.
    Fixture f;
    // Mtu and downscale are set beforehand because the three-argument start takes only the address
    // and port.
    f.pipes.SetNetworkMtu(kNear, c.mtu);
    f.pipes.SetSourceDownscaleLevel(kNear, c.downscale);
    QSignalSpy started(&f.pipes, &ExternalStreamManager::started);
    // The searched text stops after the comma because the address and port that follow differ from
    // row to row.
    const int before = log.Count(QtCriticalMsg, "Failed to open stream pipeline: NearRes,");
    EXPECT_FALSE(f.pipes.Start(kNear, QString::fromStdString(c.ip), c.port)) << c.ip << " " << c.port;
    EXPECT_EQ(log.Count(QtCriticalMsg, "Failed to open stream pipeline: NearRes,") - before, 1) << c.ip;
    EXPECT_FALSE(f.pipes.IsRunning(kNear));
    EXPECT_EQ(started.count(), 0);
    // The setters kept what they were given.
    EXPECT_EQ(f.pipes.GetNetworkIpAddress(kNear).toStdString(), c.ip);
    // Pushing to a pipe that failed to open must be harmless; the frame has the source size, so
    // nothing about the picture itself is unusual.
    f.pipes.Push(kNear, cv::Mat(240, 320, CV_8UC3, cv::Scalar(1, 2, 3)));
  }
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(crafted_file)));
  // A successful start logs its "Pipeline:" line, so zero over all rows means each was refused
  // before reaching that point.
  EXPECT_EQ(log.Count(QtInfoMsg, "Pipeline:"), 0);
  // Without a size or a rate (before camera streaming) nothing opens either.
  SimulatedClock clock;
  // Address and port are valid here, leaving the zero size and rate as the reason for the refusal.
  ExternalStreamManager bare(clock);
  bare.GetPipe(kNear);
  EXPECT_FALSE(bare.Start(kNear, "127.0.0.1", 5000));
}

TEST(ExternalStreamManager, MissingElementFailsTheStart) {
  // No plugins at all: GStreamer knows none of the pipeline's elements.
  QTemporaryDir empty;
  // GStreamer reads these variables when it is initialised, once per process. They must be set
  // before the first start, and the test relies on no earlier test in the same process having
  // initialised it.
  qputenv("GST_PLUGIN_SYSTEM_PATH_1_0", empty.path().toUtf8());
  qputenv("GST_PLUGIN_SYSTEM_PATH", empty.path().toUtf8());
  qputenv("GST_PLUGIN_PATH_1_0", empty.path().toUtf8());
  // A registry file in the empty folder keeps GStreamer from finding plugins through the user's
  // cached registry.
  qputenv("GST_REGISTRY_1_0", QDir(empty.path()).filePath("registry.bin").toUtf8());
  qputenv("GST_REGISTRY", QDir(empty.path()).filePath("registry.bin").toUtf8());
  LogCapture log;
  Fixture f;
  UdpSocket receiver;
  EXPECT_FALSE(f.pipes.Start(kNear, "127.0.0.1", receiver.Port()));
  EXPECT_FALSE(f.pipes.IsRunning(kNear));
  EXPECT_EQ(log.Count(QtCriticalMsg, "Failed to open stream pipeline: NearRes,127.0.0.1:"), 1);
}

// Sends frames through a real pipeline and checks the raw datagrams. The large picture and small
// mtu force the encoded video to be split over many packets.
TEST(ExternalStreamManager, RtpPacketsOnLoopback) {
  Fixture f;
  UdpSocket receiver;
  f.pipes.SetSourceSize(kNear, QSize(1224, 1024));
  f.pipes.SetSourceDownscaleLevel(kNear, 1);
  f.pipes.SetNetworkMtu(kNear, 600);
  ASSERT_TRUE(f.pipes.Start(kNear, "127.0.0.1", receiver.Port()));
  // Pictures of another size are resized to the source size first.
  for (int i = 0; i < 12; ++i) {
    // At 10 frames per second the period is 100 ms, so each push is due and the rate limit drops
    // none of them.
    f.clock.AdvanceMs(100);
    f.pipes.Push(kNear, stream_test::BeamFrame(i, i % 2 ? 1224 : 640, i % 2 ? 1024 : 480, true));
  }
  const auto packets = receiver.Receive(std::chrono::milliseconds(2000), 100000);
  f.pipes.Stop(kNear);
  // Guards against the loop below passing with nothing to check.
  ASSERT_GT(packets.size(), 10u);
  for (const auto &packet : packets) {
    // The fixed RTP header is 12 bytes, so a shorter packet could not be parsed. The mask below
    // removes the marker bit, which shares its byte with the payload type.
    ASSERT_GE(packet.size(), 12u);
    EXPECT_EQ(packet[0] >> 6, 2);     // RTP version 2
    EXPECT_EQ(packet[1] & 0x7f, 96);  // dynamic payload type 96
    EXPECT_LE(packet.size(), 600u);   // no packet above the mtu
  }
}

TEST(ExternalStreamManager, RateLimitOfARunningPipe) {
  // The limit drops surplus frames before they are written: fps 10 with a
  // frame every 20 ms sends one in five, none within the first period.
  Fixture f;
  UdpSocket receiver;
  f.pipes.SetSourceFrameRate(kNear, 10);
  ASSERT_TRUE(f.pipes.Start(kNear, "127.0.0.1", receiver.Port()));
  const cv::Mat frame = stream_test::BeamFrame(0, 320, 240, true);
  // These pushes fall at 20, 40, 60 and 80 ms, all short of the 100 ms period. The next one, at
  // exactly 100 ms, is let through.
  for (int i = 0; i < 4; ++i) {
    f.clock.AdvanceMs(20);
    f.pipes.Push(kNear, frame);
  }
  EXPECT_TRUE(receiver.Receive(std::chrono::milliseconds(300), 1).empty());
  f.clock.AdvanceMs(20);
  f.pipes.Push(kNear, frame);
  EXPECT_FALSE(receiver.Receive(std::chrono::milliseconds(2000), 1).empty());
  f.pipes.Stop(kNear);
  receiver.Receive(std::chrono::milliseconds(300), 100000);  // what the closing pipeline flushed
  // A closed pipe drops every frame.
  f.clock.AdvanceMs(1000);
  // A full second has passed, so the rate limit would allow this frame; only the closed state can
  // hold it back.
  f.pipes.Push(kNear, frame);
  EXPECT_TRUE(receiver.Receive(std::chrono::milliseconds(100), 1).empty());
}

}  // namespace
}  // namespace zandel_sdk
