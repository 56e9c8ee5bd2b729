// The header's controls and the footer's captions of the real main window,
// as a table over the states the bench and the mount emulator reach: cameras
// and mount connected or lost, streaming, aligning with either policy, a
// mount limit, zero-pointing, brightness optimisation, the history view, the
// remote server, a busy work. Also the mount-limit dialog's rules.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QVariant>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "backend_bench.h"
#include "beam_data_model.h"
#include "beam_image_profiler.h"
#include "grpc_server.h"
#include "loopback_port.h"
#include "lucid_camera.h"
#include "main_window_harness.h"
#include "mount_controller.h"
#include "mount_emulator.h"

using qml_test::MainWindowHarness;
using qml_test::Watchdog;

namespace {

// Not the opposite of Stopped: with one camera streaming and the other not, both give false, so a
// wait on either one covers both cameras.
bool Streaming(Backend &b) { return b.GetCamera(0)->isStreaming() && b.GetCamera(1)->isStreaming(); }
bool Stopped(Backend &b) { return !b.GetCamera(0)->isStreaming() && !b.GetCamera(1)->isStreaming(); }

// The header as a person reads it, left to right: each shown control's text,
// in parentheses when it is disabled; the two combo boxes as "preset" and
// "range".
std::string HeaderText(MainWindowHarness &h) {
  std::string text;
  // The order of the names is the order of the text, whatever the layout on the window.
  for (const char *name : {"unloadProfilesLogButton", "streamButton", "targetButton", "alignButton",
                           "presetCombo", "timeRangeCombo", "resetButton", "unitButton"}) {
    auto *item = qobject_cast<QQuickItem *>(h.Find(name));
    // isVisible and isEnabled give the effective state, so a control also counts as hidden or
    // disabled when one of its parents is.
    if (!item || !item->isVisible()) continue;
    // The comparison needs a std::string on one side; two const char pointers would be compared by
    // address.
    std::string shown = name == std::string("presetCombo") ? "preset"
                        : name == std::string("timeRangeCombo")
                            ? "range"
                            : item->property("text").toString().toStdString();
    if (!item->isEnabled()) shown = "(" + shown + ")";
    text += (text.empty() ? "" : " | ") + shown;
  }
  return text;
}

// The texts of the shown, non-empty labels under `item`, in order; the step
// readouts are left out (their counts depend on the loop's moves).
void CollectLabels(QQuickItem *item, std::string &text) {
  // Returning here leaves out the whole subtree, so a label inside a hidden group is not collected
  // even if its own flag is set.
  if (!item->isVisible()) return;
  if (item->objectName().endsWith(QLatin1String("Readout"))) return;
  if (item->inherits("QQuickText")) {
    const std::string t = item->property("text").toString().toStdString();
    // Labels are joined by one blank with none in front: "A" and then "B" give "A B". Empty labels
    // add no blank.
    if (!t.empty()) text += (text.empty() ? "" : " ") + t;
  }
  for (QQuickItem *child : item->childItems()) CollectLabels(child, text);
}

std::string FooterText(MainWindowHarness &h) {
  std::string text;
  // An empty result can mean that no label is shown, but a missing footer is not silent, since
  // Find records a failure for it.
  if (auto *footer = qobject_cast<QQuickItem *>(h.Find("mainFooter"))) CollectLabels(footer, text);
  return text;
}

// The limit bits of logical axis `axis` as the emulator's "PH" reply holds
// them (bit 0 the channel's axis 1, bit 1 its axis 2).
int LimitBits(int axis) { return 1 << (axis - 1); }

// Holds the limit switches of the given (channel, axis) pairs, one fault per
// channel with the bits of all its held axes.
void HoldLimits(bench::MountEmulator &emulator, const std::vector<std::pair<int, int>> &held) {
  // Collected per channel first, as the bits of one channel have to go into one fault: axes 1 and
  // 2 of the same channel give 1 | 2 = 3.
  std::map<int, int> bits;
  for (const auto &[channel, axis] : held) bits[channel] |= LimitBits(axis);
  for (const auto &[channel, value] : bits)
    emulator.AddFault(bench::MountEmulatorFault::LimitsHeld(value, channel));
}

}  // namespace

