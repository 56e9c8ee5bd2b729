// The operator's windows under a virtual X display, opened from the main
// window on the bench: the camera window with its selection and preset
// dialogs, the three pages of the system settings window and the log window,
// in the light and the dark scheme. Each window is photographed with
// ImageMagick's import and kept in the build tree (screenshots/) for a
// person to look at; the colours that carry meaning are checked in the
// pictures.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <cstdlib>
#include <string>

#include "backend_bench.h"
#include "control_windows_support.h"
#include "lucid_camera.h"
#include "main_window_harness.h"

using qml_test::MainWindowHarness;
using qml_test::Watchdog;

namespace {

QQuickItem *Item(QQuickWindow *w, const char *name) {
  QQuickItem *found = qml_test::FindItem(w->contentItem(), QString::fromUtf8(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

QQuickWindow *Open(MainWindowHarness &harness, const char *name) {
  auto *w = qobject_cast<QQuickWindow *>(harness.Find(name));
  EXPECT_NE(w, nullptr) << name;
  if (!w) return nullptr;
  EXPECT_TRUE(QMetaObject::invokeMethod(harness.window(), "reopenWindow", Q_ARG(QVariant, QString(name))));
  EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
  w->setPosition(40, 40);
  return w;
}

// The window's picture as the X server shows it.
QImage Shoot(QQuickWindow *w, const QString &name) {
  w->raise();
  w->requestActivate();
  app_test::Pump(400);
  const QString dir = QStringLiteral(ORVANTA_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  const QString path = dir + "/" + name;
  QFile::remove(path);
  EXPECT_EQ(QProcess::execute(QStringLiteral("import"),
                              {QStringLiteral("-window"), QString::number(w->winId()), path}),
            0);
  QImage shot(path);
  EXPECT_FALSE(shot.isNull()) << name.toStdString();
  EXPECT_EQ(shot.size(), w->size()) << name.toStdString();
  return shot;
}

// The colour of the picture at `at` within `item` (the centre by default).
QColor ColourIn(const QImage &shot, QQuickItem *item, QPointF at = QPointF(-1, -1)) {
  if (at.x() < 0) at = QPointF(item->width() / 2, item->height() / 2);
  return shot.pixelColor(item->mapToScene(at).toPoint());
}

// Whether some pixel of `item`'s area in the picture is near `colour`.
bool Shows(const QImage &shot, QQuickItem *item, const QColor &colour) {
  const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  for (int y = static_cast<int>(area.top()); y < static_cast<int>(area.bottom()); ++y) {
    for (int x = static_cast<int>(area.left()); x < static_cast<int>(area.right()); ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
              std::abs(c.blue() - colour.blue()) <
          40)
        return true;
    }
  }
  return false;
}

struct Scheme {
  const char *name;
  bool dark;
  QColor background, primary, red;
};
const Scheme kSchemes[] = {{"light", false, QColor("#fefbff"), QColor("#3b5ba9"), QColor("#A4262C")},
                           {"dark", true, QColor("#1b1b1f"), QColor("#b2c5ff"), QColor("#EF6950")}};

}  // namespace

TEST(OperatorWindowScreenshots, CameraSettingsAndLogWindowsInBothSchemes) {
  Watchdog watchdog(170, "the operator window screenshots");
  MainWindowHarness harness;
  ASSERT_NE(harness.window(), nullptr);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  Backend &backend = harness.backend();
  qInfo("Screenshot: an info entry");
  qCritical("Screenshot: an error entry");

  for (const Scheme &scheme : kSchemes) {
    backend.SetDarkMode(scheme.dark);
    app_test::Pump(100);
    const QString suffix = QStringLiteral("_%1.png").arg(scheme.name);

    // The camera window: both cameras connected, not streaming, so the
    // stream button is drawn in red.
    QQuickWindow *camera = Open(harness, "cameraWindow");
    ASSERT_TRUE(camera);
    QImage shot = Shoot(camera, "camera_window" + suffix);
    EXPECT_TRUE(Shows(shot, Item(camera, "cameraStreamButton"), scheme.red)) << scheme.name;
    EXPECT_TRUE(Shows(shot, Item(camera, "nearRow"), scheme.background)) << scheme.name;

    // The system settings window, page by page: the shown page's button in
    // the primary colour, the others on the background.
    QQuickWindow *settings = Open(harness, "settingsWindow");
    ASSERT_TRUE(settings);
    const char *pages[] = {"settings_application", "settings_remote_access", "settings_profiles_log"};
    for (int page = 0; page < 3; ++page) {
      QMetaObject::invokeMethod(settings, "setIndex", Q_ARG(QVariant, page));
      shot = Shoot(settings, pages[page] + suffix);
      for (int button = 0; button < 3; ++button) {
        QQuickItem *b = Item(settings, ("pageButton" + std::to_string(button)).c_str());
        const QColor c = ColourIn(shot, b, QPointF(b->width() - 4, b->height() / 2));
        EXPECT_EQ(c, button == page ? scheme.primary : scheme.background)
            << scheme.name << " page " << page << " button " << button << " " << c.name().toStdString();
      }
    }
    // The warning's title in the scheme's red.
    QMetaObject::invokeMethod(settings, "setIndex", Q_ARG(QVariant, 1));
    shot = Shoot(settings, "settings_remote_access" + suffix);
    EXPECT_TRUE(Shows(shot, Item(settings, "securityWarningTitle"), scheme.red)) << scheme.name;
    settings->close();

    // The log window with an error entry in red.
    QQuickWindow *log = Open(harness, "logWindow");
    ASSERT_TRUE(log);
    shot = Shoot(log, "log_window" + suffix);
    EXPECT_TRUE(Shows(shot, Item(log, "logList"), scheme.red)) << scheme.name;
    log->close();
  }

  // The dialogs of the camera window (dark scheme): the selection list of a
  // free near camera and the preset manager.
  QQuickWindow *camera = Open(harness, "cameraWindow");
  ASSERT_TRUE(camera);
  ASSERT_TRUE(backend.DisconnectCamera(1));
  QObject *selection = camera->findChild<QObject *>(QStringLiteral("nearSelectionDialog"));
  ASSERT_TRUE(selection);
  QMetaObject::invokeMethod(selection, "open");
  ASSERT_TRUE(harness.PumpUntil([&] { return !selection->property("keys").toStringList().isEmpty(); }, 5000));
  Shoot(camera, QStringLiteral("camera_selection_dialog.png"));
  QMetaObject::invokeMethod(selection, "close");
  QObject *presets = camera->findChild<QObject *>(QStringLiteral("presetDialog"));
  ASSERT_TRUE(presets);
  QMetaObject::invokeMethod(presets, "open");
  ASSERT_TRUE(harness.PumpUntil([&] { return presets->property("opened").toBool(); }, 3000));
  Shoot(camera, QStringLiteral("preset_manager.png"));
  QMetaObject::invokeMethod(presets, "close");
  backend.SetDarkMode(false);
}
