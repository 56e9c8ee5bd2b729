// The history window ("Profiles Log") and the storage page on the real
// Backend, the fast bench and a real database file holding recorded days:
// the calendar's marks and the day's records, the range slider, loading a
// range into the views and returning to live data, the removal through the
// main window's confirmation, the CSV export, backup and restore. Items are
// found by objectName and driven as the operator would; what the database
// holds is read back through SQLite's C interface.
#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <memory>

#include "app_test_support.h"
#include "backend.h"
#include "backend_bench.h"
#include "beam_data_container.h"
#include "beam_data_model.h"
#include "control_windows_support.h"
#include "history_recording.h"
#include "lucid_camera.h"
#include "main_window_harness.h"
#include "recorded_database.h"
#include "screenshot_support.h"

using qml_test::MainWindowHarness;
using qml_test::Watchdog;
using namespace recorded_db;
using qml_test::CentreOf;
using qml_test::FindItem;
using qml_test::Recording;

namespace {

int64_t Count(const char *table, int64_t s, int64_t e) {
  return app_test::RawDatabase().Integer(QString("SELECT COUNT(*) FROM %1 WHERE time >= %2 AND time <= %3")
                                             .arg(table)
                                             .arg(s)
                                             .arg(e)
                                             .toStdString());
}

// An item of the window's content, else an object the window owns (its
// dialogs, menus and their entries).
QObject *FindIn(QQuickWindow *w, const QString &name) {
  if (!w) return nullptr;
  if (QObject *found = FindItem(w->contentItem(), name)) return found;
  return w->findChild<QObject *>(name);
}

bool ShownAndVisible(QObject *o) { return o && o->property("visible").toBool(); }

class HistoryWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    harness = std::make_unique<MainWindowHarness>();
    ASSERT_NE(harness->window(), nullptr);
    recording.Write();
    backend().ReloadStreamingHistoryList();
    backend().ReloadAlignHistoryList();
    // Opened as the menu's "Profiles Log..." does.
    ASSERT_TRUE(QMetaObject::invokeMethod(harness->window(), "openWindow", Q_ARG(QVariant, "historyWindow")));
    window = qobject_cast<QQuickWindow *>(harness->Find("historyWindow"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    calendar = Item("calendar");
    controller = Item("historyController");
    ASSERT_TRUE(calendar && controller);
    // The scale now spans the recording (the window's timer does it each second).
    ASSERT_TRUE(QMetaObject::invokeMethod(controller, "renewRange"));
  }
  void TearDown() override {
    if (harness) backend().WaitForBusyWork();
    harness.reset();
  }

  Backend &backend() { return harness->backend(); }
  QQuickItem *Item(const char *name) {
    auto *item = qobject_cast<QQuickItem *>(FindIn(window, QString::fromUtf8(name)));
    EXPECT_NE(item, nullptr) << name;
    return item;
  }
  QQuickItem *Day(int day) { return FindItem(calendar, QStringLiteral("day_%1").arg(day)); }
  bool MarkShown(int day, const char *mark) {
    QQuickItem *cell = Day(day);
    QQuickItem *m = FindItem(cell, QString::fromUtf8(mark));
    return m && m->isVisible();
  }
  void ShowMonth(int year, int month) {
    ASSERT_TRUE(QMetaObject::invokeMethod(calendar, "pickDate", Q_ARG(QVariant, year), Q_ARG(QVariant, month),
                                          Q_ARG(QVariant, 0)));
    WaitForFrame();
  }
  // Layouts settle when the window draws its next frame: until then a new
  // month's cells are not where the operator sees them.
  void WaitForFrame() { qml_test::WaitForFrame(*window); }
  void ClickDay(int day, Qt::MouseButton button = Qt::LeftButton) {
    WaitForFrame();
    QQuickItem *cell = Day(day);
    ASSERT_NE(cell, nullptr) << day;
    QTest::mouseClick(window, button, {}, CentreOf(cell));
    WaitForFrame();
  }
  void Click(QQuickItem *item) {
    ASSERT_NE(item, nullptr);
    WaitForFrame();
    QTest::mouseClick(window, Qt::LeftButton, {}, CentreOf(item));
  }
  // The day's marks A (streaming) and B (alignment) of the shown month.
  std::vector<int> Marked(const char *mark) {
    std::vector<int> days;
    for (int d = 1; d <= calendar->property("daysInMonth").toInt(); ++d)
      if (MarkShown(d, mark)) days.push_back(d);
    return days;
  }
  void WaitForJobs() {
    backend().WaitForBusyWork();
    app_test::PumpUntil([&] { return !backend().IsBusyWorkRunning(); });
    app_test::Pump(20);
  }
  int64_t ViewStart() { return backend().GetHistoryViewStartTime().toMSecsSinceEpoch(); }
  int64_t ViewEnd() { return backend().GetHistoryViewEndTime().toMSecsSinceEpoch(); }
  void PickDay5() {
    ShowMonth(2025, 12);
    ClickDay(5);
    ASSERT_TRUE(app_test::PumpUntil([&] { return ViewEnd() == recording.p2_end; }));
    WaitForJobs();
  }

  std::unique_ptr<MainWindowHarness> harness;
  Recording recording;
  QQuickWindow *window = nullptr;
  QQuickItem *calendar = nullptr;
  QQuickItem *controller = nullptr;
};

}  // namespace

