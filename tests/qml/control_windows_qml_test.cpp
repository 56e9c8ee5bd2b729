// The mount window and the advanced control window on the real Backend, the
// fast bench and the mount emulator: items are found by objectName and
// driven as the operator would (clicks and presses through the window), and
// what reaches the mount is read from the emulator's trace.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>

#include "backend.h"
#include "backend_bench.h"
#include "beam_data_model.h"
#include "beam_image_profiler.h"
#include "control_windows_support.h"
#include "lucid_camera.h"
#include "mount_controller.h"
#include "mount_emulator.h"

using namespace app_test;
using namespace qml_test;

namespace {

// The emulator's commands from number `from` on.
std::vector<std::string> CommandsFrom(bench::MountEmulator &emulator, size_t from) {
  // Trace() hands back the commands it holds and sets `first` to the number of the oldest one, so
  // entry i is command first + i. With first = 100, from = 102 and five entries, i = 2, 3 and 4
  // are returned. Callers pass an earlier TotalCommands() as `from`, which is the number the next
  // command will get.
  size_t first = 0;
  const auto trace = emulator.Trace(&first);
  std::vector<std::string> out;
  for (size_t i = 0; i < trace.size(); ++i)
    if (first + i >= from) out.push_back(trace[i].text);
  return out;
}

// Saves the window's picture, for a person to look at, when ORVANTA_SCREENSHOT_DIR is set.
void SaveScreenshot(QQuickWindow &w, const char *name) {
  // Without the variable the tests write no files and never wait here. The directory is created if
  // needed, and an existing picture of the same name is overwritten, so each caller passes a name
  // of its own.
  const QByteArray dir = qgetenv("ORVANTA_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(QString::fromLocal8Bit(dir));
  w.grabWindow().save(QString::fromLocal8Bit(dir) + "/" + name);
  // An unset or non-numeric value reads as 0, which means no pause. A positive value keeps the
  // window on screen, with events still handled, for that many milliseconds.
  const int hold = qEnvironmentVariableIntValue("ORVANTA_SCREENSHOT_HOLD_MS");
  if (hold > 0) Pump(hold);
}

// GoogleTest builds a new fixture for each test, so each one starts from its own Backend and no
// setting made through it is carried over in these members. A test's windows are locals of its
// body and are destroyed before TearDown, so the Backend they are bound to outlives them.
class ControlWindows : public ::testing::Test {
 protected:
  // The order matters: the locale comes before the Backend and before a test loads its window,
  // because objects that take the default locale read it when they are created. With a decimal
  // comma, expected texts such as "1.2" and typed values such as "2.5" would not match.
  void SetUp() override {
    // The boxes' texts in a pinned locale: a point before the decimal.
    QLocale::setDefault(QLocale::c());
    backend = std::make_unique<Backend>(Argc(), Argv(), FastBenchEnvironment());
    emulator = backend->GetMountEmulator();
    mount = backend->GetMount();
    // The jog test relies on this type for its "CC4" command. Tests whose expected numbers hold
    // for type 1 set that type themselves, before loading the window.
    backend->SetDeviceType(3);  // ny on channel 4, axis 1
  }
  // A QML warning (binding loop, type error, undefined name) reaches only the
  // log file: any of them fails the test.
  void TearDown() override {
    // The Backend is destroyed before the log is read, so a warning written while it shuts down
    // counts too. ADD_FAILURE does not stop the loop, so every matching line is reported.
    backend.reset();
    std::istringstream lines(LogText());
    for (std::string line; std::getline(lines, line);)
      if (line.find("qrc:/") != std::string::npos || line.find("QML") != std::string::npos)
        ADD_FAILURE() << line;
  }

  // The emulator and the mount are shared with the Backend. The fixture's own pointers keep both
  // objects alive until the fixture itself goes, even after TearDown has reset the Backend.
  std::unique_ptr<Backend> backend;
  std::shared_ptr<bench::MountEmulator> emulator;
  std::shared_ptr<MountController> mount;
};

// One long run through the window's states: disconnected, connected, jogging, dialog, busy,
// disconnected again. Each stage starts from the state the one before it left, so moving a block
// changes what the later ones see.
TEST_F(ControlWindows, MountWindowFollowsTheConnectionAndJogsWhileHeld) {
  // Set before the window is loaded, so that a speed box writing its initial selection back would
  // be noticed: index 0, for example, would turn the 4 into 1.
  backend->SetMountManualSpeed(4);  // Fast
  auto w = LoadWindow(*backend, "MirrorMountControllerWindow.qml");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->title(), "Mount Control");
  EXPECT_EQ(w->minimumSize(), QSize(580, 390));
  EXPECT_EQ(w->maximumSize(), QSize(840, 800));
  EXPECT_EQ(w->property("maximizeButtonVisible").toBool(), false);
  QQuickItem *state = WindowItem(*w, "mountStateLabel");
  QQuickItem *chooser = WindowItem(*w, "portChooser");
  QQuickItem *disconnect = WindowItem(*w, "disconnectButton");
  QQuickItem *zero = WindowItem(*w, "zeroPointButton");
  QQuickItem *speed = WindowItem(*w, "manualSpeedBox");
  QQuickItem *near_pad = WindowItem(*w, "nearJogPad");
  // The pointers are used without further checks below, so a missing item has to end the test
  // here.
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
  // Invoking the signal runs the window's handler with this row without opening the popup. The
  // connection must be made by the time the call returns, since the next line checks it without
  // handling events in between.
  ASSERT_TRUE(QMetaObject::invokeMethod(chooser, "activated", Q_ARG(int, 1)));
  ASSERT_TRUE(mount->IsConnected());
  EXPECT_EQ(state->property("text").toString(), "CONNECTED");
  EXPECT_FALSE(chooser->isEnabled());
  EXPECT_TRUE(disconnect->isEnabled());
  EXPECT_TRUE(zero->isEnabled());
  EXPECT_TRUE(near_pad->isEnabled());
  // The chooser must leave row 1 and show the port that was found. Rows 0 and 1 are the prompt and
  // "Auto Connect", so a real port is at row 2 or later, and that row of the model must carry the
  // name the mount reports.
  const int row = chooser->property("currentIndex").toInt();
  EXPECT_GE(row, 2);
  const auto *ports = backend->GetComPortNames();
  EXPECT_EQ(ports->index(row, 0).data().toString(), mount->GetPortName());

  // Press and release "Up" on the near pad: ny's jog at Fast, then both
  // axes of its channel stop.
  QQuickItem *up = FindItem(near_pad, "jogUpButton");
  ASSERT_TRUE(up);
  // Taken right before the press, so the commands sent while connecting are left out of the
  // search.
  const size_t before = emulator->TotalCommands();
  // Press and release are sent separately, with no event handling between them or before the trace
  // is read. The jog and the stops must therefore have reached the emulator when the mouse
  // handlers return.
  QTest::mousePress(w.get(), Qt::LeftButton, {}, CentreOf(up));
  QTest::mouseRelease(w.get(), Qt::LeftButton, {}, CentreOf(up));
  const auto cmds = CommandsFrom(*emulator, before);
  const int ny_axis = mount->GetNyAxis();
  // The axis number comes first in a command: for axis 1 the prefix is "1JA", and "1JA4" or
  // "1JA-4" is accepted below. The sign is left open because the direction of "Up" is not what is
  // tested here; the 4 is the Fast speed.
  const std::string jog = std::to_string(ny_axis) + "JA";
  auto jog_at =
      std::find_if(cmds.begin(), cmds.end(), [&](const std::string &c) { return c.rfind(jog, 0) == 0; });
  // Collected only for the failure message, so that a missing jog shows what was sent instead.
  std::string all;
  for (const auto &c : cmds) all += c + " ";
  ASSERT_NE(jog_at, cmds.end()) << "no jog of ny: " << all;
  EXPECT_TRUE(*jog_at == jog + "4" || *jog_at == jog + "-4") << *jog_at;
  // The search ends at the jog, so "not found" is jog_at and not cmds.end(). The channel must be
  // chosen before the jog, or the jog would go to whichever channel was selected earlier.
  EXPECT_NE(std::find(cmds.begin(), jog_at, "CC4"), jog_at);  // on ny's channel
  // Searched from the jog onwards: a stop that was sent before it must not count as the stop of
  // this jog.
  EXPECT_NE(std::find(jog_at, cmds.end(), "1ST"), cmds.end());
  EXPECT_NE(std::find(jog_at, cmds.end(), "2ST"), cmds.end());
  EXPECT_EQ(backend->GetMountManualSpeed(), 4);

  // A press that is cancelled (the pad disabled mid-press) stops as a release does.
  const size_t before_cancel = emulator->TotalCommands();
  QTest::mousePress(w.get(), Qt::LeftButton, {}, CentreOf(up));
  backend->SetMountManualSpeed(1);  // the selection follows: Slow
  EXPECT_EQ(speed->property("currentIndex").toInt(), 0);
  // Hiding the window with the button still down takes the press away from the pad. The trace is
  // read before the release is sent, so the stop found there can only come from the cancelled
  // press.
  w->hide();
  const auto cancel_cmds = CommandsFrom(*emulator, before_cancel);
  EXPECT_NE(std::find(cancel_cmds.begin(), cancel_cmds.end(), "1ST"), cancel_cmds.end());
  // Completes the press that the hiding interrupted, so the later clicks start with no button
  // held. The window is then opened again, because those clicks go through it.
  QTest::mouseRelease(w.get(), Qt::LeftButton, {}, CentreOf(up));
  OpenWindow(*w);

  // Speed mapping both ways: 1 Slow, 2 Normal, 3 Express, 4 Fast, others Normal.
  for (auto [value, index] :
       std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 3}, {4, 2}, {0, 1}, {7, 1}}) {
    // The last two rows are crossed: index 2 is speed 4 and index 3 is speed 3, so index + 1 is
    // right only for the first two. The values 0 and 7 are shown as Normal but must stay 0 and 7
    // in the Backend; a box that wrote back would turn them into 2.
    backend->SetMountManualSpeed(value);
    EXPECT_EQ(speed->property("currentIndex").toInt(), index) << value;
    EXPECT_EQ(backend->GetMountManualSpeed(), value) << "showing wrote back";
  }
  for (auto [index, value] : std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 4}, {3, 3}}) {
    // The other direction, as if the operator had picked the row. Only the four rows exist, so an
    // out-of-range speed can be shown but not chosen.
    ASSERT_TRUE(QMetaObject::invokeMethod(speed, "activated", Q_ARG(int, index)));
    EXPECT_EQ(backend->GetMountManualSpeed(), value) << index;
  }

  // The response-time pane only in experimental mode; it shows and sets the interval.
  QQuickItem *pane = WindowItem(*w, "responseTimePane");
  EXPECT_FALSE(pane->isVisible());
  backend->SetExperimentalMode(true);
  EXPECT_TRUE(pane->isVisible());
  QQuickItem *interval = WindowItem(*w, "commandIntervalBox");
  // Set from outside while the pane is visible. The box must take the value over, and the mount
  // must still report 20 afterwards, so showing it sent nothing back.
  mount->SetCommandInterval(20);
  EXPECT_EQ(interval->property("value").toInt(), 20);
  EXPECT_EQ(interval->property("from").toInt(), 5);
  EXPECT_EQ(interval->property("to").toInt(), 50);
  EXPECT_EQ(mount->GetCommandInterval(), 20);

  // The confirmation dialog: Cancel starts nothing; its text as the operator reads it.
  ClickItem(*w, zero);
  // Looked up as a plain QObject, because a Qt Quick Controls dialog is a popup and not an item of
  // the window. Its state is read through its properties for the same reason.
  QObject *dialog = w->findChild<QObject *>("zeroPointDialog");
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->property("visible").toBool());
  QQuickItem *text = FindItem(w->contentItem()->window()->contentItem(), "zeroPointDialogText");
  if (text) {
    EXPECT_EQ(text->property("text").toString(),
              "Are you sure you want to move mirror-mount to zero point?\nThis will take a few minutes.");
  }
  // Stands for the Cancel button. The routine is checked right after it, while the mount is
  // connected and could have started moving.
  QMetaObject::invokeMethod(dialog, "reject");
  EXPECT_FALSE(backend->IsMountZeroPointing());
  SaveScreenshot(*w, "mount_window.png");

  // Disabled by the main window while it is busy: nothing to press, the indicator turns.
  QQuickItem *busy = WindowItem(*w, "busyIndicator");
  EXPECT_FALSE(busy->property("running").toBool());
  // The busy state is the window's own property, so it locks the controls whatever the connection
  // state is. Setting it back must give "Disconnect" its earlier state, as the mount is still
  // connected.
  w->setProperty("enabled", false);
  EXPECT_TRUE(busy->property("running").toBool());
  EXPECT_FALSE(zero->isEnabled());
  EXPECT_FALSE(disconnect->isEnabled());
  w->setProperty("enabled", true);
  EXPECT_TRUE(disconnect->isEnabled());

  // Disconnect: the chooser falls back to row 0.
  ClickItem(*w, disconnect);
  EXPECT_FALSE(mount->IsConnected());
  EXPECT_EQ(chooser->property("currentIndex").toInt(), 0);
  EXPECT_EQ(state->property("text").toString(), "DISCONNECTED");
  // A named port that does not answer: the chooser returns to row 0.
  backend->UpdateComPortNames();
  // With no baud rate left, the emulator answers at none of those tried, so connecting to the port
  // in row 2 has to fail. The port names are refreshed first so that this row exists.
  emulator->SetBaudRates({});
  ASSERT_TRUE(QMetaObject::invokeMethod(chooser, "activated", Q_ARG(int, 2)));
  EXPECT_FALSE(mount->IsConnected());
  EXPECT_EQ(chooser->property("currentIndex").toInt(), 0);
}

