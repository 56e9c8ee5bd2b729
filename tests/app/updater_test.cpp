// The updater hand-off: lookup beside the executable, argument vector, exit codes.
#include "updater.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <cstdlib>
#include <filesystem>

#include "app_test_support.h"
#include "logger.h"

using app_test::ReadFile;
using app_test::SplitNul;
using app_test::StderrCapture;
using app_test::WriteScript;

namespace {

// Installed with qInstallMessageHandler, it swallows Qt's own log output, so a StderrCapture sees
// what the code under test writes to standard error directly.
void Silent(QtMsgType, const QMessageLogContext &, const QString &) {}

// A folder holding the (not necessarily existing) executable and maybe an updater.
struct AppFolder {
  explicit AppFolder(const std::string &name = "app") : dir(app_test::MakeTempDir(name)) {}
  std::string AppPath() const { return dir + "/orvanta-system"; }
  std::string UpdaterPath() const { return dir + "/updater"; }
  std::string ArgsPath() const { return dir + "/args.bin"; }
  void WriteUpdater(const std::string &body) const {
    // The script stores its arguments before body runs, so they are on disk even when body ends
    // the shell with a signal. A NUL follows each one because an argument cannot contain that
    // character, which keeps blanks and quotes inside an argument apart from the borders between
    // arguments.
    WriteScript(UpdaterPath(), "printf '%s\\0' \"$@\" > \"$(dirname \"$0\")/args.bin\"\n" + body);
  }
  // The first three values are fixed; the folder enters through AppPath, from which RunUpdater
  // derives where to look. A result of true means the application should end now.
  bool Run() const {
    return RunUpdater("https://u.invalid/ovt/.version.json", "4.2.0", "/data dir",
                      QByteArray::fromStdString(AppPath()));
  }
  std::string dir;
};

// Splits a Windows command line the way the C runtime does; a second,
// independent reading of the quoting rules.
QStringList ParseWindowsCommandLine(const QString &line) {
  QStringList args;
  QString current;
  // any records that an argument has begun even if it holds no characters: a pair of quotes gives
  // one empty argument, while a run of blanks gives none.
  bool in_quotes = false, any = false;
  // The loop header has no increment: each branch moves i past what it consumed.
  for (int i = 0; i < line.size();) {
    const QChar c = line[i];
    if (c == '\\') {
      int n = 0;
      while (i < line.size() && line[i] == '\\') ++n, ++i;
      // Backslashes are special just before a quote: each pair yields one, and an odd one left
      // over makes the quote literal. Three and a quote give one backslash and a quote character;
      // four and a quote give two backslashes, and the quote is left for the next pass, where it
      // toggles in_quotes.
      if (i < line.size() && line[i] == '"') {
        current += QString(n / 2, '\\');
        if (n % 2) {
          current += '"';
          ++i;
        }
      } else {
        current += QString(n, '\\');
      }
      any = true;
      continue;
    }
    if (c == '"') {
      in_quotes = !in_quotes;
      any = true;
      ++i;
      continue;
    }
    // A blank inside quotes fails this test and is appended below like any other character.
    if (c == ' ' && !in_quotes) {
      if (any) args << current;
      current.clear();
      any = false;
      ++i;
      continue;
    }
    current += c;
    any = true;
    ++i;
  }
  // The last argument has no blank behind it to end it.
  if (any) args << current;
  return args;
}

}  // namespace

TEST(UpdaterTest, ExitCodeZeroAloneMeansEndNow) {
  struct Case {
    const char *body;
    bool end_now;
  };
  // In the kill cases $$ is the script's own shell, so the updater ends by a signal and has no
  // exit code of its own. That must not be read as the 0 that ends the application.
  const Case cases[] = {
      {"exit 0", true},         {"exit 1", false},        {"exit 7", false},
      {"kill -KILL $$", false}, {"kill -TERM $$", false}, {"kill -SEGV $$", false},
  };
  for (const Case &c : cases) {
    AppFolder folder;
    folder.WriteUpdater(c.body);
    EXPECT_EQ(folder.Run(), c.end_now) << c.body;
  }
}

TEST(UpdaterTest, MissingUpdaterReportsOnStderrAndGoesOn) {
  AppFolder folder;
  qInstallMessageHandler(Silent);  // only the updater's own line on standard error
  StderrCapture capture;
  EXPECT_FALSE(folder.Run());
  // 2 is ENOENT, no such file. The whole text is compared, so a second message would fail the test
  // too.
  EXPECT_EQ(capture.Finish(), "Failed to create process. Error code: 2\n");
  qInstallMessageHandler(nullptr);
}

TEST(UpdaterTest, UpdaterThatCannotBeExecutedReportsItsErrorNumber) {
  AppFolder folder;
  app_test::WriteFile(folder.UpdaterPath(), "#!/bin/sh\nexit 0\n");  // mode 0644: no execute bit
  qInstallMessageHandler(Silent);
  StderrCapture capture;
  EXPECT_FALSE(folder.Run());
  // 13 is EACCES: the file was found but may not be run, which the number keeps apart from a
  // missing updater.
  EXPECT_EQ(capture.Finish(), "Failed to create process. Error code: 13\n");
  qInstallMessageHandler(nullptr);
}