// One window goes through all the rows in order. Each row starts from the devices, policy and
// faults the row before it left, so rows cannot be moved or removed on their own.
TEST(MainWindowStatesTest, HeaderAndFooterPerDeviceState) {
  Watchdog watchdog(150, "the header and footer state table");
  MainWindowHarness h;
  Backend &backend = h.backend();
  auto mount = backend.GetMount();
  auto emulator = backend.GetMountEmulator();
  ASSERT_TRUE(backend.GetCamera(0)->connected() && backend.GetCamera(1)->connected());
  ASSERT_TRUE(mount->IsConnected());
  // The unit is fixed to pixels first, as the texts below expect the pixel sign and a later row
  // toggles it by a click.
  backend.SetRealMetric(false);
  const int server_port = orvanta_test::FreeLoopbackPort();

  // The shared ends of the header texts with their controls enabled. Rows with a disabled preset
  // box write "(preset)" and add only range_tail.
  const std::string range_tail = " | range | RESET | 𝑝𝑥𝑙";
  const std::string live_tail = " | preset" + range_tail;
  struct Row {
    const char *state;
    std::function<bool()> enter;  // false: the state was not reached
    std::string header;
    std::string footer;
  };
  // The lambdas capture by reference and run in the loop below, not while the table is built, so
  // each one sees the state at its turn.
  const std::vector<Row> rows = {
      {"connected, idle", [] { return true; }, "ON STREAM | (TARGET) | (START)" + live_tail, ""},
      {"streaming",
       [&] {
         backend.StartCameraStreaming();
         // Until both fields have a profile (the optimisation starts from one).
         return h.PumpUntil([&] {
           return Streaming(backend) && backend.GetProfiler(0)->GetCurrentModel()->GetCount() > 0 &&
                  backend.GetProfiler(1)->GetCurrentModel()->GetCount() > 0;
         });
       },
       "OFF STREAM | TARGET | START" + live_tail, ""},
      {"streaming, micrometres",
       [&] {
         // Goes through the button itself instead of the setter, so this row also shows that a
         // click reaches the backend and changes the unit.
         QObject *unit = h.Find("unitButton");
         auto *item = qobject_cast<QQuickItem *>(unit);
         QTest::mouseClick(h.window(), Qt::LeftButton, {},
                           item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
         return h.PumpUntil([&] { return backend.GetRealMetric(); }, 3000);
       },
       "OFF STREAM | TARGET | START | preset | range | RESET | 𝜇𝑚", ""},
      {"optimising the brightness",
       [&] {
         // Back to pixels, which the header texts of the later rows rely on.
         backend.SetRealMetric(false);
         // Read at once: the start is told on this thread, the end later.
         const int started = backend.StartExposureOptimized();
         EXPECT_EQ(started, 0) << "the optimisation's start";
         return started == 0 && backend.IsOptimizingCameraBrightness();
       },
       "(OFF STREAM) | TARGET | (START) | (preset)" + range_tail, ""},
      {"aligning, moving the mount",
       [&] {
         // The optimisation has to be over before the alignment starts, and its end comes later
         // than the call, hence the wait.
         backend.StopBrightnessOptimized();
         if (!h.PumpUntil([&] { return !backend.IsOptimizingCameraBrightness(); })) return false;
         backend.SetAutoAlignPolicy(Backend::MOVE_BOTH_AXES);
         backend.StartAutoAligning(QStringLiteral("states"));
         return h.PumpUntil([&] { return backend.IsAutoAligning(); });
       },
       "(OFF STREAM) | (TARGET) | STOP | (preset) | range | RESET | 𝑝𝑥𝑙", "NF | FF AUTO ALIGNING"},
      {"aligning, recording only",
       [&] {
         // The moving run is stopped before the policy changes, so the next start is a new run
         // under NO_MOVE.
         backend.StopAutoAligning();
         backend.SetAutoAlignPolicy(Backend::NO_MOVE);
         backend.StartAutoAligning(QStringLiteral("states"));
         return h.PumpUntil([&] { return backend.IsAutoAligning(); });
       },
       "(OFF STREAM) | (TARGET) | STOP | (preset)" + range_tail, "PROFILING"},
      {"streaming, mount lost, policy moves",
       [&] {
         // The policy is set back to moving the axes before the mount goes: in this combination
         // START is expected disabled, as such a run needs the mount.
         backend.StopAutoAligning();
         backend.SetAutoAlignPolicy(Backend::MOVE_BOTH_AXES);
         backend.DisconnectMount();
         return h.PumpUntil([&] { return !backend.IsAutoAligning() && !mount->IsConnected(); });
       },
       "OFF STREAM | TARGET | (START)" + live_tail, "LOST CONNECTION: MOUNT"},
      {"streaming, mount lost, policy records",
       [&] {
         // Only the policy differs from the row before. A run that only records does without the
         // mount, so START is enabled again while the footer still reports the loss.
         backend.SetAutoAlignPolicy(Backend::NO_MOVE);
         return true;
       },
       "OFF STREAM | TARGET | START" + live_tail, "LOST CONNECTION: MOUNT"},
      {"aligning without the mount, recording only",
       [&] {
         backend.StartAutoAligning(QStringLiteral("states"));
         return h.PumpUntil([&] { return backend.IsAutoAligning(); });
       },
       "(OFF STREAM) | (TARGET) | STOP | (preset)" + range_tail, "LOST CONNECTION: MOUNT PROFILING"},
      {"near vertical limit",
       [&] {
         backend.StopAutoAligning();
         backend.SetAutoAlignPolicy(Backend::MOVE_BOTH_AXES);
         if (!backend.ConnectMount()) return false;
         // The emulator's fault comes first and the check second: the check is what makes the
         // mount take up the new switch state that GetLimitNy then tells.
         HoldLimits(*emulator, {{mount->GetNyChannel(), mount->GetNyAxis()}});
         mount->CheckLimitNy();
         return mount->GetLimitNy();
       },
       "OFF STREAM | (TARGET) | (START)" + live_tail, "MOUNT LIMIT: NF-⬍"},
      {"near vertical and far horizontal limits",
       [&] {
         // The old fault is dropped and both axes are held anew in one call, so that HoldLimits
         // can merge them if they share a channel.
         emulator->ClearFaults();
         HoldLimits(*emulator, {{mount->GetNyChannel(), mount->GetNyAxis()},
                                {mount->GetFxChannel(), mount->GetFxAxis()}});
         mount->CheckLimitFx();
         mount->CheckLimitNy();
         return mount->GetLimitFx() && mount->GetLimitNy();
       },
       "OFF STREAM | (TARGET) | (START)" + live_tail, "MOUNT LIMIT: NF-⬍ FF-⬌"},
      {"limits cleared",
       [&] {
         // Clearing the emulator is not enough here; both axes are checked again before their
         // limits are read at the end of this row.
         emulator->ClearFaults();
         mount->CheckLimitNy();
         mount->CheckLimitFx();
         // Closes the dialog that a limit opens, so that it does not stay over the window in the
         // later rows. Its closing may take some turns of the event loop, hence the wait.
         QMetaObject::invokeMethod(h.Find("mountLimitDialog"), "close");
         return h.PumpUntil([&] { return !h.Find("mountLimitDialog")->property("visible").toBool(); },
                            3000) &&
                !mount->GetLimitNy() && !mount->GetLimitFx();
       },
       "OFF STREAM | TARGET | START" + live_tail, ""},
      {"zero-pointing",
       [&] {
         // Read straight after the call without pumping, so the flag has to be set by the time
         // SetMountZeroPoint returns.
         backend.SetMountZeroPoint();
         return backend.IsMountZeroPointing();
       },
       "OFF STREAM | (TARGET) | (START)" + live_tail, "MOUNT ZERO POINTING"},
      {"cameras stopped, near camera lost",
       [&] {
         backend.StopMountZeroPointing();
         backend.StopCameraStreaming();
         h.PumpUntil([&] { return Stopped(backend); });
         // DisconnectCamera counts from 1 and GetCamera from 0: camera 1 here is GetCamera(0), the
         // near field.
         backend.DisconnectCamera(1);
         return !backend.GetCamera(0)->connected();
       },
       "(ON STREAM) | (TARGET) | (START)" + live_tail, "LOST CONNECTION: NF-CAMERA"},
      {"every device lost",
       [&] {
         // The near camera is still lost from the row before, so only the far camera and the mount
         // are disconnected here.
         backend.DisconnectCamera(2);
         backend.DisconnectMount();
         return !backend.GetCamera(1)->connected() && !mount->IsConnected();
       },
       "(ON STREAM) | (TARGET) | (START)" + live_tail, "LOST CONNECTION: NF-CAMERA FF-CAMERA MOUNT"},
      {"history view",
       [&] {
         backend.SwitchAppToAutoAlignHistoryViewer();
         backend.ViewHistory();
         // After the work has ended the window still needs events to follow, so the mode and the
         // enabled window are awaited by pumping.
         backend.WaitForBusyWork();
         return h.PumpUntil(
             [&] { return backend.IsHistoryViewMode() && h.window()->property("enabled").toBool(); });
       },
       "Unload Profiles Log | preset | (range) | 𝑝𝑥𝑙", "VIEWING PROFILES LOG"},
      {"history view, busy",
       [&] {
         // The test emits the signal itself, and the busy state lasts until the next row emits
         // endBusyWork.
         emit backend.startBusyWork(QStringLiteral("Prepare data..."));
         return true;
       },
       "(Unload Profiles Log) | (preset) | (range) | (𝑝𝑥𝑙)", "Prepare data..."},
      {"live again",
       [&] {
         emit backend.endBusyWork(true, QString());
         // Returning to the live view also brings back the three devices lost above, so the row
         // waits for both cameras and the mount as well as for the window.
         backend.SwitchAppToBeamProfiler(true, false);
         backend.WaitForBusyWork();
         return h.PumpUntil([&] {
           return !backend.IsHistoryViewMode() && backend.GetCamera(0)->connected() &&
                  backend.GetCamera(1)->connected() && mount->IsConnected() &&
                  h.window()->property("enabled").toBool();
         });
       },
       "ON STREAM | (TARGET) | (START)" + live_tail, ""},
      {"remote access",
       [&] {
         backend.GetServer().Start(QStringLiteral("127.0.0.1"), server_port);
         return h.PumpUntil([&] { return h.Find("remoteAccessLabel")->property("visible").toBool(); });
       },
       "ON STREAM | (TARGET) | (START)" + live_tail, "REMOTE ACCESS ACTIVATED"},
      {"remote access, mount lost",
       [&] {
         // Nothing is awaited here; the loop below gives the header and footer time to follow.
         backend.DisconnectMount();
         return true;
       },
       "ON STREAM | (TARGET) | (START)" + live_tail, "REMOTE ACCESS ACTIVATED LOST CONNECTION: MOUNT"},
  };
  // The tray icon's tool tip in some of the states.
  const std::map<std::string, std::string> tooltips = {
      {"connected, idle", "Connected|Connected|Off|Off"},
      {"aligning, recording only", "Connected|Connected|On|Off"},
      {"aligning without the mount, recording only", "Connected|Disconnected|On|Off"},
      {"cameras stopped, near camera lost", "Disconnected|Connected|Off|Off"},
      {"remote access, mount lost", "Connected|Disconnected|Off|On"},
  };
  for (const Row &row : rows) {
    // A state that was not reached ends the test, since the later rows build on it. A wrong text
    // only counts as a failure and the table goes on.
    ASSERT_TRUE(row.enter()) << row.state;
    // The window follows the devices' queued signals.
    h.PumpUntil([&] { return HeaderText(h) == row.header && FooterText(h) == row.footer; }, 3000);
    // The result of the wait is not used: on a time-out these checks read the texts again and
    // print the actual and the expected one.
    EXPECT_EQ(HeaderText(h), row.header) << row.state;
    EXPECT_EQ(FooterText(h), row.footer) << row.state;
    const auto tooltip = tooltips.find(row.state);
    if (tooltip != tooltips.end()) {
      // Splits into four parts in the order camera, mount, alignment, server:
      // "Connected|Disconnected|On|Off" is a mount lost during a run with the server off.
      const QStringList v = QString::fromStdString(tooltip->second).split(QLatin1Char('|'));
      EXPECT_EQ(
          h.window()->property("trayIconTooltip").toString(),
          QStringLiteral("ZANDEL Orvanta System\nCamera: %1\nMount: %2\nAuto-Align: %3\ngRPC Server: %4")
              .arg(v[0], v[1], v[2], v[3]))
          << row.state;
    }
  }
  backend.GetServer().Stop();
  backend.WaitForBusyWork();
}

// Lets the loop move the mount, stops it, and compares each readout with the count and sign the
// mount reports. The counts must stand still before they are compared, so the loop's threads are
// waited for first.
TEST(MainWindowStatesTest, StepReadoutsWhileAligning) {
  Watchdog watchdog(90, "the step readout test");
  MainWindowHarness h;
  Backend &backend = h.backend();
  auto mount = backend.GetMount();
  backend.SetAutoAlignPolicy(Backend::MOVE_BOTH_AXES);
  backend.StartCameraStreaming();
  ASSERT_TRUE(h.PumpUntil([&] { return Streaming(backend); }));
  ASSERT_TRUE(backend.StartAutoAligning(QStringLiteral("readouts")));
  // The bench's beams start off target: the loop steps the mount, and each
  // readout follows its axis's cumulative count.
  ASSERT_TRUE(h.PumpUntil([&] {
    // One moved axis is enough to go on. An axis still at 0 is covered too, by its empty readout.
    return mount->GetNxCumulativeSteps() != 0 || mount->GetNyCumulativeSteps() != 0 ||
           mount->GetFxCumulativeSteps() != 0 || mount->GetFyCumulativeSteps() != 0;
  }));
  backend.StopAutoAligning();
  // The loop's last move ends and tells its counts on the loop's thread.
  backend.GetAlignmentLoop().WaitForThreads();
  // Signals queued from the loop's thread reach the window only when this thread runs its event
  // loop.
  app_test::Pump(50);
  struct Axis {
    const char *readout;
    int steps;
    bool vertical;
    bool sign;
  };
  // Filled only after the loop has ended, so these are the final counts the readouts should show.
  const Axis axes[] = {
      {"nearVerticalReadout", mount->GetNyCumulativeSteps(), true, mount->GetNySign()},
      {"nearHorizontalReadout", mount->GetNxCumulativeSteps(), false, mount->GetNxSign()},
      {"farVerticalReadout", mount->GetFyCumulativeSteps(), true, mount->GetFySign()},
      {"farHorizontalReadout", mount->GetFxCumulativeSteps(), false, mount->GetFxSign()},
  };
  for (const Axis &a : axes) {
    // Vertical: a negative count points up when "up" is negative (sign
    // false); horizontal: a negative count points left when "left" is
    // negative (sign true).
    std::string expected;
    if (a.steps != 0) {
      // Vertical with sign false and -5 steps: negative_direction is true, the count is negative,
      // both agree, so "↑5"; +5 steps give "↓5". Horizontal with sign true and -5 steps gives
      // "←5", with sign false "→5".
      const bool negative_direction = a.vertical ? !a.sign : a.sign;
      const bool towards_negative = a.steps < 0;
      const bool first = towards_negative == negative_direction;
      expected = std::string(a.vertical ? (first ? "↑" : "↓") : (first ? "←" : "→")) +
                 std::to_string(std::abs(a.steps));
    }
    EXPECT_EQ(h.Find(a.readout)->property("text").toString().toStdString(), expected) << a.readout;
  }
  EXPECT_EQ(h.QmlWarnings(), std::vector<std::string>());
}

TEST(MainWindowStatesTest, MountLimitDialogOpensOnceAndNeverWhileZeroPointing) {
  Watchdog watchdog(120, "the mount limit dialog test");
  MainWindowHarness h;
  Backend &backend = h.backend();
  auto mount = backend.GetMount();
  auto emulator = backend.GetMountEmulator();
  QObject *dialog = h.Find("mountLimitDialog");
  // The dialog is known here only as a QObject, so the signal is named by its text. Counting
  // aboutToShow tells a second opening, which the visible property alone would not.
  QSignalSpy shown(dialog, SIGNAL(aboutToShow()));
  // Takes the axis first and then the channel, the other way round from the pairs given to
  // HoldLimits.
  const auto hold = [&](int axis, int channel) {
    emulator->AddFault(bench::MountEmulatorFault::LimitsHeld(LimitBits(axis), channel));
  };
  // Gives false when the dialog is still visible after 3 s; callers assert on it, as the next
  // visible check needs a closed dialog to start from.
  const auto close = [&] {
    QMetaObject::invokeMethod(dialog, "close");
    return h.PumpUntil([&] { return !dialog->property("visible").toBool(); }, 3000);
  };

  // While aligning: the dialog opens once for two changes, lists both axes
  // and ends the alignment.
  backend.SetAutoAlignPolicy(Backend::MOVE_BOTH_AXES);
  backend.StartCameraStreaming();
  ASSERT_TRUE(h.PumpUntil([&] { return Streaming(backend); }));
  ASSERT_TRUE(backend.StartAutoAligning(QStringLiteral("limit")));
  ASSERT_TRUE(h.PumpUntil([&] { return backend.IsAutoAligning(); }));
  hold(mount->GetNxAxis(), mount->GetNxChannel());
  mount->CheckLimitNx();
  ASSERT_TRUE(h.PumpUntil([&] { return dialog->property("visible").toBool(); }, 3000));
  ASSERT_TRUE(h.PumpUntil([&] { return !backend.IsAutoAligning(); }, 5000));
  // The near horizontal fault is removed without a new check of that axis, and the far vertical
  // one is held while the dialog is still open, so its count has to stay at 1.
  emulator->ClearFaults();
  hold(mount->GetFyAxis(), mount->GetFyChannel());
  mount->CheckLimitFy();
  app_test::Pump(100);
  EXPECT_EQ(shown.count(), 1);
  const QString body = dialog->property("body").toString();
  EXPECT_TRUE(body.startsWith(QStringLiteral("Some mirror-mount axis reached on limit position.\n")))
      << body.toStdString();
  EXPECT_TRUE(body.contains(QStringLiteral("\n > Near field horizontal axis"))) << body.toStdString();
  EXPECT_TRUE(body.endsWith(QStringLiteral("\n\nAuto aligning ends."))) << body.toStdString();
  ASSERT_TRUE(close());

  // Table of the next changes: (what happens, dialog opens, lines it holds).
  struct Case {
    const char *what;
    std::function<void()> act;
    bool opens;
    std::vector<const char *> lines;
  };
  // The cases run in order and share the limit state: the far vertical axis is still held from
  // above when the first one starts.
  const std::vector<Case> cases = {
      {"a limit still held is checked again: no change, nothing opens",
       [&] { mount->CheckLimitFy(); },
       false,
       {}},
      {"the limit clears: nothing opens",
       [&] {
         // This is the first check of the near horizontal axis since its fault was removed; after
         // it neither axis is at its limit, so the next case is a real change.
         emulator->ClearFaults();
         mount->CheckLimitFy();
         mount->CheckLimitNx();
       },
       false,
       {}},
      {"a far vertical limit without alignment",
       [&] {
         hold(mount->GetFyAxis(), mount->GetFyChannel());
         mount->CheckLimitFy();
       },
       true,
       {" > Far  field vertical axis"}},
      {"a near vertical limit while zero-pointing: nothing opens",
       [&] {
         // The far vertical limit is cleared and checked before zero-pointing starts, and the near
         // vertical one is held only after, so the one new limit falls within zero-pointing.
         emulator->ClearFaults();
         mount->CheckLimitFy();
         backend.SetMountZeroPoint();
         hold(mount->GetNyAxis(), mount->GetNyChannel());
         mount->CheckLimitNy();
       },
       false,
       {}},
  };
  for (const Case &c : cases) {
    shown.clear();
    c.act();
    // A fixed time instead of a wait for a condition: where nothing should open there is no event
    // to wait for.
    app_test::Pump(100);
    EXPECT_EQ(shown.count(), c.opens ? 1 : 0) << c.what;
    EXPECT_EQ(dialog->property("visible").toBool(), c.opens) << c.what;
    const QString text = dialog->property("body").toString();
    for (const char *line : c.lines) EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << c.what;
    if (c.opens) {
      // The closing sentence belongs to a limit that ended an alignment, and none runs in these
      // cases.
      EXPECT_FALSE(text.contains(QStringLiteral("Auto aligning ends."))) << c.what;
      ASSERT_TRUE(close());
    }
  }
  // Zero-pointing is still on after the last case, so the dialog stayed closed during it and not
  // after its end.
  EXPECT_TRUE(backend.IsMountZeroPointing());
  backend.StopMountZeroPointing();
  emulator->ClearFaults();
  backend.WaitForBusyWork();
}
