// Events through Backend on the simulated bench with the mount emulator: the
// managers and the list as QML sees them, the storing handlers on the real
// database file, and a beam step through the mount that is recorded, stored,
// listed, and listed again by a history view.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQmlContext>
#include <QSignalSpy>
#include <cmath>

#include "backend.h"
#include "backend_bench.h"
#include "beam_data_container.h"
#include "beam_data_model.h"
#include "event_folders.h"
#include "event_manager.h"
#include "event_model.h"
#include "lucid_camera.h"
#include "mount_controller.h"

using namespace app_test;
using zandel_sdk::BeamDataModel;
using zandel_sdk::EventManager;

namespace {
// The intensity-weighted centre of a saved frame, read by QImage.
std::pair<double, double> Centre(const QString &path) {
  QImage image = QImage(path).convertToFormat(QImage::Format_Grayscale8);
  double sum = 0, sx = 0, sy = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const double v = image.constScanLine(y)[x];
      sum += v;
      sx += v * x;
      sy += v * y;
    }
  return sum > 0 ? std::make_pair(sx / sum, sy / sum) : std::make_pair(-1.0, -1.0);
}
}  // namespace

TEST(BackendEventsTest, ManagersAndListArePublishedAtFixedAddresses) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  QQmlContext *context = backend.GetEngine().rootContext();
  EXPECT_EQ(context->contextProperty("event1").value<QObject *>(), &backend.GetEventManager(0));
  EXPECT_EQ(context->contextProperty("event2").value<QObject *>(), &backend.GetEventManager(1));
  EXPECT_EQ(context->contextProperty("eventModel").value<QObject *>(), &backend.GetEventModel());
  EXPECT_EQ(backend.GetEventManager(0).GetFileSaveRoot(), EventFolders::FieldRoot(0));
  EXPECT_EQ(backend.GetEventManager(1).GetFileSaveRoot(), EventFolders::FieldRoot(1));
  EXPECT_TRUE(backend.GetEventManager(0).GetFileSaveRoot().endsWith("/events/near/"));
  EXPECT_EQ(backend.GetEventManager(0).GetDataModel(), BeamDataContainer::GetDataModel("near"));
  EXPECT_EQ(backend.GetEventManager(1).GetDataModel(), BeamDataContainer::GetDataModel("far"));
}

// The storing handlers write the time into the field's table (read back
// through SQLite's C interface) and list it; a failed insert is said and the
// event listed all the same.
TEST(BackendEventsTest, StoringHandlersWriteAndList) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  backend.RecordNearFieldEvent(QDateTime::fromMSecsSinceEpoch(1767139200123));
  backend.RecordFarFieldEvent(QDateTime::fromMSecsSinceEpoch(1767139200456));
  {
    DatabaseQueryGuard guard;
    ASSERT_TRUE(guard->exec("DROP TABLE far_event"));
  }
  backend.RecordFarFieldEvent(QDateTime::fromMSecsSinceEpoch(1767139200789));
  RawDatabase raw;
  EXPECT_EQ(raw.IntegerRows("SELECT time FROM near_event"),
            (std::vector<std::vector<int64_t>>{{1767139200123}}));
  EXPECT_EQ(Occurrences(LogText(), "Failed to record far-field event"), 1);
  EXPECT_EQ(Occurrences(LogText(), "Failed to record near-field event"), 0);
  EXPECT_EQ(backend.GetEventModel().GetTimes(), (QList<qint64>{1767139200123, 1767139200456, 1767139200789}));
  EXPECT_EQ(backend.GetEventModel().GetFieldList(), (QStringList{"near_event", "far_event", "far_event"}));
}