TEST_F(HistoryWindow, CalendarMarksTheRecordedDaysAndShowsADaysRecords) {
  Watchdog watchdog(90, "the calendar test");
  EXPECT_EQ(window->title(), "Profiles Log");
  EXPECT_EQ(window->minimumSize(), QSize(800, 720));
  // Today's month: everything recorded lies before it.
  const QDate today = QDate::currentDate();
  EXPECT_EQ(calendar->property("year").toInt(), today.year());
  EXPECT_EQ(calendar->property("month").toInt(), today.month());
  EXPECT_TRUE(Item("previousMonthButton")->isEnabled());
  EXPECT_FALSE(Item("nextMonthButton")->isEnabled());

  // The marks of the shown year and month, and the arrows, as a table.
  struct Case {
    int year, month;
    std::vector<int> streaming, align;
    bool previous, next;
    const char *title;
  };
  const Case cases[] = {
      {2025, 12, {5}, {5, 20}, true, false, "December 2025"},
      {2025, 11, {3}, {}, false, true, "November 2025"},
      {2024, 12, {}, {}, false, true, "December 2024"},  // the same month of another year
  };
  for (const Case &c : cases) {
    ShowMonth(c.year, c.month);
    EXPECT_EQ(Item("monthTitle")->property("text").toString().toStdString(), c.title);
    EXPECT_EQ(Marked("markA"), c.streaming) << c.title;
    EXPECT_EQ(Marked("markB"), c.align) << c.title;
    EXPECT_EQ(Item("previousMonthButton")->isEnabled(), c.previous) << c.title;
    EXPECT_EQ(Item("nextMonthButton")->isEnabled(), c.next) << c.title;
  }
  // ">" from November goes to December; "<" back again.
  ShowMonth(2025, 11);
  Click(Item("nextMonthButton"));
  EXPECT_EQ(calendar->property("month").toInt(), 12);
  EXPECT_EQ(Marked("markA"), std::vector<int>{5});
  Click(Item("previousMonthButton"));
  EXPECT_EQ(calendar->property("month").toInt(), 11);

  // A left click on 5 December: its two periods and its run, and its range
  // picked: from the first period's start to the last one's end.
  ShowMonth(2025, 12);
  ClickDay(5);
  EXPECT_EQ(calendar->property("date").toInt(), 5);
  QObject *p1 = FindIn(window, "streamingRecordButton_1");
  QObject *p2 = FindIn(window, "streamingRecordButton_2");
  QObject *r0 = FindIn(window, "alignRecordButton_0");
  ASSERT_TRUE(p1 && p2 && r0);
  EXPECT_EQ(p1->property("text").toString(), "09:00:00 ~ 09:20:00");
  EXPECT_EQ(p2->property("text").toString(), "14:00:00 ~ 14:30:00");
  EXPECT_EQ(r0->property("text").toString(), "09:05:00 ~ 09:10:00");
  EXPECT_EQ(FindIn(window, "streamingRecordButton_0"), nullptr);  // November's
  EXPECT_TRUE(ShownAndVisible(FindIn(window, "streamingRecordsTitle")));
  EXPECT_TRUE(ShownAndVisible(FindIn(window, "alignRecordsTitle")));
  // The run's final steps: near v -301 (up not negative), near h 401 (left
  // negative), far v -5 (up not negative), far h 7 (left negative).
  QVariant tip_value;
  ASSERT_TRUE(QMetaObject::invokeMethod(Item("recordPane"), "stepsTip", Q_RETURN_ARG(QVariant, tip_value),
                                        Q_ARG(QVariant, 0)));
  EXPECT_EQ(tip_value.toString(), QString::fromUtf8("[Mount Final Steps]\nNear: ↓301 →401\nFar: ↓5 →7"));
  ASSERT_TRUE(app_test::PumpUntil([&] { return ViewEnd() == recording.p2_end; }));
  EXPECT_EQ(ViewStart(), recording.p1_start);
  WaitForJobs();
  const int64_t near = Count("near", recording.p1_start, recording.p2_end);
  const int64_t far = Count("far", recording.p1_start, recording.p2_end);
  ASSERT_GT(near, 0);
  EXPECT_EQ(backend().GetHistoryViewNearDataCount(), near);
  EXPECT_EQ(Item("dataCountLabel")->property("text").toString(),
            QStringLiteral("Data Count: %1(Near) / %2(Far)").arg(near).arg(far));

  // A day with a run only: the run is shown, no range is picked, and its
  // right-click menu items do nothing.
  ClickDay(20);
  app_test::Pump(50);
  EXPECT_FALSE(ShownAndVisible(FindIn(window, "streamingRecordsTitle")));
  EXPECT_TRUE(ShownAndVisible(FindIn(window, "alignRecordButton_1")));
  EXPECT_EQ(FindIn(window, "alignRecordButton_0"), nullptr);
  EXPECT_EQ(ViewStart(), recording.p1_start);
  EXPECT_EQ(ViewEnd(), recording.p2_end);
  ClickDay(20, Qt::RightButton);
  QObject *menu = FindIn(window, "dayMenu");
  ASSERT_TRUE(app_test::PumpUntil([&] { return ShownAndVisible(menu); }, std::chrono::seconds(3)));
  QObject *remove = FindIn(window, "dayMenuRemove");
  QSignalSpy asked(window, SIGNAL(removeRequested(QVariant, QVariant)));
  ASSERT_TRUE(QMetaObject::invokeMethod(remove, "triggered"));
  QObject *export_dialog = FindIn(window, "exportDialog");
  ASSERT_TRUE(QMetaObject::invokeMethod(FindIn(window, "dayMenuExport"), "triggered"));
  EXPECT_EQ(asked.count(), 0);
  EXPECT_FALSE(export_dialog->property("visible").toBool());
  QMetaObject::invokeMethod(menu, "close");

  // Hovering a run on the track shows its day and marks its button.
  ShowMonth(2025, 11);
  controller->setProperty("hoveredRecordIndex", 1);
  EXPECT_EQ(calendar->property("month").toInt(), 12);
  EXPECT_EQ(calendar->property("date").toInt(), 20);
  QObject *r1 = FindIn(window, "alignRecordButton_1");
  ASSERT_NE(r1, nullptr);
  EXPECT_TRUE(r1->property("highlighted").toBool());
  EXPECT_TRUE(harness->QmlWarnings().empty()) << harness->QmlWarnings().front();
}

