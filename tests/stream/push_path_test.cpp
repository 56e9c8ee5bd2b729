// The frame push path of the application on the fast bench: each profiled
// frame of a field with a running stream is drawn as the field's beam image
// view shows it and sent; the views are small QML objects with the eight
// properties. The streams' rate limit runs on a simulated clock.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QQmlProperty>
#include <QTemporaryDir>
#include <QUrl>
#include <opencv2/imgproc.hpp>

#include "app_test_support.h"
#include "backend_bench.h"
#include "beam_image_profiler.h"
#include "colormap.h"
#include "data_index.h"
#include "gst_receiver.h"
#include "meta_image.h"
#include "private_mounts.h"
#include "stream_label.h"
#include "stream_test_support.h"

namespace {

using app_test::Argc;
using app_test::Argv;
using app_test::FastBenchEnvironment;
using stream_test::GstReceiver;
using stream_test::UdpSocket;

const QString kNear = QStringLiteral("NearRes");
const QString kFar = QStringLiteral("FarRes");

const char kViews[] = R"(
import QtQuick 2.14
Item {
  objectName: "root"
  Item {
    objectName: "nearImaging"
    property int colormapIndex: 1
    property bool centroidVisible: true
    property bool ipVisible: true
    property bool intensityVisible: true
    property bool pixelUnitVisible: true
    property bool diameterVisible: true
    property bool highlightIntensityLimitsVisible: false
    property int diameterTypeIndex: 0
  }
  Item {
    objectName: "farImaging"
    property int colormapIndex: 0
    property bool centroidVisible: false
    property bool ipVisible: false
    property bool intensityVisible: false
    property bool pixelUnitVisible: false
    property bool diameterVisible: false
    property bool highlightIntensityLimitsVisible: false
    property int diameterTypeIndex: 0
  }
}
)";

struct App {
  std::shared_ptr<SimulatedClock> clock = std::make_shared<SimulatedClock>();
  std::unique_ptr<Backend> backend;
  App() {
    BackendEnvironment environment = FastBenchEnvironment();
    environment.stream_clock = clock;
    backend = std::make_unique<Backend>(Argc(), Argv(), environment);
    for (const QString &name : {kNear, kFar}) {
      backend->GetStreamPipes().SetSourceSize(name, QSize(256, 192));
      backend->GetStreamPipes().SetSourceFrameRate(name, 10);
    }
  }
  void LoadViews() {
    backend->GetEngine().loadData(QByteArray(kViews));
    ASSERT_FALSE(backend->GetEngine().rootObjects().isEmpty());
  }
  QObject *View(const QString &name) { return backend->FindQmlObject(name); }
  // One profiled frame of `field` a period of the stream clock after the last.
  void Frame(int field, const cv::Mat &frame) {
    clock->AdvanceMs(100);
    backend->GetProfiler(field)->SetRawImage(frame, 100, 0);
  }
};

cv::Mat Beam(int i) { return stream_test::BeamFrame(i, 256, 192, false); }

// The largest difference between two colour channels over the picture.
double ChannelSpread(const cv::Mat &bgr) {
  std::vector<cv::Mat> channels;
  cv::split(bgr, channels);
  cv::Mat bg, gr;
  cv::absdiff(channels[0], channels[1], bg);
  cv::absdiff(channels[1], channels[2], gr);
  return std::max(cv::mean(bg)[0], cv::mean(gr)[0]);
}

std::shared_ptr<zandel_sdk::MetaImage> Result(const cv::Mat &image) {
  auto result = std::make_shared<zandel_sdk::MetaImage>();
  result->image = image;
  result->beamFound = true;
  result->data[zandel_sdk::INDEX_CENTROID_X] = 10;
  result->data[zandel_sdk::INDEX_CENTROID_Y] = -5;
  result->data[zandel_sdk::INDEX_D4SIG_MAJOR] = 40;
  result->data[zandel_sdk::INDEX_D4SIG_MINOR] = 30;
  result->majorAxis = {{-10, -5}, {30, -5}};
  result->minorAxis = {{10, 10}, {10, -20}};
  result->verticalProfile.assign(image.rows, 0.5);
  result->horizontalProfile.assign(image.cols, 0.5);
  return result;
}

