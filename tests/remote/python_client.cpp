/*
 * Hands the calls to the client as a JSON file on standard input and parses its standard output as
 * the array of answers. Failures are recorded as expectations and don't stop the function, so
 * unreadable output comes back as an empty array.
 */
#include "python_client.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <chrono>
#include <string>

#include "app_test_support.h"
#include "remote_test_support.h"

namespace remote_test {

QJsonArray PythonCalls(int port, const QJsonArray &calls) {
  const std::string dir = app_test::MakeTempDir("python_client");
  const std::string input = dir + "/calls.json";
  app_test::WriteFile(input, QJsonDocument(calls).toJson().toStdString());
  const std::string script = dir + "/run.sh";
  app_test::WriteScript(script, std::string("exec ") + ORVANTA_PYTHON + " " + ORVANTA_REMOTE_CLIENT + " " +
                                    ORVANTA_PYTHON_STUBS + " " + std::to_string(port) + " < " + input);
  app_test::ChildProcess child(script, {});
  bool ended = false;
  // Waiting in slices of 1 ms leaves the event loop free to turn between them.
  PumpUntil([&] { return ended = child.Wait(std::chrono::milliseconds(1)); });
  EXPECT_TRUE(ended);
  EXPECT_TRUE(child.Exited() && child.ExitCode() == 0) << child.Stderr();
  const QJsonArray answers = QJsonDocument::fromJson(QByteArray::fromStdString(child.Stdout())).array();
  EXPECT_EQ(answers.size(), calls.size()) << child.Stdout() << child.Stderr();
  return answers;
}

}  // namespace remote_test
