// Start-up and busy work on the fast bench with the mount emulator and a real
// database file: the start-up job, the model job, the history viewer's
// switches and the guarded start of jobs from two threads.
#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <thread>

#include "app_test_support.h"
#include "backend.h"
#include "backend_bench.h"
#include "beam_data_container.h"
#include "beam_data_model.h"
#include "bench_camera_layer.h"
#include "lucid_camera.h"
#include "mount_controller.h"
#include "mount_emulator.h"
#include "mount_port_names.h"

using namespace app_test;

namespace {

// A QSignalSpy keeps one argument list per emission. This picks the same argument out of each
// list, in the order of emission, so a test can compare a whole run of messages with one
// QStringList. The index must be one that the signal has.
QStringList Texts(const QSignalSpy &spy, int argument = 0) {
  QStringList texts;
  for (const auto &call : spy) texts << call.at(argument).toString();
  return texts;
}

// QSettings can be neither copied nor moved, so returning it by value rests on C++17 building it
// directly in the caller. Objects on the same file within one process share their values, so a
// read here also sees what the Backend has set but not yet written to disk.
QSettings Conf() {
  return QSettings(QString::fromStdString(AppDataDir() + "/conf.ini"), QSettings::IniFormat);
}

}  // namespace

TEST(BackendStartUpTest, InitQmlConnectsBothCamerasAndTheMountAndEndsWithSuccess) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  // The spies are attached before InitQml, so that nothing the start-up job announces can be
  // missed.
  QSignalSpy start(&backend, &Backend::startBusyWork);
  QSignalSpy end(&backend, &Backend::endBusyWork);
  QSignalSpy running(&backend, &Backend::busyWorkRunningChanged);
  QSignalSpy mode(&backend, &Backend::isHistoryViewModeChanged);
  backend.InitQml();
  // busyWorkRunningChanged comes twice for one job, when it goes on and when it goes off. Waiting
  // for endBusyWork alone could leave the second change outstanding, and IsBusyWorkRunning below
  // would then be read too early.
  ASSERT_TRUE(PumpUntil([&] { return end.count() == 1 && running.count() == 2; }));
  EXPECT_TRUE(end.first().at(0).toBool());
  EXPECT_EQ(end.first().at(1).toString(), "Done");
  EXPECT_FALSE(backend.IsBusyWorkRunning());
  // The comparison covers order as well as content: the cameras are let go first, the model is
  // built before the devices connect, and the settings text appears a second time after the mount.
  EXPECT_EQ(Texts(start), (QStringList{"Disconnect cameras...", "Construct model...", "Load settings...",
                                       "Connect cameras...", "Connect mirror-mount...", "Load settings..."}));
  ASSERT_EQ(mode.count(), 1);
  EXPECT_FALSE(mode.first().at(0).toBool());
  // InitQml sets the falling edge, then the loaded preset its own: the first
  // start's "default" holds the constructor's any edge.
  EXPECT_EQ(backend.GetTriggerActivation(), zandel_sdk::LucidCamera::TRIGGERACTIVATION_ANYEDGE);
  EXPECT_EQ(Conf().value("config/default/camera/triggerActivation").toInt(),
            zandel_sdk::LucidCamera::TRIGGERACTIVATION_ANYEDGE);

  EXPECT_TRUE(backend.GetCamera(0)->connected());
  EXPECT_TRUE(backend.GetCamera(1)->connected());
  EXPECT_EQ(backend.GetCamera(0)->GetUserName(), "NearField");
  EXPECT_EQ(backend.GetCamera(1)->GetUserName(), "FarField");
  EXPECT_FALSE(backend.GetCamera(0)->isStreaming());  // the start-up does not stream
  EXPECT_TRUE(backend.GetMount()->IsConnected());
  const QString port = QString::fromStdString(backend.GetMountEmulator()->TerminalPath());
  EXPECT_EQ(backend.GetMount()->GetPortName(), port);

  QSettings conf = Conf();
  EXPECT_EQ(conf.value("lastConnectedCam1").toString(), "NearField");
  EXPECT_EQ(conf.value("lastConnectedCam2").toString(), "FarField");
  // The file keeps the port as an integer, not as the path that GetPortName returns, so the
  // expected value is made from the path with the digit helper.
  EXPECT_EQ(conf.value("lastConnectedCom").toInt(), ParseLongestDigitRun(port));
  EXPECT_EQ(RawDatabase().Integer("SELECT COUNT(*) FROM streaming_time"), 0);
  const std::string log = LogText();
  // These are the same texts that the failing start-ups below look for, so finding neither here
  // means that neither device step reported an error.
  EXPECT_EQ(log.find("Camera connection failed"), std::string::npos);
  EXPECT_EQ(log.find("Mirror mount connection failed"), std::string::npos);
}

