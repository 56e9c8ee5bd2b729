// The built application as a child process: single instance, the updater's
// exit codes and arguments, the log file. Each child runs offscreen in this
// test's own HOME and XDG folders; a normal start is ended with SIGTERM, which
// the application answers by quitting its event loop (exit code 0).
#include <gtest/gtest.h>
#include <signal.h>

#include <QRegularExpression>
#include <QString>
#include <chrono>
#include <filesystem>
#include <string>

#include "app_test_support.h"

using namespace std::chrono_literals;
using app_test::ChildProcess;
using app_test::ReadFile;

namespace {

// Standard error without the information lines of the start (database,
// devices): what is left are the updater's message and every warning or error.
std::string WithoutInfoLines(const std::string &text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size() - 1;
    const std::string line = text.substr(start, end - start + 1);
    if (line.rfind("Info: ", 0) != 0) out += line;
    start = end + 1;
  }
  return out;
}

constexpr auto kStartTimeout = 30s;

std::string LogFolder() { return app_test::AppDataDir() + "/logs"; }

// Text of every log file (one per start day; normally one).
std::string LogText() {
  std::string text;
  if (!std::filesystem::exists(LogFolder())) return text;
  for (const auto &entry : std::filesystem::directory_iterator(LogFolder())) text += ReadFile(entry.path());
  return text;
}

// The main window is complete and handed over to the backend.
bool ReachedMainWindow() { return LogText().find("] INFO: Load system settings\n") != std::string::npos; }

void EndNormally(ChildProcess &app) {
  app.Signal(SIGTERM);
  ASSERT_TRUE(app.Wait(kStartTimeout));
  EXPECT_TRUE(app.Exited()) << "ended by a signal";
  EXPECT_EQ(app.ExitCode(), 0);
}

std::string UpdaterBody(const std::string &tail) {
  return "printf '%s\\0' \"$@\" > \"$(dirname \"$0\")/args.bin\"\n" + tail;
}

}  // namespace

