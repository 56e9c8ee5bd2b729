// The main window's answers to the Backend on the bench: the remote requests,
// the error dialog's stop requests, the busy state, Ctrl+S, the close
// button's behaviours and the hover linking of the six plots.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QVariant>
#include <QWindow>
#include <string>
#include <vector>

#include "backend_bench.h"
#include "beam_data_model.h"
#include "beam_image_profiler.h"
#include "lucid_camera.h"
#include "main_window_harness.h"

using qml_test::MainWindowHarness;
using qml_test::Watchdog;

namespace {

bool Streaming(Backend &b) { return b.GetCamera(0)->isStreaming() && b.GetCamera(1)->isStreaming(); }

}  // namespace

TEST(MainWindowBehaviourTest, RemoteRequestsAndTheErrorDialogsStops) {
  Watchdog watchdog(90, "the remote request test");
  MainWindowHarness h;
  Backend &backend = h.backend();
  emit backend.delegateQmlStartCameraStreaming();
  ASSERT_TRUE(h.PumpUntil([&] { return Streaming(backend); }));
  QObject *stream_button = h.Find("streamButton");
  // The window follows the cameras' queued streaming signals.
  h.PumpUntil([&] { return h.Find("targetButton")->property("enabled").toBool(); }, 3000);
  EXPECT_EQ(stream_button->property("text").toString(), "OFF STREAM");
  EXPECT_TRUE(h.Find("targetButton")->property("enabled").toBool());

  // Both stops asked while only streaming runs: the streaming line; closing
  // stops the streaming (and calls the alignment stop, which has nothing to do).
  QObject *dialog = h.Find("errorDialog");
  emit backend.errorMessageInvoked(QStringLiteral("first"), true, false);
  emit backend.errorMessageInvoked(QStringLiteral("second"), false, true);
  ASSERT_TRUE(h.PumpUntil([&] { return dialog->property("opened").toBool(); }));
  // A second message adds its request to the first one's.
  EXPECT_TRUE(dialog->property("askStopAligning").toBool());
  EXPECT_TRUE(dialog->property("askStopStreaming").toBool());
  EXPECT_EQ(h.Find("errorWarningLine")->property("text").toString(),
            "Closing this notification WILL STOP camera streaming.");
  QMetaObject::invokeMethod(dialog, "close");
  ASSERT_TRUE(h.PumpUntil([&] { return !Streaming(backend); }));
  h.PumpUntil([&] { return stream_button->property("text").toString() == "ON STREAM"; }, 3000);
  EXPECT_FALSE(dialog->property("askStopStreaming").toBool());
  EXPECT_EQ(stream_button->property("text").toString(), "ON STREAM");
  EXPECT_FALSE(h.Find("targetButton")->property("enabled").toBool());

  emit backend.delegateQmlStartCameraStreaming();
  ASSERT_TRUE(h.PumpUntil([&] { return Streaming(backend); }));
  emit backend.delegateQmlStopCameraStreaming();
  ASSERT_TRUE(h.PumpUntil([&] { return !Streaming(backend); }));
  EXPECT_EQ(h.QmlWarnings(), std::vector<std::string>());
}

