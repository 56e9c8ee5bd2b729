// The application started on storage it cannot use, on the fast bench with
// the mount emulator. A database file that is some other file under its
// name: the start-up job ends with failure and tells the operator once which
// file and why; streaming goes on, stores nothing and tells nothing more; the
// file is left exactly as it was. A read-only log folder (a read-only bind
// mount in the test's own mount namespace: the tests run as root): said once
// on standard error and to the window.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "app_test_support.h"
#include "backend.h"
#include "backend_bench.h"
#include "beam_image_profiler.h"
#include "lucid_camera.h"
#include "mount_controller.h"
#include "private_mounts.h"

using namespace app_test;

TEST(BackendStorageFaultsTest, AnUnusableDatabaseEndsTheStartWithFailureTellsOnceAndStoresNothing) {
  std::filesystem::create_directories(AppDataDir());
  std::string noise(64 * 1024, '\0');
  std::mt19937 random(7);
  for (char &c : noise) c = static_cast<char>(random() & 0xff);
  WriteFile(DatabasePath(), noise);

  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  QSignalSpy message(&backend, &Backend::errorMessageInvoked);
  EXPECT_FALSE(RunStartUp(backend));
  ASSERT_EQ(message.count(), 1);
  const std::string expected = "The database file " + DatabasePath() +
                               " cannot be used: the file is not a database. Nothing is recorded; the "
                               "file is left as it is.";
  EXPECT_EQ(message.first().at(0).toString().toStdString(), expected);
  EXPECT_TRUE(backend.GetCamera(0)->connected());
  EXPECT_TRUE(backend.GetMount()->IsConnected());

  // Streaming runs and profiles, with no table to store into (none could be
  // made): nothing touches the file and nothing more reaches the window.
  QSignalSpy frames(backend.GetCamera(0).get(), &zandel_sdk::LucidCamera::frameGrabbed);
  QSignalSpy failed(backend.GetProfiler(0).get(), &zandel_sdk::BeamImageProfiler::dbInsertFailed);
  backend.SetCameraHz(25);
  backend.StartCameraStreaming();
  EXPECT_TRUE(backend.GetCamera(0)->isStreaming());
  ASSERT_TRUE(PumpUntil([&] { return frames.count() >= 20; }));
  backend.StopCameraStreaming();
  QCoreApplication::processEvents();
  EXPECT_EQ(message.count(), 1);
  EXPECT_EQ(ReadFile(DatabasePath()), noise);
  const std::string log = LogText();
  // The log names the cause, not the driver's text for a missing database.
  EXPECT_NE(log.find("StreamingPeriods::Open error: the database file is not open"), std::string::npos);
  EXPECT_EQ(log.find("Parameter count mismatch"), std::string::npos);
  EXPECT_EQ(Occurrences(log, "cannot be used: the file is not a database"), 1);
  EXPECT_EQ(failed.count(), 0);

  // A second start-up (the return from the history viewer) fails again
  // without telling it again.
  QSignalSpy end(&backend, &Backend::endBusyWork);
  backend.SwitchAppToBeamProfiler(true, false);
  ASSERT_TRUE(PumpUntil([&] { return end.count() == 1 && !backend.IsBusyWorkRunning(); }));
  EXPECT_FALSE(end.first().at(0).toBool());
  EXPECT_EQ(message.count(), 1);
  EXPECT_EQ(ReadFile(DatabasePath()), noise);
}

TEST(BackendStorageFaultsTest, AReadOnlyLogFolderIsToldOnceOnStandardErrorAndToTheWindow) {
  std::string why;
  if (!orvanta_test::EnterPrivateMountNamespace(&why))
    GTEST_SKIP() << "no mount namespace of its own: " << why;
  const std::string logs = AppDataDir() + "/logs";
  ASSERT_TRUE(orvanta_test::BindReadOnly(logs, &why)) << why;

  StderrCapture capture;
  std::string err;
  {
    Backend backend(Argc(), Argv(), FastBenchEnvironment());
    QSignalSpy message(&backend, &Backend::errorMessageInvoked);
    EXPECT_TRUE(RunStartUp(backend));  // the devices and the database are fine
    QSignalSpy end(&backend, &Backend::endBusyWork);
    backend.SwitchAppToBeamProfiler(true, false);
    ASSERT_TRUE(PumpUntil([&] { return end.count() == 1 && !backend.IsBusyWorkRunning(); }));
    ASSERT_EQ(message.count(), 1);
    const std::string text = message.first().at(0).toString().toStdString();
    EXPECT_EQ(text.rfind("The log file " + logs + "/", 0), 0u) << text;
    EXPECT_NE(text.find("cannot be written: "), std::string::npos) << text;
    EXPECT_NE(text.find("Read-only file system"), std::string::npos) << text;
    err = capture.Finish();
  }
  EXPECT_EQ(Occurrences(err, "The log file " + logs + "/"), 1) << err;
  EXPECT_TRUE(std::filesystem::is_empty(logs));
  ASSERT_TRUE(orvanta_test::Unmount(logs, &why)) << why;
}