TEST(ProcessTest, SecondInstanceEndsAtOnceWithZeroAndLeavesNoTrace) {
  ChildProcess first(app_test::SystemExecutable(), {});
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(app_test::WaitUntil(ReachedMainWindow, kStartTimeout)) << first.Stderr();
  // The first instance's start-up job (cameras, mount) logs for a while; the
  // comparison starts once its log has been quiet for a second.
  std::string log_before = LogText();
  auto quiet_since = std::chrono::steady_clock::now();
  ASSERT_TRUE(app_test::WaitUntil(
      [&] {
        const std::string now = LogText();
        if (now != log_before) {
          log_before = now;
          quiet_since = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - quiet_since > 1s;
      },
      kStartTimeout));

  ChildProcess second(app_test::SystemExecutable(), {});
  ASSERT_TRUE(second.Wait(kStartTimeout));
  EXPECT_TRUE(second.Exited());
  EXPECT_EQ(second.ExitCode(), 0);
  EXPECT_EQ(second.Stderr(), "");
  EXPECT_EQ(second.Stdout(), "");
  EXPECT_EQ(LogText(), log_before);

  EndNormally(first);
  // With the first instance gone, a new start runs again.
  ChildProcess third(app_test::SystemExecutable(), {});
  ASSERT_TRUE(app_test::WaitUntil(
      [] {
        const std::string text = LogText();
        size_t n = 0;
        for (size_t p = text.find("INFO: Load system settings"); p != std::string::npos;
             p = text.find("INFO: Load system settings", p + 1))
          ++n;
        return n == 2;
      },
      kStartTimeout));
  EndNormally(third);
}

TEST(ProcessTest, UpdaterExitingWithZeroEndsTheApplicationBeforeAnyWindow) {
  const std::string folder = app_test::MakeTempDir("installed");
  const std::string exe = app_test::CopySystemExecutable(folder);
  app_test::WriteScript(folder + "/updater", UpdaterBody("exit 0"));
  ChildProcess app(exe, {});
  ASSERT_TRUE(app.Wait(kStartTimeout));
  EXPECT_TRUE(app.Exited());
  EXPECT_EQ(app.ExitCode(), 0);
  EXPECT_TRUE(app_test::Exists(folder + "/args.bin"));  // the updater ran
  const std::string log = LogText();
  EXPECT_NE(log.find("] DEBUG: Update check url: "), std::string::npos);  // constructed, log written
  EXPECT_EQ(log.find("Load system settings"), std::string::npos);         // no window
  EXPECT_EQ(WithoutInfoLines(app.Stderr()), "");
}

TEST(ProcessTest, AnyOtherEndOfTheUpdaterLeadsToTheNormalStart) {
  struct Case {
    const char *name;
    const char *updater;  // nullptr: no updater beside the executable
    const char *stderr_text;
  };
  const Case cases[] = {
      {"exit 1", "exit 1", ""},
      {"exit 3", "exit 3", ""},
      {"killed", "kill -KILL $$", ""},
      {"missing", nullptr, "Failed to create process. Error code: 2\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(LogFolder());
    const std::string folder = app_test::MakeTempDir("installed");
    const std::string exe = app_test::CopySystemExecutable(folder);
    if (c.updater) app_test::WriteScript(folder + "/updater", UpdaterBody(c.updater));
    ChildProcess app(exe, {});
    ASSERT_TRUE(app_test::WaitUntil(ReachedMainWindow, kStartTimeout)) << app.Stderr();
    EndNormally(app);
    EXPECT_EQ(WithoutInfoLines(app.Stderr()).rfind(c.stderr_text, 0), 0u) << app.Stderr();
  }
}

TEST(ProcessTest, UpdaterGetsItsFourValuesIntact) {
  // Blanks and quotes in the installation folder; the data folder has blanks too.
  const std::string folder = app_test::MakeTempDir("Program Files") + "/Orvanta \"System\" 4";
  const std::string exe = app_test::CopySystemExecutable(folder);
  app_test::WriteScript(folder + "/updater", UpdaterBody("exit 0"));
  ChildProcess app(exe, {"--some-argument", "with blank"});
  ASSERT_TRUE(app.Wait(kStartTimeout));
  ASSERT_EQ(app.ExitCode(), 0);
  const auto args = app_test::SplitNul(ReadFile(folder + "/args.bin"));
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0], std::string("https://") + ORVANTA_UPDATE_HOST + "/ovt/.version.json");
  EXPECT_EQ(args[1], "4.2.0");
  EXPECT_EQ(args[2], app_test::AppDataDir());
  EXPECT_EQ(args[3], exe);
}

TEST(ProcessTest, LogFileIsNamedByTheDayAndEveryLineHasTheLogFormat) {
  ChildProcess app(app_test::SystemExecutable(), {});
  ASSERT_TRUE(app_test::WaitUntil(ReachedMainWindow, kStartTimeout)) << app.Stderr();
  EndNormally(app);
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(LogFolder()))
    names.push_back(entry.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(QRegularExpression(R"(^20\d{6}\.log$)").match(QString::fromStdString(names[0])).hasMatch())
      << names[0];

  const QRegularExpression line(R"(^\[\d\d:\d\d:\d\d\.\d{3}\] (DEBUG|INFO|WARNING|ERROR): .*$)");
  std::string text = LogText();
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(text.back(), '\n');
  size_t start = 0, count = 0;
  for (size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    const std::string one = text.substr(start, end - start);
    EXPECT_TRUE(line.match(QString::fromStdString(one)).hasMatch()) << one;
    ++count;
  }
  EXPECT_GE(count, 5u);  // four updater lines and the settings load
}

TEST(ProcessTest, WithoutAUsableGuardTheApplicationSaysWhyAndRuns) {
  const std::string missing = app_test::MakeTempDir("runtime") + "/not-there";
  ChildProcess app(app_test::SystemExecutable(), {}, {{"XDG_RUNTIME_DIR", missing}});
  ASSERT_TRUE(app_test::WaitUntil(ReachedMainWindow, kStartTimeout)) << app.Stderr();
  EndNormally(app);
  EXPECT_EQ(app.Stderr().rfind("Single-instance guard unavailable: cannot open " + missing +
                                   "/ZANDEL Orvanta System.lock: No such file or directory\n",
                               0),
            0u)
      << app.Stderr();
}
