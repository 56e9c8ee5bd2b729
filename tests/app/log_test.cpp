// The application log: formatting, the two handlers, the file, the emitter.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "app_test_support.h"
#include "log_emitter.h"
#include "log_format.h"
#include "logger.h"

using namespace zandel_sdk;
using app_test::ReadFile;
using app_test::StderrCapture;

namespace {

// Half a second before midnight, in local time: 250 ms later it is still the 26th, at
// 23:59:59.750, while 1.5 s later it is the 27th, at 00:00:01.
const QDateTime kStart(QDate(2026, 12, 26), QTime(23, 59, 59, 500));

// Gives each test an application object and a log clock that stands still at kStart until SetNow
// puts another in its place. The message handler and the log's clock are process-wide, so both are
// taken back after each test.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<QCoreApplication>(argc_, argv_);
    // QStandardPaths builds AppDataLocation from the organization and application names, so both
    // are set before a test creates a logger or calls LogDir(). The two then arrive at the same
    // folder.
    QCoreApplication::setOrganizationName(QStringLiteral("Zandel. Inc"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvanta System"));
    SetNow(kStart);
  }
  void TearDown() override {
    // Qt's default handler comes back first, so messages sent while the application object goes
    // down no longer reach the log. The log must also let go of the clock before the fixture frees
    // clock_.
    qInstallMessageHandler(nullptr);
    Logger::SetClock(nullptr);
    app_.reset();
  }
  // A fresh simulated clock at `now` for the log.
  void SetNow(const QDateTime &now) {
    // The local time goes in as epoch milliseconds and the log turns it back into local time, so
    // an expected "23:59:59.500" does not depend on the machine's zone.
    clock_ = std::make_unique<SimulatedClock>(now.toMSecsSinceEpoch());
    Logger::SetClock(clock_.get());
  }
  static QString LogDir() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath("logs");
  }
  static std::string FileText() { return ReadFile(Logger::GetLogFilePath().toStdString()); }

  int argc_ = 1;
  // QCoreApplication keeps referring to argc and argv as long as it lives, so they are members
  // declared ahead of app_. Nine chars hold the eight of "app_test" and the closing null.
  char arg0_[9] = "app_test";
  char *argv_[2] = {arg0_, nullptr};
  std::unique_ptr<QCoreApplication> app_;
  std::unique_ptr<SimulatedClock> clock_;
};

struct Entry {
  QDateTime time;
  QString type;
  QString message;
};

// Records every `changed` of the emitter (direct connection).
std::vector<Entry> *Record(LogEmitter *emitter) {
  // The list lives as long as the emitter and is deleted by the `destroyed` connection below. The
  // returned pointer must not be used after another Logger::Create, which replaces the emitter.
  auto *entries = new std::vector<Entry>();
  // A direct connection runs the slot on the logging thread before the logging call returns. With
  // a queued one, messages from worker threads would wait for an event loop, which these tests do
  // not run.
  QObject::connect(
      emitter, &LogEmitter::changed, emitter,
      [entries](QDateTime t, QString type, QString m) {
        entries->push_back({t, type, m});
      },
      Qt::DirectConnection);
  QObject::connect(emitter, &QObject::destroyed, [entries] { delete entries; });
  return entries;
}

}  // namespace

TEST(LogFormatTest, LevelTextOfEveryType) {
  struct Case {
    QtMsgType type;
    LogHandlerKind kind;
    const char *text;
  };
  // Among the types tried with both kinds, only QtFatalMsg differs: ERROR for the file handler,
  // FATAL for the console handler.
  const Case cases[] = {
      {QtDebugMsg, LOGHANDLER_FILE, "DEBUG"},       {QtInfoMsg, LOGHANDLER_FILE, "INFO"},
      {QtWarningMsg, LOGHANDLER_FILE, "WARNING"},   {QtCriticalMsg, LOGHANDLER_FILE, "ERROR"},
      {QtFatalMsg, LOGHANDLER_FILE, "ERROR"},       {QtFatalMsg, LOGHANDLER_CONSOLE, "FATAL"},
      {QtCriticalMsg, LOGHANDLER_CONSOLE, "ERROR"}, {QtDebugMsg, LOGHANDLER_CONSOLE, "DEBUG"},
  };
  for (const Case &c : cases) EXPECT_EQ(LogLevelText(c.type, c.kind), QString(c.text)) << c.text;
}

