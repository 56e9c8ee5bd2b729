// Alignment runs and the control settings through Backend on the bench: the
// properties forward to the control library, and a short run on the bench
// cameras and the mount emulator records its "align_information" row.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "app_test_support.h"
#include "backend.h"
#include "backend_bench.h"
#include "beam_image_profiler.h"
#include "lucid_camera.h"
#include "mount_controller.h"

using namespace app_test;

TEST(BackendAlignmentTest, ControlPropertiesForwardAndNotifyOnChange) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  QSignalSpy k(&backend, &Backend::kConstantChanged);
  QSignalSpy type(&backend, &Backend::deviceTypeChanged);
  EXPECT_TRUE(backend.setProperty("k12", 0.5));
  EXPECT_TRUE(backend.setProperty("k12", 0.5));
  EXPECT_EQ(k.count(), 1);
  EXPECT_DOUBLE_EQ(backend.property("k12").toDouble(), 0.5);
  EXPECT_DOUBLE_EQ(backend.GetControlSettings().K(0, 1), 0.5);

  k.clear();
  backend.SetDeviceType(1);
  const int first = k.count();
  backend.SetDeviceType(1);
  EXPECT_EQ(type.count(), 2);
  EXPECT_EQ(k.count(), first);  // the second write changes no entry
  EXPECT_DOUBLE_EQ(backend.property("k11").toDouble(), 2.32882277133412);
  EXPECT_DOUBLE_EQ(backend.GetNearPixelScale(), 2.14);
  EXPECT_DOUBLE_EQ(backend.GetMicroMeterToMicroRadianDivideFactor(), 0.15);
  EXPECT_EQ(backend.GetMount()->GetNxChannel(), 3);  // the variant's wiring reached the mount

  QSignalSpy policy(&backend, &Backend::autoAlignPolicyChanged);
  backend.SetAutoAlignPolicy(7);  // no such policy
  EXPECT_EQ(policy.count(), 0);
  backend.setProperty("autoAlignPolicy", 0);
  EXPECT_EQ(policy.count(), 1);
  QSignalSpy margin(&backend, &Backend::autoAlignNearMarginOfErrorChanged);
  backend.setProperty("autoAlignNearMarginOfError", 3);
  backend.setProperty("autoAlignNearMarginOfError", -2);  // refused
  EXPECT_EQ(margin.count(), 1);
  EXPECT_EQ(backend.GetAutoAlignNearMarginOfError(), 3);
}

TEST(BackendAlignmentTest, AShortRunOnTheBenchRecordsItsRow) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  ASSERT_TRUE(RunStartUp(backend));
  backend.SetDeviceType(3);
  backend.SetCameraHz(20);
  QSignalSpy aligning(&backend, &Backend::autoAligningChanged);
  QSignalSpy lists(&backend, &Backend::databaseAlignHistoryListChanged);
  ASSERT_TRUE(backend.StartAutoAligning("ignored"));
  EXPECT_TRUE(backend.IsAutoAligning());
  EXPECT_FALSE(backend.StartAutoAligning(""));  // one run at a time
  ASSERT_TRUE(PumpUntil([&] { return backend.GetImageCount() >= 3; }, std::chrono::seconds(30)));
  // With the cameras stopped no profile stamped before the run's end can
  // still be on its way into the table while the run counts its rows.
  backend.StopCameraStreaming();
  backend.StopAutoAligning();
  EXPECT_FALSE(backend.IsAutoAligning());
  ASSERT_TRUE(PumpUntil([&] { return lists.count() >= 1; }));
  EXPECT_EQ(aligning.count(), 2);
  EXPECT_GT(backend.GetMeanHz(), 0.0);
  RawDatabase raw;
  const auto rows =
      raw.IntegerRows("SELECT start_time, end_time, near_count, far_count FROM align_information");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_GT(rows[0][1], rows[0][0]);
  const std::string range =
      " WHERE time BETWEEN " + std::to_string(rows[0][0]) + " AND " + std::to_string(rows[0][1]);
  EXPECT_EQ(rows[0][2], raw.Integer("SELECT COUNT(*) FROM near" + range));
  EXPECT_EQ(rows[0][3], raw.Integer("SELECT COUNT(*) FROM far" + range));
  EXPECT_GE(rows[0][2], 3);
  EXPECT_EQ(backend.GetDatabaseAlignHistoryIdList().size(), 1);
  EXPECT_EQ(backend.GetDatabaseAlignHistoryStartTimeList().at(0).toStdString(), LocalText(rows[0][0]));
}