TEST_F(HistoryWindow, RangeSliderPicksMovesByTheButtonsAndIgnoresTheMouse) {
  Watchdog watchdog(90, "the range slider test");
  const int64_t first = backend().GetFirstRecordedTime().toMSecsSinceEpoch();
  const int64_t last = backend().GetLastRecordedTime().toMSecsSinceEpoch();
  EXPECT_EQ(first, recording.p0_start);
  EXPECT_EQ(controller->property("scaleFrom").toDouble(), static_cast<double>(first));
  EXPECT_EQ(controller->property("scaleTo").toDouble(), static_cast<double>(last));
  PickDay5();
  const auto start_value = [&] {
    return static_cast<int64_t>(controller->property("startValue").toDouble());
  };
  const auto end_value = [&] { return static_cast<int64_t>(controller->property("endValue").toDouble()); };
  EXPECT_EQ(start_value(), recording.p1_start);
  EXPECT_EQ(end_value(), recording.p2_end);

  // pickRange outside the recording changes nothing: both ends before its
  // start, or a start after its end.
  struct Refused {
    const char *name;
    int64_t s, e;
  };
  for (const Refused &r : {Refused{"ends before the first recorded time", first - 7200000, first - 60000},
                           Refused{"starts after the last", last + 60000, last + 120000}}) {
    ASSERT_TRUE(QMetaObject::invokeMethod(controller, "pickRange", Q_ARG(QVariant, Ms(r.s)),
                                          Q_ARG(QVariant, Ms(r.e))));
    WaitForJobs();
    EXPECT_EQ(start_value(), recording.p1_start) << r.name;
    EXPECT_EQ(ViewStart(), recording.p1_start) << r.name;
    EXPECT_EQ(ViewEnd(), recording.p2_end) << r.name;
  }

  // The step buttons, as a table: each moves its handle and the Backend's
  // end of the range; the handle stays within the scale and never passes
  // the other handle.
  struct Step {
    const char *button;
    int64_t start, end;
  };
  const Step steps[] = {
      {"startStep+5m", recording.p1_start + 300000, recording.p2_end},
      {"startStep+30m", recording.p1_start + 2100000, recording.p2_end},
      {"endStep-30m", recording.p1_start + 2100000, recording.p2_end - 1800000},
      {"startStep-5m", recording.p1_start + 1800000, recording.p2_end - 1800000},
  };
  for (const Step &s : steps) {
    Click(Item(s.button));
    WaitForJobs();
    EXPECT_EQ(start_value(), s.start) << s.button;
    EXPECT_EQ(end_value(), s.end) << s.button;
    EXPECT_EQ(ViewStart(), s.start) << s.button;
    EXPECT_EQ(ViewEnd(), s.end) << s.button;
  }
  // The end handle up to the scale's end, the start handle not past it.
  ASSERT_TRUE(QMetaObject::invokeMethod(controller, "pickRange", Q_ARG(QVariant, Ms(last - 60000)),
                                        Q_ARG(QVariant, Ms(last))));
  for (int k = 0; k < 3; ++k) Click(Item("endStep+30m"));
  EXPECT_EQ(end_value(), last);
  Click(Item("startStep+30m"));
  EXPECT_EQ(start_value(), last);
  // And the start handle down to the scale's start.
  ASSERT_TRUE(QMetaObject::invokeMethod(controller, "pickRange", Q_ARG(QVariant, Ms(first)),
                                        Q_ARG(QVariant, Ms(first + 120000))));
  Click(Item("startStep-30m"));
  EXPECT_EQ(start_value(), first);
  WaitForJobs();

  // A mouse drag over the slider does not move the handles.
  PickDay5();
  QQuickItem *start_handle = Item("startHandle");
  QQuickItem *track = Item("rangeTrack");
  const QPoint from = CentreOf(start_handle);
  const QPoint to(static_cast<int>(track->mapToScene(QPointF(track->width() * 0.9, 0)).x()), from.y());
  QTest::mousePress(window, Qt::LeftButton, {}, from);
  for (int k = 1; k <= 5; ++k) QTest::mouseMove(window, from + (to - from) * k / 5);
  QTest::mouseRelease(window, Qt::LeftButton, {}, to);
  QTest::mouseClick(window, Qt::LeftButton, {}, to);
  WaitForJobs();
  EXPECT_EQ(start_value(), recording.p1_start);
  EXPECT_EQ(end_value(), recording.p2_end);
  EXPECT_EQ(ViewStart(), recording.p1_start);

  // The labels tell the two ends.
  EXPECT_EQ(Item("fromLabel")->property("text").toString(),
            " From: " + Ms(recording.p1_start).toString("yy/MM/dd hh:mm:ss.zzz") + " ");
  EXPECT_EQ(Item("toLabel")->property("text").toString(),
            " To: " + Ms(recording.p2_end).toString("yy/MM/dd hh:mm:ss.zzz") + " ");
  // The mouse over the run's span names the run; leaving names none.
  const double span =
      controller->property("scaleTo").toDouble() - controller->property("scaleFrom").toDouble();
  const double at = (recording.r0_start + 60000 - controller->property("scaleFrom").toDouble()) / span;
  const QPoint over = track->mapToScene(QPointF(track->width() * at, track->height() / 2)).toPoint();
  WaitForFrame();
  QTest::mouseMove(window, over - QPoint(3, 0));
  QTest::mouseMove(window, over);
  EXPECT_EQ(controller->property("hoveredRecordIndex").toInt(), 0);
  QTest::mouseMove(window, CentreOf(Item("loadButton")));
  EXPECT_EQ(controller->property("hoveredRecordIndex").toInt(), -1);
}