TEST(MainWindowBehaviourTest, BusyStateNoticeAndCtrlS) {
  Watchdog watchdog(90, "the busy state test");
  MainWindowHarness h;
  Backend &backend = h.backend();
  emit backend.startBusyWork(QStringLiteral("Working"));
  app_test::Pump(20);
  EXPECT_FALSE(h.window()->property("enabled").toBool());
  EXPECT_TRUE(h.Find("busyOverlay")->property("visible").toBool());
  EXPECT_EQ(h.Find("statusMessageLabel")->property("text").toString(), "Working");
  emit backend.endBusyWork(true, QString());
  app_test::Pump(20);
  EXPECT_TRUE(h.window()->property("enabled").toBool());
  EXPECT_FALSE(h.Find("busyOverlay")->property("visible").toBool());

  emit backend.infoMessageInvoked(QStringLiteral("Zero point reached"));
  QObject *notice = h.Find("noticeDialog");
  ASSERT_TRUE(h.PumpUntil([&] { return notice->property("opened").toBool(); }));
  EXPECT_EQ(notice->property("body").toString(), "Zero point reached");
  QMetaObject::invokeMethod(notice, "close");
  app_test::Pump(300);

  QSignalSpy saved(&backend, &Backend::settingsSaved);
  h.window()->requestActivate();
  app_test::Pump(50);
  QTest::keyClick(h.window(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(h.PumpUntil([&] { return saved.count() == 1; }, 3000));
  EXPECT_EQ(saved.first().at(0).toString(), backend.GetLoadedSettingsName());
  // The header's label, refreshed every 500 ms, tells of the save.
  EXPECT_TRUE(
      h.PumpUntil([&] { return h.Find("savedLabel")->property("text").toString() == "Saved: now"; }, 2000))
      << h.Find("savedLabel")->property("text").toString().toStdString();
}

TEST(MainWindowBehaviourTest, CloseButtonByExitBehaviour) {
  Watchdog watchdog(90, "the close button test");
  MainWindowHarness h;
  Backend &backend = h.backend();
  QObject *close_button = h.Find("titleBar")->findChild<QObject *>("closeButton");
  ASSERT_NE(close_button, nullptr);
  for (const char *popup : {"errorDialog", "noticeDialog", "mountLimitDialog", "closeMenu"})
    EXPECT_FALSE(h.Find(popup)->property("visible").toBool()) << popup;
  // A click at the title bar's close button.
  auto *close_item = qobject_cast<QQuickItem *>(close_button);
  auto click = [&] {
    QTest::mouseClick(
        h.window(), Qt::LeftButton, {},
        close_item->mapToScene(QPointF(close_item->width() / 2, close_item->height() / 2)).toPoint());
  };
  QObject *close_menu = h.Find("closeMenu");
  struct Case {
    int behaviour;
    bool menu;
  };
  // 2 and any other value open the close menu.
  for (const Case &c : {Case{2, true}, Case{7, true}}) {
    backend.SetAppExitBehavior(c.behaviour);
    click();
    h.PumpUntil([&] { return close_menu->property("opened").toBool(); }, 2000);
    EXPECT_EQ(close_menu->property("visible").toBool(), c.menu) << c.behaviour;
    QMetaObject::invokeMethod(close_menu, "close");
    h.PumpUntil([&] { return !close_menu->property("visible").toBool(); }, 2000);
    EXPECT_TRUE(h.window()->isVisible());
  }
  // 0 switches to the tray; without a tray host the window is minimised, so
  // it can still be reached.
  backend.SetAppExitBehavior(0);
  click();
  app_test::Pump(100);
  EXPECT_FALSE(h.window()->property("trayIconShown").toBool());
  EXPECT_TRUE(h.window()->isVisible());
  EXPECT_EQ(h.window()->windowState() & Qt::WindowMinimized, Qt::WindowMinimized);
  h.window()->showNormal();
  app_test::Pump(50);

  // 1 closes: the closing sequence saves the arrangement under the loaded
  // layout preset and quits on the next turn.
  QSignalSpy layout_saved(&backend, &Backend::layoutPresetSaved);
  backend.SetAppExitBehavior(1);
  click();
  app_test::Pump(50);
  EXPECT_TRUE(h.window()->property("closing").toBool());
  ASSERT_GE(layout_saved.count(), 1);
  EXPECT_EQ(layout_saved.first().at(0).toString(), backend.GetLoadedLayoutPreset());
  EXPECT_EQ(backend.GetLoadedLayoutPresetWindowNameList().size(), 10);
}

// Hover linking over the six plots by real pointer moves: the hovered
// field's three plots take the hovered index, the other field's three the
// index of their own model's entry nearest in time; leaving clears all six.
TEST(MainWindowBehaviourTest, HoverLinksTheSixPlots) {
  Watchdog watchdog(90, "the hover linking test");
  MainWindowHarness h;
  Backend &backend = h.backend();
  backend.StartCameraStreaming();
  ASSERT_TRUE(h.PumpUntil([&] { return Streaming(backend); }));
  ASSERT_TRUE(h.PumpUntil([&] {
    return backend.GetProfiler(0)->GetCurrentModel()->GetCount() > 4 &&
           backend.GetProfiler(1)->GetCurrentModel()->GetCount() > 4;
  }));
  backend.StopCameraStreaming();
  app_test::Pump(300);
  const char *near_plots[] = {"nearPositionPlot", "nearErrorGraph", "nearDataGraph"};
  const char *far_plots[] = {"farPositionPlot", "farErrorGraph", "farDataGraph"};
  const auto hovered = [&](const char *plot) {
    return backend.FindQmlObject(plot)->property("hoveredIndex").toInt();
  };

  struct Case {
    const char *plot;
    const char *viewer;
    int field;  // 0 near, 1 far
  };
  for (const Case &c : {Case{"nearErrorGraph", "errorViewer", 0}, Case{"farDataGraph", "dataViewer", 1},
                        Case{"nearPositionPlot", "positionViewer", 0}}) {
    auto *viewer = backend.FindQmlObject(c.plot)->findChild<QQuickItem *>(c.viewer);
    ASSERT_NE(viewer, nullptr) << c.viewer;
    const QPoint at = viewer->mapToScene(QPointF(viewer->width() * 0.6, viewer->height() / 2)).toPoint();
    QTest::mouseMove(h.window(), at - QPoint(5, 0));
    QTest::mouseMove(h.window(), at);
    ASSERT_TRUE(h.PumpUntil([&] { return hovered(c.plot) >= 0; }, 3000)) << c.plot;
    const int index = hovered(c.plot);
    const QDateTime time = viewer->property("hoveredDataTime").toDateTime();
    ASSERT_TRUE(time.isValid()) << c.plot;
    const int other = backend.GetProfiler(1 - c.field)->GetCurrentModel()->GetIndexOfNearestTime(time);
    for (const char *plot : c.field == 0 ? near_plots : far_plots)
      EXPECT_EQ(hovered(plot), index) << c.plot << plot;
    for (const char *plot : c.field == 0 ? far_plots : near_plots)
      EXPECT_EQ(hovered(plot), other) << c.plot << plot;
    // Out of the plot: all six cleared.
    QTest::mouseMove(
        h.window(),
        h.Find("mainHeader")
            ? qobject_cast<QQuickItem *>(h.Find("mainHeader"))->mapToScene(QPointF(300, 10)).toPoint()
            : QPoint(300, 50));
    ASSERT_TRUE(h.PumpUntil([&] { return hovered(c.plot) == -1; }, 3000)) << c.plot;
    for (const char *plot : near_plots) EXPECT_EQ(hovered(plot), -1) << c.plot << plot;
    for (const char *plot : far_plots) EXPECT_EQ(hovered(plot), -1) << c.plot << plot;
  }
  EXPECT_EQ(h.QmlWarnings(), std::vector<std::string>());
}

// The main window's stored state ("GUI/MainWindow" in the window's own
// settings store) at start: a stored state that shows no window starts
// windowed; the header and side-bar switches come back as stored.
struct StoredWindowState {
  int stored_visibility;  // QWindow::Visibility stored by an earlier run
  bool header, sidebar;
  QWindow::Visibility started;
};
class StoredWindowStateTest : public ::testing::TestWithParam<StoredWindowState> {};

TEST_P(StoredWindowStateTest, StartsAsStored) {
  Watchdog watchdog(90, "the stored window state test");
  const StoredWindowState c = GetParam();
  {
    MainWindowHarness h([&](Backend &) {
      QSettings settings;
      settings.setValue(QStringLiteral("GUI/MainWindow/visibility"), c.stored_visibility);
      settings.setValue(QStringLiteral("GUI/MainWindow/headerVisible"), c.header);
      settings.setValue(QStringLiteral("GUI/MainWindow/sidebarVisible"), c.sidebar);
    });
    ASSERT_TRUE(h.PumpUntil([&] { return h.window()->visibility() == c.started; }, 3000))
        << "visibility " << h.window()->visibility();
    EXPECT_EQ(h.window()->property("headerVisible").toBool(), c.header);
    EXPECT_EQ(h.window()->property("sidebarVisible").toBool(), c.sidebar);
    EXPECT_EQ(qobject_cast<QQuickItem *>(h.Find("mainHeader"))->isVisible(), c.header);
    EXPECT_EQ(qobject_cast<QQuickItem *>(h.Find("sideBar"))->isVisible(), c.sidebar);
    // Minimised before the end: the store keeps a state that shows a window.
    h.window()->showMinimized();
    app_test::Pump(50);
    EXPECT_EQ(h.QmlWarnings(), std::vector<std::string>());
  }
  QSettings settings;
  EXPECT_EQ(settings.value(QStringLiteral("GUI/MainWindow/visibility")).toInt(), static_cast<int>(c.started));
}

INSTANTIATE_TEST_SUITE_P(
    MainWindowBehaviourTest, StoredWindowStateTest,
    ::testing::Values(StoredWindowState{QWindow::Hidden, true, true, QWindow::Windowed},
                      StoredWindowState{QWindow::Minimized, false, true, QWindow::Windowed},
                      StoredWindowState{QWindow::Maximized, true, false, QWindow::Maximized},
                      StoredWindowState{QWindow::FullScreen, false, false, QWindow::FullScreen}),
    [](const ::testing::TestParamInfo<StoredWindowState> &info) {
      return "Stored" + std::to_string(info.param.stored_visibility);
    });

// With "startupBackground" stored true the window goes to the tray on the
// turn after it is complete; without a tray host it is minimised instead,
// so that it stays reachable.
TEST(MainWindowBehaviourTest, StartupInTheBackground) {
  Watchdog watchdog(90, "the background start test");
  MainWindowHarness h([](Backend &backend) {
    backend.SetStartupBackground(true);
    backend.SaveSystemSettings();
  });
  ASSERT_TRUE(h.PumpUntil([&] { return (h.window()->windowStates() & Qt::WindowMinimized) != 0; }, 3000));
  EXPECT_TRUE(h.window()->isVisible());
  EXPECT_FALSE(h.window()->property("trayIconShown").toBool());
  // The views keep their place on the canvas.
  EXPECT_EQ(h.backend().FindQmlObject("nearImaging")->property("visible").toBool(), true);
  EXPECT_EQ(h.QmlWarnings(), std::vector<std::string>());
}
