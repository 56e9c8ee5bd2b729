// The beam image viewer by its pixels: a synthetic result prepared through
// the viewer's own Prepare and painted through its own paint.
#include "beam_image_viewer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app_test_support.h"
#include "data_index.h"

namespace zandel_sdk {
namespace {

// A dim picture with a bright spot at the centroid, given in profile
// coordinates (from the centre, y up), axes along the picture's rows and
// columns and D4σ 80 x 40 (FWHM 50 x 30).
std::shared_ptr<MetaImage> MakeResult(int w, int h, cv::Point2d centroid, cv::Point2d target,
                                      size_t profile_rows = 0, size_t profile_columns = 0) {
  auto r = std::make_shared<MetaImage>();
  r->image = cv::Mat(h, w, CV_8UC1, cv::Scalar(10));
  const cv::Point pixel(static_cast<int>(w * 0.5 + centroid.x), static_cast<int>(h * 0.5 - centroid.y));
  cv::circle(r->image, pixel, 20, cv::Scalar(200), cv::FILLED);
  r->data.assign(kDataCount, 0.0);
  r->data[INDEX_CENTROID_X] = centroid.x;
  r->data[INDEX_CENTROID_Y] = centroid.y;
  r->data[INDEX_TARGET_POSITION_X] = target.x;
  r->data[INDEX_TARGET_POSITION_Y] = target.y;
  r->data[INDEX_D4SIG_MAJOR] = 80;
  r->data[INDEX_D4SIG_MINOR] = 40;
  r->data[INDEX_FWHM_MAJOR] = 50;
  r->data[INDEX_FWHM_MINOR] = 30;
  r->majorAxis = {{centroid.x - 100, centroid.y}, {centroid.x + 100, centroid.y}};
  r->minorAxis = {{centroid.x, centroid.y - 100}, {centroid.x, centroid.y + 100}};
  r->verticalProfile.assign(profile_rows, 0.5);
  r->horizontalProfile.assign(profile_columns, 0.5);
  r->beamFound = true;
  return r;
}

// Hidden, so only the test's PrepareNow draws; rulers, profiles and the
// saturation marks off unless a test turns them on.
std::unique_ptr<QmltypeBeamImageViewer> MakeViewer(int item_w, int item_h) {
  auto v = std::make_unique<QmltypeBeamImageViewer>();
  v->setVisible(false);
  v->setSize(QSizeF(item_w, item_h));
  v->SetDrawPxUnit(false);
  v->SetDrawDistribution(false);
  v->SetHighlightIntensityLimits(false);
  return v;
}

cv::Vec3b At(const cv::Mat &m, int x, int y) { return m.at<cv::Vec3b>(y, x); }
// The centroid colour (B 51, G 46, R 220), possibly blended with the dim background.
bool RedNear(const cv::Mat &m, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const cv::Vec3b p = At(m, x + dx, y + dy);
      if (p[2] > 60 && p[2] > p[0] + 40 && p[2] > p[1] + 40) return true;
    }
  }
  return false;
}
// Light on the dim ground, also at the 60 % of a magnified picture's lines.
bool Bright(const cv::Vec3b &p) { return p[0] > 120 && p[1] > 120 && p[2] > 120; }
bool Dim(const cv::Vec3b &p) { return p[0] < 30 && p[1] < 30 && p[2] < 30; }

std::string ScreenshotDir() {
  QDir().mkpath("screenshots");
  return QDir("screenshots").absolutePath().toStdString();
}

TEST(BeamImageViewer, MarksSitOnTheDrawnBeamWholeAndZoomed) {
  auto v = MakeViewer(640, 480);
  v->SetImage(MakeResult(640, 480, {50, -30}, {-100, 50}));
  ASSERT_TRUE(v->PrepareNow());
  cv::Mat whole = v->FrontPicture();
  ASSERT_EQ(whole.size(), cv::Size(640, 480));
  // Centroid (370, 270): the major axis along its row, the ellipse round it.
  EXPECT_TRUE(RedNear(whole, 520, 270));
  EXPECT_TRUE(RedNear(whole, 398, 256));  // the ellipse at 45 degrees
  // Target (220, 190): its cross-hair across the picture, light on the dim ground.
  EXPECT_TRUE(Bright(At(whole, 100, 190)));
  EXPECT_TRUE(Bright(At(whole, 220, 400)));
  EXPECT_TRUE(Dim(At(whole, 100, 150)));
  // The spot under the centroid.
  EXPECT_GT(At(whole, 376, 276)[0], 150);
  cv::imwrite(ScreenshotDir() + "/beam_image_whole.png", whole);

  // Zoomed 2x on (200, 150, 320, 240): the centroid is drawn at (340, 240).
  v->SetViewport(QPoint(200, 150), QSize(320, 240));
  ASSERT_TRUE(v->PrepareNow());
  cv::Mat zoomed = v->FrontPicture();
  EXPECT_TRUE(RedNear(zoomed, 500, 240));   // major axis row
  EXPECT_TRUE(RedNear(zoomed, 397, 212));   // ellipse 160 x 80 at 45 degrees
  EXPECT_GT(At(zoomed, 352, 252)[0], 120);  // the spot, magnified, under the mark
  EXPECT_TRUE(Bright(At(zoomed, 20, 82)));  // target row (190 - 150) * 2, moved by s as magnified marks are
  cv::imwrite(ScreenshotDir() + "/beam_image_zoomed.png", zoomed);

  // Show Centroid off: the marks go, the ellipse stays on the drawn centroid.
  v->SetDrawCentroid(false);
  ASSERT_TRUE(v->PrepareNow());
  cv::Mat no_marks = v->FrontPicture();
  EXPECT_FALSE(RedNear(no_marks, 500, 240));
  EXPECT_TRUE(RedNear(no_marks, 397, 212));
  // Not at the raw pixel position of the centroid (370, 270).
  EXPECT_FALSE(RedNear(no_marks, 370 + 28, 270 - 14));
}

