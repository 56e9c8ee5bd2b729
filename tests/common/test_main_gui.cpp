// Test main: isolated environment, one QGuiApplication for the process.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "test_environment.h"

int main(int argc, char **argv) {
  orvanta_test::IsolateEnvironment();
  ::testing::InitGoogleTest(&argc, argv);

  QGuiApplication app(argc, argv);
  const int rc = RUN_ALL_TESTS();
  orvanta_test::RemoveIsolatedEnvironment();
  return rc;
}