TEST(UpdaterTest, OnlyTheFolderOfTheExecutableIsSearched) {
  AppFolder folder;  // no updater here
  AppFolder on_path("path");
  // This decoy would answer 0 and leave an args.bin, so a lookup through PATH or the working
  // folder would show twice: in the result and in the file.
  on_path.WriteUpdater("exit 0");
  // Copied into a string because the setenv below may invalidate the pointer that getenv returned.
  const std::string old_path = std::getenv("PATH");
  ::setenv("PATH", (on_path.dir + ":" + old_path).c_str(), 1);
  const auto old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(on_path.dir);  // and in the working folder
  StderrCapture capture;
  const bool end_now = folder.Run();
  capture.Finish();
  // PATH and the working folder belong to the whole process, so both are put back before the
  // results are checked.
  std::filesystem::current_path(old_cwd);
  ::setenv("PATH", old_path.c_str(), 1);
  EXPECT_FALSE(end_now);
  EXPECT_FALSE(app_test::Exists(on_path.ArgsPath()));
}

TEST(UpdaterTest, ArgumentsWithBlanksAndQuotesArriveIntact) {
  // The folder name itself has quotes and blanks, so the path of the started program is put to the
  // test along with the arguments.
  AppFolder folder("dir with \"quotes\" and blanks");
  folder.WriteUpdater("exit 1");
  const QByteArray url = "https://host.invalid/ovt/.version.json?a=1&b=\"2\"";
  const QByteArray version = "4.2.0 beta";
  const QByteArray download = "/home/u/.local/share/Zandel. Inc/Orvanta System";
  const QByteArray app_path = QByteArray::fromStdString(folder.AppPath());
  EXPECT_FALSE(RunUpdater(url, version, download, app_path));
  const std::vector<std::string> args = SplitNul(ReadFile(folder.ArgsPath()));
  // Stops the test here on a wrong count, since the lines below index up to args[3].
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0], url.toStdString());
  EXPECT_EQ(args[1], version.toStdString());
  EXPECT_EQ(args[2], download.toStdString());
  EXPECT_EQ(args[3], folder.AppPath());
}

TEST(UpdaterTest, FourValuesAreLoggedAsDebugLines) {
  int argc = 1;
  char arg0[] = "app_test";
  char *argv[] = {arg0, nullptr};
  QCoreApplication app(argc, argv);
  auto logger = zandel_sdk::Logger::Create(true, true);
  AppFolder folder;
  folder.WriteUpdater("exit 1");
  StderrCapture capture;
  folder.Run();
  // The script prints nothing to standard error, so these four lines must be the entire output,
  // including the blank before each newline.
  EXPECT_EQ(capture.Finish(),
            "Debug: Update check url: https://u.invalid/ovt/.version.json \n"
            "Debug: Current app version: 4.2.0 \n"
            "Debug: Download path: /data dir \n"
            "Debug: App path: " +
                folder.AppPath() + " \n");
  qInstallMessageHandler(nullptr);
}

TEST(UpdaterTest, UpdaterIsLookedUpBesideTheExecutable) {
  EXPECT_EQ(UpdaterProgramName(), "updater");
  // The last path component is replaced and the blank in the folder name is kept without quoting.
  EXPECT_EQ(UpdaterPathBeside("/opt/orvanta system/bin/orvanta-system"), "/opt/orvanta system/bin/updater");
}

TEST(UpdaterTest, WindowsQuotingRoundTripsThroughTheRuntimeRules) {
  struct Case {
    const char *argument;
    const char *quoted;
  };
  // Backslashes double only in front of a quote, the closing one included: the folder ending in
  // one backslash ends in two, while those inside C:\dir\file.exe stay single. Two backslashes and
  // a quote become five and a quote, four for the pair and one to escape the quote.
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"with blank", "\"with blank\""},
      {"", "\"\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
      {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
      {"C:\\dir\\file.exe", "\"C:\\dir\\file.exe\""},
  };
  for (const Case &c : cases) {
    const QString quoted = QuoteWindowsArgument(QString::fromUtf8(c.argument));
    EXPECT_EQ(quoted.toStdString(), c.quoted) << c.argument;
    const QStringList back = ParseWindowsCommandLine(quoted);
    // One argument must come back even for the empty string, which is why it is quoted as a bare
    // pair.
    ASSERT_EQ(back.size(), 1) << c.argument;
    EXPECT_EQ(back[0].toStdString(), c.argument);
  }
  // A whole command line of the four values splits back into them.
  const QStringList values = {"https://h.invalid/ovt/.version.json", "4.2.0",
                              "C:\\Users\\A B\\AppData\\Roaming\\Zandel. Inc\\Orvanta System",
                              "C:\\Program Files\\Orvanta \"S\"\\orvanta.exe"};
  QString line = QuoteWindowsArgument("C:\\app\\updater.exe");
  for (const QString &v : values) line += ' ' + QuoteWindowsArgument(v);
  EXPECT_EQ(ParseWindowsCommandLine(line), QStringList{"C:\\app\\updater.exe"} + values);
}
