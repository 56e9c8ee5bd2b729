// The mount window and the advanced control window on the real Backend, the
// fast bench and the mount emulator: items are found by objectName and
// driven as the operator would (clicks and presses through the window), and
// what reaches the mount is read from the emulator's trace.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <memory>
#include <string>

#include "backend.h"
#include "backend_bench.h"
#include "beam_image_profiler.h"
#include "lucid_camera.h"
#include "mount_controller.h"
#include "mount_emulator.h"

using namespace app_test;

namespace {

QQuickItem *Find(QQuickItem *root, const QString &name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem *child : root->childItems()) {
    if (QQuickItem *found = Find(child, name)) return found;
  }
  return nullptr;
}

// Shows a window through its own open(): the mount window's takes no
// argument, the advanced window's an optional page index.
void Open(QQuickWindow &w) {
  if (w.metaObject()->indexOfMethod("open()") >= 0) {
    QMetaObject::invokeMethod(&w, "open");
  } else {
    QMetaObject::invokeMethod(&w, "open", Q_ARG(QVariant, QVariant()));
  }
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
}

// The window of `file` from the bundle, shown.
std::unique_ptr<QQuickWindow> Load(Backend &backend, const char *file) {
  QQmlComponent component(&backend.GetEngine(), QUrl(QString("qrc:/") + file));
  std::unique_ptr<QObject> object(component.create());
  EXPECT_TRUE(object) << component.errorString().toStdString();
  auto *window = qobject_cast<QQuickWindow *>(object.get());
  if (!window) return nullptr;
  object.release();
  std::unique_ptr<QQuickWindow> w(window);
  Open(*w);
  return w;
}

QQuickItem *Item(QQuickWindow &w, const char *name) {
  QQuickItem *item = Find(w.contentItem(), name);
  EXPECT_TRUE(item) << name;
  return item;
}

QPoint CentreOf(QQuickItem *item) {
  return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void Click(QQuickWindow &w, QQuickItem *item) { QTest::mouseClick(&w, Qt::LeftButton, {}, CentreOf(item)); }

// The emulator's commands from number `from` on.
std::vector<std::string> CommandsFrom(bench::MountEmulator &emulator, size_t from) {
  size_t first = 0;
  const auto trace = emulator.Trace(&first);
  std::vector<std::string> out;
  for (size_t i = 0; i < trace.size(); ++i)
    if (first + i >= from) out.push_back(trace[i].text);
  return out;
}

// Saves the window's picture, for a person to look at, when ORVANTA_SCREENSHOT_DIR is set.
void SaveScreenshot(QQuickWindow &w, const char *name) {
  const QByteArray dir = qgetenv("ORVANTA_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(QString::fromLocal8Bit(dir));
  w.grabWindow().save(QString::fromLocal8Bit(dir) + "/" + name);
  const int hold = qEnvironmentVariableIntValue("ORVANTA_SCREENSHOT_HOLD_MS");
  if (hold > 0) Pump(hold);
}

class ControlWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = std::make_unique<Backend>(Argc(), Argv(), FastBenchEnvironment());
    emulator = backend->GetMountEmulator();
    mount = backend->GetMount();
    backend->SetDeviceType(3);  // ny on channel 4, axis 1
  }
  void TearDown() override { backend.reset(); }

  std::unique_ptr<Backend> backend;
  std::shared_ptr<bench::MountEmulator> emulator;
  std::shared_ptr<MountController> mount;
};