// The mount is connected through the Backend before the window exists, so the window also has to
// pick up a connection it did not make.
TEST_F(ControlWindows, MountWindowZeroPointingStartsAfterYesAndStopsFromItsButton) {
  ASSERT_TRUE(backend->ConnectMount());
  auto w = LoadWindow(*backend, "MirrorMountControllerWindow.qml");
  ASSERT_TRUE(w);
  QQuickItem *zero = WindowItem(*w, "zeroPointButton");
  QQuickItem *disconnect = WindowItem(*w, "disconnectButton");
  QQuickItem *near_pad = WindowItem(*w, "nearJogPad");
  QQuickItem *far_pad = WindowItem(*w, "farJogPad");
  QObject *dialog = w->findChild<QObject *>("zeroPointDialog");
  ASSERT_TRUE(zero && disconnect && near_pad && far_pad && dialog);
  // Both spies are set up before anything moves, so the counts at the end cover the whole run.
  QSignalSpy finished(backend.get(), &Backend::mountZeroPointingFinished);
  QSignalSpy info(backend.get(), &Backend::infoMessageInvoked);
  EXPECT_EQ(zero->property("text").toString(), "Move to Zero Point");
  EXPECT_FALSE(zero->property("highlighted").toBool());

  // Yes in the confirmation starts the routine; the window shows it running.
  ClickItem(*w, zero);
  ASSERT_TRUE(dialog->property("visible").toBool());
  QMetaObject::invokeMethod(dialog, "accept");
  // Checked without waiting: the running state must be set when accept() returns, and the button's
  // text and the locks must have followed it by then.
  ASSERT_TRUE(backend->IsMountZeroPointing());
  EXPECT_EQ(zero->property("text").toString(), "Stop Moving Zero Point");
  EXPECT_TRUE(zero->property("highlighted").toBool());
  // This button stays usable while the others are locked, as it is now the only one of these
  // controls that can stop the routine.
  EXPECT_TRUE(zero->isEnabled());
  EXPECT_FALSE(disconnect->isEnabled());
  EXPECT_FALSE(near_pad->isEnabled());
  EXPECT_FALSE(far_pad->isEnabled());

  // The same button stops it: the user's stop is told once, no finish is announced.
  ClickItem(*w, zero);
  // The click only asks the routine to stop, and the end comes later through the event loop. The
  // extra 100 ms give a wrong "finished" signal or a second message time to arrive before they are
  // counted.
  ASSERT_TRUE(PumpUntil([&] { return !backend->IsMountZeroPointing(); }));
  Pump(100);
  EXPECT_EQ(finished.count(), 0);
  // Must be an assertion that ends the test, because the next line reads the first entry of the
  // list.
  ASSERT_EQ(info.count(), 1);
  EXPECT_EQ(info.at(0).at(0).toString(), "Mirror-mount zero pointing have been terminated by user.");
  EXPECT_FALSE(dialog->property("visible").toBool());
  EXPECT_EQ(zero->property("text").toString(), "Move to Zero Point");
  EXPECT_TRUE(disconnect->isEnabled());
  EXPECT_TRUE(near_pad->isEnabled());
  EXPECT_TRUE(far_pad->isEnabled());
}

