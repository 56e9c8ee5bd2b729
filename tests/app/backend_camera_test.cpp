// Camera management on the fast bench: connection by the name rule and by
// serial number, the remembered devices, the settings of every connection,
// the frame-rate, trigger and PTP properties, streaming of both cameras with
// its "streaming_time" periods, the loss of a camera and its reconnection.
#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <cmath>
#include <opencv2/core.hpp>

#include "app_test_support.h"
#include "backend.h"
#include "backend_bench.h"
#include "beam_data_container.h"
#include "beam_image_profiler.h"
#include "bench_camera_layer.h"
#include "camera_names.h"
#include "camera_system.h"
#include "lucid_camera.h"

using namespace app_test;

namespace {

// Drives Backend's camera functions against simulated cameras and checks the outcome from outside:
// in the device nodes, conf.ini, the log, the emitted signals and the streaming_time rows. The
// first tests call the naming and delay rules directly, the later ones build a Backend on a bench
// environment that may be altered beforehand. Cameras are numbered from 1 when connecting and from
// 0 when fetched, so camera 1 is index 0. Streaming needs both cameras connected first. Where
// pauses matter, a recording clock kept by the test tells how often and how long the backend
// slept.
QSettings Conf() {
  return QSettings(QString::fromStdString(AppDataDir() + "/conf.ini"), QSettings::IniFormat);
}

// Sets just the two fields that these naming tests work with; the others keep their defaults.
zandel_sdk::CameraLayerDeviceInfo Info(const std::string &name, const std::string &serial) {
  zandel_sdk::CameraLayerDeviceInfo info;
  info.user_defined_name = name;
  info.serial_number = serial;
  return info;
}

// The node map of a camera's device, read through the bench itself.
zandel_sdk::CameraLayerNodeMap &Nodes(Backend &backend, int index) {
  // Reading the nodes shows what reached the device, not what Backend remembers. The camera must
  // be connected, since its device is dereferenced here.
  return backend.GetCamera(index)->GetDevice()->NodeMap();
}

// The second connection is not tried when the first fails, so a true result means that both
// cameras are connected.
bool ConnectBoth(Backend &backend) {
  return backend.ConnectCamera("NearField", 1) && backend.ConnectCamera("FarField", 2);
}

}  // namespace

TEST(CameraNamesTest, NearAndFarNameRule) {
  struct Case {
    int index;
    const char *name;
    bool expected;
  };
  // A name matches by a part of it, at its start or further in. Capitals count: "NF-2" passes but
  // "NEAR" and "FAR" do not. Index 0 takes near names and index 1 far names, while 2 and -1 accept
  // nothing even with a fitting name.
  const Case cases[] = {
      {0, "NearCam", true},  {0, "cam-nf", true},  {0, "NF-2", true},   {0, "nearby", true},
      {0, "NEAR", false},    {0, "FarCam", false}, {1, "FarCam", true}, {1, "x-ff", true},
      {1, "FF1", true},      {1, "far", true},     {1, "FAR", false},   {2, "NearCam", false},
      {-1, "FarCam", false},
  };
  for (const Case &c : cases) EXPECT_EQ(camera_names::IsNearOrFarName(c.index, c.name), c.expected) << c.name;
  // An empty user name makes the serial number the key; otherwise the name wins, even though a
  // serial number is present.
  EXPECT_EQ(camera_names::DeviceKey(Info("", "BN7")), "BN7");
  EXPECT_EQ(camera_names::DeviceKey(Info("NearCam", "BN7")), "NearCam");
}

TEST(CameraNamesTest, FieldCandidatesCountEachKindAndNearWins) {
  auto c =
      camera_names::ChooseFieldCandidates({Info("NearCam", "1"), Info("NF-2", "2"), Info("FarCam", "3")});
  // The count goes on past the first match, which lets a caller tell one clear candidate from an
  // ambiguous set.
  EXPECT_EQ(c.near_count, 2);
  EXPECT_EQ(c.far_count, 1);
  EXPECT_EQ(c.far_name, "FarCam");
  c = camera_names::ChooseFieldCandidates({Info("near-far", "1"), Info("", "2"), Info("other", "3")});
  // "near-far" fits both rules but is counted as near alone, so one device can never be proposed
  // for both cameras. The unnamed device and "other" count for neither.
  EXPECT_EQ(c.near_count, 1);
  EXPECT_EQ(c.near_name, "near-far");
  EXPECT_EQ(c.far_count, 0);
  EXPECT_EQ(camera_names::ChooseFieldCandidates({}).near_count, 0);
}