TEST(BackendStartUpTest, CamerasConnectedByTheStartUpJobGetThePresetsSettings) {
  QDir().mkpath(QString::fromStdString(AppDataDir()));
  {
    // The braces end the life of conf before the Backend is made, and QSettings writes its pending
    // changes when destroyed. Camera keys count from 1 while GetCamera counts from 0:
    // "camera/1/exposure" is checked on GetCamera(0) and "camera/2/gain" on GetCamera(1).
    QSettings conf = Conf();
    conf.setValue("lastConfigName", "bright");
    conf.setValue("config/bright/camera/1/exposure", 3100.0);
    conf.setValue("config/bright/camera/2/gain", 6.0);
    // This key carries no camera number: the one value 3 has to reach both cameras, where it reads
    // back as TRIGGERACTIVATION_LEVELHIGH.
    conf.setValue("config/bright/camera/triggerActivation", 3);
  }
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  // The job connects on the busy-work thread; the settings follow queued on
  // the GUI thread, which RunStartUp keeps turning.
  ASSERT_TRUE(RunStartUp(backend));
  ASSERT_TRUE(PumpUntil([&] { return backend.GetCamera(0)->GetExposure() == 3100.0; }));
  // There is no further wait from here on, so the test counts on the other values being in place
  // once the first camera shows 3100.
  EXPECT_DOUBLE_EQ(backend.GetCamera(1)->GetGain(), 6.0);
  // The preset names no exposure for the second camera. It must show 2500 and not the 3100 meant
  // for the first.
  EXPECT_DOUBLE_EQ(backend.GetCamera(1)->GetExposure(), 2500.0);
  EXPECT_EQ(backend.GetCamera(0)->GetTriggerActivation(),
            zandel_sdk::LucidCamera::TRIGGERACTIVATION_LEVELHIGH);
  EXPECT_EQ(backend.GetCamera(1)->GetTriggerActivation(),
            zandel_sdk::LucidCamera::TRIGGERACTIVATION_LEVELHIGH);
}

TEST(BackendStartUpTest, WithNeitherCameraNorMountTheStartSaysSoAndEndsWithFailure) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  // A first start: no remembered cameras. Both cameras are unplugged and the
  // controller answers at no rate.
  backend.GetBenchCameraLayer()->Camera(0).InjectDeviceLoss();
  backend.GetBenchCameraLayer()->Camera(1).InjectDeviceLoss();
  backend.GetMountEmulator()->SetBaudRates({});
  QSignalSpy end(&backend, &Backend::endBusyWork);
  EXPECT_FALSE(RunStartUp(backend));
  ASSERT_EQ(end.count(), 1);
  // The text is "Done" after a failure too, so a receiver can tell the outcome only from the first
  // argument.
  EXPECT_EQ(end.first().at(1).toString(), "Done");
  EXPECT_FALSE(backend.IsBusyWorkRunning());
  const std::string log = LogText();
  // The two missing cameras share one error line; the cause is then given for each of them in a "
  // > " line of its own.
  EXPECT_EQ(Occurrences(log, "ERROR: Camera connection failed"), 1);
  EXPECT_EQ(Occurrences(log, "ERROR: Mirror mount connection failed"), 1);
  EXPECT_NE(log.find(" > Unable to find near field camera. Check physical connection."), std::string::npos);
  EXPECT_NE(log.find(" > Unable to find far field camera. Check physical connection."), std::string::npos);
  EXPECT_NE(log.find("Connect last connected cameras."), std::string::npos);
}

TEST(BackendStartUpTest, OneCameraMissingIsAFailureEvenWithTheOtherRemembered) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  backend.GetBenchCameraLayer()->Camera(1).InjectDeviceLoss();
  EXPECT_FALSE(RunStartUp(backend));
  // A partial success is not rolled back: the camera that was found stays connected although the
  // job as a whole reports failure.
  EXPECT_TRUE(backend.GetCamera(0)->connected());
  EXPECT_FALSE(backend.GetCamera(1)->connected());
  EXPECT_EQ(Occurrences(LogText(), "ERROR: Camera connection failed"), 1);
}