TEST_F(ControlWindows, AdvancedWindowPagesPresetRowAndBeamControl) {
  // The metric labels depend on the device type; the factor 2.14 used below holds for type 1.
  backend->SetDeviceType(1);
  auto profiler = backend->GetProfiler(0);
  profiler->SetIpX(100.05);
  // Clip level and scaling are noted before loading, so the comparison does not depend on their
  // defaults.
  const double clip = profiler->GetClipLevel();
  const double scaling = backend->GetAutoAlignErrorScaling();
  QSignalSpy loaded(backend.get(), &Backend::settingsLoaded);
  auto w = LoadWindow(*backend, "AdvancedControllerWindow.qml");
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
  // Functions written in QML with untyped parameters take and return QVariant. With Q_ARG(int, 0)
  // the call would find no matching method and do nothing but warn.
  QMetaObject::invokeMethod(w.get(), "open", Q_ARG(QVariant, 0));
  QMetaObject::invokeMethod(w.get(), "getIndex", Q_RETURN_ARG(QVariant, index));
  EXPECT_EQ(index.toInt(), 0);
  QMetaObject::invokeMethod(w.get(), "setIndex", Q_ARG(QVariant, 1));
  QMetaObject::invokeMethod(w.get(), "getIndex", Q_RETURN_ARG(QVariant, index));
  EXPECT_EQ(index.toInt(), 1);
  // openWithSettingsManager shows the window with the preset manager open.
  QSignalSpy manager(w.get(), SIGNAL(settingsManagerRequested()));
  QObject *presets = w->findChild<QObject *>("settingsManagerDialog");
  ASSERT_TRUE(presets);
  EXPECT_FALSE(presets->property("visible").toBool());
  QMetaObject::invokeMethod(w.get(), "openWithSettingsManager");
  EXPECT_EQ(manager.count(), 1);
  EXPECT_TRUE(presets->property("visible").toBool());
  QMetaObject::invokeMethod(presets, "close");

  // Metric labels: type 1 (near scale 2.14), ipX 100 and the near camera's pixel size.
  profiler->SetIpX(100.0);
  profiler->SetIpY(0.0);
  QQuickItem *metric = WindowItem(*w, "nearTargetMetric");
  // Read from the camera so that the expected text follows its pixel size. The label is target x
  // pixel size x 2.14 with one decimal: a pixel size of 1 would give 214.0 for the target 100.
  const double pixel = backend->GetCamera(0)->GetPhysicalPixelSize();
  EXPECT_EQ(metric->property("text").toString(),
            QString("Metric(𝜇𝑚): %1 , 0.0").arg(100.0 * pixel * 2.14, 0, 'f', 1));
  QQuickItem *x_box = WindowItem(*w, "nearTargetX");
  // The box works in whole tenths of a pixel, so 100.0 is held as 1000. Its limits of -12240 and
  // 12240 are therefore -1224.0 and 1224.0 pixels, and 10240 for y is 1024.0.
  EXPECT_EQ(x_box->property("value").toInt(), 1000);
  EXPECT_EQ(x_box->property("from").toInt(), -12240);
  EXPECT_EQ(x_box->property("to").toInt(), 12240);
  EXPECT_EQ(WindowItem(*w, "nearTargetY")->property("to").toInt(), 10240);

  // Clip level shown x 1000; tracking mode and its hint; clip disabled in Position Only.
  QQuickItem *clip_box = WindowItem(*w, "clipLevelBox");
  profiler->SetClipLevel(0.5);
  // The level is a fraction and the box holds tenths of a percent: 0.5 becomes 500, which is 50.0
  // %.
  EXPECT_EQ(clip_box->property("value").toInt(), 500);
  QQuickItem *mode = WindowItem(*w, "trackingModeBox");
  QQuickItem *hint = WindowItem(*w, "trackingModeHint");
  // Index 0 is "Position Only" and stands for true, index 1 is "Full Profile" and stands for
  // false. The box is first driven from the profiler and then used to write to it, so both
  // directions are covered.
  profiler->SetFirstOrderMomentOnly(true);
  EXPECT_EQ(mode->property("currentIndex").toInt(), 0);
  EXPECT_EQ(hint->property("text").toString(), "* First order moment without integration.");
  EXPECT_FALSE(clip_box->isEnabled());
  ASSERT_TRUE(QMetaObject::invokeMethod(mode, "activated", Q_ARG(int, 1)));
  EXPECT_FALSE(profiler->GetFirstOrderMomentOnly());
  EXPECT_EQ(hint->property("text").toString(), "* First & Second order moment.");
  EXPECT_TRUE(clip_box->isEnabled());

  // Dead zone: the range and the live value.
  QQuickItem *zone = WindowItem(*w, "nearDeadZone");
  backend->SetAutoAlignNearMarginOfError(7);
  EXPECT_EQ(zone->property("value").toInt(), 7);
  EXPECT_EQ(zone->property("to").toInt(), 2448);

  SaveScreenshot(*w, "advanced_control_window.png");

  // Reset only after Yes.
  backend->SetAutoAlignNearMarginOfError(9);
  QQuickItem *reset = WindowItem(*w, "resetBeamControlButton");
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

// The noise-reduction settings of one profiler.
struct NoiseSettings {
  // The tests fill this struct by position, four switches and then four numbers. A new or moved
  // field shifts the values in every braced list, and two swapped switches would still compile.
  bool lowpass;
  bool background;
  bool median;
  bool threshold;
  // A fraction, where the page shows percent: 0.0123 appears as "1.2". The field `level` works the
  // same way, so 0.04567 appears as "4.6", while sigma is shown unscaled.
  double factor;
  // An odd number of pixels: typing 4 in the box ends as 3. The values used in these tests run
  // from 3 to 21.
  int kernel;
  double sigma;
  double level;
};

void Apply(zandel_sdk::BeamImageProfiler &p, const NoiseSettings &s) {
  // Goes straight to the profiler, past any window. Tests that count change signals must call this
  // before they create their spies, or the set-up would be counted as changes.
  p.SetLowpassFilterEnabled(s.lowpass);
  p.SetBackgroundRemovalEnabled(s.background);
  p.SetMedianFilterEnabled(s.median);
  p.SetThresholdEnabled(s.threshold);
  p.SetBackgroundRemovalFactor(s.factor);
  p.SetMedianFilterKernelSize(s.kernel);
  p.SetThresholdGaussianSigma(s.sigma);
  p.SetSensorThreshold(s.level);
}

// Compares exactly: a value rounded on its way through a box differs.
void ExpectSettings(const zandel_sdk::BeamImageProfiler &p, const NoiseSettings &s, const char *field) {
  // Adds the name given by the caller to each failure below, since the same lines check the near
  // and the far profiler.
  SCOPED_TRACE(field);
  EXPECT_EQ(p.GetLowpassFilterEnabled(), s.lowpass);
  EXPECT_EQ(p.GetBackgroundRemovalEnabled(), s.background);
  EXPECT_EQ(p.GetMedianFilterEnabled(), s.median);
  EXPECT_EQ(p.GetThresholdEnabled(), s.threshold);
  EXPECT_EQ(p.GetBackgroundRemovalFactor(), s.factor);
  EXPECT_EQ(p.GetMedianFilterKernelSize(), s.kernel);
  EXPECT_EQ(p.GetThresholdGaussianSigma(), s.sigma);
  EXPECT_EQ(p.GetSensorThreshold(), s.level);
}

// The advanced window's controls that steer a run: the noise-reduction
// stages of both fields and their reset (not "Profiles to Average") ...
const std::vector<const char *> kStageControls = {
    "nearLowpassSwitch",        "nearBackgroundSwitch", "nearBackgroundOffsetBox", "nearBackgroundSlider",
    "nearMedianSwitch",         "nearKernelSizeBox",    "nearThresholdSwitch",     "nearSigmaBox",
    "nearThresholdBox",         "nearThresholdSlider",  "farLowpassSwitch",        "farBackgroundSwitch",
    "farBackgroundOffsetBox",   "farBackgroundSlider",  "farMedianSwitch",         "farKernelSizeBox",
    "farThresholdSwitch",       "farSigmaBox",          "farThresholdBox",         "farThresholdSlider",
    "resetNoiseReductionButton"};
// ... and the targets, dead zones and scalings of the beam-control page and its reset.
const std::vector<const char *> kBeamControls = {"nearTargetX",
                                                 "nearTargetY",
                                                 "nearSetTargetButton",
                                                 "farTargetX",
                                                 "farTargetY",
                                                 "farSetTargetButton",
                                                 "nearDeadZone",
                                                 "farDeadZone",
                                                 "errorScalingBox",
                                                 "errorScalingSlider",
                                                 "nearStepScalingBox",
                                                 "farStepScalingBox",
                                                 "resetBeamControlButton"};

std::string EnabledOnes(QQuickWindow &w, const std::vector<const char *> &names, bool enabled) {
  std::string out;
  // Returns the names whose state equals `enabled`, so the expected result is the empty string:
  // asking for true and getting "" means that all the items found are locked. Otherwise the
  // failure shows which controls are in the wrong state. An item that is not found is left out.
  for (const char *name : names) {
    QQuickItem *item = WindowItem(w, name);
    if (item && item->isEnabled() == enabled) out += std::string(name) + " ";
  }
  return out;
}

TEST_F(ControlWindows, NoiseReductionPageShowsValuesWithoutWritingThem) {
  // Values the one-decimal boxes and the 0.1 steps of the sliders cannot show exactly.
  const NoiseSettings near{true, true, true, true, 0.0123, 7, 0.55, 0.04567};
  // Each value has more digits than the page shows, and the factor 0.0005 is 0.05 %, below the
  // lowest 0.1 % of its box. If the page wrote back what it shows, the profiler would hold 0.001
  // and the exact comparison would fail.
  const NoiseSettings far{false, true, false, true, 0.0005, 21, 2.96, 0.12345};
  auto p0 = backend->GetProfiler(0);
  auto p1 = backend->GetProfiler(1);
  Apply(*p0, near);
  Apply(*p1, far);
  backend->SetProfilingAverageCount(4);
  // Created after the values are set and before the window is loaded, so whatever they count was
  // caused by showing the pages. The three lists are joined so that one loop can check them all
  // and name the property that changed.
  auto spies = ChangeSpies(p0.get(), "profiler1");
  for (auto &spy : ChangeSpies(p1.get(), "profiler2")) spies.push_back(std::move(spy));
  for (auto &spy : ChangeSpies(backend.get(), "backend")) spies.push_back(std::move(spy));

  auto w = LoadWindow(*backend, "AdvancedControllerWindow.qml");
  ASSERT_TRUE(w);
  QMetaObject::invokeMethod(w.get(), "open", Q_ARG(QVariant, 0));
  EXPECT_TRUE(WindowItem(*w, "noiseReductionOptions")->isVisible());
  // Leaves the page and comes back, since a control could also write when its page is shown again.
  // The pause then lets delayed writes happen before the values are compared.
  QMetaObject::invokeMethod(w.get(), "setIndex", Q_ARG(QVariant, 1));
  QMetaObject::invokeMethod(w.get(), "setIndex", Q_ARG(QVariant, 0));
  Pump(100);
  ExpectSettings(*p0, near, "near");
  ExpectSettings(*p1, far, "far");
  EXPECT_EQ(backend->GetProfilingAverageCount(), 4);
  for (const auto &[name, spy] : spies) EXPECT_EQ(spy->count(), 0) << name << " changed on showing";

  // What the page shows: rounded to the box's decimal, clamped to its range.
  for (const auto &[name, text] :
       std::vector<std::pair<const char *, QString>>{{"nearBackgroundOffsetBox", "1.2"},
                                                     {"nearKernelSizeBox", "7"},
                                                     {"nearSigmaBox", "0.6"},
                                                     {"nearThresholdBox", "4.6"},
                                                     {"farBackgroundOffsetBox", "0.1"},
                                                     {"farKernelSizeBox", "21"},
                                                     {"farSigmaBox", "3.0"},
                                                     {"farThresholdBox", "12.3"},
                                                     {"averageCountBox", "4"}}) {
    // Some of the sums: 0.04567 is 4.567 % and shows "4.6", 0.12345 is 12.345 % and shows "12.3",
    // sigma 2.96 shows "3.0". The far factor of 0.05 % shows the box's minimum, "0.1".
    EXPECT_EQ(Shown(WindowItem(*w, name)), text) << name;
  }
  for (const auto &[name, value] :
       std::vector<std::pair<const char *, double>>{{"nearBackgroundSlider", 1.23},
                                                    {"nearThresholdSlider", 4.567},
                                                    {"farBackgroundSlider", 0.1},
                                                    {"farThresholdSlider", 12.345}}) {
    // The sliders stand at the unrounded percentage even though they move in steps of 0.1: 0.0123
    // gives 1.23 and not 1.2. Only the far factor is moved, up to the minimum of 0.1. The
    // tolerance covers the multiplication by 100.
    EXPECT_NEAR(WindowItem(*w, name)->property("value").toDouble(), value, 1e-9) << name;
  }
  for (const auto &[name, on] : std::vector<std::pair<const char *, bool>>{{"nearLowpassSwitch", true},
                                                                           {"farLowpassSwitch", false},
                                                                           {"farBackgroundSwitch", true},
                                                                           {"farMedianSwitch", false}}) {
    EXPECT_EQ(WindowItem(*w, name)->property("checked").toBool(), on) << name;
  }
  EXPECT_EQ(WindowItem(*w, "averageCountHint")->property("text").toString(),
            "* The average of 4 consecutive profiles becomes the final profile data, including error.");
  // A stage's own controls follow its switch; the switch itself stays enabled.
  EXPECT_FALSE(WindowItem(*w, "farKernelSizeBox")->isEnabled());
  EXPECT_TRUE(WindowItem(*w, "farMedianSwitch")->isEnabled());
  EXPECT_TRUE(WindowItem(*w, "farBackgroundOffsetBox")->isEnabled());

  // Changes made elsewhere appear at once: a factor 0.01 shows "1.0" and
  // puts the slider at 1.0; the count 1 has its own hint.
  p0->SetBackgroundRemovalFactor(0.01);
  EXPECT_EQ(Shown(WindowItem(*w, "nearBackgroundOffsetBox")), "1.0");
  EXPECT_DOUBLE_EQ(WindowItem(*w, "nearBackgroundSlider")->property("value").toDouble(), 1.0);
  backend->SetProfilingAverageCount(1);
  EXPECT_EQ(WindowItem(*w, "averageCountHint")->property("text").toString(),
            "* The measured profile is output immediately.");
  // Switching the stage on in the profiler must move the switch and also unlock the kernel box
  // that was locked above.
  p1->SetMedianFilterEnabled(true);
  EXPECT_TRUE(WindowItem(*w, "farMedianSwitch")->property("checked").toBool());
  EXPECT_TRUE(WindowItem(*w, "farKernelSizeBox")->isEnabled());
  // The other changes made the page update itself; a sigma of 0.6 here would mean that the update
  // wrote a rounded value.
  EXPECT_DOUBLE_EQ(p0->GetThresholdGaussianSigma(), 0.55);
}

TEST_F(ControlWindows, NoiseReductionPageWritesTheOperatorsEdits) {
  auto p0 = backend->GetProfiler(0);
  auto p1 = backend->GetProfiler(1);
  // Both profilers start with the same values, so an edit that reached the wrong field would show
  // up in the final checks. All the stages are on, because a box is locked while its stage is off.
  Apply(*p0, {true, true, true, true, 0.0123, 5, 0.55, 0.0123});
  Apply(*p1, {true, true, true, true, 0.0123, 5, 0.55, 0.0123});
  auto w = LoadWindow(*backend, "AdvancedControllerWindow.qml");
  ASSERT_TRUE(w);
  QMetaObject::invokeMethod(w.get(), "open", Q_ARG(QVariant, 0));

  // Typed values, one box at a time; each writes its own property only, and
  // a value outside the box's range is refused.
  struct Edit {
    const char *box;
    QString typed;
    // Returns double for every property so that one table can hold them all; the whole numbers are
    // converted without loss.
    std::function<double()> read;
    double expected;
  };
  // The order of the rows counts: a refused value is expected to leave what the row before it
  // wrote. "2.5" gives 0.025 and "0.0" then keeps 0.025; the kernel size goes from 5 to 3 with
  // "4", and "25" leaves it at 3. Sigma may be 0.0, as that turns the Gaussian filter off.
  const std::vector<Edit> edits = {
      {"nearBackgroundOffsetBox", "2.5", [&] { return p0->GetBackgroundRemovalFactor(); }, 0.025},
      {"nearBackgroundOffsetBox", "0.0", [&] { return p0->GetBackgroundRemovalFactor(); }, 0.025},
      {"nearSigmaBox", "1.5", [&] { return p0->GetThresholdGaussianSigma(); }, 1.5},
      {"nearSigmaBox", "3.5", [&] { return p0->GetThresholdGaussianSigma(); }, 1.5},
      {"nearThresholdBox", "12.5", [&] { return p0->GetSensorThreshold(); }, 0.125},
      {"nearKernelSizeBox", "4", [&] { return double(p0->GetMedianFilterKernelSize()); }, 3},
      {"nearKernelSizeBox", "25", [&] { return double(p0->GetMedianFilterKernelSize()); }, 3},
      {"farBackgroundOffsetBox", "50.0", [&] { return p1->GetBackgroundRemovalFactor(); }, 0.5},
      {"farSigmaBox", "0.0", [&] { return p1->GetThresholdGaussianSigma(); }, 0.0},
      {"farThresholdBox", "100.0", [&] { return p1->GetSensorThreshold(); }, 1.0},
      {"farKernelSizeBox", "21", [&] { return double(p1->GetMedianFilterKernelSize()); }, 21},
      {"averageCountBox", "3", [&] { return double(backend->GetProfilingAverageCount()); }, 3},
      {"averageCountBox", "11", [&] { return double(backend->GetProfilingAverageCount()); }, 3}};
  for (const Edit &edit : edits) {
    TypeInto(*w, WindowItem(*w, edit.box), edit.typed);
    // Compared exactly, so a percentage must arrive as the same double as the literal: "12.5" as
    // 0.125, with no rounding error left from the conversion.
    EXPECT_EQ(edit.read(), edit.expected) << edit.box << " typed " << edit.typed.toStdString();
  }
  // Typing 4 at 5 leaves "Kernel Size" showing the profiler's 3.
  EXPECT_EQ(Shown(WindowItem(*w, "nearKernelSizeBox")), "3");
  // The count was typed once for the whole program, but it must reach the profiler too.
  EXPECT_EQ(p1->GetAverageCount(), 3);
  // The boxes of the other field and the untouched values kept theirs.
  EXPECT_EQ(p1->GetMedianFilterKernelSize(), 21);
  EXPECT_EQ(p0->GetBackgroundRemovalFactor(), 0.025);
  EXPECT_EQ(p1->GetThresholdGaussianSigma(), 0.0);

  // Sliders: an arrow key moves by one 0.1 % step and writes that step.
  for (const auto &[name, key, read, expected] :
       std::vector<std::tuple<const char *, Qt::Key, std::function<double()>, double>>{
           {"nearBackgroundSlider", Qt::Key_Right, [&] { return p0->GetBackgroundRemovalFactor(); }, 0.026},
           {"nearThresholdSlider", Qt::Key_Left, [&] { return p0->GetSensorThreshold(); }, 0.124}}) {
    QQuickItem *slider = WindowItem(*w, name);
    // Key events go to the item with the focus, so without this the arrow would land in the box
    // edited last. The steps start from the typed values: 2.5 % + 0.1 gives 0.026, and 12.5 % -
    // 0.1 gives 0.124.
    slider->forceActiveFocus();
    QTest::keyClick(w.get(), key);
    EXPECT_EQ(read(), expected) << name;
  }
  // A click on the track writes the snapped value under the pointer.
  QQuickItem *track = WindowItem(*w, "farBackgroundSlider");
  // Three quarters along the track is about 75 %. The limits below are wide because the padding
  // and the handle shift the exact value.
  QTest::mouseClick(w.get(), Qt::LeftButton, {},
                    track->mapToScene(QPointF(track->width() * 0.75, track->height() / 2)).toPoint());
  const double clicked = track->property("value").toDouble();
  EXPECT_GT(clicked, 60.0);
  EXPECT_LT(clicked, 90.0);
  // The value is snapped to tenths before it is written: a slider at 75.3 gives round(753) / 1000
  // = 0.753.
  EXPECT_DOUBLE_EQ(p1->GetBackgroundRemovalFactor(), std::round(clicked * 10) / 1000);

  // Switches: a click toggles the property, and the stage's controls follow.
  ClickItem(*w, WindowItem(*w, "nearMedianSwitch"));
  EXPECT_FALSE(p0->GetMedianFilterEnabled());
  EXPECT_FALSE(WindowItem(*w, "nearKernelSizeBox")->isEnabled());
  ClickItem(*w, WindowItem(*w, "farLowpassSwitch"));
  EXPECT_FALSE(p1->GetLowpassFilterEnabled());
  // The far switch was clicked, so the near field's filter must still be on.
  EXPECT_TRUE(p0->GetLowpassFilterEnabled());

  // Reset only after Yes; the page shows the defaults at once.
  QQuickItem *reset = WindowItem(*w, "resetNoiseReductionButton");
  QObject *dialog = w->findChild<QObject *>("resetNoiseReductionDialog");
  ASSERT_TRUE(reset && dialog);
  ClickItem(*w, reset);
  EXPECT_TRUE(dialog->property("visible").toBool());
  QMetaObject::invokeMethod(dialog, "reject");
  // Still the value from the slider step: turning the dialog down must leave the edits alone.
  EXPECT_EQ(p0->GetBackgroundRemovalFactor(), 0.026);
  EXPECT_EQ(backend->GetProfilingAverageCount(), 3);
  ClickItem(*w, reset);
  QMetaObject::invokeMethod(dialog, "accept");
  // The edits above moved most values away from these. The near kernel size is already 3, but the
  // far one is 21, so the reset of that setting is seen there.
  const NoiseSettings defaults{false, false, false, true, 0.05, 3, 0.5, 0.05};
  ExpectSettings(*p0, defaults, "near");
  ExpectSettings(*p1, defaults, "far");
  EXPECT_EQ(backend->GetProfilingAverageCount(), 1);
  EXPECT_EQ(Shown(WindowItem(*w, "nearBackgroundOffsetBox")), "5.0");
  EXPECT_EQ(Shown(WindowItem(*w, "farSigmaBox")), "0.5");
}

TEST_F(ControlWindows, AdvancedWindowPresetRowSavesLoadsAndFollows) {
  // Saved before the window and the spies exist: the box has two entries from the start, and this
  // save is not counted. Saving under a new name does not make it the loaded preset, so the box
  // still starts at "default".
  backend->SaveConfigSettings("bench");
  QSignalSpy loaded(backend.get(), &Backend::settingsLoaded);
  QSignalSpy saved(backend.get(), &Backend::settingsSaved);
  auto w = LoadWindow(*backend, "AdvancedControllerWindow.qml");
  ASSERT_TRUE(w);
  QQuickItem *box = WindowItem(*w, "presetBox");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->property("currentText").toString(), "default");
  EXPECT_EQ(box->property("width").toInt(), 180);

  // Selecting an entry in the box's own list loads it.
  ASSERT_TRUE(ChooseInComboBox(*w, box, "bench"));
  ASSERT_EQ(loaded.count(), 1);
  EXPECT_EQ(loaded.at(0).at(0).toString(), "bench");
  EXPECT_EQ(backend->GetLoadedSettingsName(), "bench");
  EXPECT_EQ(box->property("currentText").toString(), "bench");

  // The box follows loads and saves made elsewhere; following never reloads.
  backend->LoadConfigSettings("default");
  EXPECT_EQ(box->property("currentText").toString(), "default");
  backend->SaveConfigSettings("zeta");
  // The entries are "default", "bench" and "zeta". The new one must appear without moving the
  // selection.
  EXPECT_EQ(box->property("count").toInt(), 3);
  EXPECT_EQ(box->property("currentText").toString(), "default");
  // One load came from choosing "bench", the other from the direct call for "default". A third
  // would mean that the box loaded a preset just because its selection was updated.
  EXPECT_EQ(loaded.count(), 2);

  // Ctrl+S and "SAVE" save the loaded preset; the label tells it.
  saved.clear();
  w->requestActivate();
  // A keyboard shortcut only fires in the active window, and activation is up to the window
  // system, so the test has to wait for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(saved.count(), 1);
  EXPECT_EQ(saved.at(0).at(0).toString(), "default");
  ClickItem(*w, WindowItem(*w, "saveButton"));
  ASSERT_EQ(saved.count(), 2);
  EXPECT_EQ(saved.at(1).at(0).toString(), "default");
  QQuickItem *label = WindowItem(*w, "savedLabel");
  // Waited for, as the label need not have its new text when the save returns. Saving must also
  // not trigger a load, which the next line checks.
  EXPECT_TRUE(PumpUntil([&] { return label->property("text").toString() == "Saved: now"; }));
  EXPECT_EQ(loaded.count(), 2);

  // "Manage Presets" opens the preset manager at the loaded preset.
  QObject *manager = w->findChild<QObject *>("settingsManagerDialog");
  ASSERT_TRUE(manager);
  ClickItem(*w, WindowItem(*w, "managePresetsButton"));
  EXPECT_TRUE(manager->property("visible").toBool());
  // The manager starts at the loaded preset, and opening and closing it loads nothing.
  EXPECT_EQ(manager->property("currentName").toString(), "default");
  QMetaObject::invokeMethod(manager, "close");
  EXPECT_EQ(loaded.count(), 2);
}