TEST_F(HistoryWindow, LoadViewsTheRangeAndTheHeaderReturnsToLive) {
  Watchdog watchdog(90, "the load test");
  PickDay5();
  auto *near_model = BeamDataContainer::GetDataModel("near");
  auto *far_model = BeamDataContainer::GetDataModel("far");
  QSignalSpy ends(&backend(), &Backend::endBusyWork);
  Click(Item("loadButton"));
  ASSERT_TRUE(app_test::PumpUntil([&] { return ends.count() >= 1 && !backend().IsBusyWorkRunning(); }));
  EXPECT_TRUE(backend().IsHistoryViewMode());
  EXPECT_FALSE(backend().GetCamera(0)->connected());
  EXPECT_EQ(near_model->GetCount(), Count("near", recording.p1_start, recording.p2_end));
  EXPECT_EQ(far_model->GetCount(), Count("far", recording.p1_start, recording.p2_end));
  EXPECT_EQ(near_model->GetTimeRange(), zandel_sdk::BeamDataModel::TIMERANGE_CUSTOM);
  // Load again with another day: the mode stays, the models follow.
  ShowMonth(2025, 11);
  ClickDay(3);
  ASSERT_TRUE(app_test::PumpUntil([&] { return ViewEnd() == recording.p0_end; }));
  WaitForJobs();
  Click(Item("loadButton"));
  ASSERT_TRUE(app_test::PumpUntil([&] { return ends.count() >= 2 && !backend().IsBusyWorkRunning(); }));
  EXPECT_EQ(near_model->GetCount(), Count("near", recording.p0_start, recording.p0_end));

  // The header's "Unload Profiles Log" returns to live data.
  QObject *unload = harness->Find("unloadProfilesLogButton");
  ASSERT_NE(unload, nullptr);
  EXPECT_TRUE(unload->property("visible").toBool());
  ASSERT_TRUE(QMetaObject::invokeMethod(unload, "clicked"));
  ASSERT_TRUE(app_test::PumpUntil([&] { return ends.count() >= 3 && !backend().IsBusyWorkRunning(); }));
  EXPECT_FALSE(backend().IsHistoryViewMode());
  EXPECT_TRUE(backend().GetCamera(0)->connected());
  EXPECT_NE(near_model->GetTimeRange(), zandel_sdk::BeamDataModel::TIMERANGE_CUSTOM);
}

