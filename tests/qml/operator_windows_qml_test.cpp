// The camera window, the camera selection dialog, the preset manager, the log
// window and the system settings window on the real Backend, the fast bench
// and the mount emulator, opened from the real main window as the operator
// opens them. Items are found by objectName and driven through the window
// (clicks, keys); every test fails on a QML warning (with the debug flag off
// they reach only the log file) and checks that opening a window changed no
// setting, with values that a box would round.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app_test_support.h"
#include "backend.h"
#include "backend_bench.h"
#include "bench_camera_layer.h"
#include "control_windows_support.h"
#include "external_stream_manager.h"
#include "grpc_server.h"
#include "logger.h"
#include "lucid_camera.h"
#include "main_window_harness.h"
#include "mount_controller.h"

using qml_test::MainWindowHarness;
using qml_test::Watchdog;

namespace {

// The QML warnings since the window was loaded, and any layout that did not
// settle (Qt Quick Layouts tell it without a file name).
std::vector<std::string> Warnings(MainWindowHarness &harness) {
  std::vector<std::string> warnings = harness.QmlWarnings();
  const std::string log = app_test::LogText();
  for (const char *loop : {"Polish loop", "recursive rearrange"}) {
    if (log.find(loop) != std::string::npos)
      warnings.push_back(std::string("a layout that did not settle: ") + loop);
  }
  return warnings;
}

std::string Joined(const std::vector<std::string> &lines) {
  std::string all;
  for (const auto &l : lines) all += l + "\n";
  return all;
}

// The item `name` of window `w`, among its items (popups included, they sit
// in the window's overlay), else among its QObject children.
QQuickItem *Item(QQuickWindow *w, const char *name, QQuickItem *within = nullptr) {
  QQuickItem *found = qml_test::FindItem(within ? within : w->contentItem(), QString::fromUtf8(name));
  if (!found && !within) found = w->findChild<QQuickItem *>(QString::fromUtf8(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

QPoint CentreOf(QQuickItem *item) {
  return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void Click(QQuickWindow *w, QQuickItem *item) {
  ASSERT_TRUE(item);
  QTest::mouseClick(w, Qt::LeftButton, {}, CentreOf(item));
}

// Replaces the text of a field or spin box as typed, then Return.
void Type(QQuickWindow *w, QQuickItem *field, const QString &text, bool finish = true) {
  ASSERT_TRUE(field);
  // A text field selects itself; a spin box through its text input.
  QQuickItem *input = field->metaObject()->indexOfMethod("selectAll()") >= 0
                          ? field
                          : field->property("contentItem").value<QQuickItem *>();
  ASSERT_TRUE(input);
  input->forceActiveFocus();
  QMetaObject::invokeMethod(input, "selectAll");
  for (const QChar c : text) QTest::keyClick(w, c.toLatin1());
  if (finish) QTest::keyClick(w, Qt::Key_Return);
}

// Toggles a switch or check box from the keyboard (it may lie below the
// visible part of a page).
void Toggle(QQuickWindow *w, QQuickItem *button) {
  ASSERT_TRUE(button);
  button->forceActiveFocus();
  QTest::keyClick(w, Qt::Key_Space);
}

// Delivers events without pausing until `done` or 20 s: the time it takes is
// the GUI thread's own.
bool Drain(const std::function<bool()> &done) {
  QElapsedTimer limit;
  limit.start();
  while (!done()) {
    if (limit.elapsed() > 20000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

QVariant Call(QObject *object, const char *function, const QVariant &argument = QVariant()) {
  QVariant result;
  const bool ok = argument.isValid()
                      ? QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result),
                                                  Q_ARG(QVariant, argument))
                      : QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result));
  EXPECT_TRUE(ok) << function;
  return result;
}

// Everything an operator's window shows and could write back: the Backend's
// properties, both cameras', the mount mapping, the server and the pipes.
using Snapshot = std::map<std::string, QVariant>;

Snapshot Settings(Backend &backend) {
  Snapshot s;
  const QMetaObject *mo = backend.metaObject();
  for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
    const QMetaProperty p = mo->property(i);
    if (!p.isWritable()) continue;
    s[std::string("backend.") + p.name()] = p.read(&backend);
  }
  for (int c = 0; c < 2; ++c) {
    const auto camera = backend.GetCamera(c);
    for (const char *name : {"exposure", "gain"})
      s["cam" + std::to_string(c + 1) + "." + name] = camera->property(name);
  }
  const auto mount = backend.GetMount();
  for (const char *axis : {"nx", "ny", "fx", "fy"}) {
    for (const char *part : {"Channel", "Axis", "Sign"}) {
      const std::string name = std::string(axis) + part;
      s["mount." + name] = mount->property(name.c_str());
    }
  }
  s["server.ip"] = backend.GetServer().GetIp();
  s["server.port"] = backend.GetServer().GetPort();
  auto &pipes = backend.GetStreamPipes();
  for (const QString &pipe : {QStringLiteral("NearRes"), QStringLiteral("FarRes")}) {
    const std::string p = pipe.toStdString();
    s["pipes." + p + ".ip"] = pipes.GetNetworkIpAddress(pipe);
    s["pipes." + p + ".port"] = pipes.GetNetworkPort(pipe);
    s["pipes." + p + ".mtu"] = pipes.GetNetworkMtu(pipe);
    s["pipes." + p + ".downscale"] = pipes.GetSourceDownscaleLevel(pipe);
  }
  return s;
}

std::string Differences(const Snapshot &before, const Snapshot &after) {
  std::string out;
  for (const auto &[name, value] : before) {
    const auto other = after.find(name);
    if (other == after.end() || other->second != value) {
      out += name + ": " + value.toString().toStdString() + " -> " +
             (other == after.end() ? std::string("(gone)") : other->second.toString().toStdString()) + "\n";
    }
  }
  return out;
}

// Values that a one-decimal or four-decimal box, an integer box or a
// clamped box would change if it wrote back what it shows.
void SetRoundedValues(Backend &backend) {
  backend.GetCamera(0)->SetExposure(1234.56);
  backend.GetCamera(0)->SetGain(0.55);
  backend.GetCamera(1)->SetExposure(987.65);
  backend.GetCamera(1)->SetGain(1.23);
  backend.SetCameraHz(12.345);
  backend.SetK12(0.12345);
  backend.SetK23(-0.00005);
  backend.SetK44(3.141592);
  backend.GetStreamPipes().SetNetworkMtu(QStringLiteral("FarRes"), 1400);
}

QQuickWindow *OpenFromMainWindow(MainWindowHarness &harness, const char *name) {
  auto *w = qobject_cast<QQuickWindow *>(harness.Find(name));
  EXPECT_NE(w, nullptr) << name;
  if (!w) return nullptr;
  EXPECT_TRUE(QMetaObject::invokeMethod(harness.window(), "reopenWindow", Q_ARG(QVariant, QString(name))));
  EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
  w->requestActivate();
  app_test::Pump(100);
  return w;
}

// Records the longest time the GUI thread went without running a 5 ms timer.
class GuiStallProbe {
 public:
  GuiStallProbe() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 gap = clock_.restart();
      if (gap > longest_ms_) longest_ms_ = gap;
    });
    clock_.start();
    timer_.start();
  }
  qint64 LongestMs() const { return longest_ms_; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ms_ = 0;
};

// Collects the messages written while it lives (the QML console's among
// them) and passes each on to the handler installed before.
class MessageCapture {
 public:
  MessageCapture() {
    instance_ = this;
    previous_ = qInstallMessageHandler(&MessageCapture::Handle);
  }
  ~MessageCapture() {
    qInstallMessageHandler(previous_);
    instance_ = nullptr;
  }
  MessageCapture(const MessageCapture &) = delete;
  MessageCapture &operator=(const MessageCapture &) = delete;
  QStringList Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }

 private:
  static void Handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    MessageCapture *self = instance_;
    if (!self) return;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->messages_ << message;
    }
    if (self->previous_) self->previous_(type, context, message);
  }
  static inline MessageCapture *instance_ = nullptr;
  QtMessageHandler previous_ = nullptr;
  mutable std::mutex mutex_;
  QStringList messages_;
};

void WriteFigure(const std::string &line) {
  std::printf("FIGURE %s\n", line.c_str());
  const QByteArray dir = ORVANTA_FIGURES_DIR_DEFAULT;
  QDir().mkpath(QString::fromLocal8Bit(dir));
  QFile file(QString::fromLocal8Bit(dir) + "/operator_windows_figures.txt");
  if (file.open(QIODevice::Append | QIODevice::Text)) file.write((line + "\n").c_str());
}

}  // namespace

TEST(OperatorWindows, CameraWindowShowsTheCamerasAndWritesOnlyTheOperatorsEdits) {
  Watchdog watchdog(120, "the camera window test");
  MainWindowHarness harness;
  Backend &backend = harness.backend();
  ASSERT_TRUE(backend.GetCamera(0)->connected() && backend.GetCamera(1)->connected());
  SetRoundedValues(backend);
  const Snapshot before = Settings(backend);
  QQuickWindow *w = OpenFromMainWindow(harness, "cameraWindow");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->title(), "Camera Control");
  app_test::Pump(600);  // the "Saved:" label's timer ticks meanwhile
  EXPECT_EQ(Differences(before, Settings(backend)), "");

  EXPECT_EQ(Item(w, "fpsBox")->property("value").toInt(),
            static_cast<int>(std::lround(backend.GetCameraHz() * 10)))
      << backend.GetCameraHz();
  QQuickItem *near_row = Item(w, "nearRow");
  QQuickItem *exposure_box = Item(w, "exposureBox", near_row);
  ASSERT_TRUE(exposure_box);
  // Shown to one decimal (1234.56 as 1234.6), and not written back.
  EXPECT_EQ(exposure_box->property("value").toInt(),
            static_cast<int>(std::lround(backend.GetCamera(0)->GetExposure() * 10)));
  EXPECT_TRUE(exposure_box->isEnabled());
  // An edit writes the typed value.
  Type(w, exposure_box, QLocale().toString(2000.5, 'f', 1));
  EXPECT_NEAR(backend.GetCamera(0)->GetExposure(), 2000.5, 0.05);
  // The slider writes on release only: press, move, release at its middle.
  QQuickItem *slider = Item(w, "exposureSlider", near_row);
  const double before_press = backend.GetCamera(0)->GetExposure();
  QTest::mousePress(w, Qt::LeftButton, {}, CentreOf(slider));
  EXPECT_DOUBLE_EQ(backend.GetCamera(0)->GetExposure(), before_press);
  QTest::mouseRelease(w, Qt::LeftButton, {}, CentreOf(slider));
  const double released = slider->property("value").toDouble();
  EXPECT_NEAR(backend.GetCamera(0)->GetExposure(), std::round(released * 10) / 10, 0.5);

  // The trigger: "External Trigger" hides the FPS pane and shows the activation box.
  // (From the keyboard: two clicks this close would make a double click.)
  Toggle(w, Item(w, "externalTriggerBox"));
  EXPECT_TRUE(backend.GetUserTrigger());
  EXPECT_FALSE(Item(w, "fpsPane")->isVisible());
  EXPECT_TRUE(Item(w, "activationPane")->isVisible());
  Toggle(w, Item(w, "autoTriggerBox"));
  EXPECT_FALSE(backend.GetUserTrigger());

  // Streaming: the button switches, the triggers lock and the note shows.
  QQuickItem *stream = Item(w, "cameraStreamButton");
  EXPECT_EQ(stream->property("text").toString(), "Start Stream");
  EXPECT_TRUE(stream->isEnabled());
  Click(w, stream);
  ASSERT_TRUE(harness.PumpUntil([&] { return backend.GetCamera(0)->isStreaming(); }));
  EXPECT_EQ(stream->property("text").toString(), "Stop Stream");
  EXPECT_FALSE(Item(w, "externalTriggerBox")->isEnabled());
  EXPECT_TRUE(Item(w, "streamingTriggerNote")->isVisible());
  EXPECT_TRUE(Item(w, "autoExposureButton", near_row)->isEnabled());
  Click(w, stream);
  ASSERT_TRUE(harness.PumpUntil([&] { return !backend.GetCamera(0)->isStreaming(); }));
  EXPECT_EQ(stream->property("text").toString(), "Start Stream");

  // "Saved:" after a save, as the label's timer renews it.
  backend.SaveConfigSettings();
  ASSERT_TRUE(harness.PumpUntil(
      [&] { return Item(w, "savedLabel")->property("text").toString() == "Saved: now"; }, 3000));
  EXPECT_EQ(Warnings(harness), std::vector<std::string>()) << Joined(Warnings(harness));
}