TEST(BackendStartUpTest, ModelTimeRangeIndexRunsTheModelJobOnlyOnAChange) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  ASSERT_TRUE(RunStartUp(backend));
  QSignalSpy start(&backend, &Backend::startBusyWork);
  QSignalSpy end(&backend, &Backend::endBusyWork);
  QSignalSpy running(&backend, &Backend::busyWorkRunningChanged);
  QSignalSpy changed(&backend, &Backend::modelTimeRangeIndexChanged);
  backend.SetModelTimeRangeIndex(0);   // the current value
  backend.SetModelTimeRangeIndex(42);  // no such range
  // Turning the event loop for a while gives a wrongly started job the chance to show itself;
  // without it the zero below would prove little. The sum is zero only if all four counts are, as
  // none can be negative.
  Pump(50);
  EXPECT_EQ(start.count() + end.count() + running.count() + changed.count(), 0);

  backend.SetModelTimeRangeIndex(3);
  ASSERT_TRUE(PumpUntil([&] { return end.count() == 1 && running.count() == 2; }));
  EXPECT_EQ(Texts(start), QStringList{"Construct model..."});
  EXPECT_TRUE(end.first().at(0).toBool());
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.first().at(0).toInt(), 3);
  EXPECT_EQ(backend.GetModelTimeRangeIndex(), 3);
  // One index drives both models, so near and far have to change together.
  EXPECT_EQ(BeamDataContainer::GetDataModel("near")->GetTimeRange(), 3);
  EXPECT_EQ(BeamDataContainer::GetDataModel("far")->GetTimeRange(), 3);
}

TEST(BackendStartUpTest, ModelJobAskedDuringTheStartUpRunsAfterIt) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  QSignalSpy end(&backend, &Backend::endBusyWork);
  QSignalSpy changed(&backend, &Backend::modelTimeRangeIndexChanged);
  std::vector<std::string> order;
  // A direct connection runs the lambda inside the emit, on the emitting thread, so the list shows
  // the order of emission and not that of queued delivery. The vector has no lock and relies on
  // the jobs not overlapping.
  QObject::connect(
      &backend, &Backend::endBusyWork, &backend, [&] { order.push_back("end"); }, Qt::DirectConnection);
  QObject::connect(
      &backend, &Backend::modelTimeRangeIndexChanged, &backend, [&] { order.push_back("model"); },
      Qt::DirectConnection);
  backend.InitQml();
  backend.SetModelTimeRangeIndex(2);  // waits for the start-up job
  ASSERT_TRUE(PumpUntil([&] { return end.count() == 2; }));
  // The first "end" belongs to the start-up job, "model" is the index change and the last "end"
  // closes the model job. A model job that overtook the start-up would put "model" first.
  EXPECT_EQ(order, (std::vector<std::string>{"end", "model", "end"}));
  EXPECT_EQ(BeamDataContainer::GetDataModel("near")->GetTimeRange(), 2);
}

TEST(BackendStartUpTest, EnteringAndLeavingTheHistoryViewer) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  ASSERT_TRUE(RunStartUp(backend));
  QSignalSpy start(&backend, &Backend::startBusyWork);
  QSignalSpy end(&backend, &Backend::endBusyWork);
  QSignalSpy mode(&backend, &Backend::isHistoryViewModeChanged);

  backend.ViewHistory();  // not in the viewer: refused, no job
  Pump(20);
  EXPECT_EQ(end.count(), 0);
  EXPECT_NE(LogText().find("ViewHistory only available in history view mode"), std::string::npos);

  backend.SwitchAppToAutoAlignHistoryViewer();
  EXPECT_TRUE(backend.IsHistoryViewMode());
  ASSERT_EQ(mode.count(), 1);
  EXPECT_TRUE(mode.first().at(0).toBool());
  // No events are turned after the switch, so the mode, both texts and the disconnected devices
  // must all be in place when the call returns.
  EXPECT_EQ(Texts(start), (QStringList{"Prepare data...", "Disconnect devices..."}));
  EXPECT_EQ(end.count(), 0);  // the viewer's load ends the busy state
  EXPECT_FALSE(backend.GetCamera(0)->connected());
  EXPECT_FALSE(backend.GetCamera(1)->connected());
  EXPECT_FALSE(backend.GetMount()->IsConnected());

  const int64_t now = QDateTime::currentMSecsSinceEpoch();
  backend.SetHistoryViewTimeRange(QDateTime::fromMSecsSinceEpoch(now - 3600000),
                                  QDateTime::fromMSecsSinceEpoch(now));
  backend.ViewHistory();
  // This is the end that the switch left open: its two start texts had no endBusyWork until the
  // history was loaded.
  ASSERT_TRUE(PumpUntil([&] { return end.count() == 1; }));
  EXPECT_TRUE(end.first().at(0).toBool());
  EXPECT_EQ(BeamDataContainer::GetDataModel("near")->GetTimeRange(),
            zandel_sdk::BeamDataModel::TIMERANGE_CUSTOM);

  // A new spy starts at zero, so the end of the viewer's load is not mistaken for the end of the
  // return to live work.
  QSignalSpy end_live(&backend, &Backend::endBusyWork);
  EXPECT_TRUE(backend.SwitchAppToBeamProfiler(true, false));
  EXPECT_FALSE(backend.IsHistoryViewMode());
  ASSERT_TRUE(PumpUntil([&] { return end_live.count() == 1; }));
  EXPECT_TRUE(end_live.first().at(0).toBool());
  EXPECT_TRUE(backend.GetCamera(0)->connected());
  EXPECT_TRUE(backend.GetMount()->IsConnected());
}