TEST_F(HistoryWindow, RemovingADayAsksTheMainWindowsConfirmationAndRunsAsAJob) {
  Watchdog watchdog(90, "the removal test");
  ShowMonth(2025, 12);
  ClickDay(5, Qt::RightButton);
  QObject *menu = FindIn(window, "dayMenu");
  ASSERT_TRUE(app_test::PumpUntil([&] { return ShownAndVisible(menu); }, std::chrono::seconds(3)));
  ASSERT_TRUE(QMetaObject::invokeMethod(FindIn(window, "dayMenuRemove"), "triggered"));
  QObject *dialog = harness->Find("deleteHistoryDialog");
  ASSERT_TRUE(app_test::PumpUntil([&] { return ShownAndVisible(dialog); }, std::chrono::seconds(3)));
  const QString body = dialog->property("body").toString();
  EXPECT_TRUE(
      body.startsWith("Are you sure you want to delete this history?\nThis action cannot be undone.\n"))
      << body.toStdString();
  EXPECT_TRUE(body.endsWith("Start Time: " + QLocale().toString(Ms(recording.p1_start), QLocale::LongFormat) +
                            "\nEnd Time: " + QLocale().toString(Ms(recording.p2_end), QLocale::LongFormat)))
      << body.toStdString();
  EXPECT_EQ(dialog->property("startTime").toDateTime().toMSecsSinceEpoch(), recording.p1_start);
  EXPECT_EQ(dialog->property("endTime").toDateTime().toMSecsSinceEpoch(), recording.p2_end);

  // Cancel removes nothing.
  ASSERT_TRUE(QMetaObject::invokeMethod(dialog, "reject"));
  app_test::Pump(50);
  EXPECT_FALSE(backend().IsBusyWorkRunning());
  EXPECT_GT(Count("near", recording.p1_start, recording.p2_end), 0);

  // Yes: the removal's job, and the window follows the new lists.
  ASSERT_TRUE(QMetaObject::invokeMethod(dialog, "ask", Q_ARG(QVariant, Ms(recording.p1_start)),
                                        Q_ARG(QVariant, Ms(recording.p2_end))));
  const JobResult job = RunJob(backend(), [&] { QMetaObject::invokeMethod(dialog, "accept"); });
  ASSERT_TRUE(job.ended);
  EXPECT_TRUE(job.succeeded);
  EXPECT_EQ(job.steps, QStringList{"Remove history..."});
  EXPECT_EQ(Count("near", recording.p1_start, recording.p2_end), 0);
  EXPECT_EQ(Count("far", recording.p1_start, recording.p2_end), 0);
  EXPECT_GT(Count("near", recording.p0_start, recording.p0_end), 0);  // November stays
  app_test::RawDatabase raw;
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM streaming_time"), 1);
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM align_information"), 1);  // the run of the 20th
  EXPECT_EQ(Marked("markA"), std::vector<int>{});
  EXPECT_EQ(Marked("markB"), std::vector<int>{20});
  EXPECT_EQ(FindIn(window, "streamingRecordButton_1"), nullptr);
  EXPECT_EQ(backend().GetDatabaseStreamingStartTimeList().size(), 1);
}