TEST(LogFormatTest, DebugAndWarningShownOnlyWithTheDebugFlag) {
  struct Case {
    QtMsgType type;
    bool without_flag;
  };
  // This is not a severity threshold: info is shown without the flag although the more severe
  // warning is hidden.
  const Case cases[] = {{QtDebugMsg, false},
                        {QtWarningMsg, false},
                        {QtInfoMsg, true},
                        {QtCriticalMsg, true},
                        {QtFatalMsg, true}};
  for (const Case &c : cases) {
    EXPECT_EQ(IsLogMessageShown(c.type, false), c.without_flag) << c.type;
    EXPECT_TRUE(IsLogMessageShown(c.type, true)) << c.type;
  }
}

TEST(LogFormatTest, ConsoleLinesWithAndWithoutSourceContext) {
  struct Case {
    QtMsgType type;
    const char *file;
    int line;
    const char *function;
    const char *expected;
  };
  // The context grows with the type: none for debug and info, file and line for a warning, the
  // function as well for critical and fatal. Debug and info keep the blank that would precede the
  // bracket, and a null file or function is printed as "(null)".
  const Case cases[] = {
      {QtDebugMsg, nullptr, 0, nullptr, "Debug: hi \n"},
      {QtInfoMsg, nullptr, 0, nullptr, "Info: hi \n"},
      {QtWarningMsg, nullptr, 0, nullptr, "Warning: hi ((null):0)\n"},
      {QtCriticalMsg, nullptr, 0, nullptr, "Critical: hi ((null):0, (null))\n"},
      {QtFatalMsg, nullptr, 0, nullptr, "Fatal: hi ((null):0, (null))\n"},
      {QtCriticalMsg, "a.cpp", 12, "void f()", "Critical: hi (a.cpp:12, void f())\n"},
      {QtWarningMsg, "b.cpp", 7, "g", "Warning: hi (b.cpp:7)\n"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(FormatConsoleLine(c.type, "hi", c.file, c.line, c.function).toStdString(), c.expected);
  }
}

TEST(LogFormatTest, FileLineIsBracketedTimeLevelAndUtf8Text) {
  // Every part is padded to its full width, so 3:4:5 and 67 ms give 03:04:05.067. The date is not
  // in the line; it appears in the file's name.
  const QDateTime t(QDate(2026, 1, 2), QTime(3, 4, 5, 67));
  EXPECT_EQ(FormatFileLine(t, "ERROR", "boom").toStdString(), "[03:04:05.067] ERROR: boom\n");
  // "≥ µm" in UTF-8: e2 89 a5 20 c2 b5 6d.
  EXPECT_EQ(FormatFileLine(t, "INFO", QString::fromUtf8("\xe2\x89\xa5 \xc2\xb5m")).toStdString(),
            "[03:04:05.067] INFO: \xe2\x89\xa5 \xc2\xb5m\n");
}

// The log's own local conversion against Qt's (an independent second method)
// and, in a fixed zone, against the closed form, in zones given as POSIX
// rules (no zone files needed), DST included; instants before the epoch
// and with a millisecond part.
TEST(LogFormatTest, LocalDateTimeIsQtsLocalTimeWithItsOffset) {
  // A null array means that TZ was not set, which differs from set but empty, so the end of the
  // test can choose between unsetting and restoring it.
  const QByteArray saved = qgetenv("TZ");
  // POSIX counts offsets westward: "XST-5:30" is five and a half hours ahead of UTC and "YST8YDT"
  // eight behind. M3.2.0 and M11.1.0 switch daylight time on the second Sunday of March and the
  // first Sunday of November.
  const char *zones[] = {"UTC0", "XST-5:30", "YST8YDT,M3.2.0,M11.1.0"};
  // The negative values catch rounding toward zero: -1 must become second -1 plus 999 ms, not
  // second 0 minus 1 ms. In UTC that is 23:59:59.999 on 31 December 1969.
  const int64_t instants[] = {0, -1, 1767225600123, 1773568799999, 1773568800000, 1790000000500, -86400001};
  for (const char *zone : zones) {
    qputenv("TZ", zone);
    // The C library need not notice a changed TZ by itself; tzset makes it read the variable
    // again.
    tzset();
    for (int64_t ms : instants) {
      const QDateTime mine = LocalDateTime(ms);
      const QDateTime qt = QDateTime::fromMSecsSinceEpoch(ms);
      // Comparing two QDateTime values with == compares instants, whatever their zones. Date, time
      // and offset are therefore checked one by one, to catch a right instant with a wrong local
      // reading.
      EXPECT_EQ(mine.toMSecsSinceEpoch(), ms) << zone << " " << ms;
      EXPECT_EQ(mine.date(), qt.date()) << zone << " " << ms;
      EXPECT_EQ(mine.time(), qt.time()) << zone << " " << ms;
      EXPECT_EQ(mine.offsetFromUtc(), qt.offsetFromUtc()) << zone << " " << ms;
    }
  }
  qputenv("TZ", "XST-5:30");
  tzset();
  // 19800 s is 5 h 30 min, so the epoch reads 05:30 here and one millisecond earlier reads
  // 05:29:59.999.
  EXPECT_EQ(LocalDateTime(0), QDateTime(QDate(1970, 1, 1), QTime(5, 30), Qt::OffsetFromUTC, 19800));
  EXPECT_EQ(FormatFileLine(LocalDateTime(-1), "INFO", "x").toStdString(), "[05:29:59.999] INFO: x\n");
  if (saved.isNull()) {
    qunsetenv("TZ");
  } else {
    qputenv("TZ", saved);
  }
  tzset();
}

TEST(LogFormatTest, FileNameIsTheStartDate) {
  EXPECT_EQ(LogFileName(kStart), "20261226.log");
  EXPECT_EQ(LogFileName(QDateTime(QDate(2027, 3, 4), QTime(0, 0))), "20270304.log");
}

TEST_F(LogTest, CriticalGoesToStderrEmitterAndFile) {
  // The first argument picks the handler that also writes the file; the second is the debug flag,
  // here off.
  auto logger = Logger::Create(true, false);
  auto *entries = Record(Logger::GetEmitter());
  StderrCapture capture;
  qCritical("boom");
  // The "(null)" parts expect a message without source context, as Qt's macros give when
  // QT_MESSAGELOGCONTEXT is not defined. A build that defines it would print the real file, line
  // and function.
  EXPECT_EQ(capture.Finish(), "Critical: boom ((null):0, (null))\n");
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].type, "ERROR");
  EXPECT_EQ((*entries)[0].message, "boom");
  EXPECT_EQ((*entries)[0].time, kStart);
  EXPECT_EQ(Logger::GetEmitter()->GetType(), "ERROR");
  EXPECT_EQ(Logger::GetEmitter()->GetMessage(), "boom");
  EXPECT_EQ(Logger::GetEmitter()->GetTime(), kStart);
  EXPECT_EQ(FileText(), "[23:59:59.500] ERROR: boom\n");
}