TEST(PushPath, RenderViewerImageFollowsTheViewsOptions) {
  App app;
  const cv::Mat source = Beam(3);
  const auto result = Result(source);
  // No view: nothing is drawn, the output stays as it was.
  cv::Mat output(1, 1, CV_8UC3, cv::Scalar(1, 2, 3));
  app.backend->RenderViewerImage(result, output, "farImaging", 1.0f, "pixel");
  EXPECT_EQ(output.size(), cv::Size(1, 1));

  app.LoadViews();
  // The far view: grey, no overlays: the source in three channels.
  cv::Mat far;
  app.backend->RenderViewerImage(result, far, "farImaging", 1.0f, "pixel");
  cv::Mat grey;
  cv::cvtColor(source, grey, cv::COLOR_GRAY2BGR);
  ASSERT_EQ(far.size(), source.size());
  EXPECT_EQ(cv::norm(far, grey, cv::NORM_INF), 0);
  // A change of the view reaches the next picture: thermal, then the highlight.
  QQmlProperty::write(app.View("farImaging"), "colormapIndex", zandel_sdk::COLORMAP_THERMAL);
  app.backend->RenderViewerImage(result, far, "farImaging", 1.0f, "pixel");
  cv::Mat thermal;
  cv::applyColorMap(source, thermal, zandel_sdk::MakeColormapLut(&zandel_sdk::ColormapThermal));
  EXPECT_EQ(cv::norm(far, thermal, cv::NORM_INF), 0);

  // The near view: jet with every overlay, drawn at the result's positions.
  cv::Mat near;
  app.backend->RenderViewerImage(result, near, "nearImaging", 2.5f, "micrometer");
  cv::Mat jet;
  cv::applyColorMap(source, jet, cv::COLORMAP_JET);
  ASSERT_EQ(near.size(), source.size());
  EXPECT_EQ(near.at<cv::Vec3b>(150, 20), jet.at<cv::Vec3b>(150, 20));  // away from every overlay
  EXPECT_GT(cv::norm(near, jet, cv::NORM_L1), 0);
  // The major axis runs along row 96 + 5 = 101 in the centroid colour.
  const cv::Vec3b axis = near.at<cv::Vec3b>(101, 60);
  EXPECT_GT(axis[2], 150);
  EXPECT_LT(axis[1], 90);
  // Another unit text is another label.
  cv::Mat pixel_label;
  app.backend->RenderViewerImage(result, pixel_label, "nearImaging", 2.5f, "pixel");
  EXPECT_GT(cv::norm(near(cv::Rect(0, 0, 120, 12)), pixel_label(cv::Rect(0, 0, 120, 12)), cv::NORM_L1), 0);

  // A view that goes away draws nothing again.
  delete app.View("farImaging");
  cv::Mat after(1, 1, CV_8UC3, cv::Scalar(1, 2, 3));
  app.backend->RenderViewerImage(result, after, "farImaging", 1.0f, "pixel");
  EXPECT_EQ(after.size(), cv::Size(1, 1));
  EXPECT_EQ(source.at<uchar>(10, 10), Beam(3).at<uchar>(10, 10));
}

TEST(PushPath, FramesOfARunningStreamAreDrawnAndSent) {
  App app;
  app.LoadViews();
  UdpSocket far_socket;
  UdpSocket near_socket;
  const int far_port = far_socket.Port();
  GstReceiver far_receiver(far_socket.Release(), "avdec_h264");
  ASSERT_TRUE(far_receiver.Ok()) << far_receiver.Error();
  zandel_sdk::ExternalStreamManager &pipes = app.backend->GetStreamPipes();
  ASSERT_TRUE(pipes.Start(kFar, "127.0.0.1", far_port));

  // Only the far stream runs: far frames go out in the far view's grey,
  // near frames are neither drawn nor sent.
  for (int i = 0; i < 3; ++i) {
    app.Frame(1, Beam(i));
    app.Frame(0, Beam(i));
  }
  const cv::Mat grey_picture = far_receiver.Next(std::chrono::milliseconds(3000));
  ASSERT_FALSE(grey_picture.empty());
  EXPECT_EQ(grey_picture.size(), cv::Size(256, 192));
  EXPECT_LT(ChannelSpread(grey_picture), 3.0);
  EXPECT_TRUE(near_socket.Receive(std::chrono::milliseconds(200), 1).empty());

  // The shared result is untouched: still the grey frame as profiled.
  const auto shared = app.backend->GetProfiler(1)->GetRecentMetaImage();
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->image.type(), CV_8UC1);

  // The far view switches to jet: the next pictures are in colour.
  QQmlProperty::write(app.View("farImaging"), "colormapIndex", zandel_sdk::COLORMAP_JET);
  while (!far_receiver.Next(std::chrono::milliseconds(300)).empty()) {
  }
  for (int i = 3; i < 6; ++i) app.Frame(1, Beam(i));
  const cv::Mat colour_picture = far_receiver.Next(std::chrono::milliseconds(3000));
  ASSERT_FALSE(colour_picture.empty());
  EXPECT_GT(ChannelSpread(colour_picture), 20.0);

  // A frame without a beam is still sent.
  while (!far_receiver.Next(std::chrono::milliseconds(300)).empty()) {
  }
  app.Frame(1, cv::Mat(192, 256, CV_8UC1, cv::Scalar(0)));
  ASSERT_TRUE(app.backend->GetProfiler(1)->GetRecentMetaImage());
  EXPECT_FALSE(app.backend->GetProfiler(1)->GetRecentMetaImage()->beamFound);
  EXPECT_FALSE(far_receiver.Next(std::chrono::milliseconds(3000)).empty());

  // A near stream started meanwhile takes the next near frame.
  ASSERT_TRUE(pipes.Start(kNear, "127.0.0.1", near_socket.Port()));
  app.Frame(0, Beam(7));
  EXPECT_FALSE(near_socket.Receive(std::chrono::milliseconds(3000), 1).empty());

  // An invalid result is never drawn or sent.
  near_socket.Receive(std::chrono::milliseconds(300), 100000);
  app.backend->GetProfiler(0)->FlushImage();
  app.clock->AdvanceMs(100);
  app.backend->PushNearImageToStream();
  EXPECT_TRUE(near_socket.Receive(std::chrono::milliseconds(300), 1).empty());

  // Without the views nothing is drawn: the pipe drops the empty picture.
  for (QObject *root : app.backend->GetEngine().rootObjects()) delete root;
  app.Frame(0, Beam(8));
  EXPECT_TRUE(near_socket.Receive(std::chrono::milliseconds(300), 1).empty());
  pipes.StopAll();
}