TEST(CameraNamesTest, PtpPacketDelayIsElevenTenthsOfEightPackets) {
  // Independent reference: 1.1 x 8 x min(p) truncated, computed by hand.
  EXPECT_EQ(camera_names::PtpPacketDelay(9000, 1500), 13200);
  // Swapping the two packet sizes changes nothing, because the smaller one decides: 8.8 x 1500 =
  // 13200.
  EXPECT_EQ(camera_names::PtpPacketDelay(1500, 9000), 13200);
  EXPECT_EQ(camera_names::PtpPacketDelay(9000, 9000), 79200);
  EXPECT_EQ(camera_names::PtpPacketDelay(577, 1500), 5077);  // 5077.6 truncated
}

TEST(BackendCameraTest, ConnectionByNameAndBySerialNumberIsRemembered) {
  BackendEnvironment env = FastBenchEnvironment();
  // The second camera has no user name, so its serial number is the one key it can be found by.
  env.bench_options.cameras = {{"NearCam", "BN0001", "Bench", 0, "Master"},
                               {"", "BF0002", "Bench", 1, "Slave"}};
  // The cast is unchecked and relies on the environment's clock being a RecordingClock. The
  // pointer shares ownership with the environment, so the test can read the sleeps while the
  // backend uses the clock.
  auto clock = std::static_pointer_cast<RecordingClock>(env.camera_clock);
  Backend backend(Argc(), Argv(), env);
  // An index of -1 lists every free device by its key. Index 0 or 1 filters by the name rule,
  // which the unnamed camera fails, so the far list is empty.
  EXPECT_EQ(backend.GetAvailableCameraSerialNumber(-1), (QStringList{"NearCam", "BF0002"}));
  EXPECT_EQ(backend.GetAvailableCameraSerialNumber(0), QStringList{"NearCam"});
  EXPECT_EQ(backend.GetAvailableCameraSerialNumber(1), QStringList{});

  // This signal serves as a marker of how far a connection attempt got, since it is also emitted
  // for an attempt that fails.
  QSignalSpy hz_max(&backend, &Backend::cameraHzMaxChanged);
  EXPECT_FALSE(backend.ConnectCamera("NearCam", 0));
  EXPECT_FALSE(backend.ConnectCamera("NearCam", 3));
  EXPECT_EQ(hz_max.count(), 0);  // refused before touching a device
  // The camera number is valid here, so the attempt gets past the range check and announces once,
  // although no such device exists.
  EXPECT_FALSE(backend.ConnectCamera("Nobody", 1));
  EXPECT_EQ(hz_max.count(), 1);

  ASSERT_TRUE(backend.ConnectCamera("BF0002", 2));  // by serial number: no user name
  ASSERT_TRUE(backend.ConnectCamera("NearCam", 1, true));
  EXPECT_EQ(backend.GetCamera(1)->GetSerialNumber(), "BF0002");
  // The list follows the camera numbers, not the order of connection: camera 2 was connected first
  // but comes second, with its empty user name.
  EXPECT_EQ(backend.GetConnectedCameraAliases(), (QStringList{"NearCam", ""}));
  EXPECT_EQ(Conf().value("lastConnectedCam1").toString(), "NearCam");
  EXPECT_EQ(Conf().value("lastConnectedCam2").toString(), "BF0002");
  // Both devices are now in use, and a device in use is no longer offered.
  EXPECT_EQ(backend.GetAvailableCameraSerialNumber(-1), QStringList{});
  // Full sensor and the application's rate.
  EXPECT_EQ(Nodes(backend, 0).GetInteger("Width"), 256);
  EXPECT_EQ(Nodes(backend, 0).GetInteger("Height"), 192);
  EXPECT_EQ(Nodes(backend, 0).GetInteger("OffsetX"), 0);

  // The same device again: at once, no pause, nothing announced or stored.
  const int announcements = hz_max.count();
  // Removing the key first makes a second store visible: if the repeated connection wrote it
  // again, the key would be back.
  Conf().remove("lastConnectedCam1");
  EXPECT_TRUE(backend.ConnectCamera("NearCam", 1, true));
  EXPECT_EQ(hz_max.count(), announcements);
  EXPECT_FALSE(Conf().contains("lastConnectedCam1"));
  EXPECT_TRUE(clock->Sleeps().empty());

  // The device of the other camera is never taken.
  EXPECT_FALSE(backend.ConnectCamera("NearCam", 2));
  // The refused request must leave both cameras as they were: camera 1 keeps the wanted device and
  // camera 2 its own.
  EXPECT_TRUE(backend.GetCamera(0)->connected());
  EXPECT_EQ(backend.GetCamera(0)->GetSerialNumber(), "BN0001");
  EXPECT_EQ(backend.GetCamera(1)->GetSerialNumber(), "BF0002");
  EXPECT_TRUE(clock->Sleeps().empty());  // camera 2 was not let go either
  EXPECT_NE(LogText().find("Backend::ConnectCamera error: NearCam is used by camera 1"), std::string::npos);

  // Replacing a camera's device: let go, pause 1000 ms, connect.
  ASSERT_TRUE(backend.DisconnectCamera(2));
  ASSERT_TRUE(backend.DisconnectCamera(1));
  // Both cameras were just disconnected, so this connection replaces nothing and needs no pause.
  // The next one finds camera 1 occupied and has to let its device go first.
  ASSERT_TRUE(backend.ConnectCamera("BF0002", 1, false));
  ASSERT_TRUE(backend.ConnectCamera("NearCam", 1, false));
  // One entry for the whole test: of all the connections made, a single one replaced a connected
  // device.
  EXPECT_EQ(clock->Sleeps(), std::vector<int>{1000});
  // The remembered device of camera 2 outlives both its disconnection and the use of the same
  // device by camera 1.
  EXPECT_EQ(Conf().value("lastConnectedCam2").toString(), "BF0002");
  EXPECT_FALSE(backend.DisconnectCamera(0));
}