TEST_F(LogTest, InfoLineHasABlankBeforeTheLineFeed) {
  auto logger = Logger::Create(true, false);
  StderrCapture capture;
  // The message is sent when the temporary QDebug is destroyed at the end of the statement. Qt
  // drops the stream's own trailing blank, so the one on stderr comes from the console format and
  // the file line has none.
  qInfo() << "Load system settings";
  EXPECT_EQ(capture.Finish(), "Info: Load system settings \n");
  EXPECT_EQ(FileText(), "[23:59:59.500] INFO: Load system settings\n");
}

TEST_F(LogTest, HiddenDebugAndWarningReachOnlyTheFile) {
  auto logger = Logger::Create(true, false);
  auto *entries = Record(Logger::GetEmitter());
  StderrCapture capture;
  qDebug("quiet");
  qWarning("careful");
  EXPECT_EQ(capture.Finish(), "");
  EXPECT_TRUE(entries->empty());
  // A hidden message does not even update the stored values: the text is still empty and the time
  // still invalid, as before the first message.
  EXPECT_TRUE(Logger::GetEmitter()->GetMessage().isEmpty());
  EXPECT_FALSE(Logger::GetEmitter()->GetTime().isValid());
  EXPECT_EQ(FileText(), "[23:59:59.500] DEBUG: quiet\n[23:59:59.500] WARNING: careful\n");
}

