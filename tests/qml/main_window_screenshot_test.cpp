// The main window under a virtual X display with both cameras streaming:
// a screenshot of the live window taken with ImageMagick's import and kept
// in the build tree for a person to look at, its pixels checked, and the figures the
// window's users feel measured (time to the first live picture, the GUI
// thread's busy share at full camera rate).
#include <gtest/gtest.h>
#include <time.h>

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickItem>
#include <QSignalSpy>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "backend_bench.h"
#include "beam_data_model.h"
#include "beam_image_profiler.h"
#include "lucid_camera.h"
#include "main_window_harness.h"
#include "screenshot_support.h"

using qml_test::MainWindowHarness;
using qml_test::Watchdog;

namespace {

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// The colour of the screenshot at the centre of `item`.
QColor ColourAtCentre(const QImage &shot, QQuickItem *item) {
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  const QPoint on_screen = item->window()->mapToGlobal(centre.toPoint());
  return shot.pixelColor(on_screen);
}

// Whether the screenshot shows the hot end of the colour map (the beam's
// core: red high, blue low) within `radius` screen pixels of `centre`.
bool HotNear(const QImage &shot, QPoint centre, int radius) {
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      const QColor c = shot.pixelColor(centre + QPoint(dx, dy));
      if (c.red() > 150 && c.blue() < 110) return true;
    }
  }
  return false;
}

// Where the viewer shows sensor pixel (x, y) (top-left origin): the picture
// fills the item letterboxed at its aspect, centred.
QPoint OnScreen(QQuickItem *viewer, double x, double y, int sensor_width, int sensor_height) {
  const double scale = std::min(viewer->width() / sensor_width, viewer->height() / sensor_height);
  const double left = (viewer->width() - sensor_width * scale) / 2;
  const double top = (viewer->height() - sensor_height * scale) / 2;
  const QPointF scene = viewer->mapToScene(QPointF(left + x * scale, top + y * scale));
  return viewer->window()->mapToGlobal(scene.toPoint());
}

}  // namespace

TEST(MainWindowScreenshotTest, LiveWindowWithBothCamerasStreaming) {
  Watchdog watchdog(150, "the screenshot test");
  MainWindowHarness harness;
  ASSERT_NE(harness.window(), nullptr);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  Backend &backend = harness.backend();
  ASSERT_TRUE(backend.GetCamera(0)->connected() && backend.GetCamera(1)->connected());
  backend.SetCameraHz(backend.GetCameraHzMax());

  // Time to the first live picture: from the stream button's call to the
  // first result of the slower field.
  QSignalSpy near_image(backend.GetProfiler(0).get(), &zandel_sdk::BeamImageProfiler::imageChanged);
  QSignalSpy far_image(backend.GetProfiler(1).get(), &zandel_sdk::BeamImageProfiler::imageChanged);
  QElapsedTimer since_start;
  since_start.start();
  backend.StartCameraStreaming();
  ASSERT_TRUE(harness.PumpUntil([&] { return near_image.count() > 0 && far_image.count() > 0; }));
  const double first_picture_ms = since_start.nsecsElapsed() / 1e6;

  // The GUI thread's busy share while both cameras stream at full rate.
  ASSERT_TRUE(harness.PumpUntil([&] { return near_image.count() > 5 && far_image.count() > 5; }));
  const double cpu_before = ThreadCpuSeconds();
  QElapsedTimer wall;
  wall.start();
  const int frames_before = near_image.count();
  app_test::Pump(3000);
  const double busy_share = (ThreadCpuSeconds() - cpu_before) / (wall.nsecsElapsed() / 1e9);
  const double near_rate = (near_image.count() - frames_before) / (wall.nsecsElapsed() / 1e9);

  auto *lost = qobject_cast<QQuickItem *>(harness.Find("lostConnectionGroup"));
  ASSERT_NE(lost, nullptr);
  EXPECT_FALSE(lost->isVisible());
  auto *near_view = harness.backend().FindQmlObject("nearImaging");
  auto *far_view = harness.backend().FindQmlObject("farImaging");
  ASSERT_NE(near_view, nullptr);
  ASSERT_NE(far_view, nullptr);
  auto *near_status = near_view->findChild<QQuickItem *>("imagingStatusText");
  auto *far_status = far_view->findChild<QQuickItem *>("imagingStatusText");
  EXPECT_EQ(near_status->property("text").toString(), "STREAM");
  EXPECT_EQ(far_status->property("text").toString(), "STREAM");

  const QString dir = QStringLiteral(ORVANTA_SCREENSHOT_DIR);
  const QImage shot = qml_test::WholeScreenshot(dir, QStringLiteral("main_window_streaming.png"));
  ASSERT_FALSE(shot.isNull());
  // The status bars of both image views are drawn streaming (not the yellow
  // of a stopped camera).
  for (QObject *view : {near_view, far_view}) {
    auto *bar = view->findChild<QQuickItem *>("imagingStatusBar");
    ASSERT_NE(bar, nullptr);
    const QColor c = ColourAtCentre(shot, bar);
    EXPECT_NE(c, QColor("#E3C800")) << view->objectName().toStdString();
  }

  // The colour-mapped beam sits at its centroid in both image views.
  for (int field = 0; field < 2; ++field) {
    QObject *view = field == 0 ? near_view : far_view;
    auto *viewer = view->findChild<QQuickItem *>("imagingViewer");
    ASSERT_NE(viewer, nullptr);
    auto profiler = backend.GetProfiler(field);
    auto *model = profiler->GetCurrentModel();
    const int w = profiler->GetBeamSensorWidth(), h = profiler->GetBeamSensorHeight();
    ASSERT_GT(w, 0);
    // The centroid is told from the sensor's centre, y upwards.
    const QPoint at =
        OnScreen(viewer, w / 2.0 + model->GetCentroidX(), h / 2.0 - model->GetCentroidY(), w, h);
    EXPECT_TRUE(HotNear(shot, at, 4))
        << view->objectName().toStdString() << " at " << at.x() << "," << at.y();
    // ... and not in the opposite corner of the picture.
    const QPoint away =
        OnScreen(viewer, w / 2.0 - model->GetCentroidX() * 3, h / 2.0 + model->GetCentroidY() * 3, w, h);
    EXPECT_FALSE(HotNear(shot, away, 2)) << view->objectName().toStdString();
  }

  std::ofstream figures((dir + "/figures.txt").toStdString());
  figures << "first live picture after stream start: " << first_picture_ms << " ms\n"
          << "near frames per second while measured: " << near_rate << "\n"
          << "GUI thread busy share at full camera rate: " << busy_share * 100 << " %\n";
  std::printf("first picture %.1f ms, near rate %.1f Hz, GUI busy %.1f %%\n", first_picture_ms, near_rate,
              busy_share * 100);
  EXPECT_LT(busy_share, 0.9);
}