TEST_F(HistoryWindow, ExportWritesThePickedRangeAndTheDaysRange) {
  Watchdog watchdog(90, "the export test");
  PickDay5();
  QObject *dialog = FindIn(window, "exportDialog");
  ASSERT_NE(dialog, nullptr);
  Click(Item("exportButton"));
  EXPECT_EQ(dialog->property("title").toString(), "Export Data");
  EXPECT_EQ(dialog->property("startTime").toDateTime().toMSecsSinceEpoch(), recording.p1_start);
  EXPECT_EQ(dialog->property("endTime").toDateTime().toMSecsSinceEpoch(), recording.p2_end);
  // The range moves on; the dialog keeps the one it was opened with.
  Click(Item("startStep+5m"));
  WaitForJobs();
  const std::string folder = app_test::MakeTempDir("export");
  const std::string chosen = folder + "/day five";
  dialog->setProperty("file", Url(chosen));
  const JobResult job = RunJob(backend(), [&] { QMetaObject::invokeMethod(dialog, "accepted"); });
  QMetaObject::invokeMethod(dialog, "close");
  ASSERT_TRUE(job.ended);
  EXPECT_TRUE(job.succeeded);
  ASSERT_EQ(job.opened.size(), 1);
  EXPECT_EQ(job.opened.first().toLocalFile().toStdString(), folder + "/");
  const auto lines = [](const std::string &path) {
    const std::string text = app_test::ReadFile(path);
    return static_cast<int64_t>(std::count(text.begin(), text.end(), '\n'));
  };
  EXPECT_EQ(lines(chosen + "_near.csv"), 1 + Count("near", recording.p1_start, recording.p2_end));
  EXPECT_EQ(lines(chosen + "_far.csv"), 1 + Count("far", recording.p1_start, recording.p2_end));
  EXPECT_EQ(app_test::ReadFile(chosen + "_near.csv").rfind("time,clip_level,ip_x,", 0), 0u);

  // The right-click menu of a streaming record exports that period.
  QObject *p0_button = nullptr;
  ShowMonth(2025, 11);
  ClickDay(3);
  p0_button = FindIn(window, "streamingRecordButton_0");
  ASSERT_NE(p0_button, nullptr);
  WaitForJobs();
  WaitForFrame();
  QTest::mouseClick(window, Qt::RightButton, {}, CentreOf(qobject_cast<QQuickItem *>(p0_button)));
  QObject *menu = FindIn(window, "recordMenu");
  ASSERT_TRUE(app_test::PumpUntil([&] { return ShownAndVisible(menu); }, std::chrono::seconds(3)));
  EXPECT_TRUE(FindIn(window, "recordMenuRemove")->property("visible").toBool());
  ASSERT_TRUE(QMetaObject::invokeMethod(FindIn(window, "recordMenuExport"), "triggered"));
  EXPECT_EQ(dialog->property("startTime").toDateTime().toMSecsSinceEpoch(), recording.p0_start);
  EXPECT_EQ(dialog->property("endTime").toDateTime().toMSecsSinceEpoch(), recording.p0_end);
  dialog->setProperty("file", Url(folder + "/november"));
  const JobResult second = RunJob(backend(), [&] { QMetaObject::invokeMethod(dialog, "accepted"); });
  QMetaObject::invokeMethod(dialog, "close");
  ASSERT_TRUE(second.ended);
  EXPECT_EQ(lines(folder + "/november_near.csv"), 1 + Count("near", recording.p0_start, recording.p0_end));
}