TEST_F(ControlWindows, WhileAligningOrOptimisingTheControlsThatSteerItAreLocked) {
  ASSERT_TRUE(RunStartUp(*backend));
  backend->SetCameraHz(20);
  // Every stage is switched on, because a stage that is off locks its own boxes. Otherwise the
  // check for the idle state would fail, and a locked box would not show that the run had locked
  // it.
  for (int i = 0; i < 2; ++i) Apply(*backend->GetProfiler(i), {true, true, true, true, 0.05, 3, 0.5, 0.05});
  auto w = LoadWindow(*backend, "AdvancedControllerWindow.qml");
  ASSERT_TRUE(w);
  QQuickItem *preset = WindowItem(*w, "presetBox");
  QQuickItem *average = WindowItem(*w, "averageCountBox");
  QQuickItem *tracking = WindowItem(*w, "trackingModeBox");
  // The state expected before, between and after the runs. It asks for the disabled controls of
  // both lists, so a control that stays locked after a run is named in the failure.
  auto all_idle = [&] {
    EXPECT_EQ(EnabledOnes(*w, kStageControls, false), "");
    EXPECT_EQ(EnabledOnes(*w, kBeamControls, false), "");
    EXPECT_TRUE(preset->isEnabled() && average->isEnabled() && tracking->isEnabled());
  };
  all_idle();

  // Optimising brightness: the stages and the preset row are locked, the
  // average count and the beam-control page are not.
  backend->StartCameraStreaming();
  auto profiler = backend->GetProfiler(0);
  // The run is started only once a processed frame has a beam in it. Until the first frame there
  // is no result, and the pointer is null.
  ASSERT_TRUE(PumpUntil([&] {
    auto r = profiler->GetRecentMetaImage();
    return r && r->beamFound;
  }));
  ASSERT_EQ(backend->StartExposureOptimized(), 0);
  ASSERT_TRUE(backend->IsOptimizingCameraBrightness());
  // The flags are opposite on purpose: no stage control may be enabled, and no beam control may be
  // disabled.
  EXPECT_EQ(EnabledOnes(*w, kStageControls, true), "");
  EXPECT_EQ(EnabledOnes(*w, kBeamControls, false), "");
  EXPECT_TRUE(average->isEnabled());
  EXPECT_FALSE(preset->isEnabled());
  backend->StopBrightnessOptimized();
  // Stopping only asks for the end, so the controls are checked after the run is really over.
  ASSERT_TRUE(PumpUntil([&] { return !backend->IsOptimizingCameraBrightness(); }));
  all_idle();

  // Aligning: all of them, the average count too; the tracking mode stays free.
  ASSERT_TRUE(backend->StartAutoAligning(""));
  EXPECT_EQ(EnabledOnes(*w, kStageControls, true), "");
  EXPECT_EQ(EnabledOnes(*w, kBeamControls, true), "");
  EXPECT_FALSE(average->isEnabled());
  EXPECT_FALSE(preset->isEnabled());
  EXPECT_TRUE(tracking->isEnabled());
  // Unlike the brightness run, this one must be over when the call returns: the idle state is
  // checked with no wait.
  backend->StopAutoAligning();
  all_idle();

  // "Set Current Beam Position as Target" takes the model's centroid; with
  // the cameras stopped it holds still.
  backend->StopCameraStreaming();
  // Lets frames that are still being processed finish. Otherwise the centroid could change between
  // reading it here and clicking the button.
  Pump(200);
  // The buttons are on the beam-control page and have to be visible to take a mouse click.
  QMetaObject::invokeMethod(w.get(), "setIndex", Q_ARG(QVariant, 1));
  for (int field = 0; field < 2; ++field) {
    auto p = backend->GetProfiler(field);
    auto *model = p->GetCurrentModel();
    ASSERT_TRUE(model);
    const double x = model->GetCentroidX();
    const double y = model->GetCentroidY();
    // A centroid of 0 could not be told from a target that is still 0, so the copy would prove
    // nothing.
    EXPECT_NE(x, 0.0);
    ClickItem(*w, WindowItem(*w, field == 0 ? "nearSetTargetButton" : "farSetTargetButton"));
    // Compared exactly: the target takes the full value of the centroid and not the tenth that the
    // box shows.
    EXPECT_EQ(p->GetIpX(), x) << field;
    EXPECT_EQ(p->GetIpY(), y) << field;
  }
}