TEST(BackendAlignmentTest, StartWithoutCamerasIsRefused) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  EXPECT_FALSE(backend.StartAutoAligning(""));
  EXPECT_FALSE(backend.IsAutoAligning());
  EXPECT_NE(LogText().find("Failed to start auto-aligning: camera connection error"), std::string::npos);
  EXPECT_EQ(RawDatabase().Integer("SELECT COUNT(*) FROM align_information"), 0);
}

TEST(BackendAlignmentTest, ProfilingAverageCountReachesBothProfilersWithinItsRange) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  QSignalSpy count(&backend, &Backend::profilingAverageCountChanged);
  for (int bad : {0, 11, -3, 1}) backend.SetProfilingAverageCount(bad);
  EXPECT_EQ(count.count(), 0);
  backend.SetProfilingAverageCount(10);
  ASSERT_EQ(count.count(), 1);
  EXPECT_EQ(backend.GetProfiler(0)->GetAverageCount(), 10);
  EXPECT_EQ(backend.GetProfiler(1)->GetAverageCount(), 10);
  EXPECT_EQ(backend.property("profilingAverageCountMax").toInt(), 10);
}

namespace {

// Holds an alignment run's set-up right before it decides on starting the
// cameras, and tells when it has decided.
struct CameraStartGate {
  std::mutex mutex;
  std::condition_variable cv;
  bool arrived = false;
  bool open = false;
  bool decided = false;
  bool near_restarted = false;

  void Before() {
    std::unique_lock<std::mutex> lock(mutex);
    arrived = true;
    cv.notify_all();
    cv.wait(lock, [this] { return open; });
  }
  void After() { Set(&CameraStartGate::decided); }
  void Set(bool CameraStartGate::*flag) {
    std::lock_guard<std::mutex> lock(mutex);
    this->*flag = true;
    cv.notify_all();
  }
  void WaitFor(const std::function<bool()> &done) {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, done);
  }
};

}  // namespace

// A stop of the streaming while a run that has just started is still in its
// set-up wins: it returns, the cameras stay stopped and the run goes on.
// "while streaming": the set-up decides while the stop stops the far camera
// (so a restart of the near camera would come before the stop's wait for it);
// "while not streaming": the set-up decides after the stop has returned.
TEST(BackendAlignmentTest, AStreamingStopDuringTheSetUpOfARunWins) {
  for (const bool streaming : {true, false}) {
    SCOPED_TRACE(streaming ? "while streaming" : "while not streaming");
    Watchdog watchdog("a streaming stop during an alignment's set-up", std::chrono::seconds(60));
    CameraStartGate gate;
    BackendEnvironment environment = FastBenchEnvironment();
    environment.alignment_before_camera_start = [&gate] { gate.Before(); };
    environment.alignment_after_camera_start = [&gate] { gate.After(); };
    Backend backend(Argc(), Argv(), environment);
    ASSERT_TRUE(RunStartUp(backend));
    const auto near_camera = backend.GetCamera(0);
    const auto far_camera = backend.GetCamera(1);
    if (streaming) {
      backend.StartCameraStreaming();
    } else {
      backend.StopCameraStreaming();
    }
    ASSERT_EQ(near_camera->isStreaming(), streaming);
    ASSERT_EQ(far_camera->isStreaming(), streaming);

    const QMetaObject::Connection restarted = QObject::connect(
        near_camera.get(), &QThread::started, near_camera.get(),
        [&gate] { gate.Set(&CameraStartGate::near_restarted); }, Qt::DirectConnection);
    // The far camera's acquisition ends inside the stop, after the near
    // camera's: the set-up goes on from there, and the acquisition ends
    // only once the set-up has decided or restarted the near camera.
    const QMetaObject::Connection far_ending = QObject::connect(
        far_camera.get(), &zandel_sdk::LucidCamera::beforeStreamingFinished, far_camera.get(),
        [&gate] {
          gate.Set(&CameraStartGate::open);
          gate.WaitFor([&gate] { return gate.decided || gate.near_restarted; });
        },
        Qt::DirectConnection);

    ASSERT_TRUE(backend.StartAutoAligning(""));
    gate.WaitFor([&gate] { return gate.arrived; });
    backend.StopCameraStreaming();
    gate.Set(&CameraStartGate::open);
    gate.WaitFor([&gate] { return gate.decided; });
    QObject::disconnect(far_ending);
    QObject::disconnect(restarted);

    EXPECT_FALSE(near_camera->isStreaming());
    EXPECT_FALSE(far_camera->isStreaming());
    EXPECT_FALSE(gate.near_restarted);
    EXPECT_TRUE(backend.IsAutoAligning());  // the run reports the missing profiles itself
    backend.StopAutoAligning();
    EXPECT_FALSE(backend.IsAutoAligning());
  }
}
