// EventModel: clearing, the rebuild from the event tables of a real SQLite
// file, and the storing of an event read back through SQLite's C interface.
#include "event_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <thread>

#include "events_test_support.h"
#include "raw_database.h"

using zandel_sdk::EventModel;

namespace {
// A SQLite file with the two event tables.
struct EventFile {
  QTemporaryDir dir;
  QString path = dir.filePath("events.ovt");
  QSqlDatabase db;
  std::unique_ptr<QSqlQuery> query;

  EventFile() {
    db = QSqlDatabase::addDatabase("QSQLITE", "event_model_test");
    db.setDatabaseName(path);
    EXPECT_TRUE(db.open());
    query = std::make_unique<QSqlQuery>(db);
    EXPECT_TRUE(query->exec("CREATE TABLE near_event (time INTEGER)"));
    EXPECT_TRUE(query->exec("CREATE TABLE far_event (time INTEGER)"));
  }
  ~EventFile() {
    query.reset();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("event_model_test");
  }
};

const QStringList kTables = {"near_event", "far_event"};
}  // namespace

TEST(EventModel, ClearEmitsOnlyForAFilledList) {
  EventModel model;
  QSignalSpy changed(&model, &EventModel::listChanged);
  model.Clear();
  EXPECT_EQ(changed.count(), 0);
  model.Add(10, "near_event");
  model.Add(20, "far_event");
  model.Clear();
  EXPECT_EQ(changed.count(), 3);
  EXPECT_TRUE(model.GetTimes().isEmpty());
  EXPECT_TRUE(model.GetFieldList().isEmpty());
  model.Add(30, "near_event");
  EXPECT_EQ(model.property("list").toList().size(), 1);
  EXPECT_EQ(model.property("list").toList()[0].toLongLong(), 30);
  EXPECT_EQ(model.property("fieldList").toStringList(), QStringList{"near_event"});
}

// A Clear from another thread (the busy work) takes effect on the GUI thread.
TEST(EventModel, ClearFromAnotherThreadIsHandedOver) {
  EventModel model;
  model.Add(10, "near_event");
  QSignalSpy changed(&model, &EventModel::listChanged);
  std::thread([&] { model.Clear(); }).join();
  EXPECT_EQ(model.GetTimes().size(), 1);  // nothing changed off the GUI thread
  ASSERT_TRUE(events_test::PumpUntil([&] { return changed.count() == 1; }));
  EXPECT_TRUE(model.GetTimes().isEmpty());
}

TEST(EventModel, InitializeReadsBothTablesInOrder) {
  EventFile file;
  for (qint64 t : {100, 300, 1000}) ASSERT_TRUE(EventModel::StoreEvent(file.query.get(), "far_event", t));
  for (qint64 t : {50, 200, 400}) ASSERT_TRUE(EventModel::StoreEvent(file.query.get(), "near_event", t));
  struct Case {
    qint64 start, end;
    QList<qint64> times;
    QStringList tables;
  };
  const std::vector<Case> cases = {
      {100, 300, {100, 200, 300}, {"far_event", "near_event", "far_event"}},
      {60,
       400,
       {100, 200, 300, 400},
       {"far_event", "near_event", "far_event", "near_event"}},  // end inclusive
      {500, 900, {}, {}},
  };
  for (const Case &c : cases) {
    EventModel model;
    model.Add(7, "near_event");
    QSignalSpy changed(&model, &EventModel::listChanged);
    // From the busy-work thread: the lists change on the GUI thread.
    std::thread([&] { model.Initialize(file.query.get(), kTables, c.start, c.end); }).join();
    ASSERT_TRUE(events_test::PumpUntil([&] { return changed.count() == 1; }));
    EXPECT_EQ(model.GetTimes(), c.times) << c.start;
    EXPECT_EQ(model.GetFieldList(), c.tables) << c.start;
  }
}

TEST(EventModel, DroppedOrInvalidTableGivesNoRows) {
  EventFile file;
  ASSERT_TRUE(EventModel::StoreEvent(file.query.get(), "near_event", 200));
  ASSERT_TRUE(file.query->exec("DROP TABLE far_event"));
  EventModel model;
  model.Initialize(file.query.get(), {"near_event", "far_event", "x\"; DROP TABLE near_event; --"}, 0, 1000);
  EXPECT_EQ(model.GetTimes(), QList<qint64>{200});
  EXPECT_EQ(model.GetFieldList(), QStringList{"near_event"});
}

// The stored times read back through SQLite's own interface; an insert into
// a missing table fails.
TEST(EventModel, StoreEventWritesTheRow) {
  EventFile file;
  ASSERT_TRUE(EventModel::StoreEvent(file.query.get(), "near_event", -5));
  ASSERT_TRUE(EventModel::StoreEvent(file.query.get(), "near_event", 1767225600123));
  EXPECT_FALSE(EventModel::StoreEvent(file.query.get(), "missing_event", 1));
  EXPECT_FALSE(EventModel::StoreEvent(file.query.get(), "bad name", 1));
  orvanta_test::RawDatabase raw(file.path.toStdString());
  const auto rows = raw.IntegerRows("SELECT time FROM near_event ORDER BY time");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], -5);
  EXPECT_EQ(rows[1][0], 1767225600123);
}