TEST(OperatorWindows, SelectionDialogListsOffTheGuiThreadAndConnects) {
  Watchdog watchdog(120, "the camera selection test");
  BackendEnvironment environment = app_test::FastBenchEnvironment();
  environment.bench_options.cameras = bench::BenchOptions::DefaultCameras();
  // A near camera without a user-defined name: listed under its serial number.
  bench::BenchCameraSpec unnamed;
  unnamed.serial_number = "NF0003";
  unnamed.field = 0;
  environment.bench_options.cameras.push_back(unnamed);
  MainWindowHarness harness(std::move(environment));
  Backend &backend = harness.backend();
  auto layer = backend.GetBenchCameraLayer();
  ASSERT_TRUE(layer);
  QQuickWindow *w = OpenFromMainWindow(harness, "cameraWindow");
  ASSERT_TRUE(w);
  QQuickItem *near_status = Item(w, "nearStatus");
  QQuickItem *connection = Item(w, "connectionButton", near_status);
  ASSERT_TRUE(connection);
  Click(w, connection);  // "Disconnect"
  ASSERT_TRUE(harness.PumpUntil([&] { return !backend.GetCamera(0)->connected(); }));
  EXPECT_EQ(connection->property("text").toString(), "Connect...");

  // Every discovery now takes a second, as on GigE Vision.
  layer->SetDeviceRefreshDelay(1000);
  const int refreshes_before = layer->DeviceRefreshCount();
  GuiStallProbe probe;
  QElapsedTimer opened;
  Click(w, connection);  // "Connect..."
  opened.start();
  QObject *dialog = w->findChild<QObject *>(QStringLiteral("nearSelectionDialog"));
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(harness.PumpUntil([&] { return dialog->property("opened").toBool(); }, 3000));
  const auto keys = [&] { return dialog->property("keys").toStringList(); };
  // Empty for the first second.
  harness.PumpUntil([&] { return !keys().isEmpty(); }, 5000);
  EXPECT_GE(opened.elapsed(), 950);
  EXPECT_EQ(keys(), (QStringList{"NearField", "NF0003"}));
  // A few more refreshes while the window stays responsive.
  const qint64 listed_at = opened.elapsed();
  harness.PumpUntil([&] { return opened.elapsed() > listed_at + 2500; }, 5000);
  EXPECT_GE(layer->DeviceRefreshCount() - refreshes_before, 3);

  // Connect the unnamed one: the dialog closes at once, the camera follows.
  QQuickItem *key = Item(w, "cameraKey_NF0003");
  ASSERT_TRUE(key);
  Click(w, key);
  Click(w, Item(w, "connectButton"));
  ASSERT_TRUE(harness.PumpUntil([&] { return !dialog->property("visible").toBool(); }, 3000));
  ASSERT_TRUE(harness.PumpUntil([&] { return backend.GetCamera(0)->connected(); }, 10000));
  EXPECT_EQ(connection->property("text").toString(), "Disconnect");
  EXPECT_EQ(QSettings(backend.GetSettingsFilePath(), QSettings::IniFormat)
                .value(QStringLiteral("lastConnectedCam1"))
                .toString(),
            "NF0003");
  const qint64 stall = probe.LongestMs();
  // For reference, the same listing made on the GUI thread, as the dialog
  // made it before: the window would stand still for the whole discovery.
  QElapsedTimer direct;
  direct.start();
  backend.GetAvailableCameraSerialNumber(0);
  const qint64 direct_ms = direct.elapsed();
  EXPECT_GE(direct_ms, 950);
  WriteFigure("selection dialog, 1 s bench refresh: one listing on the GUI thread instead stalls it " +
              std::to_string(direct_ms) + " ms");
  WriteFigure("selection dialog, 1 s bench refresh: longest GUI-thread stall " + std::to_string(stall) +
              " ms over " + std::to_string(opened.elapsed()) + " ms");
  EXPECT_LT(stall, 400) << "the GUI thread waited for a discovery";
  layer->SetDeviceRefreshDelay(0);
  EXPECT_EQ(Warnings(harness), std::vector<std::string>()) << Joined(Warnings(harness));
}