// The storage page on the real Backend: backup and restore through its
// dialogs, offered only while neither camera streams.
TEST_F(HistoryWindow, StoragePageBacksUpAndRestoresTheRecording) {
  Watchdog watchdog(120, "the storage page test");
  QQmlComponent component(&backend().GetEngine());
  component.setData(
      "import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
      "Window { width: 700; height: 720; visible: true\n"
      "  DatabaseStorageViewer { objectName: \"storagePage\"; anchors.fill: parent } }\n",
      QUrl("qrc:/storage_page_test.qml"));
  std::unique_ptr<QObject> object(component.create());
  ASSERT_TRUE(object) << component.errorString().toStdString();
  auto *page_window = qobject_cast<QQuickWindow *>(object.get());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page_window));
  QObject *save = FindIn(page_window, "saveDialog");
  QObject *load = FindIn(page_window, "loadDialog");
  auto *backup_button = qobject_cast<QQuickItem *>(FindIn(page_window, "backupButton"));
  auto *restore_button = qobject_cast<QQuickItem *>(FindIn(page_window, "restoreButton"));
  ASSERT_TRUE(save && load && backup_button && restore_button);

  const std::string folder = app_test::MakeTempDir("backup");
  const std::string copy = folder + "/recording.ovt";
  ASSERT_TRUE(backup_button->isEnabled());
  QTest::mouseClick(page_window, Qt::LeftButton, {}, CentreOf(backup_button));
  EXPECT_EQ(save->property("title").toString(), "Backup database as...");
  save->setProperty("file", Url(copy));
  const JobResult backup = RunJob(backend(), [&] { QMetaObject::invokeMethod(save, "accepted"); });
  QMetaObject::invokeMethod(save, "close");
  ASSERT_TRUE(backup.ended);
  EXPECT_TRUE(backup.succeeded) << backup.messages.join("; ").toStdString();
  EXPECT_TRUE(backend().CheckDatabaseFile(Url(copy)));
  EXPECT_EQ(app_test::RawDatabase(copy).Integer("SELECT COUNT(*) FROM streaming_time"), 3);

  // A day removed, then the backup restored: the recording is whole again.
  const JobResult removal = RunJob(backend(), [&] { backend().RemoveHistoryByStreamingIndex(0); });
  ASSERT_TRUE(removal.succeeded);
  ShowMonth(2025, 11);
  EXPECT_EQ(Marked("markA"), std::vector<int>{});
  QTest::mouseClick(page_window, Qt::LeftButton, {}, CentreOf(restore_button));
  EXPECT_EQ(load->property("title").toString(), "Load database file");
  load->setProperty("file", Url(copy));
  const JobResult restore = RunJob(backend(), [&] { QMetaObject::invokeMethod(load, "accepted"); });
  QMetaObject::invokeMethod(load, "close");
  ASSERT_TRUE(restore.ended);
  EXPECT_TRUE(restore.succeeded) << restore.messages.join("; ").toStdString();
  EXPECT_EQ(app_test::RawDatabase().Integer("SELECT COUNT(*) FROM streaming_time"), 3);
  EXPECT_GT(Count("near", recording.p0_start, recording.p0_end), 0);
  EXPECT_EQ(backend().GetDatabaseStreamingStartTimeList().size(), 3);
  EXPECT_EQ(Marked("markA"), std::vector<int>{3});  // the calendar follows the restored lists

  // While a camera streams neither is offered.
  backend().StartCameraStreaming();
  ASSERT_TRUE(app_test::PumpUntil([&] { return backend().GetCamera(0)->isStreaming(); }));
  app_test::Pump(20);
  EXPECT_FALSE(backup_button->isEnabled());
  EXPECT_FALSE(restore_button->isEnabled());
  backend().StopCameraStreaming();
  ASSERT_TRUE(app_test::PumpUntil([&] { return backup_button->isEnabled(); }));
  EXPECT_TRUE(restore_button->isEnabled());
}