TEST(BackendCameraTest, FieldCamerasWithTwoNearNamesConnectNoNearCamera) {
  BackendEnvironment env = FastBenchEnvironment();
  // Two names fit the near rule and one fits the far rule, so the near choice is ambiguous while
  // the far choice is clear.
  env.bench_options.cameras = {{"NearCam", "B1", "Bench", 0, "Master"},
                               {"NF-2", "B2", "Bench", 0, "Slave"},
                               {"FarCam", "B3", "Bench", 1, "Slave"}};
  Backend backend(Argc(), Argv(), env);
  // Start-up reports failure when either camera is missing, yet the far camera is connected all
  // the same.
  EXPECT_FALSE(RunStartUp(backend));
  EXPECT_FALSE(backend.GetCamera(0)->connected());
  EXPECT_TRUE(backend.GetCamera(1)->connected());
  EXPECT_NE(
      LogText().find(" > Unable to connect near field camera since multiple systems are detected in same "
                     "network."),
      std::string::npos);
}

TEST(BackendCameraTest, LastConnectedCamerasAreTheFallback) {
  BackendEnvironment env = FastBenchEnvironment();
  // Neither name fits the near or far rule, so start-up finds no candidates by name and has to
  // turn to the stored devices.
  env.bench_options.cameras = {{"Left", "B1", "Bench", 0, "Master"}, {"Right", "B2", "Bench", 1, "Slave"}};
  {
    QDir().mkpath(QString::fromStdString(AppDataDir()));
    // The settings object lives just in this block; its destructor writes the values out before
    // the backend is built and reads them.
    QSettings conf = Conf();
    conf.setValue("lastConnectedCam1", "Left");
    conf.setValue("lastConnectedCam2", "Right");
  }
  auto clock = std::static_pointer_cast<RecordingClock>(env.camera_clock);
  Backend backend(Argc(), Argv(), env);
  EXPECT_TRUE(RunStartUp(backend));
  EXPECT_EQ(backend.GetCamera(0)->GetUserName(), "Left");
  EXPECT_EQ(backend.GetCamera(1)->GetUserName(), "Right");
  // Start-up pauses once, for 250 ms, and not once per camera.
  EXPECT_EQ(clock->Sleeps(), std::vector<int>{250});
  EXPECT_NE(LogText().find(" > Finding camera name: \"Left\""), std::string::npos);
}