TEST(OperatorWindows, PresetManagerMarksTheLoadedPresetAndAddsOnlyNamedOnes) {
  Watchdog watchdog(120, "the preset manager test");
  MainWindowHarness harness;
  Backend &backend = harness.backend();
  QQuickWindow *w = OpenFromMainWindow(harness, "cameraWindow");
  ASSERT_TRUE(w);
  backend.SaveConfigSettings(QStringLiteral("second"));
  backend.LoadConfigSettings(backend.GetAvailableSettingsNameList().first());
  app_test::Pump(200);
  const QString loaded = backend.GetLoadedSettingsName();
  const QStringList names = backend.GetAvailableSettingsNameList();
  ASSERT_GE(names.size(), 2);
  Click(w, Item(w, "managePresetsButton"));
  QObject *dialog = w->findChild<QObject *>(QStringLiteral("presetDialog"));
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(harness.PumpUntil([&] { return dialog->property("opened").toBool(); }, 3000));
  EXPECT_EQ(dialog->property("currentName").toString(), loaded);
  const std::string loaded_item = "preset_" + loaded.toStdString();
  QQuickItem *mark = Item(w, "currentMark", Item(w, loaded_item.c_str()));
  ASSERT_TRUE(mark);
  EXPECT_TRUE(mark->isVisible());
  EXPECT_EQ(mark->property("text").toString(), "Current");
  EXPECT_FALSE(Item(w, "removeButton")->isEnabled());
  // Another preset made current: Remove is offered; Load moves the mark.
  const QString other = names.at(names.indexOf(loaded) == 0 ? 1 : 0);
  Click(w, Item(w, ("preset_" + other.toStdString()).c_str()));
  EXPECT_EQ(dialog->property("currentName").toString(), other);
  EXPECT_TRUE(Item(w, "removeButton")->isEnabled());
  Click(w, Item(w, "loadButton"));
  ASSERT_TRUE(harness.PumpUntil([&] { return backend.GetLoadedSettingsName() == other; }));
  EXPECT_EQ(dialog->property("currentName").toString(), other);
  EXPECT_FALSE(Item(w, "removeButton")->isEnabled());

  // "Add New" with an empty name adds nothing; with a name, one preset.
  Click(w, Item(w, "addButton"));
  QObject *add = w->findChild<QObject *>(QStringLiteral("addPresetDialog"));
  ASSERT_TRUE(add);
  ASSERT_TRUE(harness.PumpUntil([&] { return add->property("opened").toBool(); }, 3000));
  QMetaObject::invokeMethod(add, "accept");
  harness.PumpUntil([&] { return !add->property("visible").toBool(); }, 3000);
  EXPECT_EQ(backend.GetAvailableSettingsNameList(), names);
  Click(w, Item(w, "addButton"));
  ASSERT_TRUE(harness.PumpUntil([&] { return add->property("opened").toBool(); }, 3000));
  Type(w, Item(w, "presetNameField"), QStringLiteral("bench3"), false);
  QMetaObject::invokeMethod(add, "accept");
  ASSERT_TRUE(harness.PumpUntil(
      [&] { return backend.GetAvailableSettingsNameList().contains(QStringLiteral("bench3")); }));
  EXPECT_EQ(backend.GetAvailableSettingsNameList().size(), names.size() + 1);
  EXPECT_EQ(Item(w, "presetNameField")->property("text").toString(), "");
  EXPECT_EQ(Warnings(harness), std::vector<std::string>()) << Joined(Warnings(harness));
}