TEST_F(LogTest, DebugFlagShowsDebugAndWarning) {
  auto logger = Logger::Create(true, true);
  EXPECT_TRUE(Logger::IsDebugEnabled());
  auto *entries = Record(Logger::GetEmitter());
  StderrCapture capture;
  qDebug("quiet");
  qWarning("careful");
  EXPECT_EQ(capture.Finish(), "Debug: quiet \nWarning: careful ((null):0)\n");
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].type, "DEBUG");
  EXPECT_EQ((*entries)[1].type, "WARNING");
}

TEST_F(LogTest, FileIsNamedByTheStartDayAndKeptPastMidnight) {
  const QString dir = LogDir();
  // The check after Create proves something only if the folder is missing now, so this test needs
  // a data location that no earlier test has logged to.
  ASSERT_FALSE(QDir(dir).exists());
  auto logger = Logger::Create(true, false);
  // The folder exists before the first message.
  EXPECT_TRUE(QDir(dir).exists());
  EXPECT_EQ(Logger::GetEmitter()->GetSaveDir(), dir);
  EXPECT_EQ(Logger::GetEmitter()->GetSaveFile(), "20261226.log");
  EXPECT_EQ(Logger::GetLogDate(), kStart);
  EXPECT_EQ(Logger::GetLogFilePath(), dir + "/20261226.log");

  // The logger stays the same while its clock is replaced. The file name was fixed at Create, but
  // each line takes its time from the current clock, so 00:00:01 on the 27th still goes into
  // 20261226.log.
  SetNow(QDateTime(QDate(2026, 12, 27), QTime(0, 0, 1)));
  qInfo("after midnight");
  EXPECT_EQ(ReadFile((dir + "/20261226.log").toStdString()), "[00:00:01.000] INFO: after midnight\n");
  EXPECT_FALSE(QFile::exists(dir + "/20261227.log"));
}

TEST_F(LogTest, SecondStartOnTheSameDayAppends) {
  auto first = Logger::Create(true, false);
  qInfo("one");
  first.reset();
  SetNow(kStart.addMSecs(250));
  // The emitter outlives its logger: it can be fetched after `first` has gone, and the next Create
  // deletes it. QPointer turns null by itself at that moment, which a raw pointer could not show.
  QPointer<LogEmitter> old_emitter = Logger::GetEmitter();
  auto second = Logger::Create(true, false);
  EXPECT_TRUE(old_emitter.isNull());  // replaced and deleted
  qInfo("two");
  EXPECT_EQ(FileText(), "[23:59:59.500] INFO: one\n[23:59:59.750] INFO: two\n");
}

TEST_F(LogTest, UnopenableFileSkipsOnlyTheFileLine) {
  auto logger = Logger::Create(true, false);
  // A folder where the file should be: no user (not even root) can open it.
  ASSERT_TRUE(QDir().mkpath(Logger::GetLogFilePath()));
  auto *entries = Record(Logger::GetEmitter());
  StderrCapture capture;
  qCritical("disk trouble");
  EXPECT_EQ(capture.Finish(), "Critical: disk trouble ((null):0, (null))\n");
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].message, "disk trouble");

  // Each message tries again: once the obstacle is gone, lines are written.
  ASSERT_TRUE(QDir(Logger::GetLogFilePath()).removeRecursively());
  qCritical("recovered");
  // The first message is missing for good: a line that could not be written is not kept for a
  // later attempt.
  EXPECT_EQ(FileText(), "[23:59:59.500] ERROR: recovered\n");
}