TEST(BackendCameraTest, EveryConnectionGetsThePresetAndTheApplicationsSettings) {
  QDir().mkpath(QString::fromStdString(AppDataDir()));
  {
    QSettings conf = Conf();
    // The preset's keys number the cameras from 1. Camera 2 gets no gain here, so that the default
    // can be checked as well.
    conf.setValue("config/default/camera/1/exposure", 1234.0);
    conf.setValue("config/default/camera/1/gain", 3.5);
    conf.setValue("config/default/camera/2/exposure", 4321.0);
  }
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  // No camera is connected yet, so these three calls can do no more than store their values. The
  // test is that a later connection carries them to the device.
  backend.SetTriggerSource(zandel_sdk::LucidCamera::TRIGGERSOURCE_LINE2);
  backend.SetTriggerActivation(zandel_sdk::LucidCamera::TRIGGERACTIVATION_LEVELHIGH);
  backend.SetCameraPtpEnabled(true);
  ASSERT_TRUE(ConnectBoth(backend));  // on the GUI thread: applied inside the connection
  // The two cameras have different exposures, so a preset applied to the wrong camera would show.
  EXPECT_DOUBLE_EQ(Nodes(backend, 0).GetFloat("ExposureTime"), 1234.0);
  EXPECT_DOUBLE_EQ(Nodes(backend, 0).GetFloat("Gain"), 3.5);
  EXPECT_DOUBLE_EQ(Nodes(backend, 1).GetFloat("ExposureTime"), 4321.0);
  EXPECT_DOUBLE_EQ(Nodes(backend, 1).GetFloat("Gain"), 0.0);  // the preset's default
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Nodes(backend, i).GetString("TriggerSource"), "Line2");
    EXPECT_EQ(Nodes(backend, i).GetString("TriggerActivation"), "LevelHigh");
    EXPECT_TRUE(Nodes(backend, i).GetBool("PtpEnable"));
  }
}

TEST(BackendCameraTest, CameraHzStoresTheMeanOfTheCamerasAndAnnouncesTheRequest) {
  BackendEnvironment env = FastBenchEnvironment();
  env.bench_options.max_frame_rate = 5.0;  // at full sensor height
  Backend backend(Argc(), Argv(), env);
  // Without a camera there is no device limit to ask for, and the backend answers with 20.
  EXPECT_DOUBLE_EQ(backend.GetCameraHzMax(), 20.0);  // nothing connected
  QSignalSpy hz(&backend, &Backend::cameraHzChanged);
  backend.SetCameraHz(3.0);
  EXPECT_DOUBLE_EQ(backend.GetCameraHz(), 3.0);  // no camera: the request
  ASSERT_TRUE(backend.ConnectCamera("NearField", 1));
  EXPECT_DOUBLE_EQ(backend.GetCameraHzMax(), 5.0);
  ASSERT_TRUE(backend.ConnectCamera("FarField", 2));
  // A quarter of the sensor height lets the near camera run four times as fast.
  backend.GetCamera(0)->SetHeight(48);
  EXPECT_DOUBLE_EQ(backend.GetCameraHzMax(), 5.0);
  hz.clear();
  backend.SetCameraHz(7.0);
  // The spy was cleared after the connections, so this one signal belongs to the request for 7.
  ASSERT_EQ(hz.count(), 1);
  EXPECT_DOUBLE_EQ(hz.first().at(0).toDouble(), 7.0);
  const double near_rate = Nodes(backend, 0).GetFloat("AcquisitionFrameRate");
  const double far_rate = Nodes(backend, 1).GetFloat("AcquisitionFrameRate");
  // The request of 7 is within the near camera's 20, but the far camera is held at its limit of 5.
  // The stored rate is their mean, (7 + 5) / 2 = 6, while the signal carries the 7 that was asked
  // for.
  EXPECT_DOUBLE_EQ(near_rate, 7.0);
  EXPECT_DOUBLE_EQ(far_rate, 5.0);
  EXPECT_DOUBLE_EQ(backend.GetCameraHz(), 6.0);
  // The measured rate stays at 0 because no frames have arrived; it does not follow the rate that
  // was set.
  EXPECT_DOUBLE_EQ(backend.GetProfiler(0)->GetRealFps(), 0.0);
}

