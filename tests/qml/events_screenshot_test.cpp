// The event panel and the frame window on the real main window under a
// virtual X display: a record rule set before the first profile, a beam step
// made through the mount emulator, the event listed in the panel (shown by
// the side bar's flag), hovered and clicked with the mouse; a screenshot
// taken with ImageMagick's import is kept in the build tree for a person to
// look at, and its pixels are checked: the panel in the application's light
// scheme, the frame window dark, and the shown frame the saved file's.
#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <limits>

#include "backend_bench.h"
#include "beam_data_container.h"
#include "beam_data_model.h"
#include "event_manager.h"
#include "event_model.h"
#include "main_window_harness.h"
#include "mount_controller.h"
#include "screenshot_support.h"

using qml_test::MainWindowHarness;
using qml_test::Watchdog;
using zandel_sdk::BeamDataModel;
using zandel_sdk::EventManager;

namespace {

double Luminance(QColor c) { return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF(); }

QPoint OnScreen(QQuickItem *item, QPointF at) {
  return item->window()->mapToGlobal(item->mapToScene(at).toPoint());
}

QQuickItem *ItemAt(QObject *repeater, int index) {
  QQuickItem *item = nullptr;
  QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
  return item;
}

QQuickItem *Child(QObject *object, const char *property) {
  return qobject_cast<QQuickItem *>(object->property(property).value<QObject *>());
}

// Mean absolute difference in grey levels between the screenshot's pixels
// over the painted picture of `image` and `file` scaled to that size.
double DifferenceFromFile(const QImage &shot, QQuickItem *image, const QString &file) {
  const double painted_width = image->property("paintedWidth").toDouble();
  const double painted_height = image->property("paintedHeight").toDouble();
  const QPoint origin =
      OnScreen(image, QPointF((image->width() - painted_width) / 2, (image->height() - painted_height) / 2));
  const QSize size(static_cast<int>(std::floor(painted_width)), static_cast<int>(std::floor(painted_height)));
  const QImage expected = QImage(file)
                              .convertToFormat(QImage::Format_Grayscale8)
                              .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (expected.isNull() || size.isEmpty()) return std::numeric_limits<double>::infinity();
  double sum = 0;
  int n = 0;
  // One pixel in from each edge, where the edges of the scaled picture blend.
  for (int y = 1; y + 1 < size.height(); ++y) {
    for (int x = 1; x + 1 < size.width(); ++x) {
      const QPoint at = origin + QPoint(x, y);
      if (!shot.valid(at)) continue;
      sum += std::abs(qGray(shot.pixel(at)) - qGray(expected.pixel(x, y)));
      ++n;
    }
  }
  return n > 0 ? sum / n : std::numeric_limits<double>::infinity();
}

}  // namespace