// A "record" rule on the near centroid against the mean, a beam step made
// through the mount emulator: the event's folder holds the frames from before
// the step to after it, "near_event" holds its time, the list shows it, and a
// history view over the range lists it again from the table.
TEST(BackendEventsTest, BeamStepThroughTheMountIsRecordedStoredAndListed) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  ASSERT_TRUE(RunStartUp(backend));
  backend.SetCameraHz(20);
  backend.StartCameraStreaming();
  ASSERT_TRUE(backend.GetCamera(0)->isStreaming());
  ASSERT_TRUE(backend.GetMount()->IsConnected());
  BeamDataModel *model = BeamDataContainer::GetDataModel("near");
  ASSERT_NE(model, nullptr);
  EventManager &manager = backend.GetEventManager(0);
  const int64_t start = QDateTime::currentMSecsSinceEpoch();
  // The rule joins once the mean holds a still beam.
  ASSERT_TRUE(PumpUntil([&] { return model->GetSampleCount() >= 20; }));
  manager.AddEvent(BeamDataModel::EVENTDATATARGET_CENTROID, BeamDataModel::EVENTCOMPARISONTARGET_MEAN, 15,
                   EventManager::EVENTHANDLETYPE_RECORD);
  ASSERT_TRUE(manager.StartListening());
  const int before = model->GetSampleCount();
  ASSERT_TRUE(PumpUntil([&] { return model->GetSampleCount() >= before + 10; }));
  EXPECT_EQ(backend.GetEventModel().GetTimes().size(), 0);  // a still beam fires nothing
  const double x0 = model->property("centroidX").toDouble();
  QSignalSpy handled(&manager, &EventManager::eventHandled);
  // The bench's wiring: mirror axis 0 (near x, 0.02 px per step) is the
  // controller's channel 1, axis 1.
  backend.GetMount()->SetNxChannel(1);
  backend.GetMount()->SetNxAxis(1);
  ASSERT_TRUE(backend.GetMount()->SteppingNLeft(2000));
  const bool fired = PumpUntil([&] { return handled.count() >= 1; });
  ASSERT_TRUE(fired) << "centroid x " << x0 << " -> " << model->property("centroidX").toDouble();
  const int64_t event_time = handled.at(0).at(0).toDateTime().toMSecsSinceEpoch();
  ASSERT_TRUE(PumpUntil([&] { return backend.GetEventModel().GetTimes().size() >= 1; }));
  EXPECT_EQ(backend.GetEventModel().GetTimes().first(), event_time);
  EXPECT_EQ(backend.GetEventModel().GetFieldList().first(), "near_event");

  const QDir folder(manager.GetFileSaveRoot() + QString::number(event_time));
  const QStringList files = folder.entryList({"*.png"}, QDir::Files, QDir::Name);
  ASSERT_EQ(files.size(), 11) << files.join(",").toStdString();
  // Before the step and after it: the beam moved by about 2000 steps x 0.02 px.
  const auto first = Centre(folder.filePath("00.png"));
  const auto last = Centre(folder.filePath("10.png"));
  const double moved = std::hypot(last.first - first.first, last.second - first.second);
  EXPECT_GT(moved, 25.0);
  EXPECT_LT(moved, 55.0);

  backend.StopCameraStreaming();
  manager.StopListening();
  Pump(50);
  manager.WaitForSave();
  Pump(50);
  const int64_t end = QDateTime::currentMSecsSinceEpoch();
  RawDatabase raw;
  const auto rows = raw.IntegerRows("SELECT time FROM near_event ORDER BY time");
  ASSERT_GE(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], event_time);
  const QList<qint64> listed = backend.GetEventModel().GetTimes();

  backend.SwitchAppToAutoAlignHistoryViewer();
  QSignalSpy changed(&backend.GetEventModel(), &zandel_sdk::EventModel::listChanged);
  backend.SetHistoryViewTimeRange(QDateTime::fromMSecsSinceEpoch(start), QDateTime::fromMSecsSinceEpoch(end));
  backend.ViewHistory();
  backend.WaitForBusyWork();
  ASSERT_TRUE(PumpUntil([&] { return changed.count() >= 1; }));
  EXPECT_EQ(backend.GetEventModel().GetTimes(), listed);
  EXPECT_EQ(backend.GetEventModel().GetTimes().size(), static_cast<int>(rows.size()));
  EXPECT_EQ(backend.GetEventModel().GetFieldList().first(), "near_event");
}