TEST(OperatorWindows, LogWindowKeepsTheLastHundredAndMeasuresABurst) {
  Watchdog watchdog(120, "the log window test");
  MainWindowHarness harness;
  QQuickWindow *w = OpenFromMainWindow(harness, "logWindow");
  ASSERT_TRUE(w);
  auto *entries = qobject_cast<QAbstractItemModel *>(w->property("entries").value<QObject *>());
  ASSERT_TRUE(entries);
  const int entry_role = entries->roleNames().key("entry");
  const auto entry = [&](int row) { return entries->index(row, 0).data(entry_role).toString(); };
  for (int i = 0; i < 150; ++i) qInfo().noquote() << QStringLiteral("log window entry %1").arg(i);
  qWarning("a warning the window skips");
  qCritical("a critical message");
  app_test::Pump(50);
  ASSERT_EQ(entries->rowCount(), 100);
  // The oldest kept first: 150 info messages and the critical one leave 51 .. 149 and it.
  EXPECT_TRUE(entry(0).endsWith("] log window entry 51")) << entry(0).toStdString();
  EXPECT_TRUE(entry(98).endsWith("] log window entry 149")) << entry(98).toStdString();
  EXPECT_TRUE(entry(99).endsWith("] ERROR: a critical message")) << entry(99).toStdString();
  EXPECT_TRUE(entry(98).startsWith("[")) << entry(98).toStdString();
  QObject *style_probe = w->findChild<QObject *>(QStringLiteral("logList"));
  ASSERT_TRUE(style_probe);
  QQmlExpression red(qmlContext(style_probe), style_probe, QStringLiteral("Style.red"));
  EXPECT_EQ(Call(w, "entryColor", QStringLiteral("ERROR")).value<QColor>(), red.evaluate().value<QColor>());
  QQuickItem *folder = Item(w, "folderButton");
  ASSERT_TRUE(folder);
  QQmlExpression tip(qmlContext(folder), folder, QStringLiteral("folderButton.ToolTip.text"));
  EXPECT_EQ(tip.evaluate().toString(), QFileInfo(zandel_sdk::Logger::GetLogFilePath()).fileName());
  EXPECT_EQ(Call(w, "folderUrl", QStringLiteral("/var/log/orvanta")).toString(), "file:///var/log/orvanta");

  // A burst of 1000 device errors from another thread (as from an acquisition
  // thread): the GUI thread's time per entry from the first delivery to the last.
  std::thread burst([] {
    for (int i = 0; i < 1000; ++i) qCritical().noquote() << QStringLiteral("burst error %1").arg(i);
  });
  burst.join();
  QElapsedTimer gui_time;
  gui_time.start();
  const bool drained = Drain([&] { return entry(99).endsWith("burst error 999"); });
  const double per_entry_us = gui_time.nsecsElapsed() / 1000.0 / 1000.0;
  ASSERT_TRUE(drained);
  EXPECT_EQ(entries->rowCount(), 100);
  EXPECT_TRUE(entry(0).endsWith("ERROR: burst error 900")) << entry(0).toStdString();
  char figure[160];
  std::snprintf(figure, sizeof figure,
                "log window, burst of 1000 errors: %.1f us of GUI-thread time per entry", per_entry_us);
  WriteFigure(figure);
  EXPECT_LT(per_entry_us, 5000.0);
  EXPECT_EQ(Warnings(harness), std::vector<std::string>()) << Joined(Warnings(harness));
}

