// The advanced control window (both pages, light and dark) and the mount
// window opened from the main window on the bench, under a virtual X
// display: screenshots taken with ImageMagick's import and kept in the build
// tree for a person to look at, the colours that carry meaning checked, and
// no setting changed by showing them (values chosen so that any rounding
// write-back would show).
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QMetaProperty>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "backend_bench.h"
#include "beam_image_profiler.h"
#include "control_windows_support.h"
#include "main_window_harness.h"
#include "mount_controller.h"
#include "screenshot_support.h"

using qml_test::Area;
using qml_test::MainWindowHarness;
using qml_test::PixelsNear;
using qml_test::SetDarkMode;
using qml_test::Watchdog;

namespace {

// The screen cut to `w`, kept in the build tree's screenshots folder.
QImage Screenshot(QQuickWindow &w, const QString &name) {
  return qml_test::Screenshot(w, QStringLiteral(ORVANTA_SCREENSHOT_DIR), name);
}

}  // namespace

TEST(ControlWindowsScreenshotTest, AdvancedAndMountWindowsFromTheMainWindow) {
  Watchdog watchdog(150, "the control windows' screenshot test");
  MainWindowHarness harness;
  ASSERT_NE(harness.window(), nullptr);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  Backend &backend = harness.backend();
  ASSERT_TRUE(backend.GetMount()->IsConnected());
  auto p0 = backend.GetProfiler(0);
  auto p1 = backend.GetProfiler(1);
  p0->SetBackgroundRemovalEnabled(true);
  p0->SetBackgroundRemovalFactor(0.0123);
  p0->SetThresholdGaussianSigma(0.55);
  p0->SetIpX(100.05);
  p1->SetMedianFilterEnabled(true);
  p1->SetSensorThreshold(0.04567);
  backend.SetAutoAlignErrorScaling(0.805);
  backend.SetExperimentalMode(true);
  auto spies = qml_test::ChangeSpies(p0.get(), "profiler1");
  for (auto &spy : qml_test::ChangeSpies(p1.get(), "profiler2")) spies.push_back(std::move(spy));
  for (auto &spy : qml_test::ChangeSpies(&backend, "backend")) spies.push_back(std::move(spy));
  for (auto &spy : qml_test::ChangeSpies(backend.GetMount().get(), "mount")) spies.push_back(std::move(spy));

  // Opened as the menu opens them.
  QObject *main = harness.window();
  auto *advanced = qobject_cast<QQuickWindow *>(harness.Find("advancedControllerWindow"));
  auto *mount_window = qobject_cast<QQuickWindow *>(harness.Find("mirrorMountControllerWindow"));
  ASSERT_TRUE(advanced && mount_window);
  QMetaObject::invokeMethod(main, "reopenWindow", Q_ARG(QVariant, "advancedWindow"));
  QMetaObject::invokeMethod(advanced, "setIndex", Q_ARG(QVariant, 0));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(advanced));

  for (bool dark : {false, true}) {
    SetDarkMode(advanced, dark);
    const QString suffix = dark ? "_dark.png" : ".png";
    const QColor primary = dark ? QColor("#b2c5ff") : QColor("#3b5ba9");
    const QColor green = dark ? QColor("#40C5AF") : QColor("#407855");
    for (int page : {0, 1}) {
      QMetaObject::invokeMethod(advanced, "setIndex", Q_ARG(QVariant, page));
      const QImage shot =
          Screenshot(*advanced, (page == 0 ? "advanced_noise_reduction" : "advanced_beam_control") + suffix);
      // The shown page's button is drawn in the primary colour, the other not.
      QQuickItem *shown = qml_test::WindowItem(*advanced, page == 0 ? "pageButton0" : "pageButton1");
      QQuickItem *other = qml_test::WindowItem(*advanced, page == 0 ? "pageButton1" : "pageButton0");
      EXPECT_GT(PixelsNear(shot, shown, primary, 12), Area(shown) / 2) << page << suffix.toStdString();
      EXPECT_LT(PixelsNear(shot, other, primary, 12), Area(other) / 10) << page << suffix.toStdString();
      // "SAVE" is green.
      QQuickItem *save = qml_test::WindowItem(*advanced, "saveButton");
      EXPECT_GT(PixelsNear(shot, save, green, 24), Area(save) / 2) << suffix.toStdString();
    }
  }
  SetDarkMode(advanced, false);
  // At its largest the noise-reduction page shows whole.
  advanced->resize(advanced->maximumSize());
  QMetaObject::invokeMethod(advanced, "setIndex", Q_ARG(QVariant, 0));
  Screenshot(*advanced, "advanced_noise_reduction_largest.png");
  advanced->resize(860, 720);

  // The File menu's "Manage Presets..." shows the window with the preset manager open.
  QObject *manager = advanced->findChild<QObject *>("settingsManagerDialog");
  ASSERT_TRUE(manager);
  EXPECT_FALSE(manager->property("visible").toBool());
  QObject *menu_item = nullptr;
  for (QObject *item : main->findChildren<QObject *>())
    if (item->inherits("QQuickMenuItem") && item->property("text").toString() == "Manage Presets...")
      menu_item = item;
  ASSERT_TRUE(menu_item);
  QMetaObject::invokeMethod(menu_item, "triggered");
  EXPECT_TRUE(manager->property("visible").toBool());
  Screenshot(*advanced, "advanced_manage_presets.png");
  QMetaObject::invokeMethod(manager, "close");
  ASSERT_TRUE(harness.PumpUntil([&] { return !manager->property("visible").toBool(); }));

  QMetaObject::invokeMethod(main, "reopenWindow", Q_ARG(QVariant, "mountWindow"));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(mount_window));
  const QImage shot = Screenshot(*mount_window, "mount_window.png");
  // "CONNECTED" in green; the response-time pane of experimental mode is framed in red.
  QQuickItem *state = qml_test::WindowItem(*mount_window, "mountStateLabel");
  EXPECT_EQ(state->property("text").toString(), "CONNECTED");
  EXPECT_GT(PixelsNear(shot, state, QColor("#407855"), 40), 10);
  QQuickItem *pane = qml_test::WindowItem(*mount_window, "responseTimePane");
  EXPECT_TRUE(pane->isVisible());
  EXPECT_GT(PixelsNear(shot, pane, QColor("#A4262C"), 30), int(pane->width()));
  // At its largest the jog pads show too.
  mount_window->resize(mount_window->maximumSize());
  Screenshot(*mount_window, "mount_window_largest.png");

  // Showing changed nothing, and no QML warning was written.
  EXPECT_EQ(p0->GetBackgroundRemovalFactor(), 0.0123);
  EXPECT_EQ(p0->GetThresholdGaussianSigma(), 0.55);
  EXPECT_EQ(p0->GetIpX(), 100.05);
  EXPECT_EQ(p1->GetSensorThreshold(), 0.04567);
  EXPECT_EQ(backend.GetAutoAlignErrorScaling(), 0.805);
  for (const auto &[name, spy] : spies) EXPECT_EQ(spy->count(), 0) << name << " changed on showing";
  for (const std::string &line : harness.QmlWarnings()) ADD_FAILURE() << line;
}
