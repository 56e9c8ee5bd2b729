// The main window's answers to the Backend on the bench: the remote requests,
// the error dialog's stop requests, the busy state, Ctrl+S and the close
// button's behaviours.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QVariant>
#include <QWindow>
#include <string>
#include <vector>

#include "backend_bench.h"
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
}

TEST(MainWindowBehaviourTest, CloseButtonByExitBehaviour) {
  Watchdog watchdog(90, "the close button test");
  MainWindowHarness h;
  Backend &backend = h.backend();
  QObject *close_button = h.Find("titleBar")->findChild<QObject *>("closeButton");
  ASSERT_NE(close_button, nullptr);
  for (const char *popup : {"errorDialog", "noticeDialog", "mountLimitDialog", "closeMenu"})
    EXPECT_FALSE(h.Find(popup)->property("visible").toBool()) << popup;
  // What the title bar's close button calls after its own (disabled)
  // default action.
  auto click = [&] { ASSERT_TRUE(QMetaObject::invokeMethod(h.window(), "handleCloseButton")); };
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
