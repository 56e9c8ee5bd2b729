// Recording: a real model fed from a thread of its own, a real manager on the
// GUI thread, PNG files in a temporary root read back by QImage.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "beam_data_model.h"
#include "event_manager.h"
#include "events_test_support.h"

using namespace events_test;
using zandel_sdk::BeamDataModel;
using zandel_sdk::EventManager;
using zandel_sdk::MetaImage;

namespace {
constexpr int kCentroid = BeamDataModel::EVENTDATATARGET_CENTROID;
constexpr int kPrev = BeamDataModel::EVENTCOMPARISONTARGET_PREV_DATA;

std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back((i < 10 ? "0" : "") + std::to_string(i) + ".png");
  return names;
}

// A model with one "record" rule (centroid against the previous profile, 50)
// and a listening manager under a temporary root with a blank and a dot.
struct Rig {
  QTemporaryDir dir;
  BeamDataModel model;
  std::unique_ptr<EventManager> manager = std::make_unique<EventManager>();
  std::unique_ptr<QSignalSpy> handled;

  explicit Rig(int handle_type = EventManager::EVENTHANDLETYPE_RECORD) {
    manager->SetDataModel(&model);
    manager->SetFileSaveRoot(QDir(dir.path()).filePath("Zandel. Inc/events/near").toStdString());
    manager->AddEvent(kCentroid, kPrev, 50, handle_type);
    EXPECT_TRUE(manager->StartListening());
    handled = std::make_unique<QSignalSpy>(manager.get(), &EventManager::eventHandled);
  }
  QString Folder(int64_t time) const { return manager->GetFileSaveRoot() + QString::number(time); }
};

// Profiles at 100 ms steps with frame seeds 0.., centroid 0; the one at
// `event_at` jumps to 100 (it fires; the next one, back at 0, fires too and is
// dropped while the first is saved).
std::vector<std::shared_ptr<MetaImage>> Sequence(int first_seed, int count, int event_at) {
  std::vector<std::shared_ptr<MetaImage>> profiles;
  for (int i = 0; i < count; ++i) {
    const int seed = first_seed + i;
    profiles.push_back(Profile(1000 + 100 * seed, seed == event_at ? 100 : 0, seed));
  }
  return profiles;
}
}  // namespace

// The window around the event whether the save starts at once or only after
// twenty more profiles have arrived (a busy GUI thread).
TEST(EventRecording, FullRingSavesTheFramesAroundTheEvent) {
  for (const bool held_back : {false, true}) {
    SCOPED_TRACE(held_back ? "held back" : "prompt");
    Rig rig;
    AppendOnOwnThread(rig.model, Sequence(0, 13, 12));  // the event is profile 12
    if (!held_back) {
      ASSERT_TRUE(PumpUntil([&] { return rig.manager->IsSaving(); }));
    }
    AppendOnOwnThread(rig.model, Sequence(13, held_back ? 20 : 5, -1));
    ASSERT_TRUE(PumpUntil([&] { return rig.handled->count() == 1; }));
    const int64_t event_time = 1000 + 100 * 12;
    EXPECT_EQ(rig.handled->at(0).at(0).toDateTime().toMSecsSinceEpoch(), event_time);
    const QString folder = rig.Folder(event_time);
    ASSERT_EQ(FileNames(folder), Names(11));
    for (int i = 0; i < 11; ++i)
      EXPECT_TRUE(SamePixels(QDir(folder).filePath(QString::fromStdString(Names(11)[i])), Frame(7 + i))) << i;
    rig.manager->WaitForSave();
  }
}

// The report comes on the manager's thread: a receiver connected directly
// (the spy above, a QML handler) never runs on the save thread beside the
// GUI thread that reads what it stored.
TEST(EventRecording, EventHandledIsEmittedOnTheManagersThread) {
  Rig rig;
  std::atomic<QThread *> emitting_thread{nullptr};
  QObject::connect(
      rig.manager.get(), &EventManager::eventHandled, rig.manager.get(),
      [&] { emitting_thread = QThread::currentThread(); }, Qt::DirectConnection);
  AppendOnOwnThread(rig.model, Sequence(0, 18, 12));
  ASSERT_TRUE(PumpUntil([&] { return rig.handled->count() == 1; }));
  EXPECT_EQ(emitting_thread.load(), rig.manager->thread());
  rig.manager->WaitForSave();
}