TEST_F(ControlWindows, MountWindowFollowsTheConnectionAndJogsWhileHeld) {
  backend->SetMountManualSpeed(4);  // Fast
  auto w = Load(*backend, "MirrorMountControllerWindow.qml");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->title(), "Mount Control");
  EXPECT_EQ(w->minimumSize(), QSize(580, 390));
  EXPECT_EQ(w->maximumSize(), QSize(840, 800));
  EXPECT_EQ(w->property("maximizeButtonVisible").toBool(), false);
  QQuickItem *state = Item(*w, "mountStateLabel");
  QQuickItem *chooser = Item(*w, "portChooser");
  QQuickItem *disconnect = Item(*w, "disconnectButton");
  QQuickItem *zero = Item(*w, "zeroPointButton");
  QQuickItem *speed = Item(*w, "manualSpeedBox");
  QQuickItem *near_pad = Item(*w, "nearJogPad");
  ASSERT_TRUE(state && chooser && disconnect && zero && speed && near_pad);
  // Opening the window wrote nothing back.
  EXPECT_EQ(backend->GetMountManualSpeed(), 4);
  EXPECT_EQ(speed->property("currentIndex").toInt(), 2);  // Fast

  EXPECT_EQ(state->property("text").toString(), "DISCONNECTED");
  EXPECT_TRUE(chooser->isEnabled());
  EXPECT_FALSE(disconnect->isEnabled());
  EXPECT_FALSE(zero->isEnabled());
  EXPECT_FALSE(near_pad->isEnabled());

  // "Auto Connect" (row 1) through the chooser's own activation.
  backend->UpdateComPortNames();
  ASSERT_TRUE(QMetaObject::invokeMethod(chooser, "activated", Q_ARG(int, 1)));
  ASSERT_TRUE(mount->IsConnected());
  EXPECT_EQ(state->property("text").toString(), "CONNECTED");
  EXPECT_FALSE(chooser->isEnabled());
  EXPECT_TRUE(disconnect->isEnabled());
  EXPECT_TRUE(zero->isEnabled());
  EXPECT_TRUE(near_pad->isEnabled());
  const int row = chooser->property("currentIndex").toInt();
  EXPECT_GE(row, 2);
  const auto *ports = backend->GetComPortNames();
  EXPECT_EQ(ports->index(row, 0).data().toString(), mount->GetPortName());

  // Press and release "Up" on the near pad: ny's jog at Fast, then both
  // axes of its channel stop.
  QQuickItem *up = Find(near_pad, "jogUpButton");
  ASSERT_TRUE(up);
  const size_t before = emulator->TotalCommands();
  QTest::mousePress(w.get(), Qt::LeftButton, {}, CentreOf(up));
  QTest::mouseRelease(w.get(), Qt::LeftButton, {}, CentreOf(up));
  const auto cmds = CommandsFrom(*emulator, before);
  const int ny_axis = mount->GetNyAxis();
  const std::string jog = std::to_string(ny_axis) + "JA";
  auto jog_at =
      std::find_if(cmds.begin(), cmds.end(), [&](const std::string &c) { return c.rfind(jog, 0) == 0; });
  std::string all;
  for (const auto &c : cmds) all += c + " ";
  ASSERT_NE(jog_at, cmds.end()) << "no jog of ny: " << all;
  EXPECT_TRUE(*jog_at == jog + "4" || *jog_at == jog + "-4") << *jog_at;
  EXPECT_NE(std::find(cmds.begin(), jog_at, "CC4"), jog_at);  // on ny's channel
  EXPECT_NE(std::find(jog_at, cmds.end(), "1ST"), cmds.end());
  EXPECT_NE(std::find(jog_at, cmds.end(), "2ST"), cmds.end());
  EXPECT_EQ(backend->GetMountManualSpeed(), 4);

  // A press that is cancelled (the pad disabled mid-press) stops as a release does.
  const size_t before_cancel = emulator->TotalCommands();
  QTest::mousePress(w.get(), Qt::LeftButton, {}, CentreOf(up));
  backend->SetMountManualSpeed(1);  // the selection follows: Slow
  EXPECT_EQ(speed->property("currentIndex").toInt(), 0);
  w->hide();
  const auto cancel_cmds = CommandsFrom(*emulator, before_cancel);
  EXPECT_NE(std::find(cancel_cmds.begin(), cancel_cmds.end(), "1ST"), cancel_cmds.end());
  QTest::mouseRelease(w.get(), Qt::LeftButton, {}, CentreOf(up));
  Open(*w);

  // Speed mapping both ways: 1 Slow, 2 Normal, 3 Express, 4 Fast, others Normal.
  for (auto [value, index] :
       std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 3}, {4, 2}, {0, 1}, {7, 1}}) {
    backend->SetMountManualSpeed(value);
    EXPECT_EQ(speed->property("currentIndex").toInt(), index) << value;
    EXPECT_EQ(backend->GetMountManualSpeed(), value) << "showing wrote back";
  }
  for (auto [index, value] : std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 4}, {3, 3}}) {
    ASSERT_TRUE(QMetaObject::invokeMethod(speed, "activated", Q_ARG(int, index)));
    EXPECT_EQ(backend->GetMountManualSpeed(), value) << index;
  }

  // The response-time pane only in experimental mode; it shows and sets the interval.
  QQuickItem *pane = Item(*w, "responseTimePane");
  EXPECT_FALSE(pane->isVisible());
  backend->SetExperimentalMode(true);
  EXPECT_TRUE(pane->isVisible());
  QQuickItem *interval = Item(*w, "commandIntervalBox");
  mount->SetCommandInterval(20);
  EXPECT_EQ(interval->property("value").toInt(), 20);
  EXPECT_EQ(interval->property("from").toInt(), 5);
  EXPECT_EQ(interval->property("to").toInt(), 50);
  EXPECT_EQ(mount->GetCommandInterval(), 20);

  // The confirmation dialog: Cancel starts nothing; its text as the operator reads it.
  Click(*w, zero);
  QObject *dialog = w->findChild<QObject *>("zeroPointDialog");
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->property("visible").toBool());
  QQuickItem *text = Find(w->contentItem()->window()->contentItem(), "zeroPointDialogText");
  if (text) {
    EXPECT_EQ(text->property("text").toString(),
              "Are you sure you want to move mirror-mount to zero point?\nThis will take a few minutes.");
  }
  QMetaObject::invokeMethod(dialog, "reject");
  EXPECT_FALSE(backend->IsMountZeroPointing());
  SaveScreenshot(*w, "mount_window.png");

  // Disabled by the main window while it is busy: nothing to press, the indicator turns.
  QQuickItem *busy = Item(*w, "busyIndicator");
  EXPECT_FALSE(busy->property("running").toBool());
  w->setProperty("enabled", false);
  EXPECT_TRUE(busy->property("running").toBool());
  EXPECT_FALSE(zero->isEnabled());
  EXPECT_FALSE(disconnect->isEnabled());
  w->setProperty("enabled", true);
  EXPECT_TRUE(disconnect->isEnabled());

  // Disconnect: the chooser falls back to row 0.
  Click(*w, disconnect);
  EXPECT_FALSE(mount->IsConnected());
  EXPECT_EQ(chooser->property("currentIndex").toInt(), 0);
  EXPECT_EQ(state->property("text").toString(), "DISCONNECTED");
  // A named port that does not answer: the chooser returns to row 0.
  backend->UpdateComPortNames();
  emulator->SetBaudRates({});
  ASSERT_TRUE(QMetaObject::invokeMethod(chooser, "activated", Q_ARG(int, 2)));
  EXPECT_FALSE(mount->IsConnected());
  EXPECT_EQ(chooser->property("currentIndex").toInt(), 0);
}