TEST(BeamImageViewer, PaintBlitsThePreparedPictureAtTheLetterbox) {
  auto v = MakeViewer(600, 500);
  v->SetImage(MakeResult(2448, 2048, {0, 0}, {0, 0}));
  ASSERT_TRUE(v->PrepareNow());
  const cv::Mat front = v->FrontPicture();
  ASSERT_EQ(front.size(), cv::Size(597, 500));
  QImage canvas(600, 500, QImage::Format_RGB32);
  canvas.fill(Qt::blue);
  {
    QPainter painter(&canvas);
    v->paint(&painter);
  }
  canvas.save(QString::fromStdString(ScreenshotDir() + "/beam_image_painted.png"));
  EXPECT_EQ(canvas.pixelColor(0, 250), QColor(Qt::blue));  // the bar left of the picture
  for (const QPoint p : {QPoint(1, 0), QPoint(300, 250), QPoint(597, 499), QPoint(150, 400)}) {
    const cv::Vec3b bgr = At(front, p.x() - 1, p.y());
    EXPECT_EQ(canvas.pixelColor(p), QColor(bgr[2], bgr[1], bgr[0])) << p.x() << "," << p.y();
  }
}

TEST(BeamImageViewer, MousePositionIsInProfileCoordinates) {
  auto v = MakeViewer(600, 500);
  v->SetImage(MakeResult(2448, 2048, {0, 0}, {0, 0}));
  ASSERT_TRUE(v->PrepareNow());
  v->setAcceptHoverEvents(true);
  QHoverEvent centre(QEvent::HoverMove, QPointF(300, 250), QPointF(300, 250));
  QCoreApplication::sendEvent(v.get(), &centre);
  // Within one item pixel (about 4.1 source pixels here) of the centre.
  EXPECT_NEAR(v->GetMousePosX(), 0, 4.2);
  EXPECT_NEAR(v->GetMousePosY(), 0, 4.2);
  QHoverEvent bar(QEvent::HoverMove, QPointF(0.5, 250), QPointF(0.5, 250));
  QCoreApplication::sendEvent(v.get(), &bar);
  EXPECT_FLOAT_EQ(v->GetMousePosX(), -1 - 1224);
  EXPECT_FLOAT_EQ(v->GetMousePosY(), 1024 + 1);
}

TEST(BeamImageViewer, InvalidOrEmptyResultChangesNothing) {
  auto v = MakeViewer(640, 480);
  QSignalSpy image(v.get(), &QmltypeBeamImageViewer::inputImageChanged);
  QSignalSpy size(v.get(), &QmltypeFlickablePaintedItem::inputImageSizeChanged);
  auto invalid = MakeResult(640, 480, {0, 0}, {0, 0});
  invalid->valid = false;
  v->SetImage(invalid);
  v->SetImage(std::make_shared<MetaImage>());
  v->SetImage(nullptr);
  EXPECT_EQ(image.count(), 0);
  EXPECT_EQ(size.count(), 0);
  EXPECT_EQ(v->GetImageWidth(), 0);
  v->SetImage(MakeResult(640, 480, {0, 0}, {0, 0}));
  EXPECT_EQ(image.count(), 1);
  EXPECT_EQ(size.count(), 1);
  v->SetImage(MakeResult(640, 480, {0, 0}, {0, 0}));
  EXPECT_EQ(size.count(), 1);  // same size: not told again
}

