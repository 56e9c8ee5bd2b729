// The history window ("Profiles Log") with recorded days and the storage
// page of the system settings window, opened from the main window on the
// bench under a virtual X display: screenshots taken with ImageMagick's
// import and kept in the build tree for a person to look at, and the
// colours that carry meaning (the calendar's marks, the records, the spans
// on the range slider, the gauge) checked in both schemes.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "backend_bench.h"
#include "control_windows_support.h"
#include "history_recording.h"
#include "main_window_harness.h"
#include "screenshot_support.h"

using qml_test::MainWindowHarness;
using qml_test::Recording;
using qml_test::Watchdog;
using namespace qml_test;

namespace {

QQuickItem *ItemOf(QQuickWindow *w, const char *name) { return qml_test::WindowItem(*w, name); }

}  // namespace

TEST(HistoryWindowScreenshotTest, ProfilesLogAndStoragePageFromTheMainWindow) {
  Watchdog watchdog(150, "the history window's screenshot test");
  MainWindowHarness harness;
  ASSERT_NE(harness.window(), nullptr);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  Backend &backend = harness.backend();
  const Recording recording;
  recording.Write();
  backend.ReloadStreamingHistoryList();
  backend.ReloadAlignHistoryList();

  QMetaObject::invokeMethod(harness.window(), "openWindow", Q_ARG(QVariant, "historyWindow"));
  auto *history = qobject_cast<QQuickWindow *>(harness.Find("historyWindow"));
  ASSERT_NE(history, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(history));
  QQuickItem *calendar = ItemOf(history, "calendar");
  QQuickItem *controller = ItemOf(history, "historyController");
  ASSERT_TRUE(calendar && controller);
  QMetaObject::invokeMethod(controller, "renewRange");
  QMetaObject::invokeMethod(calendar, "pickDate", Q_ARG(QVariant, 2025), Q_ARG(QVariant, 12),
                            Q_ARG(QVariant, 0));
  WaitForFrame(*history);
  QQuickItem *day5 = FindItem(calendar, "day_5");
  ASSERT_NE(day5, nullptr);
  QTest::mouseClick(history, Qt::LeftButton, {},
                    day5->mapToScene(QPointF(day5->width() / 2, day5->height() / 2)).toPoint());
  ASSERT_TRUE(app_test::PumpUntil(
      [&] { return backend.GetHistoryViewEndTime().toMSecsSinceEpoch() == recording.p2_end; }));
  backend.WaitForBusyWork();
  app_test::Pump(50);

  struct Scheme {
    bool dark;
    const char *file;
    QColor yellow, red, primary;
  };
  for (const Scheme &s :
       {Scheme{false, "history_window.png", QColor("#E3C800"), QColor("#A4262C"), QColor("#3b5ba9")},
        Scheme{true, "history_window_dark.png", QColor("#FFC83D"), QColor("#EF6950"), QColor("#b2c5ff")}}) {
    SetDarkMode(history, s.dark);
    const QImage shot = Screenshot(*history, QStringLiteral(ORVANTA_SCREENSHOT_DIR), s.file);
    ASSERT_FALSE(shot.isNull());
    // The picked day is filled with the primary colour, with both marks.
    EXPECT_GT(PixelsNear(shot, day5, s.primary), Area(day5) / 3) << s.file;
    EXPECT_GT(PixelsNear(shot, FindItem(day5, "markA"), s.yellow), 20) << s.file;
    EXPECT_GT(PixelsNear(shot, FindItem(day5, "markB"), s.red), 20) << s.file;
    QQuickItem *day20 = FindItem(calendar, "day_20");
    EXPECT_GT(PixelsNear(shot, FindItem(day20, "markB"), s.red), 20) << s.file;
    EXPECT_FALSE(FindItem(day20, "markA")->isVisible());
    // The day's records: two yellow streaming buttons and a red run.
    for (const char *name : {"streamingRecordButton_1", "streamingRecordButton_2"}) {
      QQuickItem *button = ItemOf(history, name);
      EXPECT_GT(PixelsNear(shot, button, s.yellow), Area(button) / 2) << name << " " << s.file;
    }
    QQuickItem *run = ItemOf(history, "alignRecordButton_0");
    EXPECT_GT(PixelsNear(shot, run, s.red), Area(run) / 2) << s.file;
    // The slider's track (a month at about 800 px: a period is a pixel or
    // two wide) shows November's period as a yellow line over its height;
    // December's lie under the handles and the picked range.
    QQuickItem *track = ItemOf(history, "rangeTrack");
    EXPECT_GE(PixelsNear(shot, track, s.yellow, 40), int(track->height())) << s.file;
  }
  SetDarkMode(history, false);
  history->close();

  // The storage page of the system settings window.
  QMetaObject::invokeMethod(harness.window(), "reopenWindow", Q_ARG(QVariant, "settingsWindow"));
  auto *settings = qobject_cast<QQuickWindow *>(harness.Find("settingsWindow"));
  ASSERT_NE(settings, nullptr);
  QMetaObject::invokeMethod(settings, "setIndex", Q_ARG(QVariant, 2));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
  QQuickItem *page = ItemOf(settings, "databaseOptions");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(QMetaObject::invokeMethod(page, "refresh"));
  const QImage shot = Screenshot(*settings, QStringLiteral(ORVANTA_SCREENSHOT_DIR), "storage_page.png");
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(page->isVisible());
  QQuickItem *gauge = FindItem(page, "storageGauge");
  QQuickItem *fill = FindItem(page, "storageGaugeFill");
  ASSERT_TRUE(gauge && fill);
  // The gauge shows the file's share of its limit; each pane lies inside
  // the page (no text pushes it past the window's edge).
  const double share = backend.GetDatabaseCurrentBytes() / backend.GetDatabaseMaximumSizeBytes();
  EXPECT_NEAR(fill->height(), gauge->height() * share, 1.0);
  const QRectF page_area = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
  for (const char *name :
       {"storageSection", "capacitySection", "capacitySlider", "driveText", "capacityText"}) {
    QQuickItem *item = FindItem(page, name);
    ASSERT_NE(item, nullptr) << name;
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    EXPECT_LE(area.right(), page_area.right() + 0.5) << name;
  }
  EXPECT_LT(FindItem(page, "driveText")->mapRectToScene(QRectF(0, 0, 1, 1)).x() +
                FindItem(page, "driveText")->width(),
            FindItem(page, "capacitySection")->mapRectToScene(QRectF(0, 0, 1, 1)).x() +
                FindItem(page, "capacitySection")->width());
  EXPECT_TRUE(FindItem(page, "backupButton")->isEnabled());
  EXPECT_TRUE(FindItem(page, "restoreButton")->isEnabled());
  EXPECT_TRUE(harness.QmlWarnings().empty()) << harness.QmlWarnings().front();
}