TEST_F(ControlWindows, BeamControlPageWritesTheOperatorsEdits) {
  // Needed for the dead zone's metric reading below, which uses the near scale of type 1.
  backend->SetDeviceType(1);
  auto p0 = backend->GetProfiler(0);
  auto p1 = backend->GetProfiler(1);
  auto w = LoadWindow(*backend, "AdvancedControllerWindow.qml");
  ASSERT_TRUE(w);
  QMetaObject::invokeMethod(w.get(), "open", Q_ARG(QVariant, 1));

  // Typed values, one box at a time; a value outside the box's range is refused.
  struct Edit {
    const char *box;
    QString typed;
    std::function<double()> read;
    double expected;
  };
  // As on the other page, a refused value must leave the earlier one. The limits are touched on
  // both sides: 1300.0 is over 1224.0, 1024.1 is just over 1024.0 while -1024.0 is allowed, and
  // 2449 is refused where 2448 is taken. An error scaling of 0.00 is below the box's range, so 0.5
  // stays.
  const std::vector<Edit> edits = {
      {"nearTargetX", "12.5", [&] { return p0->GetIpX(); }, 12.5},
      {"nearTargetX", "1300.0", [&] { return p0->GetIpX(); }, 12.5},
      {"nearTargetY", "-1024.0", [&] { return p0->GetIpY(); }, -1024.0},
      {"farTargetX", "-3.3", [&] { return p1->GetIpX(); }, -3.3},
      {"farTargetY", "1024.1", [&] { return p1->GetIpY(); }, 0.0},
      {"nearDeadZone", "7", [&] { return double(backend->GetAutoAlignNearMarginOfError()); }, 7},
      {"farDeadZone", "2449", [&] { return double(backend->GetAutoAlignFarMarginOfError()); }, 1},
      {"farDeadZone", "2448", [&] { return double(backend->GetAutoAlignFarMarginOfError()); }, 2448},
      {"errorScalingBox", "0.50", [&] { return backend->GetAutoAlignErrorScaling(); }, 0.5},
      {"errorScalingBox", "0.00", [&] { return backend->GetAutoAlignErrorScaling(); }, 0.5},
      {"nearStepScalingBox", "0.25", [&] { return backend->GetAutoAlignNearStepScaling(); }, 0.25},
      {"farStepScalingBox", "1.00", [&] { return backend->GetAutoAlignFarStepScaling(); }, 1.0},
      {"clipLevelBox", "20.0", [&] { return p0->GetClipLevel(); }, 0.2}};
  for (const Edit &edit : edits) {
    TypeInto(*w, WindowItem(*w, edit.box), edit.typed);
    EXPECT_EQ(edit.read(), edit.expected) << edit.box << " typed " << edit.typed.toStdString();
  }
  // The dead zone's metric reading: type 1 scales the near pixel by 2.14.
  const double pixel = backend->GetCamera(0)->GetPhysicalPixelSize();
  EXPECT_EQ(WindowItem(*w, "nearDeadZoneMetric")->property("text").toString(),
            QString("Metric(𝜇𝑚): %1").arg(7 * pixel * 2.14, 0, 'f', 1));

  // Sliders: an arrow key moves by one step and writes that step.
  for (const auto &[name, key, read, expected] :
       std::vector<std::tuple<const char *, Qt::Key, std::function<double()>, double>>{
           {"errorScalingSlider", Qt::Key_Right, [&] { return backend->GetAutoAlignErrorScaling(); }, 0.51},
           {"clipLevelSlider", Qt::Key_Left, [&] { return p0->GetClipLevel(); }, 0.199}}) {
    QQuickItem *slider = WindowItem(*w, name);
    // The focus decides which slider gets the key. The steps differ: 0.50 + 0.01 gives 0.51 for
    // the error scaling, and the clip level of 20.0 % goes down by 0.1 % to 0.199.
    slider->forceActiveFocus();
    QTest::keyClick(w.get(), key);
    EXPECT_EQ(read(), expected) << name;
  }

  // The tracking mode chosen in the box's own list, then changed elsewhere:
  // the box follows after the operator's choice as before it.
  QQuickItem *mode = WindowItem(*w, "trackingModeBox");
  ASSERT_TRUE(ChooseInComboBox(*w, mode, "Position Only"));
  EXPECT_TRUE(p0->GetFirstOrderMomentOnly());
  EXPECT_EQ(mode->property("currentIndex").toInt(), 0);
  // The change from outside must come after the choice in the list: a box that stopped following
  // once it had been used would pass in the other order.
  p0->SetFirstOrderMomentOnly(false);
  EXPECT_EQ(mode->property("currentIndex").toInt(), 1);
  EXPECT_EQ(WindowItem(*w, "trackingModeHint")->property("text").toString(),
            "* First & Second order moment.");
}