TEST(EventRecording, PartlyFilledRingAndEmptyFrames) {
  struct Case {
    const char *name;
    std::vector<int> seeds;  // -1: a profile without a frame
    int event_index;
    std::vector<std::string> files;
    std::vector<int> file_seeds;
  };
  const std::vector<Case> cases = {
      {"two before", {0, 1, 2, 3, 4, 5, 6, 7}, 2, Names(8), {0, 1, 2, 3, 4, 5, 6, 7}},
      {"empty frames skipped, numbers kept",
       {0, -1, 2, 3, -1, 5, 6, 7, 8, 9, 10},
       5,
       {"00.png", "02.png", "03.png", "05.png", "06.png", "07.png", "08.png", "09.png", "10.png"},
       {0, 2, 3, 5, 6, 7, 8, 9, 10}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.model.Initialize();  // a reload: the ring starts empty
    std::vector<std::shared_ptr<MetaImage>> profiles;
    for (size_t i = 0; i < c.seeds.size(); ++i)
      profiles.push_back(Profile(5000 + 10 * static_cast<int64_t>(i),
                                 static_cast<int>(i) == c.event_index ? 100 : 0, c.seeds[i]));
    AppendOnOwnThread(rig.model, profiles);
    ASSERT_TRUE(PumpUntil([&] { return rig.handled->count() == 1; }));
    const QString folder = rig.Folder(5000 + 10 * c.event_index);
    ASSERT_EQ(FileNames(folder), c.files);
    for (size_t i = 0; i < c.files.size(); ++i)
      EXPECT_TRUE(
          SamePixels(QDir(folder).filePath(QString::fromStdString(c.files[i])), Frame(c.file_seeds[i])));
    rig.manager->WaitForSave();
  }
}

// A second event 200 ms after the first, while the first still waits for
// its frames: only the first is saved and reported.
TEST(EventRecording, EventDuringASaveIsDropped) {
  Rig rig;
  std::vector<std::shared_ptr<MetaImage>> first = {Profile(1000, 0, 0), Profile(1100, 100, 1)};
  AppendOnOwnThread(rig.model, first);
  ASSERT_TRUE(PumpUntil([&] { return rig.manager->IsSaving(); }));
  // 1200 returns to 0 (fires), 1300 jumps again (fires): both during the save.
  AppendOnOwnThread(rig.model, {Profile(1200, 0, 2), Profile(1300, 100, 3)});
  PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  AppendOnOwnThread(rig.model, {Profile(1400, 100, 4), Profile(1500, 100, 5), Profile(1600, 100, 6)});
  ASSERT_TRUE(PumpUntil([&] { return rig.handled->count() == 1; }));
  rig.manager->WaitForSave();
  PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(rig.handled->count(), 1);
  EXPECT_EQ(FileNames(rig.manager->GetFileSaveRoot()), std::vector<std::string>{"1100"});
}

TEST(EventRecording, EmailRuleCreatesNoFolder) {
  Rig rig(EventManager::EVENTHANDLETYPE_EMAIL);
  AppendOnOwnThread(rig.model, Sequence(0, 12, 3));
  PumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(rig.handled->count(), 0);
  EXPECT_FALSE(QDir(rig.manager->GetFileSaveRoot()).exists());
}

// A directory in the way of "03.png": said once, the other ten written, the
// event still reported.
TEST(EventRecording, WriteFailureIsToldAndTheOthersWritten) {
  LogCapture log;
  Rig rig;
  const int64_t event_time = 1000 + 100 * 12;
  ASSERT_TRUE(QDir().mkpath(QDir(rig.Folder(event_time)).filePath("03.png")));
  AppendOnOwnThread(rig.model, Sequence(0, 18, 12));
  ASSERT_TRUE(PumpUntil([&] { return rig.handled->count() == 1; }));
  rig.manager->WaitForSave();
  EXPECT_EQ(log.Count("Event occured, but cannot save as image files."), 1);
  const QString folder = rig.Folder(event_time);
  for (int i = 0; i < 11; ++i) {
    if (i == 3) continue;
    EXPECT_TRUE(SamePixels(QDir(folder).filePath(QString::fromStdString(Names(11)[i])), Frame(7 + i))) << i;
  }
}

// The camera stops two frames after the event: the save stops waiting,
// writes the frames it has and is reported.
TEST(EventRecording, CameraStopEndsTheWait) {
  Rig rig;
  AppendOnOwnThread(rig.model, Sequence(0, 15, 12));  // the event and two after
  ASSERT_TRUE(PumpUntil([&] { return rig.manager->IsSaving(); }));
  QElapsedTimer timer;
  timer.start();
  rig.manager->CancelFrameWait();
  ASSERT_TRUE(PumpUntil([&] { return rig.handled->count() == 1; }));
  EXPECT_LT(timer.elapsed(), BeamDataModel::kDefaultFrameWaitMs);
  const QString folder = rig.Folder(1000 + 100 * 12);
  ASSERT_EQ(FileNames(folder), Names(8));
  for (int i = 0; i < 8; ++i)
    EXPECT_TRUE(SamePixels(QDir(folder).filePath(QString::fromStdString(Names(8)[i])), Frame(7 + i))) << i;
}

// Destroying a manager whose save waits for frames ends at once and leaves
// nothing behind.
TEST(EventRecording, DestructionEndsAWaitingSave) {
  Rig rig;
  AppendOnOwnThread(rig.model, Sequence(0, 13, 12));
  ASSERT_TRUE(PumpUntil([&] { return rig.manager->IsSaving(); }));
  const QString root = rig.manager->GetFileSaveRoot();
  QElapsedTimer timer;
  timer.start();
  rig.handled.reset();
  rig.manager.reset();
  EXPECT_LT(timer.elapsed(), 1000);
  EXPECT_FALSE(QDir(root).exists());
}