TEST(EventsScreenshotTest, RecordedEventInThePanelAndItsFramesInTheFrameWindow) {
  Watchdog watchdog(150, "the events screenshot test");
  MainWindowHarness harness;
  ASSERT_NE(harness.window(), nullptr);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  Backend &backend = harness.backend();
  QQuickWindow *main_window = harness.window();
  main_window->setPosition(0, 0);
  main_window->resize(1200, 900);

  // The panel is shown only while the side bar's flag is set (off by default).
  auto *panel = qobject_cast<QQuickItem *>(harness.Find("eventListPanel"));
  QObject *side_bar = harness.Find("sideBar");
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(side_bar, nullptr);
  EXPECT_FALSE(side_bar->property("showEventList").toBool());
  EXPECT_FALSE(panel->isVisible());
  auto *canvas = qobject_cast<QQuickItem *>(harness.Find("componentCanvas"));
  ASSERT_NE(canvas, nullptr);
  const double full_width = canvas->width();
  side_bar->setProperty("showEventList", true);
  EXPECT_TRUE(panel->isVisible());
  // The canvas gives the panel its room: no component window lies under it.
  EXPECT_DOUBLE_EQ(canvas->width(), full_width - panel->width());
  EXPECT_LE(canvas->x() + canvas->width(), panel->x());

  // The rule is set before the first profile: the still beam fires nothing,
  // also while the mean has no or one sample.
  EventManager &manager = backend.GetEventManager(0);
  manager.AddEvent(BeamDataModel::EVENTDATATARGET_CENTROID, BeamDataModel::EVENTCOMPARISONTARGET_MEAN, 15,
                   EventManager::EVENTHANDLETYPE_RECORD);
  ASSERT_TRUE(manager.StartListening());
  QSignalSpy handled(&manager, &EventManager::eventHandled);
  BeamDataModel *model = BeamDataContainer::GetDataModel("near");
  ASSERT_NE(model, nullptr);
  backend.SetCameraHz(20);
  backend.StartCameraStreaming();
  ASSERT_TRUE(harness.PumpUntil([&] { return model->GetSampleCount() >= 20; }));
  EXPECT_EQ(handled.count(), 0);
  EXPECT_EQ(backend.GetEventModel().GetTimes().size(), 0);

  // The bench's wiring: mirror axis 0 (near x, 0.02 px per step) is the
  // controller's channel 1, axis 1.
  ASSERT_TRUE(backend.GetMount()->IsConnected());
  backend.GetMount()->SetNxChannel(1);
  backend.GetMount()->SetNxAxis(1);
  ASSERT_TRUE(backend.GetMount()->SteppingNLeft(2000));
  ASSERT_TRUE(harness.PumpUntil([&] { return handled.count() >= 1; }));
  ASSERT_TRUE(harness.PumpUntil([&] { return backend.GetEventModel().GetTimes().size() >= 1; }));
  backend.StopCameraStreaming();
  manager.StopListening();
  manager.WaitForSave();
  const qint64 time = backend.GetEventModel().GetTimes().first();

  // The panel's row: "N" and the time of day.
  QObject *repeater = panel->property("repeater").value<QObject *>();
  ASSERT_NE(repeater, nullptr);
  ASSERT_TRUE(harness.PumpUntil([&] { return repeater->property("count").toInt() >= 1; }));
  QQuickItem *row = ItemAt(repeater, 0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(Child(row, "label")->property("text").toString(), "N");
  QQuickItem *button = Child(row, "button");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->property("text").toString(), QDateTime::fromMSecsSinceEpoch(time).toString("hh:mm:ss"));

  // Hovering the row marks the near samples nearest to the event's time.
  const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
  QObject *near_plot = backend.FindQmlObject("nearPositionPlot");
  ASSERT_NE(near_plot, nullptr);
  near_plot->setProperty("hoveredIndex", -1);
  QTest::mouseMove(main_window, centre.toPoint());
  ASSERT_TRUE(harness.PumpUntil([&] { return near_plot->property("hoveredIndex").toInt() >= 0; }, 5000));
  EXPECT_EQ(near_plot->property("hoveredIndex").toInt(),
            model->GetIndexOfNearestTime(QDateTime::fromMSecsSinceEpoch(time)));

  // A click opens the frame window on the event's folder.
  QTest::mouseClick(main_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  auto *frame_window = qobject_cast<QQuickWindow *>(panel->property("viewerWindow").value<QObject *>());
  ASSERT_NE(frame_window, nullptr);
  ASSERT_TRUE(harness.PumpUntil([&] { return frame_window->isVisible(); }));
  QObject *viewer = panel->property("viewer").value<QObject *>();
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(harness.PumpUntil([&] { return viewer->property("count").toInt() == 11; }));
  EXPECT_EQ(frame_window->title(), QDateTime::fromMSecsSinceEpoch(time).toString("yyyy/MM/dd hh:mm:ss"));
  EXPECT_TRUE(viewer->property("running").toBool());
  frame_window->setPosition(1240, 120);
  // The event's own frame, held still for the screenshot.
  viewer->setProperty("running", false);
  viewer->setProperty("currentIndex", 5);
  QQuickItem *image = Child(viewer, "imageItem");
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(harness.PumpUntil([&] {
    return image->property("status").toInt() == 1 &&
           image->property("source").toUrl().toLocalFile().endsWith("/05.png");
  }));
  QTest::mouseMove(main_window, QPoint(600, 450));  // the pointer off the panel and the frame window
  app_test::Pump(500);

  const QImage shot = qml_test::WholeScreenshot(QStringLiteral(ORVANTA_SCREENSHOT_DIR),
                                                QStringLiteral("event_panel_and_frame_window.png"));
  ASSERT_FALSE(shot.isNull());

  // The panel keeps the application's light scheme; the frame window is
  // dark, its title bar and the space around the picture.
  EXPECT_GT(Luminance(shot.pixelColor(OnScreen(panel, QPointF(panel->width() / 2, panel->height() - 8)))),
            0.6);
  const QPoint window_origin = frame_window->position();
  EXPECT_LT(Luminance(shot.pixelColor(window_origin + QPoint(frame_window->width() / 2, 18))), 0.2);
  EXPECT_LT(Luminance(shot.pixelColor(window_origin + QPoint(6, frame_window->height() - 6))), 0.2);

  // The shown picture is the event's frame: close to 05.png scaled to the
  // painted size, and further from the frame before the step.
  const QString folder = manager.GetFileSaveRoot() + QString::number(time);
  const double from_event = DifferenceFromFile(shot, image, folder + "/05.png");
  const double from_first = DifferenceFromFile(shot, image, folder + "/00.png");
  std::printf("grey difference of the shown frame: %.2f from 05.png, %.2f from 00.png\n", from_event,
              from_first);
  EXPECT_LT(from_event, 1.0);
  EXPECT_GT(from_first, from_event + 1.0);
  frame_window->close();
}