TEST(OperatorWindows, SettingsWindowPagesOnTheRealServerAndPipes) {
  Watchdog watchdog(150, "the system settings test");
  MainWindowHarness harness;
  Backend &backend = harness.backend();
  SetRoundedValues(backend);
  backend.SetExperimentalMode(true);
  const Snapshot before = Settings(backend);
  QQuickWindow *w = OpenFromMainWindow(harness, "settingsWindow");
  ASSERT_TRUE(w);
  w->resize(860, 900);
  app_test::Pump(50);
  EXPECT_EQ(w->title(), "System Settings");
  EXPECT_EQ(w->minimumSize(), QSize(860, 500));
  EXPECT_EQ(w->maximumSize(), QSize(1200, 900));
  // Every page shown once: nothing written back.
  for (int page = 0; page < 3; ++page) {
    Click(w, Item(w, ("pageButton" + std::to_string(page)).c_str()));
    app_test::Pump(200);
    EXPECT_EQ(Item(w, "pages")->property("currentIndex").toInt(), page);
  }
  EXPECT_EQ(Differences(before, Settings(backend)), "");
  QObject *timer = w->findChild<QObject *>(QStringLiteral("saveTimer"));
  ASSERT_TRUE(timer);
  EXPECT_TRUE(timer->property("running").toBool());
  EXPECT_EQ(timer->property("interval").toInt(), 5000);

  // Application options: k23 edited to 0.1234 emits one kConstantChanged.
  Click(w, Item(w, "pageButton0"));
  QSignalSpy k_changed(&backend, &Backend::kConstantChanged);
  Type(w, Item(w, "k23"), QLocale().toString(0.1234, 'f', 4));
  EXPECT_EQ(backend.GetK23(), 0.1234);
  EXPECT_EQ(k_changed.count(), 1);
  EXPECT_EQ(backend.GetK12(), 0.12345);
  // A mount mapping step writes the mount controller.
  const int ny_channel = backend.GetMount()->GetNyChannel();
  QQuickItem *ny = Item(w, "nyChannel");
  ny->property("contentItem").value<QQuickItem *>()->forceActiveFocus();
  QTest::keyClick(w, ny_channel < 4 ? Qt::Key_Up : Qt::Key_Down);
  EXPECT_EQ(backend.GetMount()->GetNyChannel(), ny_channel < 4 ? ny_channel + 1 : ny_channel - 1);
  // Dark mode reaches the style.
  QQuickItem *dark = Item(w, "darkModeSwitch");
  QQmlExpression style(qmlContext(dark), dark, QStringLiteral("Style.darkMode"));
  EXPECT_FALSE(style.evaluate().toBool());
  Toggle(w, dark);
  EXPECT_TRUE(backend.GetDarkMode());
  EXPECT_TRUE(style.evaluate().toBool());

  // Remote access: Start with the edited port on the real server.
  Click(w, Item(w, "pageButton1"));
  QTcpServer probe_port;
  ASSERT_TRUE(probe_port.listen(QHostAddress::LocalHost, 0));
  const int port = probe_port.serverPort();
  probe_port.close();
  GrpcServer &server = backend.GetServer();
  ASSERT_FALSE(server.IsRunning());
  Type(w, Item(w, "serverPortBox"), QString::number(port));
  EXPECT_EQ(server.GetPort(), 50051);
  Click(w, Item(w, "serverStartButton"));
  ASSERT_TRUE(
      harness.PumpUntil([&] { return Item(w, "serverStartButton")->property("text").toString() == "Stop"; }));
  EXPECT_TRUE(server.IsRunning());
  EXPECT_EQ(server.GetPort(), port);
  EXPECT_FALSE(Item(w, "serverPortBox")->isEnabled());
  EXPECT_FALSE(Item(w, "serverIpField")->isEnabled());
  EXPECT_EQ(Item(w, "serverStartButton")->property("text").toString(), "Stop");
  Click(w, Item(w, "serverStartButton"));
  ASSERT_TRUE(harness.PumpUntil(
      [&] { return Item(w, "serverStartButton")->property("text").toString() == "Start"; }));
  EXPECT_FALSE(server.IsRunning());
  EXPECT_TRUE(Item(w, "serverPortBox")->isEnabled());

  // A stream's address: every keystroke reaches the pipe.
  auto &pipes = backend.GetStreamPipes();
  QQuickItem *near_pane = Item(w, "nearStreamPane");
  QSignalSpy ip_changed(&pipes, &zandel_sdk::ExternalStreamManager::ipChanged);
  Type(w, Item(w, "streamIpField", near_pane), QStringLiteral("127.0.0.9"), false);
  EXPECT_EQ(pipes.GetNetworkIpAddress(QStringLiteral("NearRes")), "127.0.0.9");
  EXPECT_EQ(ip_changed.count(), 9);
  // Start stays disabled until the field's camera streams; a start made
  // elsewhere switches the far pane.
  QQuickItem *far_pane = Item(w, "farStreamPane");
  EXPECT_FALSE(Item(w, "streamStartButton", far_pane)->isEnabled());
  backend.StartCameraStreaming();
  ASSERT_TRUE(harness.PumpUntil([&] { return backend.GetCamera(1)->isStreaming(); }));
  // The pane follows the camera's streaming signal, which reaches the GUI thread queued.
  EXPECT_TRUE(harness.PumpUntil([&] { return Item(w, "streamStartButton", far_pane)->isEnabled(); }));
  if (pipes.Start(QStringLiteral("FarRes"))) {
    harness.PumpUntil([&] { return Item(w, "streamStartButton", far_pane)->property("text") == "Stop"; },
                      3000);
    EXPECT_EQ(Item(w, "streamStartButton", far_pane)->property("text").toString(), "Stop");
    EXPECT_FALSE(Item(w, "streamMtuBox", far_pane)->isEnabled());
    Click(w, Item(w, "streamStartButton", far_pane));
    EXPECT_FALSE(pipes.IsRunning(QStringLiteral("FarRes")));
    EXPECT_EQ(Item(w, "streamStartButton", far_pane)->property("text").toString(), "Start");
    EXPECT_TRUE(Item(w, "streamMtuBox", far_pane)->isEnabled());
  } else {
    ADD_FAILURE() << "the far stream pipe did not open";
  }
  backend.StopCameraStreaming();

  // The SDP file: an accepted dialog writes the pipe's text at the chosen path.
  QObject *page = Item(w, "programmaticAccessOptions");
  QObject *sdp_dialog = w->findChild<QObject *>(QStringLiteral("saveSdpDialog"));
  ASSERT_TRUE(page && sdp_dialog);
  {
    MessageCapture console;
    EXPECT_FALSE(Call(page, "openSdpDialog", QStringLiteral("Other")).toBool());
    EXPECT_TRUE(console.Messages().contains(
        QStringLiteral("saveSdpDialog.saveopen() failed: type named Other is unknown")))
        << console.Messages().join(QLatin1Char('|')).toStdString();
  }
  EXPECT_FALSE(sdp_dialog->property("visible").toBool());
  ASSERT_TRUE(Call(page, "openSdpDialog", QStringLiteral("FarRes")).toBool());
  // The proposal, which the dialog may show with its default suffix.
  EXPECT_TRUE(sdp_dialog->property("currentFile").toUrl().toString().startsWith("file:///far_stream"));
  const QString folder = QString::fromStdString(app_test::MakeTempDir("sdp folder é"));
  const QUrl chosen = QUrl::fromLocalFile(folder + "/far stream.sdp");
  sdp_dialog->setProperty("currentFile", chosen);
  QMetaObject::invokeMethod(sdp_dialog, "accept");
  app_test::Pump(50);
  QFile written(folder + "/far stream.sdp");
  ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << chosen.toString().toStdString();
  EXPECT_EQ(QString::fromUtf8(written.readAll()), pipes.GetSdpString(QStringLiteral("FarRes")));

  // Reset only after Yes.
  QObject *reset = w->findChild<QObject *>(QStringLiteral("resetDialog"));
  ASSERT_TRUE(reset);
  Click(w, Item(w, "resetButton"));
  ASSERT_TRUE(harness.PumpUntil([&] { return reset->property("opened").toBool(); }, 3000));
  QMetaObject::invokeMethod(reset, "reject");
  EXPECT_EQ(pipes.GetNetworkIpAddress(QStringLiteral("NearRes")), "127.0.0.9");
  Click(w, Item(w, "resetButton"));
  ASSERT_TRUE(harness.PumpUntil([&] { return reset->property("opened").toBool(); }, 3000));
  QMetaObject::invokeMethod(reset, "accept");
  EXPECT_EQ(pipes.GetNetworkIpAddress(QStringLiteral("NearRes")), "127.0.0.1");
  EXPECT_EQ(pipes.GetNetworkMtu(QStringLiteral("FarRes")), 1316);
  EXPECT_EQ(server.GetPort(), 50051);
  EXPECT_EQ(Item(w, "streamIpField", near_pane)->property("text").toString(), "127.0.0.1");
  EXPECT_EQ(Item(w, "streamMtuBox", far_pane)->property("value").toInt(), 1316);

  // The storage page's button is passed on by the window.
  Click(w, Item(w, "pageButton2"));
  QSignalSpy profiles_log(w, SIGNAL(openProfilesLogButtonClicked()));
  Click(w, Item(w, "openProfilesLogButton"));
  EXPECT_EQ(profiles_log.count(), 1);

  // Closing saves once: dark mode is in the file, and the timer stops.
  w->close();
  app_test::Pump(50);
  EXPECT_FALSE(timer->property("running").toBool());
  QSettings file(backend.GetSettingsFilePath(), QSettings::IniFormat);
  EXPECT_EQ(file.value(QStringLiteral("darkMode")).toString(), "true");
  EXPECT_EQ(file.value(QStringLiteral("network/server/port")).toInt(), 50051);
  EXPECT_EQ(Warnings(harness), std::vector<std::string>()) << Joined(Warnings(harness));
}