TEST(BeamImageViewer, ColormapPreparesAtOncePixelScaleWithTheNextFrame) {
  auto v = MakeViewer(640, 480);
  QCoreApplication::processEvents();  // the set-up's own option changes
  QSignalSpy requested(v.get(), &QmltypeFlickablePaintedItem::updateRequested);
  QSignalSpy scale(v.get(), &QmltypeBeamImageViewer::pixelScaleChanged);
  v->SetColormap(COLORMAP_JET);
  QCoreApplication::processEvents();
  EXPECT_EQ(requested.count(), 1);
  v->SetPixelScale(2.5);
  v->SetUnitString("micrometer");
  v->SetHighlightIntensityLimits(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(requested.count(), 1);
  ASSERT_EQ(scale.count(), 1);
  EXPECT_DOUBLE_EQ(scale.at(0).at(0).toDouble(), 2.5);
  v->SetPixelScale(2.5);
  EXPECT_EQ(scale.count(), 1);
  v->SetImage(MakeResult(640, 480, {0, 0}, {0, 0}));  // the next frame
  QCoreApplication::processEvents();
  EXPECT_GE(requested.count(), 2);
}

TEST(BeamImageViewer, DiameterTypeThreeDrawsD4SigmaAndShortProfilesNone) {
  auto v = MakeViewer(640, 480);
  v->SetImage(MakeResult(640, 480, {20, 10}, {0, 0}, 480, 640));
  const auto picture = [&](int type, bool profiles) {
    v->SetDiameterType(type);
    v->SetDrawDistribution(profiles);
    EXPECT_TRUE(v->PrepareNow());
    return v->FrontPicture();
  };
  const cv::Mat d4 = picture(DIAMETER_D4SIG, false);
  EXPECT_EQ(cv::norm(picture(DIAMETER_D86, false), d4, cv::NORM_INF), 0);
  EXPECT_GT(cv::norm(picture(DIAMETER_FWHM, false), d4, cv::NORM_INF), 0);
  // Profiles as long as the picture are drawn.
  EXPECT_GT(cv::norm(picture(DIAMETER_D4SIG, true), d4, cv::NORM_INF), 0);
  // One row short of the viewport: none, though drawDistribution is set.
  v->SetImage(MakeResult(640, 480, {20, 10}, {0, 0}, 479, 640));
  EXPECT_EQ(cv::norm(picture(DIAMETER_D4SIG, true), d4, cv::NORM_INF), 0);
}

TEST(BeamImageViewer, ResultsOfTwoSizesAlternatingDuringPreparesDoNotCrash) {
  app_test::Watchdog watchdog("alternating sizes");
  auto v = MakeViewer(600, 500);
  v->setVisible(true);
  v->SetViewport(QPoint(1800, 1500), QSize(600, 500));  // a corner that only the large picture has
  const auto big = MakeResult(2448, 2048, {0, 0}, {0, 0}, 2048, 2448);
  const auto small = MakeResult(640, 480, {0, 0}, {0, 0}, 480, 640);
  v->SetDrawDistribution(true);
  for (int i = 0; i < 60; ++i) {
    v->SetImage(i % 2 ? small : big);
    v->RequestPrepare();
    if (i % 7 == 0) v->SetViewport(QPoint(1800, 1500), QSize(600, 500));
    QCoreApplication::processEvents();
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return !v->IsPreparing(); }, 15000));
  QThreadPool::globalInstance()->waitForDone();
  const cv::Size prepared = v->PreparedSize();
  EXPECT_TRUE(prepared == cv::Size(2448, 2048) || prepared == cv::Size(640, 480));
}

TEST(BeamImageViewer, CaptureWritesTheLocalFileWithPngAppended) {
  auto v = MakeViewer(640, 480);
  v->SetImage(MakeResult(640, 480, {0, 0}, {0, 0}));
  ASSERT_TRUE(v->PrepareNow());
  const QString dir = QString::fromStdString(app_test::MakeTempDir("captures"));
  const struct {
    QUrl url;
    QString written;
  } cases[] = {
      {QUrl::fromLocalFile(dir + "/shot"), dir + "/shot.png"},
      {QUrl(dir + "/plain"), dir + "/plain.png"},
      {QUrl::fromLocalFile(dir + "/named.png"), dir + "/named.png.png"},
  };
  for (const auto &c : cases) {
    v->Capture(c.url);
    const cv::Mat read = cv::imread(c.written.toStdString());
    ASSERT_FALSE(read.empty()) << c.written.toStdString();
    EXPECT_EQ(cv::norm(read, v->FrontPicture(), cv::NORM_INF), 0);
  }
  app_test::StderrCapture err;
  v->Capture(QUrl::fromLocalFile(dir + "/missing-folder/shot"));
  const std::string text = err.Finish();
  EXPECT_NE(text.find("QmltypeBeamImageViewer::Capture error:"), std::string::npos) << text;
  EXPECT_FALSE(app_test::Exists((dir + "/missing-folder/shot.png").toStdString()));
}

}  // namespace
}  // namespace zandel_sdk