TEST(PushPath, UnitAndScaleOfTheStreamedLabels) {
  struct Case {
    int field;
    bool real_metric;
    const char *unit;
    double scale;
  };
  // Pixel size 2.74, near scale 2, far scale 3, divide factor 0.125.
  const Case cases[] = {
      {0, true, "micrometer", 2.74 * 2.0},
      {1, true, "microradian", 2.74 * 3.0 / 0.125},
      {0, false, "pixel", 1.0},
      {1, false, "pixel", 1.0},
  };
  for (const Case &c : cases) {
    const StreamLabel label = StreamLabelFor(c.field, c.real_metric, 2.74, 2.0, 3.0, 0.125);
    EXPECT_EQ(label.unit, c.unit);
    EXPECT_FLOAT_EQ(label.scale, static_cast<float>(c.scale));
  }
  App app;
  EXPECT_FALSE(app.backend->GetRealMetric());
}

TEST(PushPath, StreamingStartSizesTheStreamsAndStartsTheAutomaticOnes) {
  App app;
  ASSERT_TRUE(app.backend->ConnectCamera("NearField", 1) && app.backend->ConnectCamera("FarField", 2));
  zandel_sdk::ExternalStreamManager &pipes = app.backend->GetStreamPipes();
  UdpSocket far_socket;
  pipes.SetNetworkIpAddress(kFar, "127.0.0.1");
  pipes.SetNetworkPort(kFar, far_socket.Port());
  app.backend->SetExternalStreamFarAutoRun(true);
  app.backend->StartCameraStreaming();
  EXPECT_EQ(pipes.GetSourceSize(kNear), QSize(256, 192));
  EXPECT_EQ(pipes.GetSourceSize(kFar), QSize(256, 192));
  EXPECT_EQ(pipes.GetSourceFrameRate(kNear), 40);  // the bench's 40 Hz cut to an integer
  EXPECT_TRUE(pipes.IsRunning(kFar));
  EXPECT_FALSE(pipes.IsRunning(kNear));
  app.backend->StopCameraStreaming();
  EXPECT_FALSE(pipes.IsRunning(kFar));
}