TEST_F(LogTest, MessageFromAReceiverOfChangedGoesToStderrOnly) {
  auto logger = Logger::Create(true, false);
  LogEmitter *emitter = Logger::GetEmitter();
  auto *entries = Record(emitter);
  std::atomic<int> inner_calls{0};
  QObject::connect(
      emitter, &LogEmitter::changed, emitter,
      [&inner_calls](QDateTime, QString, QString message) {
        // Without this condition the slot would answer its own "inner" message if that were
        // emitted too, and so call itself without end.
        if (message == "outer") {
          ++inner_calls;
          qInfo("inner");
        }
      },
      Qt::DirectConnection);

  StderrCapture capture;
  // On a worker thread, so a deadlock shows as a time-out instead of a hang.
  auto done = std::async(std::launch::async, [] { qCritical("outer"); });
  if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // stdout is used because stderr is still captured. The process must leave by _Exit, since the
    // destructor of a future from std::async waits for its thread, and a deadlocked one would
    // never finish.
    std::fprintf(stdout, "deadlock: the handler re-entered its own lock\n");
    std::_Exit(1);
  }
  const std::string err = capture.Finish();
  EXPECT_EQ(inner_calls.load(), 1);
  EXPECT_NE(err.find("Critical: outer ((null):0, (null))\n"), std::string::npos);
  // Qt itself prints a message from inside a running handler as its bare text;
  // the log's own per-thread guard covers builds where it does not.
  EXPECT_NE(err.find("inner"), std::string::npos);
  EXPECT_EQ(FileText().find("inner"), std::string::npos);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ(emitter->GetMessage(), "outer");
  EXPECT_EQ(FileText(), "[23:59:59.500] ERROR: outer\n");
  // Outside the receiver, logging works normally again on that thread.
  std::async(std::launch::async, [] { qInfo("later"); }).wait();
  EXPECT_EQ(entries->size(), 2u);
}

TEST_F(LogTest, AReceiverOfChangedMayReadTheLogsState) {
  auto logger = Logger::Create(true, false);
  LogEmitter *emitter = Logger::GetEmitter();
  QString seen_path;
  QObject::connect(
      emitter, &LogEmitter::changed, emitter,
      [&seen_path](QDateTime, QString, QString) {
        // The slot runs on the logging thread while the handler is still at work. An accessor that
        // waited for a lock held by that handler would never return, so for the last three calls
        // it is enough that they come back.
        seen_path = Logger::GetLogFilePath();
        Logger::GetEmitter();
        Logger::GetLogDate();
        Logger::IsDebugEnabled();
      },
      Qt::DirectConnection);
  auto done = std::async(std::launch::async, [] { qInfo("read the state"); });
  if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    std::fprintf(stdout, "deadlock: an accessor waited for the log lock\n");
    std::_Exit(1);
  }
  EXPECT_EQ(seen_path, LogDir() + "/20261226.log");
}

TEST_F(LogTest, LinesFromManyThreadsStayWhole) {
  // Without the simulated clock the times are not known beforehand, so the pattern below checks
  // their shape and not their value.
  Logger::SetClock(nullptr);
  auto logger = Logger::Create(true, false);
  constexpr int kThreads = 8;
  constexpr int kMessages = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([t] {
      // With the debug flag off, warnings go to the file alone, so this load does not flood
      // stderr.
      for (int i = 0; i < kMessages; ++i) qWarning("thread %d message %d with some padding text", t, i);
    });
  }
  for (auto &thread : threads) thread.join();
  const QStringList lines = QString::fromStdString(FileText()).split('\n', Qt::SkipEmptyParts);
  // 8 threads with 200 messages each make 1600 lines; a lost line or two lines run together would
  // change the count.
  ASSERT_EQ(lines.size(), kThreads * kMessages);
  // The thread number is matched as a single digit, which is enough for 0 to 7; more than ten
  // threads would need a wider group.
  const QRegularExpression format(
      R"(^\[\d\d:\d\d:\d\d\.\d\d\d\] WARNING: thread (\d) message (\d+) with some padding text$)");
  // next[t] is the message number expected from thread t. Thread 3 must show 0, 1, 2 and so on,
  // however many lines of other threads lie between.
  std::vector<int> next(kThreads, 0);
  for (const QString &line : lines) {
    const auto match = format.match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    const int t = match.captured(1).toInt();
    // Each thread's lines appear in the order it logged them.
    EXPECT_EQ(match.captured(2).toInt(), next[t]++);
  }
}