TEST(BackendCameraTest, TriggerSourceAndActivationAcceptOnlyTheirValues) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  QSignalSpy source(&backend, &Backend::triggerSourceChanged);
  QSignalSpy activation(&backend, &Backend::triggerActivationChanged);
  // The values 2 and 5 lie between accepted ones, so a plain range check would not do: the sources
  // are the set 0, 1, 3, 4 and 10.
  for (int bad : {2, 5, -1, 11}) backend.SetTriggerSource(bad);
  EXPECT_EQ(source.count(), 0);
  // A refused value leaves the earlier source, here the initial 1, in force and emits nothing.
  EXPECT_EQ(backend.GetTriggerSource(), 1);
  for (int good : {0, 1, 3, 4, 10, 10}) backend.SetTriggerSource(good);
  EXPECT_EQ(source.count(), 6);  // announced also when unchanged
  EXPECT_EQ(backend.GetTriggerSource(), 10);
  // The values lie just outside the ends of the range; 4, the last one inside it, is accepted
  // below.
  for (int bad : {-1, 5}) backend.SetTriggerActivation(bad);
  EXPECT_EQ(activation.count(), 0);
  backend.SetTriggerActivation(4);
  backend.SetTriggerActivation(4);
  EXPECT_EQ(activation.count(), 2);
  EXPECT_EQ(backend.GetTriggerActivation(), 4);
}

TEST(BackendCameraTest, UserTriggerRestartsAStreamingCameraInTheNewMode) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  ASSERT_TRUE(ConnectBoth(backend));
  backend.StartCameraStreaming();
  ASSERT_TRUE(backend.GetCamera(0)->isStreaming());
  QSignalSpy trigger(&backend, &Backend::userTriggerChanged);
  QSignalSpy activation(&backend, &Backend::triggerActivationChanged);
  // Unlike the trigger source, an unchanged user trigger is not announced.
  backend.SetUserTrigger(false);  // unchanged
  EXPECT_EQ(trigger.count(), 0);
  backend.SetUserTrigger(true);
  ASSERT_EQ(trigger.count(), 1);
  EXPECT_TRUE(trigger.first().at(0).toBool());
  // The activation has not changed, but switching the trigger on applies it again, and that is
  // announced once.
  EXPECT_EQ(activation.count(), 1);  // re-applied on switching on
  for (int i = 0; i < 2; ++i) {
    // Both cameras must be streaming again when the call returns, with the new mode already in the
    // nodes.
    EXPECT_TRUE(backend.GetCamera(i)->isStreaming());
    EXPECT_EQ(Nodes(backend, i).GetString("TriggerMode"), "On");
  }
  backend.SetUserTrigger(false);
  // Switching off does not apply the activation again, so the count stays at 1.
  EXPECT_EQ(activation.count(), 1);
  EXPECT_EQ(Nodes(backend, 1).GetString("TriggerMode"), "Off");
  backend.StopCameraStreaming();
}