TEST(PushPath, SdpFileAtTheChosenPath) {
  App app;
  app.backend->GetStreamPipes().SetNetworkIpAddress(kNear, "127.0.0.1");
  app.backend->GetStreamPipes().SetNetworkPort(kNear, 24576);
  QTemporaryDir folder;
  const QString path = QDir(folder.path()).filePath("near.sdp");
  app_test::WriteFile(path.toStdString(), "an older, longer file that the new text replaces entirely\n\n\n");
  app.backend->SaveExternalStreamSdpFile(kNear, QUrl::fromLocalFile(path));
  EXPECT_EQ(app_test::ReadFile(path.toStdString()),
            app.backend->GetStreamPipes().GetSdpString(kNear).toStdString());
  EXPECT_EQ(app_test::ReadFile(path.toStdString()).back(), 'y');  // "a=recvonly", no final line feed
  // A path that cannot be written (its folder is a file) is told critically.
  const QString blocked = QDir(folder.path()).filePath("near.sdp/inside.sdp");
  app.backend->SaveExternalStreamSdpFile(kNear, QUrl::fromLocalFile(blocked));
  const std::string log = app_test::LogText();
  const std::string message = "Failed to open file for writing: " + blocked.toStdString();
  ASSERT_EQ(app_test::Occurrences(log, message), 1);
  const size_t at = log.find(message);
  const std::string line = log.substr(log.rfind('\n', at) + 1, at - log.rfind('\n', at));
  EXPECT_NE(line.find("ERROR"), std::string::npos) << line;  // critical: shown with the debug flag off
  EXPECT_EQ(app_test::ReadFile(path.toStdString()),
            app.backend->GetStreamPipes().GetSdpString(kNear).toStdString());
}

TEST(PushPath, AFailedSdpWriteKeepsTheOlderFile) {
  std::string why;
  if (!orvanta_test::EnterPrivateMountNamespace(&why))
    GTEST_SKIP() << "no mount namespace of its own: " << why;
  App app;
  QTemporaryDir folder;
  const std::string locked = QDir(folder.path()).filePath("locked").toStdString();
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(locked)));
  const std::string path = locked + "/near.sdp";
  app_test::WriteFile(path, "the older file\n");
  ASSERT_TRUE(orvanta_test::BindReadOnly(locked, &why)) << why;
  app.backend->SaveExternalStreamSdpFile(kNear, QUrl::fromLocalFile(QString::fromStdString(path)));
  EXPECT_EQ(app_test::ReadFile(path), "the older file\n");
  EXPECT_EQ(app_test::Occurrences(app_test::LogText(), "Failed to open file for writing: " + path), 1);
  std::string ignored;
  orvanta_test::Unmount(locked, &ignored);
}

TEST(PushPath, FfmpegDecodesTheStreamFromTheSavedSdpFile) {
  // ffmpeg binds the SDP's port and the next one (RTP and RTCP): an even
  // port whose neighbour is free too, given up just before ffmpeg takes it.
  int port = 0;
  for (int attempt = 0; attempt < 50 && port == 0; ++attempt) {
    UdpSocket first;
    UdpSocket probe;
    if (first.Port() % 2 == 0 && probe.Port() != first.Port() + 1) {
      const int fd = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(first.Port() + 1);
      if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) port = first.Port();
      close(fd);
    }
  }
  ASSERT_GT(port, 0);
  App app;
  app.LoadViews();
  zandel_sdk::ExternalStreamManager &pipes = app.backend->GetStreamPipes();
  pipes.SetNetworkIpAddress(kFar, "127.0.0.1");
  pipes.SetNetworkPort(kFar, port);
  QTemporaryDir folder;
  const QString sdp = QDir(folder.path()).filePath("far.sdp");
  const std::string raw = QDir(folder.path()).filePath("far.raw").toStdString();
  app.backend->SaveExternalStreamSdpFile(kFar, QUrl::fromLocalFile(sdp));
  const int frames = 3;
  app_test::ChildProcess ffmpeg(
      "/usr/bin/ffmpeg",
      {"-hide_banner", "-loglevel", "error", "-protocol_whitelist", "file,udp,rtp", "-i", sdp.toStdString(),
       "-frames:v", std::to_string(frames), "-f", "rawvideo", "-pix_fmt", "bgr24", "-y", raw});
  ASSERT_TRUE(ffmpeg.Started());
  ASSERT_TRUE(pipes.Start(kFar));
  bool ended = false;
  for (int i = 0; i < 150 && !ended; ++i) {
    app.Frame(1, Beam(i));
    ended = ffmpeg.Wait(std::chrono::milliseconds(100));
  }
  pipes.StopAll();
  ASSERT_TRUE(ended && ffmpeg.Exited() && ffmpeg.ExitCode() == 0) << ffmpeg.Stderr();
  const std::string bytes = app_test::ReadFile(raw);
  ASSERT_EQ(bytes.size(), static_cast<size_t>(frames) * 256 * 192 * 3);
  // The far view's grey, the bench's beam picture: three equal channels.
  const cv::Mat last(192, 256, CV_8UC3, const_cast<char *>(bytes.data()) + 2 * 256 * 192 * 3);
  EXPECT_LT(ChannelSpread(last), 3.0);
  EXPECT_GT(cv::mean(last)[0], 5.0);
}

}  // namespace