TEST(BackendStartUpTest, RefusedSwitchToTheHistoryViewerEndsTheBusyStateWithFailure) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  ASSERT_TRUE(RunStartUp(backend));
  backend.SetAutoAlignPolicy(Backend::NO_MOVE);  // a run that only records
  // The run has to be really on, or the switch below would have no reason to be refused; hence the
  // ASSERT.
  ASSERT_TRUE(backend.StartAutoAligning(""));
  QSignalSpy end(&backend, &Backend::endBusyWork);
  backend.SwitchAppToAutoAlignHistoryViewer();
  // The refusal is counted without turning the event loop, so endBusyWork must be emitted before
  // the call returns. A window that shows a busy state would otherwise have nothing to end it.
  ASSERT_EQ(end.count(), 1);
  EXPECT_FALSE(end.first().at(0).toBool());
  EXPECT_EQ(end.first().at(1).toString(), "Done");
  EXPECT_FALSE(backend.IsHistoryViewMode());
  EXPECT_TRUE(backend.GetCamera(0)->connected());
  EXPECT_NE(LogText().find("Backend::SwitchAppToAutoAlignHistoryViewer failed: Unable to switch while "
                           "auto-aligning mode."),
            std::string::npos);
  backend.StopAutoAligning();
}

TEST(BackendStartUpTest, JobsStartedFromTwoThreadsRunOneAfterTheOther) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  QSignalSpy running(&backend, &Backend::busyWorkRunningChanged);
  // Every counting job announces its start from its thread; two threads
  // asking at once must never have two jobs on the way.
  std::atomic<int> active{0};
  std::atomic<int> most{0};
  // The hook counts how many jobs are inside it at once and keeps the highest number in most. A
  // failed compare_exchange_weak reloads seen, so the loop ends as soon as another thread has
  // stored an equal or higher value. If two jobs met here, the second would see active at 2 and
  // most would become 2. The sleep holds each job in the hook long enough for a meeting to be
  // likely.
  backend.GetHistoryStorage().SetBetweenChunksHook([&] {
    const int now = ++active;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --active;
  });
  // With one row to a chunk, the forty rows below give the hook many chances to run.
  backend.GetHistoryStorage().SetChunkRows(1);
  for (int i = 0; i < 40; ++i)
    ASSERT_TRUE(BeamDataContainer::Insert(MakeProfile(1000 + i), "near", true, nullptr));
  // The ends run from 2000 to 2009 ms here and the starts from 1 to 10 ms in the loop below, so
  // neither thread asks twice for the same value.
  std::thread worker([&] {
    for (int i = 0; i < 10; ++i)
      backend.SetHistoryViewTimeRange(QDateTime::fromMSecsSinceEpoch(0),
                                      QDateTime::fromMSecsSinceEpoch(2000 + i));
  });
  for (int i = 0; i < 10; ++i) backend.SetHistoryViewStartTime(QDateTime::fromMSecsSinceEpoch(1 + i));
  worker.join();
  // The wait comes after the join: once the worker has gone, no new request can arrive behind it.
  backend.WaitForBusyWork();
  EXPECT_FALSE(backend.IsBusyWorkRunning());
  EXPECT_EQ(most.load(), 1);
  ASSERT_TRUE(PumpUntil([&] { return running.count() >= 20; }));
  // Every job that goes on must also go off, so an odd number would mean that a change was lost.
  EXPECT_EQ(running.count() % 2, 0);
}

TEST(BackendStartUpTest, ModelTimeRangeIndexTakesTheCustomRange) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  ASSERT_TRUE(RunStartUp(backend));
  QSignalSpy end(&backend, &Backend::endBusyWork);
  QSignalSpy changed(&backend, &Backend::modelTimeRangeIndexChanged);
  backend.SetModelTimeRangeIndex(zandel_sdk::BeamDataModel::TIMERANGE_CUSTOM);  // 10
  ASSERT_TRUE(PumpUntil([&] { return end.count() == 1; }));
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.first().at(0).toInt(), 10);
  EXPECT_EQ(backend.GetModelTimeRangeIndex(), 10);
  EXPECT_EQ(BeamDataContainer::GetDataModel("near")->GetTimeRange(),
            zandel_sdk::BeamDataModel::TIMERANGE_CUSTOM);
  EXPECT_EQ(BeamDataContainer::GetDataModel("far")->GetTimeRange(),
            zandel_sdk::BeamDataModel::TIMERANGE_CUSTOM);
  backend.SetModelTimeRangeIndex(11);  // beyond the enum
  Pump(20);
  EXPECT_EQ(changed.count(), 1);
  // A refused index leaves the last accepted one in force, here the custom range.
  EXPECT_EQ(backend.GetModelTimeRangeIndex(), 10);
}