TEST(BackendCameraTest, StreamingPeriodsAreRecordedWithTheirCounts) {
  // A period left open by a crash of an earlier run.
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  {
    DatabaseQueryGuard guard;
    // An end_time of 0 marks a period as still open. The guard's block ends before the insertion
    // and the stop below, so the guard is gone when they use the database.
    ASSERT_TRUE(
        guard->exec("INSERT INTO streaming_time (start_time, end_time, near_count, far_count) "
                    "VALUES (1000, 0, 0, 0)"));
  }
  // The time 1500 lies after the planted start of 1000, so closing that period has to count this
  // one near profile.
  ASSERT_TRUE(BeamDataContainer::Insert(MakeProfile(1500), "near", true, nullptr));
  backend.StopCameraStreaming();  // nothing streams: the open period is closed
  RawDatabase raw;
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM streaming_time WHERE end_time = 0"), 0);
  EXPECT_EQ(raw.Integer("SELECT near_count FROM streaming_time WHERE start_time = 1000"), 1);

  backend.SetCameraHz(25);
  ASSERT_TRUE(ConnectBoth(backend));
  QSignalSpy lists(&backend, &Backend::databaseStreamingListChanged);
  backend.StartCameraStreaming();
  ASSERT_TRUE(backend.GetCamera(0)->isStreaming() && backend.GetCamera(1)->isStreaming());
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM streaming_time WHERE end_time = 0"), 1);
  // The limit of 100000 leaves out the planted profile at 1500, so three fresh near profiles are
  // needed as well as three far ones.
  ASSERT_TRUE(PumpUntil([&] {
    return raw.Integer("SELECT COUNT(*) FROM near WHERE time > 100000") >= 3 &&
           raw.Integer("SELECT COUNT(*) FROM far") >= 3;
  }));
  backend.StopCameraStreaming();
  EXPECT_FALSE(backend.GetCamera(0)->isStreaming());
  EXPECT_GE(lists.count(), 1);
  const auto rows =
      raw.IntegerRows("SELECT start_time, end_time, near_count, far_count FROM streaming_time ORDER BY id");
  // Ordering by id puts the planted period first and the one just streamed second, which is why
  // index 1 is examined.
  ASSERT_EQ(rows.size(), 2u);
  const auto &period = rows[1];
  EXPECT_GT(period[1], period[0]);
  const std::string range =
      " WHERE time BETWEEN " + std::to_string(period[0]) + " AND " + std::to_string(period[1]);
  // The stored counts must equal the rows that lie within the period. BETWEEN includes both ends,
  // so a profile stamped exactly at the start or the end counts too.
  EXPECT_EQ(period[2], raw.Integer("SELECT COUNT(*) FROM near" + range));
  EXPECT_EQ(period[3], raw.Integer("SELECT COUNT(*) FROM far" + range));
  EXPECT_GE(period[2], 3);
  ASSERT_EQ(backend.GetDatabaseStreamingStartTimeList().size(), 2);
  // The list keeps the order of the table and holds local time text, so entry 1 is the end of the
  // same period.
  EXPECT_EQ(backend.GetDatabaseStreamingEndTimeList().at(1).toStdString(), LocalText(period[1]));

  // A later stop with nothing streaming leaves the closed period alone.
  Pump(30);
  // Events were pumped for a moment first, so a stop that wrote the end time again would store a
  // later value and the rows would differ.
  backend.StopCameraStreaming();
  backend.DisconnectCamera(1);
  EXPECT_EQ(
      raw.IntegerRows("SELECT start_time, end_time, near_count, far_count FROM streaming_time ORDER BY id"),
      rows);
}

TEST(BackendCameraTest, AStartWhileBothCamerasStreamKeepsTheOpenPeriod) {
  // A second start (a window's button, a remote request) while both cameras
  // stream is the same period: no second open row that no stop would close.
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  ASSERT_TRUE(ConnectBoth(backend));
  backend.StartCameraStreaming();
  ASSERT_TRUE(backend.GetCamera(0)->isStreaming() && backend.GetCamera(1)->isStreaming());
  backend.StartCameraStreaming();
  backend.StopCameraStreaming();
  RawDatabase raw;
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM streaming_time"), 1);
  // A single row with none open shows that the second start added nothing and that the stop closed
  // the period of the first.
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM streaming_time WHERE end_time = 0"), 0);
}

TEST(BackendCameraTest, StreamingNeedsBothCameras) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  ASSERT_TRUE(backend.ConnectCamera("NearField", 1));
  backend.StartCameraStreaming();
  // With the far camera missing, the near one is not started alone, and no period is opened.
  EXPECT_FALSE(backend.GetCamera(0)->isStreaming());
  EXPECT_EQ(RawDatabase().Integer("SELECT COUNT(*) FROM streaming_time"), 0);
}

