// The title bar's close button of the real main window under a virtual X
// display, pressed with real mouse events at its place on the window: the
// behaviour chosen by "appExitBehavior", the close menu's two entries, and
// the closing sequence's order (alignment and streaming stopped before the
// arrangement is saved).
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

QQuickItem *TitleBarButton(MainWindowHarness &h, const char *name) {
  QObject *bar = h.Find("titleBar");
  return bar ? bar->findChild<QQuickItem *>(QString::fromUtf8(name)) : nullptr;
}

// A press and release of the left button at the centre of `item`, delivered
// to the window as the display server delivers them.
void Click(MainWindowHarness &h, QQuickItem *item) {
  ASSERT_NE(item, nullptr);
  const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  QTest::mouseMove(h.window(), at);
  QTest::mouseClick(h.window(), Qt::LeftButton, {}, at);
  app_test::Pump(50);
}

bool Minimised(QWindow *w) { return (w->windowStates() & Qt::WindowMinimized) != 0; }

void Restore(MainWindowHarness &h) {
  h.window()->showNormal();
  h.window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(h.window()));
  app_test::Pump(50);
}

}  // namespace

TEST(MainWindowCloseTest, CloseButtonAndCloseMenuByClicks) {
  Watchdog watchdog(90, "the close button test");
  MainWindowHarness h;
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(h.window()));
  Backend &backend = h.backend();
  QObject *menu = h.Find("closeMenu");
  QQuickItem *close = TitleBarButton(h, "closeButton");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->property("text").toString(), "✕");
  // No tray host under the virtual display.
  EXPECT_FALSE(h.window()->property("trayIconShown").toBool());

  struct Case {
    const char *what;
    int behaviour;
    const char *entry;  // the close menu's entry clicked next (null: none)
    bool menu;          // the close menu opens
    bool minimised;     // the window ends minimised (the tray switch)
  };
  const Case cases[] = {
      {"2 opens the close menu", 2, nullptr, true, false},
      {"any other value opens it too", 7, nullptr, true, false},
      {"0 switches to the tray, here minimising", 0, nullptr, false, true},
      {"the menu's tray entry", 2, "Minimize to system tray", true, true},
  };
  for (const Case &c : cases) {
    backend.SetAppExitBehavior(c.behaviour);
    Click(h, close);
    if (c.menu) {
      ASSERT_TRUE(h.PumpUntil([&] { return menu->property("opened").toBool(); }, 3000)) << c.what;
      // Placed at the window's width minus its own minus 40, 40 down.
      EXPECT_NEAR(menu->property("x").toDouble(),
                  h.window()->width() - menu->property("width").toDouble() - 40, 1)
          << c.what;
      EXPECT_NEAR(menu->property("y").toDouble(), 40, 1) << c.what;
    } else {
      app_test::Pump(100);
      EXPECT_FALSE(menu->property("visible").toBool()) << c.what;
    }
    if (c.entry) {
      QQuickItem *entry = nullptr;
      for (QQuickItem *item : menu->findChildren<QQuickItem *>())
        if (item->inherits("QQuickMenuItem") && item->property("text").toString() == c.entry) entry = item;
      Click(h, entry);
    } else if (c.menu) {
      QMetaObject::invokeMethod(menu, "close");
    }
    ASSERT_TRUE(h.PumpUntil([&] { return !menu->property("visible").toBool(); }, 3000)) << c.what;
    EXPECT_EQ(Minimised(h.window()), c.minimised) << c.what;
    EXPECT_TRUE(h.window()->isVisible()) << c.what << ": a window without a tray stays reachable";
    EXPECT_FALSE(h.window()->property("closing").toBool()) << c.what;
    Restore(h);
  }

  // The menu's quit entry runs the closing sequence.
  QSignalSpy saved(&backend, &Backend::layoutPresetSaved);
  backend.SetAppExitBehavior(2);
  Click(h, close);
  ASSERT_TRUE(h.PumpUntil([&] { return menu->property("opened").toBool(); }, 3000));
  QQuickItem *quit = nullptr;
  for (QQuickItem *item : menu->findChildren<QQuickItem *>())
    if (item->inherits("QQuickMenuItem") && item->property("text").toString() == "Quit application")
      quit = item;
  Click(h, quit);
  ASSERT_TRUE(h.PumpUntil([&] { return h.window()->property("closing").toBool(); }, 3000));
  ASSERT_EQ(saved.count(), 1);
  EXPECT_EQ(saved.first().at(0).toString(), backend.GetLoadedLayoutPreset());
  EXPECT_EQ(h.QmlWarnings(), std::vector<std::string>());
}

TEST(MainWindowCloseTest, BehaviourOneClosesAfterStoppingWhatRuns) {
  Watchdog watchdog(90, "the closing sequence test");
  MainWindowHarness h;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(h.window()));
  Backend &backend = h.backend();
  backend.SetAutoAlignPolicy(Backend::NO_MOVE);
  backend.StartCameraStreaming();
  ASSERT_TRUE(h.PumpUntil([&] { return Streaming(backend); }));
  ASSERT_TRUE(backend.StartAutoAligning(QStringLiteral("closing")));
  ASSERT_TRUE(h.PumpUntil([&] { return backend.IsAutoAligning(); }));
  // A run that only records ends its thread after the set-up (which starts
  // streaming where it is off): let it end first.
  backend.GetAlignmentLoop().WaitForThreads();
  ASSERT_TRUE(backend.IsAutoAligning());

  // What runs when the canvas saves its arrangement.
  std::vector<std::string> at_save;
  QObject::connect(&backend, &Backend::layoutPresetSaved, [&](const QString &name) {
    at_save.push_back(
        name.toStdString() + (backend.IsAutoAligning() ? " aligning" : "") +
        (backend.GetCamera(0)->isStreaming() || backend.GetCamera(1)->isStreaming() ? " streaming" : ""));
  });
  backend.SetAppExitBehavior(1);
  Click(h, TitleBarButton(h, "closeButton"));
  ASSERT_TRUE(h.PumpUntil([&] { return h.window()->property("closing").toBool(); }, 3000));
  EXPECT_EQ(at_save, std::vector<std::string>{backend.GetLoadedLayoutPreset().toStdString()});
  EXPECT_FALSE(h.window()->isVisible());
  EXPECT_FALSE(h.Find("closeMenu")->property("visible").toBool());
  EXPECT_EQ(backend.GetLoadedLayoutPresetWindowNameList().size(), 10);
}

TEST(MainWindowCloseTest, MaximizeButtonTogglesByClicks) {
  Watchdog watchdog(60, "the maximize button test");
  MainWindowHarness h;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(h.window()));
  QQuickItem *maximize = TitleBarButton(h, "maximizeButton");
  ASSERT_NE(maximize, nullptr);
  EXPECT_EQ(maximize->property("text").toString(), "🗖");
  Click(h, maximize);
  ASSERT_TRUE(h.PumpUntil([&] { return h.window()->visibility() == QWindow::Maximized; }, 3000));
  EXPECT_EQ(maximize->property("text").toString(), "🗗");
  Click(h, maximize);
  ASSERT_TRUE(h.PumpUntil([&] { return h.window()->visibility() == QWindow::Windowed; }, 3000));
  EXPECT_EQ(maximize->property("text").toString(), "🗖");
}