TEST_F(ControlWindows, AdvancedWindowPagesFollowHistoryViewAndTheBusyState) {
  auto w = LoadWindow(*backend, "AdvancedControllerWindow.qml");
  ASSERT_TRUE(w);
  QQuickItem *noise = WindowItem(*w, "noiseReductionOptions");
  QQuickItem *beam = WindowItem(*w, "beamControlOptions");
  QQuickItem *preset = WindowItem(*w, "presetBox");
  QQuickItem *manage = WindowItem(*w, "managePresetsButton");
  QQuickItem *busy = WindowItem(*w, "busyIndicator");
  struct State {
    // The order is that of the braced lists below; the first four are enabled states, the last
    // says whether the indicator turns.
    bool noise, beam, preset, manage, busy;
  };
  // Reads all five every time, so a state that changes one control too many is caught as well. The
  // text given as `when` names the step in a failure.
  auto expect = [&](const State &s, const char *when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(noise->isEnabled(), s.noise);
    EXPECT_EQ(beam->isEnabled(), s.beam);
    EXPECT_EQ(preset->isEnabled(), s.preset);
    EXPECT_EQ(manage->isEnabled(), s.manage);
    EXPECT_EQ(busy->property("running").toBool(), s.busy);
  };
  expect({true, true, true, true, false}, "live");
  // Disabled with the main window: the indicator turns.
  w->setProperty("enabled", false);
  expect({false, false, false, false, true}, "main window busy");
  // Enabled again first, or the history view could not be told from the busy state.
  w->setProperty("enabled", true);
  // In history view the pages rest; the preset row stays.
  backend->SwitchAppToAutoAlignHistoryViewer();
  ASSERT_TRUE(backend->IsHistoryViewMode());
  // Differs from the busy state in three places: the preset box and its button stay usable, and
  // the indicator is still.
  expect({false, false, true, true, false}, "history view");
}