TEST_F(LogTest, ConsoleHandlerWritesNoFile) {
  auto logger = Logger::Create(false, false);
  auto *entries = Record(Logger::GetEmitter());
  StderrCapture capture;
  qCritical("console only");
  qDebug("hidden");
  EXPECT_EQ(capture.Finish(), "Critical: console only ((null):0, (null))\n");
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].type, "ERROR");
  EXPECT_FALSE(QFile::exists(Logger::GetLogFilePath()));
}

TEST_F(LogTest, FatalIsWrittenBeforeTheProcessEnds) {
  auto logger = Logger::Create(true, false);
  GTEST_FLAG_SET(death_test_style, "fast");  // a fork shares this test's log file
  // The statement runs in a forked child that inherits the handler and the stopped clock, so its
  // line carries kStart's time and the parent can read it from the shared file. The expected text
  // is a regular expression, hence the escaped brackets.
  EXPECT_DEATH(qFatal("cannot go on"), "Fatal: cannot go on \\(\\(null\\):0, \\(null\\)\\)");
  EXPECT_EQ(FileText(), "[23:59:59.500] ERROR: cannot go on\n");
}

TEST_F(LogTest, FatalIsNamedFatalByTheConsoleHandler) {
  auto logger = Logger::Create(false, false);
  GTEST_FLAG_SET(death_test_style, "fast");
  // The child's memory is lost to the parent, so the slot prints the level to stderr, where the
  // pattern can find it. The pattern also fixes the order: the console line comes before the
  // emitter's signal.
  EXPECT_DEATH(
      {
        QObject::connect(Logger::GetEmitter(), &LogEmitter::changed, [](QDateTime, QString type, QString) {
          std::fprintf(stderr, "level=%s\n", qPrintable(type));
        });
        qFatal("gone");
      },
      "Fatal: gone .*level=FATAL");
}

TEST_F(LogTest, EmitterPropertyWritesNotifyOnlyForTheFolderAndFile) {
  LogEmitter emitter;
  int changed = 0, dir_changed = 0, file_changed = 0;
  QObject::connect(&emitter, &LogEmitter::changed, [&] { ++changed; });
  QObject::connect(&emitter, &LogEmitter::saveDirChanged, [&] { ++dir_changed; });
  QObject::connect(&emitter, &LogEmitter::saveFileChanged, [&] { ++file_changed; });
  // setProperty returns false for a name that is not a declared property, even though it then
  // stores a dynamic one, so these checks also catch a renamed or missing property.
  EXPECT_TRUE(emitter.setProperty("type", "INFO"));
  EXPECT_TRUE(emitter.setProperty("message", "text"));
  EXPECT_TRUE(emitter.setProperty("time", kStart));
  EXPECT_EQ(emitter.GetType(), "INFO");
  EXPECT_EQ(emitter.GetMessage(), "text");
  EXPECT_EQ(emitter.GetTime(), kStart);
  EXPECT_EQ(changed, 0);
  emitter.setProperty("saveDir", "/a");
  // Writing the same value again must not notify, so each count below stays at 1 after two writes.
  emitter.setProperty("saveDir", "/a");
  emitter.setProperty("saveFile", "b.log");
  emitter.setProperty("saveFile", "b.log");
  EXPECT_EQ(dir_changed, 1);
  EXPECT_EQ(file_changed, 1);
  EXPECT_EQ(emitter.GetSaveDir(), "/a");
}