TEST_F(ControlWindows, AdvancedWindowPagesPresetRowAndBeamControl) {
  backend->SetDeviceType(1);
  auto profiler = backend->GetProfiler(0);
  profiler->SetIpX(100.05);
  const double clip = profiler->GetClipLevel();
  const double scaling = backend->GetAutoAlignErrorScaling();
  QSignalSpy loaded(backend.get(), &Backend::settingsLoaded);
  auto w = Load(*backend, "AdvancedControllerWindow.qml");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->title(), "Advanced Control");
  EXPECT_EQ(w->minimumSize(), QSize(860, 500));
  EXPECT_EQ(w->maximumSize(), QSize(1200, 900));
  // Showing changed nothing: the one-decimal box shows 100.1 but ipX stays 100.05.
  EXPECT_DOUBLE_EQ(profiler->GetIpX(), 100.05);
  EXPECT_DOUBLE_EQ(profiler->GetClipLevel(), clip);
  EXPECT_DOUBLE_EQ(backend->GetAutoAlignErrorScaling(), scaling);
  EXPECT_EQ(loaded.count(), 0);

  // Pages: open(index), getIndex and setIndex.
  QVariant index;
  QMetaObject::invokeMethod(w.get(), "open", Q_ARG(QVariant, 0));
  QMetaObject::invokeMethod(w.get(), "getIndex", Q_RETURN_ARG(QVariant, index));
  EXPECT_EQ(index.toInt(), 0);
  QMetaObject::invokeMethod(w.get(), "setIndex", Q_ARG(QVariant, 1));
  QMetaObject::invokeMethod(w.get(), "getIndex", Q_RETURN_ARG(QVariant, index));
  EXPECT_EQ(index.toInt(), 1);
  // The preset manager's seam: announced, and opened once a dialog is supplied.
  QSignalSpy manager(w.get(), SIGNAL(settingsManagerRequested()));
  QMetaObject::invokeMethod(w.get(), "openWithSettingsManager");
  EXPECT_EQ(manager.count(), 1);

  // Metric labels: type 1 (near scale 2.14), ipX 100 and the near camera's pixel size.
  profiler->SetIpX(100.0);
  profiler->SetIpY(0.0);
  QQuickItem *metric = Item(*w, "nearTargetMetric");
  const double pixel = backend->GetCamera(0)->GetPhysicalPixelSize();
  EXPECT_EQ(metric->property("text").toString(),
            QString("Metric(𝜇𝑚): %1 , 0.0").arg(100.0 * pixel * 2.14, 0, 'f', 1));
  QQuickItem *x_box = Item(*w, "nearTargetX");
  EXPECT_EQ(x_box->property("value").toInt(), 1000);
  EXPECT_EQ(x_box->property("from").toInt(), -12240);
  EXPECT_EQ(x_box->property("to").toInt(), 12240);
  EXPECT_EQ(Item(*w, "nearTargetY")->property("to").toInt(), 10240);

  // Clip level shown x 1000; tracking mode and its hint; clip disabled in Position Only.
  QQuickItem *clip_box = Item(*w, "clipLevelBox");
  profiler->SetClipLevel(0.5);
  EXPECT_EQ(clip_box->property("value").toInt(), 500);
  QQuickItem *mode = Item(*w, "trackingModeBox");
  QQuickItem *hint = Item(*w, "trackingModeHint");
  profiler->SetFirstOrderMomentOnly(true);
  EXPECT_EQ(mode->property("currentIndex").toInt(), 0);
  EXPECT_EQ(hint->property("text").toString(), "* First order moment without integration.");
  EXPECT_FALSE(clip_box->isEnabled());
  ASSERT_TRUE(QMetaObject::invokeMethod(mode, "activated", Q_ARG(int, 1)));
  EXPECT_FALSE(profiler->GetFirstOrderMomentOnly());
  EXPECT_EQ(hint->property("text").toString(), "* First & Second order moment.");
  EXPECT_TRUE(clip_box->isEnabled());

  // Dead zone: the range and the live value.
  QQuickItem *zone = Item(*w, "nearDeadZone");
  backend->SetAutoAlignNearMarginOfError(7);
  EXPECT_EQ(zone->property("value").toInt(), 7);
  EXPECT_EQ(zone->property("to").toInt(), 2448);

  SaveScreenshot(*w, "advanced_control_window.png");

  // Reset only after Yes.
  backend->SetAutoAlignNearMarginOfError(9);
  QQuickItem *reset = Item(*w, "resetBeamControlButton");
  QObject *dialog = w->findChild<QObject *>("resetBeamControlDialog");
  ASSERT_TRUE(reset && dialog);
  QMetaObject::invokeMethod(reset, "clicked");
  EXPECT_TRUE(dialog->property("visible").toBool());
  QMetaObject::invokeMethod(dialog, "reject");
  EXPECT_EQ(backend->GetAutoAlignNearMarginOfError(), 9);
  QMetaObject::invokeMethod(reset, "clicked");
  QMetaObject::invokeMethod(dialog, "accept");
  EXPECT_EQ(backend->GetAutoAlignNearMarginOfError(), 1);
}

}  // namespace