// A view keeps a JS array in the loaded preset (the profile sheet's row
// order). The settings file then holds a plain list, and writing the file on
// another thread (a camera connection remembers its key from the camera
// selection queue or the busy-work thread) touches no script value.
TEST(OperatorWindows, AViewsArrayIsStoredAsAPlainListAndTheFileIsWrittenOffTheGuiThread) {
  Watchdog watchdog(120, "the stored array test");
  MainWindowHarness harness;
  Backend &backend = harness.backend();
  const QString preset = backend.GetLoadedSettingsName();
  QQmlExpression store(qmlContext(harness.window()), harness.window(),
                       QStringLiteral("backend.AddConfigSettingsGUIKeyValue(\"%1\", "
                                      "\"BeamCumulativeProfiledData/1/order\", [3, 1, 2])")
                           .arg(preset));
  store.evaluate();
  EXPECT_FALSE(store.hasError()) << store.error().toString().toStdString();
  ASSERT_TRUE(backend.DisconnectCamera(1));
  std::thread other([&] { EXPECT_TRUE(backend.ConnectCamera(QStringLiteral("NearField"), 1, true)); });
  other.join();
  // The file's line of the key: the list as text, not a serialised blob.
  const QString text =
      QString::fromStdString(app_test::ReadFile(backend.GetSettingsFilePath().toStdString()));
  QString line;
  for (const QString &l : text.split(QLatin1Char('\n')))
    if (l.contains(QStringLiteral("BeamCumulativeProfiledData\\1\\order="))) line = l;
  EXPECT_TRUE(line.endsWith(QStringLiteral("order=3, 1, 2"))) << text.toStdString();
  const QVariantList order =
      backend.GetConfigSettingsGUIValue(preset, QStringLiteral("list"), "BeamCumulativeProfiledData/1/order")
          .toList();
  EXPECT_EQ(order, (QVariantList{"3", "1", "2"}));
}