TEST(BackendCameraTest, PtpStreamingWaitsForSettledClocksAndSetsTheDelays) {
  BackendEnvironment env = FastBenchEnvironment();
  // The PTP state of the simulated devices follows this clock, so it moves on when the test
  // advances it and not with real time.
  auto bench_clock = std::make_shared<SimulatedClock>();
  env.bench_options.clock = bench_clock;
  Backend backend(Argc(), Argv(), env);
  ASSERT_TRUE(ConnectBoth(backend));
  // Unequal packet sizes show which one sets the delays: the smaller, 1500, gives 13200.
  backend.GetCamera(0)->SetStreamChannelPacketSize(9000);
  backend.GetCamera(1)->SetStreamChannelPacketSize(1500);
  backend.SetCameraPtpEnabled(true);
  QSignalSpy error(&backend, &Backend::errorMessageInvoked);

  backend.StartCameraStreaming();  // PTP has just been switched on: initialising
  ASSERT_EQ(error.count(), 1);
  bench_clock->Advance(int64_t{2} * 1000000000);  // listening
  backend.StartCameraStreaming();
  ASSERT_EQ(error.count(), 2);
  // With the first message dropped, first() is the one of the second attempt, and the count starts
  // again from 1. The third refusal therefore brings it back to 2.
  error.removeFirst();
  EXPECT_EQ(error.first().at(0).toString(),
            "PTP settings are not yet complete. Please try again in a few seconds.");
  EXPECT_FALSE(backend.GetCamera(0)->isStreaming());
  // The delays are in the nodes although the start was refused. Both cameras get the same packet
  // delay, and the far one a transmission delay of 13200 as well, so that it starts sending after
  // the near one.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Nodes(backend, i).GetInteger("GevSCPD"), 13200);
  EXPECT_EQ(Nodes(backend, 0).GetInteger("GevSCFTD"), 0);
  EXPECT_EQ(Nodes(backend, 1).GetInteger("GevSCFTD"), 13200);

  bench_clock->Advance(int64_t{60} * 1000000000);  // a minute: the clocks have settled
  // Two masters mean that neither clock follows the other, so the start is refused even after the
  // clocks have settled.
  backend.GetBenchCameraLayer()->Camera(1).SetPtpRole("Master");
  backend.StartCameraStreaming();
  ASSERT_EQ(error.count(), 2);
  EXPECT_EQ(error.at(1).at(0).toString(),
            "Unable to stream with PTP since the cameras are connected to independent network. Please "
            "disable PTP.");
  // None of the three refused starts may leave a period behind.
  EXPECT_EQ(RawDatabase().Integer("SELECT COUNT(*) FROM streaming_time"), 0);

  backend.GetBenchCameraLayer()->Camera(1).SetPtpRole("Slave");
  backend.StartCameraStreaming();
  // The count is unchanged, so this start raised no message: one master and one slave, both
  // settled, are accepted.
  EXPECT_EQ(error.count(), 2);
  EXPECT_TRUE(backend.GetCamera(0)->isStreaming());
  EXPECT_TRUE(backend.GetCamera(1)->isStreaming());
  EXPECT_EQ(Nodes(backend, 0).GetString("AcquisitionStartMode"), "PTPSync");
  EXPECT_EQ(RawDatabase().Integer("SELECT COUNT(*) FROM streaming_time"), 1);
  backend.StopCameraStreaming();
}