// The windows' texts as the operator reads them, page by page: each text and
// how many visible items show it.
TEST_F(ControlWindows, WindowsShowTheirTexts) {
  struct Text {
    int page;  // -1: the advanced window's header and list; 0, 1: its pages
    QString text;
    // Only visible items count, so a text on the hidden page adds nothing: "Reset to Default" is
    // on both pages but is expected once on each. "%" is expected four times on page 0, for offset
    // and threshold of both fields.
    int count;
  };
  const std::vector<Text> advanced = {
      {-1, "Advanced Control", 1},
      {-1, "Preset:", 1},
      {-1, "SAVE", 1},
      {-1, "Manage Presets", 1},
      {-1, "Noise Reduction", 1},
      {-1, "Beam Control", 1},
      {0, "Reset to Default", 1},
      {0, "Profiles to Average", 1},
      {0, "* The measured profile is output immediately.", 1},
      {0, "Near Field\nLow-pass Filter", 1},
      {0, "Far Field\nLow-pass Filter", 1},
      {0, "Near Field\nBackground Removal", 1},
      {0, "Far Field\nBackground Removal", 1},
      {0, "Offset", 2},
      {0, "%", 4},
      {0, "Maximum: 100%", 4},
      {0, "Near Field\nMedian Filter", 1},
      {0, "Far Field\nMedian Filter", 1},
      {0, "Kernel Size", 2},
      {0, "Near Field\nThreshold", 1},
      {0, "Far Field\nThreshold", 1},
      {0, "Gaussian Filter Sigma", 2},
      {0, "Threshold", 2},
      {0, "* If you do not want to do a Gaussian filter, set Sigma to 0.", 1},
      {1, "Reset to Default", 1},
      {1, "Error Handling", 1},
      {1,
       "* Error control flow: Error Input -> Dead Zone -> Error Scaling -> Calculate Control Value -> "
       "Control Scaling -> Control Output -> Move Mount",
       1},
      {1, "Near Field Target Position(𝑝𝑥𝑙)", 1},
      {1, "Far Field Target Position(𝑝𝑥𝑙)", 1},
      {1, "𝑥", 2},
      {1, "𝑦", 2},
      {1, "Set Current Beam Position as Target", 2},
      {1, "Near Field Dead Zone(𝑝𝑥𝑙)", 1},
      {1, "Far Field Dead Zone(𝑝𝑥𝑙)", 1},
      {1, "Error Scaling", 1},
      {1, "Near Field Control Scaling", 1},
      {1, "Far Field Control Scaling", 1},
      {1, "Near Field Profiling", 1},
      {1, "Tracking Mode", 1},
      {1, "Full Profile", 1},
      {1, "* First & Second order moment.", 1},
      {1, "Clip-Level", 1},
      {1, "%", 1},
      {1, "Maximum: 100%", 1}};
  auto w = LoadWindow(*backend, "AdvancedControllerWindow.qml");
  ASSERT_TRUE(w);
  for (int page : {0, 1}) {
    QMetaObject::invokeMethod(w.get(), "setIndex", Q_ARG(QVariant, page));
    for (const Text &t : advanced) {
      // The header and the list stay visible on both pages, so their rows, marked -1, are checked
      // twice.
      if (t.page != -1 && t.page != page) continue;
      EXPECT_EQ(int(ItemsShowing(w->contentItem(), t.text).size()), t.count)
          << "page " << page << ": " << t.text.toStdString();
    }
  }
  // The reset dialogs, open.
  for (const auto &[page, dialog_name, text] : std::vector<std::tuple<int, const char *, QString>>{
           {0, "resetNoiseReductionDialog", "Are you sure you want to reset noise reduction settings?"},
           {1, "resetBeamControlDialog", "Reset to Default"}}) {
    // The page of the dialog is shown first, because its reset button is part of the count below.
    QMetaObject::invokeMethod(w.get(), "setIndex", Q_ARG(QVariant, page));
    QObject *dialog = w->findChild<QObject *>(dialog_name);
    ASSERT_TRUE(dialog) << dialog_name;
    QMetaObject::invokeMethod(dialog, "open");
    // A dialog is "visible" as soon as it starts to open, but "opened" only when its transition is
    // over. Counting earlier could miss texts that are still appearing.
    ASSERT_TRUE(PumpUntil([&] { return dialog->property("opened").toBool(); }));
    // One is the button on the page, which stays visible behind the dialog, and the other belongs
    // to the dialog.
    EXPECT_EQ(int(ItemsShowing(w->contentItem(), "Reset to Default").size()), 2) << dialog_name;
    // The second row has no text of its own to look for and repeats "Reset to Default", so it
    // expects the same 2. The question of the first dialog is found once.
    EXPECT_EQ(int(ItemsShowing(w->contentItem(), text).size()), text == "Reset to Default" ? 2 : 1)
        << dialog_name;
    QMetaObject::invokeMethod(dialog, "reject");
    // Waits until the dialog is gone, or its texts would be counted along with those of the next
    // one.
    ASSERT_TRUE(PumpUntil([&] { return !dialog->property("visible").toBool(); }));
  }

  // Without this the response-time pane is hidden and its texts, from "Experimental Function" to
  // the long hint, would be counted as 0.
  backend->SetExperimentalMode(true);
  // The mount is not connected here, hence "DISCONNECTED" and the prompt in the chooser. The four
  // directions count 2 each, one for either pad.
  const std::vector<std::pair<QString, int>> mount_texts = {
      {"Mount Control", 1},
      {"DISCONNECTED", 1},
      {"Disconnect", 1},
      {"Click here to select Mirror-Mount port...", 1},
      {"Experimental Function", 1},
      {"Mount Response Time", 1},
      {"ms", 1},
      {"Maximum: 50ms", 1},
      {"* Too short response time may not function properly on system conditions. If the mount does not "
       "work, power the mount back on and reconnect it.",
       1},
      {"Move to Zero Point", 1},
      {"Manual Move", 1},
      {"Manual Move Speed", 1},
      {"Normal", 1},
      {"Near Field", 1},
      {"Far Field", 1},
      {"Up", 2},
      {"Down", 2},
      {"Left", 2},
      {"Right", 2},
      {"* Press button to move and release to stop.", 1}};
  auto m = LoadWindow(*backend, "MirrorMountControllerWindow.qml");
  ASSERT_TRUE(m);
  // The advanced window is still open, but the search starts at this window's content, so texts
  // common to both are not mixed up.
  for (const auto &[text, count] : mount_texts)
    EXPECT_EQ(int(ItemsShowing(m->contentItem(), text).size()), count) << text.toStdString();
  QObject *zero = m->findChild<QObject *>("zeroPointDialog");
  ASSERT_TRUE(zero);
  QMetaObject::invokeMethod(zero, "open");
  // The same wait as for the reset dialogs. The dialog is only opened and never accepted, so no
  // movement is started.
  ASSERT_TRUE(PumpUntil([&] { return zero->property("opened").toBool(); }));
  for (const QString &text :
       {QString("Mount Zero Point"),
        QString("Are you sure you want to move mirror-mount to zero point?\nThis will take a few minutes.")})
    EXPECT_EQ(int(ItemsShowing(m->contentItem(), text).size()), 1) << text.toStdString();
}

}  // namespace