TEST_F(HistoryWindow, AnAlignmentRunLocksLoadAndExportAndIsMarkedOnceItEnds) {
  Watchdog watchdog(120, "the alignment lock test");
  QQuickItem *load = Item("loadButton");
  QQuickItem *export_button = Item("exportButton");
  QObject *day_export = FindIn(window, "dayMenuExport");
  ASSERT_TRUE(load && export_button && day_export);
  EXPECT_TRUE(load->isEnabled());
  EXPECT_TRUE(export_button->isEnabled());
  EXPECT_TRUE(day_export->property("enabled").toBool());
  // Today's month is shown: no run is marked yet.
  const QDate today = QDate::currentDate();
  EXPECT_EQ(Marked("markB"), std::vector<int>{});

  backend().SetDeviceType(3);
  backend().SetCameraHz(20);
  QSignalSpy lists(&backend(), &Backend::databaseAlignHistoryListChanged);
  ASSERT_TRUE(backend().StartAutoAligning("ignored"));
  ASSERT_TRUE(backend().IsAutoAligning());
  app_test::Pump(20);
  EXPECT_FALSE(load->isEnabled());
  EXPECT_FALSE(export_button->isEnabled());
  EXPECT_FALSE(day_export->property("enabled").toBool());
  ASSERT_TRUE(app_test::PumpUntil([&] { return backend().GetImageCount() >= 3; }, std::chrono::seconds(30)));
  backend().StopCameraStreaming();
  backend().StopAutoAligning();
  ASSERT_TRUE(app_test::PumpUntil([&] { return lists.count() >= 1; }));
  WaitForJobs();
  EXPECT_TRUE(load->isEnabled());
  EXPECT_TRUE(export_button->isEnabled());
  // The run just ended is marked on today's date, and a click shows it.
  EXPECT_EQ(Marked("markB"), std::vector<int>{today.day()});
  ClickDay(today.day());
  EXPECT_NE(FindIn(window, "alignRecordButton_2"), nullptr);

  // While the main window is busy the window's content is disabled and its
  // indicator turns; the renewal timer runs only while the window shows.
  QObject *busy = FindIn(window, "busyIndicator");
  QObject *timer = FindIn(window, "renewTimer");
  ASSERT_TRUE(busy && timer);
  EXPECT_FALSE(busy->property("running").toBool());
  EXPECT_TRUE(timer->property("running").toBool());
  window->setProperty("enabled", false);
  EXPECT_TRUE(busy->property("running").toBool());
  EXPECT_FALSE(load->isEnabled());
  EXPECT_FALSE(Day(1)->isEnabled());
  window->setProperty("enabled", true);
  EXPECT_TRUE(load->isEnabled());
  window->close();
  EXPECT_FALSE(timer->property("running").toBool());
}