TEST(BackendCameraTest, ALostCameraIsHandledOnceAndCanBeReconnected) {
  BackendEnvironment env = FastBenchEnvironment();
  auto clock = std::static_pointer_cast<RecordingClock>(env.camera_clock);
  Backend backend(Argc(), Argv(), env);
  ASSERT_TRUE(ConnectBoth(backend));
  backend.StartCameraStreaming();
  QSignalSpy error(&backend, &Backend::errorMessageInvoked);
  backend.GetBenchCameraLayer()->Camera(0).InjectDeviceLoss();
  // The loss is reported through the event loop, so the test pumps events until the first message
  // arrives.
  ASSERT_TRUE(PumpUntil([&] { return error.count() >= 1; }));
  Pump(200);  // later reports of the same loss
  EXPECT_EQ(error.count(), 1);
  EXPECT_EQ(error.first().at(0).toString(),
            "Communication with the camera has failed. Check the connections.");
  EXPECT_FALSE(backend.GetCamera(0)->connected());
  // Losing one camera ends the streaming of the other too, and the open period is closed with it.
  EXPECT_FALSE(backend.GetCamera(1)->isStreaming());
  EXPECT_EQ(RawDatabase().Integer("SELECT COUNT(*) FROM streaming_time WHERE end_time = 0"), 0);
  EXPECT_EQ(Occurrences(LogText(), "Camera connection lost:"), 1);

  // Plugged back during the third attempt's pause.
  clock->SetOnSleep([&](int n) {
    // The argument is the number of the sleep, so the device comes back within the third pause and
    // the attempt after that pause succeeds.
    if (n == 3) backend.GetBenchCameraLayer()->Camera(0).Replug();
  });
  EXPECT_TRUE(backend.ReconnectCamera("NearField"));
  // An attempt pauses before it tries. The list also shows that neither the first connection nor
  // the handling of the loss had slept on this clock.
  EXPECT_EQ(clock->Sleeps(), (std::vector<int>{1000, 1000, 1000}));
  EXPECT_TRUE(backend.GetCamera(0)->connected());
  EXPECT_EQ(backend.GetCamera(0)->GetUserName(), "NearField");

  // A name that no camera has held fails with a log entry instead of going through the attempts.
  EXPECT_FALSE(backend.ReconnectCamera("Nobody"));
  EXPECT_NE(LogText().find("System error: Camera list integrity failed."), std::string::npos);
}

TEST(BackendCameraTest, ReconnectionReturnsADeviceToTheCameraThatHadItLast) {
  // NearField moved from camera 1 to camera 2, which then lost it: the
  // reconnection gives it back to camera 2, not to camera 1 that had it before.
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  ASSERT_TRUE(backend.ConnectCamera("NearField", 1));
  ASSERT_TRUE(backend.DisconnectCamera(1));
  ASSERT_TRUE(backend.ConnectCamera("NearField", 2));
  ASSERT_TRUE(backend.DisconnectCamera(2));
  EXPECT_TRUE(backend.ReconnectCamera("NearField"));
  // Index 1 is camera 2, the last holder of the device.
  EXPECT_TRUE(backend.GetCamera(1)->connected());
  EXPECT_FALSE(backend.GetCamera(0)->connected());
}

TEST(BackendCameraTest, ReconnectionGivesUpAfterThirtySeconds) {
  BackendEnvironment env = FastBenchEnvironment();
  auto clock = std::static_pointer_cast<RecordingClock>(env.camera_clock);
  Backend backend(Argc(), Argv(), env);
  ASSERT_TRUE(ConnectBoth(backend));
  // The device is never plugged back, so no attempt can succeed and the loop runs to its limit.
  backend.GetBenchCameraLayer()->Camera(1).InjectDeviceLoss();
  backend.DisconnectCamera(2);
  EXPECT_FALSE(backend.ReconnectCamera("FarField"));
  EXPECT_EQ(clock->Sleeps().size(), 30u);
  // Thirty pauses of 1000 ms add up to the 30000 ms read from the recording clock.
  EXPECT_EQ(clock->SteadyMs(), 30000);
}

TEST(BackendCameraTest, ReconnectAllCamerasIsBusyWork) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  ASSERT_TRUE(RunStartUp(backend));
  // The spies are made after start-up, so any busy work of start-up itself is not counted.
  QSignalSpy start(&backend, &Backend::startBusyWork);
  QSignalSpy end(&backend, &Backend::endBusyWork);
  QSignalSpy running(&backend, &Backend::busyWorkRunningChanged);
  backend.ReconnectAllCameras();
  // The job is over when it has reported its end and the running flag has changed twice, on and
  // off again. Waiting for both keeps the checks below from running too early.
  ASSERT_TRUE(PumpUntil([&] { return end.count() == 1 && running.count() == 2; }));
  EXPECT_TRUE(end.first().at(0).toBool());
  EXPECT_EQ(start.count(), 2);
  EXPECT_TRUE(backend.GetCamera(0)->connected() && backend.GetCamera(1)->connected());
}
